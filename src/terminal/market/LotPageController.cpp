#include "LotPageController.h"

#include "LotCardData.h"
#include "LotGridColours.h"
#include "LotGridView.h"
#include "LotListModel.h"
#include "LotListRequest.h"
#include "LotMarketService.h"
#include "LotPageState.h"
#include "LotPaging.h"
#include "LotTexts.h"
#include "LotCardView.h"
#include "ShippersView.h"
#include "app/Roles.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/ControlBinding.h"
#include "common/ui/PageKit.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

QColor colour(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

// The lot panels a toggle closes; the client list is the window's own.
const char *const kLotPanels[] = {"sbPanAboutDemand", "sbPanCrossDemand", "sbPanEditDemand", "sbPanBuyDemand",
                                  "sbPanCompareDemands", "sbPanBasisesDemand"};

} // namespace

LotPageController::LotPageController(const LotPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                                     ErrorReporter &reporter, TradingState &state, LotWindowHooks window,
                                     QObject *parent)
    : QObject(parent),
      m_w(widgets),
      m_ctx(ctx),
      m_reporter(reporter),
      m_state(state),
      m_window(std::move(window)),
      m_service(std::make_unique<LotMarketService>(gateway, ctx)),
      m_model(widgets.grid->lotModel()),
      m_lot(std::make_unique<LotPageState>())
{
    LotGridView *grid = m_w.grid;
    connect(grid, &LotGridView::rowChosen, this, [this](int row) { sgSaleDemandsSelectCell(row, Sender::Grid); });
    connect(grid, &LotGridView::rowClickedAgain, this, [this](int row) { sgSaleDemandsSelectCell(row, Sender::Grid); });
    connect(grid, &QAbstractItemView::clicked, this, [this] { sgSaleDemandsClick(); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { btnInfoDemandClick(); });
    connect(grid, &LotGridView::pageDownOnLastRow, this, [this] { btnNextLotClick(); });
    connect(grid, &LotGridView::pageUpOnFirstRow, this, [this] { btnPreviousLotClick(); });

    auto onClick = [this](const char *name, void (LotPageController::*handler)()) {
        if (auto *b = control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick("btnSetFilter", &LotPageController::btnSetFilterClick);
    onClick("btnClearFilter", &LotPageController::btnClearFilterClick);
    onClick("btnNextLot", &LotPageController::btnNextLotClick);
    onClick("btnPreviousLot", &LotPageController::btnPreviousLotClick);
    onClick("btnInfoDemand", &LotPageController::btnInfoDemandClick);
    onClick("btnCompareDemands", &LotPageController::btnCompareDemandsClick);
    onClick("btnBasisesDemand", &LotPageController::btnBasisesDemandClick);
    onClick("btnSetObserved", &LotPageController::btnSetObservedClick);
    connect(m_w.card->btnHide(), &QAbstractButton::clicked, this, [this] { btnHideInfoDemandClick(); });
    connect(m_w.card->btnInfoShippers(), &QAbstractButton::clicked, this, [this] { btnInfoShippersClick(); });

    // The user's choices only (choosing the same item again counts).
    auto onChoice = [this](const char *name, void (LotPageController::*handler)()) {
        if (auto *c = control<QComboBox>(name))
            connect(c, qOverload<int>(&QComboBox::activated), this, [this, handler] { (this->*handler)(); });
    };
    onChoice("cbDemandsCount", &LotPageController::cbDemandsCountChange);
    onChoice("cbDemandFilter", &LotPageController::cbDemandFilterChange);
    onChoice("cbCertificateFilter", &LotPageController::cbCertificateFilterChange);
    onChoice("cbDemandsMarketType", &LotPageController::cbDemandsMarketTypeChange);
    onChoice("cbSortBy", &LotPageController::cbSortByChange);
    onChoice("cbDemandsCurrency", &LotPageController::cbDemandsCurrencyChange);

    // Enter in the search row applies it, typed into a cell or not.
    m_w.filter->installEventFilter(this);
    pagekit::applyOnCommit(m_w.filter, this, [this] { btnSetFilterClick(); });
    ClearSaleDemands();
}

LotPageController::~LotPageController() = default;

// --- controls ---

template <typename T>
T *LotPageController::control(const char *name) const
{
    // Page controls first; the panels of other Parts may live elsewhere in the window.
    const QString n = QLatin1String(name);
    if (T *c = m_w.page->findChild<T *>(n))
        return c;
    return m_w.page->window()->findChild<T *>(n);
}

QWidget *LotPageController::panel(const char *name) const
{
    return m_w.gridPanel->findChild<QWidget *>(QLatin1String(name));
}

void LotPageController::applyPatch(const ControlPatch &patch)
{
    binding::applyControlPatch(m_w.page->window(), patch);
}

void LotPageController::setCaption(const char *name, const QString &text)
{
    ControlPatch p;
    p.captions.insert(QLatin1String(name), text);
    applyPatch(p);
}

void LotPageController::setEnabled(const char *name, bool enabled)
{
    if (auto *w = control<QWidget>(name))
        w->setEnabled(enabled);
}

void LotPageController::setVisible(const char *name, bool visible)
{
    if (auto *w = control<QWidget>(name))
        w->setVisible(visible);
}

QString LotPageController::caption(const char *name) const
{
    const auto *w = control<QWidget>(name);
    return w ? binding::controlText(w) : QString();
}

LotSidePanels LotPageController::openPanels() const
{
    auto open = [this](const char *name) {
        const QWidget *p = panel(name);
        return p && pagekit::sidePanelWidth(p) > 0;
    };
    LotSidePanels s;
    s.card = open("sbPanAboutDemand");
    s.buy = open("sbPanBuyDemand");
    s.edit = open("sbPanEditDemand");
    s.cross = open("sbPanCrossDemand");
    s.compare = open("sbPanCompareDemands");
    s.basis = open("sbPanBasisesDemand");
    s.clients = open("sbPanClientsList");
    return s;
}

QString LotPageController::GetDisplayCurrency() const
{
    const auto *c = control<QComboBox>("cbDemandsCurrency");
    return c && c->currentIndex() > 0 ? c->currentText() : QString();
}

QString LotPageController::GetDisplayCurrencyCode() const
{
    const QString name = GetDisplayCurrency();
    return name.isEmpty() ? QString() : GetCurrencyCode(m_state.lists, name);
}

// --- the list ---

LotListRequest LotPageController::currentRequest(bool update) const
{
    LotListRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.arrSaleFilter = m_lot->arrSaleFilter;
    if (const auto *f = control<QComboBox>("cbDemandFilter"); f && f->currentIndex() >= 0)
        r.filterCode = f->currentData().toInt();
    if (const auto *c = control<QComboBox>("cbCertificateFilter"))
        r.certificate = qMax(0, c->currentIndex());
    r.update = update;
    if (const auto *c = control<QComboBox>("cbDemandsCurrency"); c && c->currentIndex() > 0)
        r.currencyCode = QString::number(c->currentData().toInt());
    if (const auto *m = control<QComboBox>("cbDemandsMarketType");
        m && m->isEnabledTo(m_w.page) && m->currentIndex() > 0)
        r.marketType = GetMarketTypeCode(m_state.lists, m->currentText());
    if (const auto *s = control<QComboBox>("cbSortBy"))
        r.sortBy = qMax(0, s->currentIndex());
    r.start = m_state.iDemandsStart;
    r.count = m_state.iCountDemands;
    return r;
}

void LotPageController::GetSaleDemands(bool bUpdate)
{
    const TradeCall c = m_service->GetSaleDemands(currentRequest(bUpdate));
    if (!c.called)
        return; // another call in flight, or the failure was reported
    if (!c.result) {
        refusal(c);
        return;
    }
    ControlPatch p;
    const QString now = m_window.exchangeTime ? m_window.exchangeTime() : QString();
    p.captions.insert(QStringLiteral("lblRefreshTime"), now);
    p.captions.insert(QStringLiteral("lblRefreshTimeAdr"), now);
    for (const char *name : {"btnInfoDemand", "btnCrossDemand", "btnCompareDemands", "btnSetObserved"})
        p.enabled.insert(QLatin1String(name), true);
    m_state.iDemandsTotal = c.AllCount;
    p.captions.insert(QStringLiteral("rpPanNumDemand"), QString::number(c.AllCount));
    applyPatch(p);
    fillGrid(c);
}

void LotPageController::fillGrid(const TradeCall &c)
{
    const int previousRow = m_w.grid->currentRow();
    const int previousLot = m_model->rowState(previousRow).iDemand;
    const QString previousNumber = m_model->cell(previousRow, LotListModel::ColLot);
    m_lot->bFillingSaleDemands = true;
    const int rows = m_model->fill(m_state.lists, c.Response, c.FindCount, GetDisplayCurrency());
    m_lot->bFillingSaleDemands = false;
    QVector<int> ids;
    for (int r = 0; r < rows; ++r)
        ids << m_model->rowState(r).iDemand;
    // The selection and the panels follow the lot, not the row number.
    const LotReselection next = LotSelection::reselect(previousLot, previousRow, ids, lotPanelsOpen());
    dropLeftLot(next, previousNumber);
    if (next.row < 0)
        return;
    m_w.grid->setCurrentRow(next.row);
    sgSaleDemandsSelectCell(next.row, Sender::Window);
}

bool LotPageController::lotPanelsOpen() const
{
    const LotSidePanels open = openPanels();
    return open.card || open.buy || open.edit || open.cross || open.compare || open.basis;
}

void LotPageController::dropLeftLot(const LotReselection &next, const QString &number)
{
    if (next.lotLeft)
        clearDirtyFlags();
    if (!next.closePanels)
        return;
    closeLotPanels();
    setCaption("btnInfoDemand", lottext::btnInfoDemand());
    setCaption("btnCompareDemands", lottext::btnCompareDemands());
    m_reporter.ShowStatus(lottext::lotLeftPanelClosed(number));
}

void LotPageController::refusal(const TradeCall &c)
{
    if (c.ErrCode == 101)
        return; // the list cannot be read just now: the shown page stays
    m_state.iDemandsTotal = 0;
    if (c.ErrCode != 6) {
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    // No lots: the selected lot left with the rest.
    const int previousRow = m_w.grid->currentRow();
    dropLeftLot(LotSelection::reselect(m_model->rowState(previousRow).iDemand, previousRow, {}, lotPanelsOpen()),
                m_model->cell(previousRow, LotListModel::ColLot));
    const LotPageMove first = LotPaging::firstPage(m_state.iCountDemands);
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanNumDemand"), QStringLiteral("0"));
    p.captions.insert(QStringLiteral("lbCurLot"), QString());
    p.captions.insert(QStringLiteral("lbCurLotTime"), QString());
    applyPatch(p);
    applyMove(first.start, first.range, first.prevVisible, first.nextVisible);
    ClearSaleDemands();
    for (const char *name : {"btnCompareDemands", "btnInfoDemand", "btnCrossDemand", "btnAddDemand", "btnAddAlterDemand",
                             "btnEditDemand", "btnSetObserved"})
        setEnabled(name, false);
    closeLotPanels();
    setCaption("btnInfoDemand", lottext::btnInfoDemand());
    setCaption("btnCompareDemands", lottext::btnCompareDemands());
}

void LotPageController::ClearSaleDemands()
{
    m_lot->bFillingSaleDemands = true;
    m_model->clear();
    m_lot->bFillingSaleDemands = false;
    m_w.card->clear();
}

void LotPageController::countdownTick()
{
    if (m_ctx.iPeriodState == 3)
        m_model->countdownTick();
    updateCurrentLot();
}

void LotPageController::updateCurrentLot()
{
    auto *lot = control<QLabel>("lbCurLot");
    auto *time = control<QLabel>("lbCurLotTime");
    const int row = m_w.grid->currentRow();
    if (!lot || !time || row < 0)
        return;
    lot->setText(m_model->cell(row, LotListModel::ColLot));
    time->setText(m_model->cell(row, LotListModel::ColTime));
    const LotRowState &s = m_model->rowState(row);
    const QColor c = colour(!s.isEmpty() && s.bSelfBuying ? lotcolour::kOwnLeads : lotcolour::kOtherLeads);
    QPalette pal = time->palette();
    if (pal.color(QPalette::WindowText) != c) {
        pal.setColor(QPalette::WindowText, c);
        time->setPalette(pal);
    }
}

// --- paging, search and filters ---

void LotPageController::applyMove(int start, const QString &range, std::optional<bool> prev, std::optional<bool> next)
{
    m_state.iDemandsStart = start;
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanCurDemand"), range);
    if (prev)
        p.visible.insert(QStringLiteral("btnPreviousLot"), *prev);
    if (next)
        p.visible.insert(QStringLiteral("btnNextLot"), *next);
    applyPatch(p);
}

void LotPageController::resetToFirstPage()
{
    const LotPageMove m = LotPaging::firstPage(m_state.iCountDemands);
    applyMove(m.start, m.range, m.prevVisible, m.nextVisible);
}

void LotPageController::clearDirtyFlags()
{
    m_lot->dirty = LotDirtyFlags();
    setEnabled("btnOKEditDemand", false);
}

void LotPageController::commitSearchEditor()
{
    // A value still being typed counts as typed.
    QTableWidget *f = m_w.filter;
    const auto editors = f->viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLineEdit *e : editors) {
        if (e->isVisible() && f->currentIndex().isValid())
            f->itemDelegate()->setModelData(e, f->model(), f->currentIndex());
    }
}

void LotPageController::emptySearchRow()
{
    for (int j = 0; j < m_w.filter->columnCount(); ++j) {
        if (QTableWidgetItem *item = m_w.filter->item(0, j))
            item->setText(QString());
    }
}

void LotPageController::btnSetFilterClick()
{
    commitSearchEditor();
    for (int j = 0; j < LotListRequest::kSearchFields; ++j) {
        const QTableWidgetItem *item = m_w.filter->item(0, j);
        m_lot->arrSaleFilter[j] = item ? item->text() : QString();
    }
    m_w.grid->setFocus();
    clearDirtyFlags();
    m_state.iDemandsStart = 1;
    applyMove(1, LotPaging::rangeText(1, m_state.iCountDemands), false, std::nullopt);
    GetSaleDemands(true);
    setVisible("btnNextLot", LotPaging::nextVisibleAfterSearch(m_state.iCountDemands, m_state.iDemandsStart,
                                                               caption("rpPanNumDemand")));
}

void LotPageController::btnClearFilterClick()
{
    emptySearchRow();
    btnSetFilterClick();
}

void LotPageController::btnNextLotClick()
{
    const auto m = LotPaging::next(caption("rpPanCurDemand"), caption("rpPanNumDemand"), m_state.iCountDemands,
                                   m_state.iDemandsStart, m_model->rowCount() > 0);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSaleDemands(true);
    clearDirtyFlags();
}

void LotPageController::btnPreviousLotClick()
{
    const auto m = LotPaging::previous(caption("rpPanCurDemand"), caption("rpPanNumDemand"), m_state.iCountDemands);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSaleDemands(true);
    clearDirtyFlags();
}

void LotPageController::cbDemandsCountChange()
{
    const auto *c = control<QComboBox>("cbDemandsCount");
    const int count = c ? c->currentText().toInt() : 0;
    if (count <= 0)
        return;
    // One page size for every paged list of the window.
    m_state.iCountDemands = count;
    resetToFirstPage();
    GetSaleDemands(true);
}

void LotPageController::contentFilterChanged()
{
    resetToFirstPage();
    emptySearchRow();
    btnSetFilterClick();
    if (m_window.refreshView)
        m_window.refreshView();
}

void LotPageController::cbDemandFilterChange()
{
    contentFilterChanged();
}

void LotPageController::cbCertificateFilterChange()
{
    contentFilterChanged();
}

void LotPageController::cbDemandsMarketTypeChange()
{
    contentFilterChanged();
}

void LotPageController::cbSortByChange()
{
    GetSaleDemands(true);
}

void LotPageController::cbDemandsCurrencyChange()
{
    const QString currency = GetDisplayCurrency();
    if (m_lot->FDemand)
        m_lot->FDemand->ChangeCurrency(currency);
    emit displayCurrencyChanging(currency);
    GetSaleDemands(true);
    emit displayCurrencyChanged();
}

void LotPageController::sgSaleDemandsClick()
{
    if (!m_lot->bFillingSaleDemands)
        m_lot->dirty.bBuyDirty = false;
}

bool LotPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSetFilterClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- the lot choice ---

void LotPageController::sgSaleDemandsSelectCell(int row, Sender sender)
{
    if (m_lot->bFillingSaleDemands)
        return;
    if (sender == Sender::Grid) {
        m_lot->dirty = LotDirtyFlags();
        setEnabled("btnOKEditDemand", false);
    }
    const LotRowState state = m_model->rowState(row);
    m_state.iSaleDemandId = state.iDemand;
    updateCurrentLot();
    if (state.iDemand <= 0)
        return;
    applyPatch(LotSelection::buttonStates(state, !m_model->cell(row, LotListModel::ColPrice).isEmpty(),
                                          m_ctx.iCurPeriod, m_ctx.iPeriodState));

    const LotSidePanels open = openPanels();
    if (!open.anyOpen())
        return;
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_window.serverInfoTimer);
        c = m_service->GetDemandInfo(state.iDemand);
    }
    if (!c.called)
        return;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    const wire::ResponseRecord info = wire::readOneList(c.Response);
    m_lot->bSignCorrect = info.intValue(QStringLiteral("SIGN_CORRECT"), 0) != 0;
    if (LotSelection::rereadShippers(open, m_lot->dirty, info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0)) {
        m_lot->FShippersInfoAlter.clear();
        m_lot->FShippersInfo = LotSelection::readShippers(info);
    }
    if (LotSelection::rereadPayCondition(open, m_lot->dirty))
        m_lot->FPayConditionData = LotSelection::readPayCondition(info);

    const auto *buyLot = control<QLabel>("lblBuyNumLot");
    switch (LotSelection::dispatch(open, m_lot->dirty, buyLot ? buyLot->text() : QString(),
                                   info.value(QStringLiteral("NUM_LOT")))) {
    case LotPanelTarget::Card:
        fillCard(info);
        break;
    case LotPanelTarget::Cross:
        emit counterInfoRead(info);
        break;
    case LotPanelTarget::Edit:
        emit correctionInfoRead(info);
        break;
    case LotPanelTarget::Buy:
        emit bidInfoRead(info);
        break;
    case LotPanelTarget::Compare:
        emit comparisonRequested(state.bPrCorrect, m_state.iSaleDemandId, m_ctx.iSessionID, c.Response);
        break;
    case LotPanelTarget::Basis:
        emit basisesRequested(m_state.iSaleDemandId, info.value(QStringLiteral("ID_TEMPL")), GetDisplayCurrencyCode(),
                              false);
        break;
    case LotPanelTarget::None:
        break;
    }
}

void LotPageController::fillCard(const wire::ResponseRecord &info)
{
    m_lot->FDemand = std::make_unique<DemandPrices>(m_state.lists, info, GetDisplayCurrency());
    LotCardInput in;
    // Who sells is not shown to the traders of a selling firm.
    in.hideSeller = isTraderRole(m_ctx.iCurRole) && m_ctx.iSalerBuyerState == 2;
    in.priceStepText = (m_window.priceStepText ? m_window.priceStepText() : QString()) + u'%';
    in.templateCaptions = m_state.FCaptions;
    m_w.card->fill(LotCardData::build(info, *m_lot->FDemand, in));
}

// --- side panels ---

void LotPageController::closeLotPanels()
{
    for (const char *name : kLotPanels) {
        if (QWidget *p = panel(name))
            pagekit::setSidePanelWidth(p, 0);
    }
}

bool LotPageController::togglePanel(const char *target, int percent)
{
    QWidget *p = panel(target);
    if (!p)
        return false;
    const bool wasOpen = pagekit::sidePanelWidth(p) > 0;
    closeLotPanels();
    if (QWidget *clients = panel("sbPanClientsList"))
        pagekit::setSidePanelWidth(clients, 0);
    if (wasOpen)
        return false;
    pagekit::setSidePanelWidth(p, m_w.gridPanel->width() * percent / 100);
    return true;
}

void LotPageController::openSidePanel(const char *name, int percent)
{
    QWidget *p = panel(name);
    if (!p)
        return;
    closeLotPanels();
    if (QWidget *clients = panel("sbPanClientsList"))
        pagekit::setSidePanelWidth(clients, 0);
    pagekit::setSidePanelWidth(p, m_w.gridPanel->width() * percent / 100);
}

void LotPageController::btnInfoDemandClick()
{
    clearDirtyFlags();
    setCaption("btnCompareDemands", lottext::btnCompareDemands());
    const bool opened = togglePanel("sbPanAboutDemand", 50);
    setCaption("btnInfoDemand", opened ? lottext::btnInfoDemandHide() : lottext::btnInfoDemand());
    if (opened)
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnHideInfoDemandClick()
{
    QWidget *card = panel("sbPanAboutDemand");
    if (pagekit::sidePanelWidth(card) > 0) {
        pagekit::setSidePanelWidth(card, 0);
        setCaption("btnInfoDemand", lottext::btnInfoDemand());
    } else {
        pagekit::setSidePanelWidth(card, m_w.gridPanel->width() / 2);
        setCaption("btnInfoDemand", lottext::btnInfoDemandHide());
    }
}

void LotPageController::btnCompareDemandsClick()
{
    clearDirtyFlags();
    setCaption("btnInfoDemand", lottext::btnInfoDemand());
    const bool opened = togglePanel("sbPanCompareDemands", 75);
    setCaption("btnCompareDemands", opened ? lottext::btnCompareDemandsHide() : lottext::btnCompareDemands());
    if (opened)
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnBasisesDemandClick()
{
    clearDirtyFlags();
    setCaption("btnInfoDemand", lottext::btnInfoDemand());
    setCaption("btnCompareDemands", lottext::btnCompareDemands());
    if (togglePanel("sbPanBasisesDemand", 50))
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnSetObservedClick()
{
    const LotRowState state = m_model->rowState(m_w.grid->currentRow());
    if (state.isEmpty())
        return;
    const TradeCall c = m_service->SetObservedDemand(state.iDemand, state.bObserved);
    if (!c.called)
        return;
    GetSaleDemands(true);
    m_reporter.ShowStatus(c.ErrMsg);
    if (!c.result)
        MessageBox::information(m_w.page->window(), c.ErrMsg);
    m_w.grid->setFocus();
}

void LotPageController::btnInfoShippersClick()
{
    ShippersView dialog(m_w.page->window(), 1, m_lot->FShippersInfo);
    dialog.exec();
}

// --- shared helpers of the lot panels ---

bool LotPageController::GetBasisPrices(const QString &basis, int mode)
{
    const TradeCall c = m_service->GetGoodsBasisInfo(m_state.iSaleDemandId, basis);
    if (!c.ok())
        return false;
    if (m_lot->FDemand)
        m_lot->FDemand->UpdatePrices(wire::readOneList(c.Response));
    emit basisPricesApplied(mode);
    return true;
}

} // namespace terminal
