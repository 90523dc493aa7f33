#include "DealsPageController.h"

#include "DealCardData.h"
#include "DealDocument.h"
#include "DealGridView.h"
#include "DealListModel.h"
#include "DealService.h"
#include "DealTexts.h"
#include "DealCardView.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/ControlBinding.h"
#include "common/ui/PageKit.h"
#include "market/LotPaging.h"
#include "market/ShippersView.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

bool staff(int role)
{
    return role == 3 || role == 4;
}

QMessageBox::StandardButton ask(QWidget *parent, const QString &text)
{
    return MessageBox::question(parent, text, dealtext::title(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                QMessageBox::Information);
}

} // namespace

DealsPageController::DealsPageController(const DealPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                                         ErrorReporter &reporter, TradingState &state, DealWindowHooks hooks,
                                         QObject *parent)
    : QObject(parent),
      m_w(widgets),
      m_ctx(ctx),
      m_reporter(reporter),
      m_state(state),
      m_hooks(std::move(hooks)),
      m_service(std::make_unique<DealService>(gateway, ctx)),
      m_model(widgets.grid->dealModel())
{
    DealGridView *grid = m_w.grid;
    connect(grid, &DealGridView::rowChosen, this, [this](int row) { sgDealsSelectCell(row); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { btnInfoDealClick(); });
    connect(grid, &DealGridView::pageDownOnLastRow, this, [this] { btnNextDealClick(); });
    connect(grid, &DealGridView::pageUpOnFirstRow, this, [this] { btnPreviousDealClick(); });
    connect(grid, &DealGridView::headerPressed, this, [this](int column) { headerPressed(column); });

    auto onClick = [this](const char *name, void (DealsPageController::*handler)()) {
        if (auto *b = control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick("btnSetDealFilter", &DealsPageController::btnSetDealFilterClick);
    onClick("btnClearDealFilter", &DealsPageController::btnClearDealFilterClick);
    onClick("btnNextDeal", &DealsPageController::btnNextDealClick);
    onClick("btnPreviousDeal", &DealsPageController::btnPreviousDealClick);
    onClick("btnInfoDeal", &DealsPageController::btnInfoDealClick);
    onClick("btnDealAccountList", &DealsPageController::btnDealAccountListClick);
    connect(m_w.card->btnHide(), &QAbstractButton::clicked, this, [this] { RzPanel3Click(); });
    connect(m_w.card->btnDealShippers(), &QAbstractButton::clicked, this, [this] { btnDealShippersClick(); });

    auto onChoice = [this](const char *name, void (DealsPageController::*handler)()) {
        if (auto *c = control<QComboBox>(name))
            connect(c, qOverload<int>(&QComboBox::activated), this, [this, handler] { (this->*handler)(); });
    };
    onChoice("cbDealsCount", &DealsPageController::cbDealsCountChange);
    onChoice("cbDealsOrder", &DealsPageController::cbDealsCountChange);
    onChoice("cbDealFilter", &DealsPageController::cbDealFilterChange);
    onChoice("cbDealsMarketType", &DealsPageController::cbDealsMarketTypeChange);
    onChoice("cbDealsUnit", &DealsPageController::cbDealsUnitChange);
    onChoice("cbDealsCurrency", &DealsPageController::cbDealsCurrencyChange);
    onChoice("cbDealsCodeValCurrency", &DealsPageController::cbDealsCurrencyChange);

    // Enter in the search row applies it, typed into a cell or not.
    m_w.filter->installEventFilter(this);
    pagekit::applyOnCommit(m_w.filter, this, [this] { btnSetDealFilterClick(); });
    ClearDeals();
}

DealsPageController::~DealsPageController() = default;

// --- controls ---

template <typename T>
T *DealsPageController::control(const char *name) const
{
    // Page controls first; the auctioneer's button lives elsewhere in the window.
    const QString n = QLatin1String(name);
    if (T *c = m_w.page->findChild<T *>(n))
        return c;
    return m_w.page->window()->findChild<T *>(n);
}

void DealsPageController::applyPatch(const ControlPatch &patch)
{
    binding::applyControlPatch(m_w.page, patch);
}

void DealsPageController::setCaption(const char *name, const QString &text)
{
    ControlPatch p;
    p.captions.insert(QLatin1String(name), text);
    applyPatch(p);
}

QString DealsPageController::caption(const char *name) const
{
    const auto *w = control<QWidget>(name);
    return w ? binding::controlText(w) : QString();
}

QString DealsPageController::displayCurrency() const
{
    const auto *c = control<QComboBox>("cbDealsCodeValCurrency");
    return c && c->currentIndex() > 0 ? c->currentText() : QString();
}

bool DealsPageController::cardOpen() const
{
    const QWidget *p = m_w.gridPanel->findChild<QWidget *>(QStringLiteral("sbPanInfoDeal"));
    return p && pagekit::sidePanelWidth(p) > 0;
}

// --- the list ---

bool DealsPageController::GetDealsUnits()
{
    auto *units = control<QComboBox>("cbDealsUnit");
    if (!units)
        return false;
    // The user is choosing: the list stays as it is.
    if (units->view() && units->view()->isVisible())
        return true;
    const QString chosen = units->currentText();
    const auto *filter = control<QComboBox>("cbDealFilter");
    const int self = filter && filter->currentIndex() >= 0 ? filter->currentData().toInt() : 0;
    const TradeCall c = m_service->GetDealsEdIzm(self);
    if (!c.called) {
        if (!c.blocked && c.cause.kind == ServiceFailure::Kind::Fault)
            m_reporter.ShowStatus(c.cause.message);
        return false;
    }
    if (!c.result)
        return false; // ErrMsg is on the status line
    const DealUnits read = DealUnits::read(c.Response);
    m_units.clear();
    for (const QString &name : read.names())
        m_units << name << read.codeOf(name);
    {
        const QSignalBlocker block(units);
        units->clear();
        units->addItems(read.names());
        const int again = units->findText(chosen);
        units->setCurrentIndex(again >= 0 ? again : (units->count() > 0 ? 0 : -1));
    }
    if (units->currentIndex() < 0) {
        ClearDeals();
        return false;
    }
    return true;
}

void DealsPageController::GetDealsList()
{
    DealListRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    if (const auto *f = control<QComboBox>("cbDealFilter"); f && f->currentIndex() >= 0)
        r.selfDeal = f->currentData().toInt();
    r.numLot = m_filterValues.value(0);
    r.numDeal = m_filterValues.value(1);
    if (const auto *m = control<QComboBox>("cbDealsMarketType"); m && m->isEnabledTo(m_w.page) && m->currentIndex() > 0)
        r.marketType = GetMarketTypeCode(m_state.lists, m->currentText());
    if (const auto *o = control<QComboBox>("cbDealsOrder"); o && o->currentIndex() >= 0)
        r.order = o->currentData().toInt();
    if (const auto *d = control<QComboBox>("cbDealsCodeValCurrency"); d && d->currentIndex() > 0)
        r.displayCurrency = QString::number(d->currentData().toInt());
    if (const auto *u = control<QComboBox>("cbDealsUnit")) {
        for (int i = 0; i + 1 < m_units.size(); i += 2)
            if (m_units.at(i) == u->currentText())
                r.unitCode = m_units.at(i + 1);
    }
    r.start = m_state.iDealsStart;
    if (const auto *s = control<QComboBox>("cbDealsCurrency"); s && s->currentIndex() >= 0)
        r.sumCurrency = QString::number(s->currentData().toInt());
    r.count = m_state.iCountDemands;

    const TradeCall c = m_service->GetDeals(r);
    if (!c.called)
        return;
    if (!c.result) {
        if (c.ErrCode != 6) {
            m_reporter.ShowStatus(c.ErrMsg);
            return;
        }
        // No deals: the first page, empty, with the exchange's totals.
        setCaption("rpPanNumDeal", QStringLiteral("0"));
        resetToFirstPage();
        ClearDeals();
        showTotals(c.Response);
        return;
    }
    setCaption("rpPanNumDeal", QString::number(c.AllCount));
    const int previousDeal = m_model->rowState(m_w.grid->currentRow()).iDeal;
    const int previousRow = m_w.grid->currentRow();
    m_filling = true;
    const int rows = m_model->fill(m_state.lists, c.Response, c.FindCount, displayCurrency());
    m_filling = false;
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    showTotals(records.isEmpty() ? QString() : records.constLast().fields().join(QChar(wire::kDel)));
    if (rows == 0) {
        m_w.card->clear();
        return;
    }
    // The deal that was selected stays selected; else the same row (the last of a shorter page).
    int row = m_model->rowOfDeal(previousDeal);
    if (row < 0)
        row = qBound(0, previousRow, m_model->rowCount() - 1);
    m_w.grid->setCurrentRow(row);
    sgDealsSelectCell(row);
}

void DealsPageController::showTotals(const QString &record)
{
    const auto *currency = control<QComboBox>("cbDealsCurrency");
    const DealTotals t =
        DealTotals::read(m_state.lists, wire::readOneList(record), currency ? currency->currentText() : QString());
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanSumDeals"), t.sum);
    p.captions.insert(QStringLiteral("rpPanVolDeals"), t.volume);
    applyPatch(p);
}

void DealsPageController::ClearDeals()
{
    m_filling = true;
    m_model->clear();
    m_filling = false;
    m_w.card->clear();
}

void DealsPageController::reload()
{
    if (GetDealsUnits())
        GetDealsList();
}

// --- paging, search and filters ---

void DealsPageController::applyMove(int start, const QString &range, std::optional<bool> prev, std::optional<bool> next)
{
    m_state.iDealsStart = start;
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanCurDeal"), range);
    if (prev)
        p.visible.insert(QStringLiteral("btnPreviousDeal"), *prev);
    if (next)
        p.visible.insert(QStringLiteral("btnNextDeal"), *next);
    applyPatch(p);
}

void DealsPageController::resetToFirstPage()
{
    const LotPageMove m = LotPaging::firstPage(m_state.iCountDemands);
    applyMove(m.start, m.range, m.prevVisible, m.nextVisible);
}

void DealsPageController::btnNextDealClick()
{
    const auto m = LotPaging::next(caption("rpPanCurDeal"), caption("rpPanNumDeal"), m_state.iCountDemands,
                                   m_state.iDealsStart, m_model->hasDeals());
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    reload();
}

void DealsPageController::btnPreviousDealClick()
{
    const auto m = LotPaging::previous(caption("rpPanCurDeal"), caption("rpPanNumDeal"), m_state.iCountDemands);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    reload();
}

void DealsPageController::syncSortColumn()
{
    const auto *o = control<QComboBox>("cbDealsOrder");
    const int entry = o ? o->currentIndex() : -1;
    // Entries 0..9 are the grid's columns 0..9; "Номер сделки" has no column.
    m_model->setSortColumn(entry >= 0 && entry <= 9 ? entry : -1);
}

void DealsPageController::cbDealsCountChange()
{
    const auto *c = control<QComboBox>("cbDealsCount");
    const int count = c ? c->currentText().toInt() : 0;
    if (count > 0)
        m_state.iCountDemands = count; // one page size for every paged list of the window
    syncSortColumn();
    resetToFirstPage();
    reload();
}

void DealsPageController::cbDealFilterChange()
{
    resetToFirstPage();
    emptyFilterRow();
    btnSetDealFilterClick();
}

void DealsPageController::cbDealsMarketTypeChange()
{
    cbDealFilterChange();
}

void DealsPageController::cbDealsUnitChange()
{
    const auto *c = control<QComboBox>("cbDealsCount");
    const int count = c ? c->currentText().toInt() : 0;
    if (count > 0)
        m_state.iCountDemands = count;
    resetToFirstPage();
    GetDealsList();
}

void DealsPageController::cbDealsCurrencyChange()
{
    reload();
}

void DealsPageController::emptyFilterRow()
{
    for (int j = 0; j < m_w.filter->columnCount(); ++j) {
        if (QTableWidgetItem *item = m_w.filter->item(0, j))
            item->setText(QString());
    }
}

void DealsPageController::btnSetDealFilterClick()
{
    // A value still being typed counts as typed.
    QTableWidget *f = m_w.filter;
    const auto editors = f->viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLineEdit *e : editors) {
        if (e->isVisible() && f->currentIndex().isValid())
            f->itemDelegate()->setModelData(e, f->model(), f->currentIndex());
    }
    for (int j = 0; j < 2; ++j) {
        const QTableWidgetItem *item = f->item(0, j);
        m_filterValues[j] = item ? item->text() : QString();
    }
    m_w.grid->setFocus();
    reload();
}

void DealsPageController::btnClearDealFilterClick()
{
    emptyFilterRow();
    btnSetDealFilterClick();
}

void DealsPageController::headerPressed(int column)
{
    auto *o = control<QComboBox>("cbDealsOrder");
    if (!o || column < 0 || column > 9 || column >= o->count())
        return;
    o->setCurrentIndex(column);
    cbDealsCountChange();
}

bool DealsPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSetDealFilterClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- the deal and its card ---

void DealsPageController::sgDealsSelectCell(int row)
{
    if (m_filling)
        return;
    const DealRowState state = m_model->rowState(row);
    if (state.iDeal <= 0)
        return;
    if (auto *doc = control<QWidget>("btnDealAccountList"))
        doc->setEnabled(state.bSelfDeal == 1 || staff(m_ctx.iCurRole) || m_ctx.iCurRole == 10);
    if (!cardOpen())
        return;
    const auto *display = control<QComboBox>("cbDealsCodeValCurrency");
    const QString code =
        display && display->currentIndex() > 0 ? QString::number(display->currentData().toInt()) : QString();
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_hooks.serverInfoTimer);
        c = m_service->GetGoodByDeal(state.iDeal, code);
    }
    if (!c.called)
        return;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    DealCardInput in;
    in.displayCurrency = displayCurrency();
    in.templateCaptions = m_state.FCaptions;
    in.showParties = staff(m_ctx.iCurRole) || m_ctx.iCurRole == 10;
    const DealCardData d = DealCardData::build(m_state.lists, wire::readOneList(c.Response), in);
    m_shippersDeal = d.shippers;
    m_w.card->fill(d);
}

void DealsPageController::btnInfoDealClick()
{
    QWidget *card = m_w.gridPanel->findChild<QWidget *>(QStringLiteral("sbPanInfoDeal"));
    if (!card)
        return;
    if (cardOpen()) {
        pagekit::setSidePanelWidth(card, 0);
        setCaption("btnInfoDeal", dealtext::btnInfoDeal());
        return;
    }
    pagekit::setSidePanelWidth(card, m_w.grid->width() / 2);
    setCaption("btnInfoDeal", dealtext::btnInfoDealHide());
    sgDealsSelectCell(m_w.grid->currentRow());
}

void DealsPageController::RzPanel3Click()
{
    QWidget *card = m_w.gridPanel->findChild<QWidget *>(QStringLiteral("sbPanInfoDeal"));
    if (!card)
        return;
    const bool open = cardOpen();
    pagekit::setSidePanelWidth(card, open ? 0 : m_w.gridPanel->width() / 2);
    setCaption("btnInfoDeal", open ? dealtext::btnInfoDeal() : dealtext::btnInfoDealHide());
    if (!open)
        sgDealsSelectCell(m_w.grid->currentRow());
}

void DealsPageController::btnDealShippersClick()
{
    ShippersView dialog(m_w.page->window(), 1, m_shippersDeal);
    dialog.exec();
}

// --- cancelling a deal ---

void DealsPageController::btnDelDealClick()
{
    const DealRowState state = m_model->rowState(m_w.grid->currentRow());
    if (state.iDeal <= 0)
        return;
    QWidget *window = m_w.page->window();
    if (ask(window, dealtext::askDelDeal()) != QMessageBox::Yes)
        return;
    const bool atStart = ask(window, dealtext::askStartPrice()) == QMessageBox::Yes;
    const TradeCall c = m_service->DelDeal(state.iDeal, atStart);
    if (!c.called)
        return;
    m_reporter.ShowStatus(c.ErrMsg);
    if (!c.result) {
        MessageBox::information(window, c.ErrMsg);
        return;
    }
    reload();
}

// --- deal information documents ---

bool DealsPageController::writeDocument(int row, const QString &folder, QStringList *written)
{
    const DealRowState state = m_model->rowState(row);
    if (state.iDeal <= 0)
        return true;
    // Another firm's deal is skipped without a word.
    if (state.bSelfDeal != 1 && !staff(m_ctx.iCurRole))
        return true;
    QWidget *window = m_w.page->window();
    const char *const parts[] = {"GetFirmsParamsByDeal", "GetTradersParamsByDeal", "GetCargoParamsByDeal"};
    QStringList answers;
    for (const char *op : parts) {
        const TradeCall c = m_service->documentPart(QLatin1String(op), state.iDeal);
        if (!c.called)
            return false;
        if (!c.result) {
            m_reporter.ShowStatus(c.ErrMsg);
            MessageBox::information(window, dealtext::lotPrefix() + m_model->cell(row, DealListModel::ColLot)
                                                + u'\n' + c.ErrMsg);
            return false;
        }
        answers << c.Response;
    }
    const TradeCall deal = m_service->documentPart(QStringLiteral("GetDealParamsByID"), state.iDeal);
    if (!deal.called)
        return false;
    if (!deal.result) {
        m_reporter.ShowStatus(deal.ErrMsg);
        MessageBox::information(window, deal.ErrMsg);
        return false;
    }
    DealDocumentInput in;
    in.firms = answers.at(0);
    in.traders = answers.at(1);
    in.cargo = answers.at(2);
    in.deal = deal.Response;
    in.sectionCaption = m_state.gridCaption(QStringLiteral("grdSectionDealList"));
    in.locationCaption = m_state.gridCaption(QStringLiteral("grdLocationDealList"));
    in.sessionId = m_ctx.iSessionID;
    in.today = m_hooks.today ? m_hooks.today() : QDate::currentDate();
    const DealDocumentLayout doc = DealDocument::layout(m_state.lists, in);
    const QString path = QDir(folder).filePath(DealDocument::fileName(doc.numDeal));
    QString error;
    if (!QDir().mkpath(folder) || !DealDocument::write(doc, path, &error)) {
        const QString text = error.isEmpty() ? QDir::toNativeSeparators(folder) : error;
        m_reporter.ShowStatus(text);
        MessageBox::warning(window, text);
        return false;
    }
    written->append(path);
    return true;
}

void DealsPageController::btnDealAccountListClick()
{
    QWidget *window = m_w.page->window();
    const bool all = ask(window, dealtext::askAllDeals()) == QMessageBox::Yes;
    const bool open = ask(window, dealtext::askOpenAfter()) == QMessageBox::Yes;
    const int current = m_w.grid->currentRow();
    const int first = all ? 0 : current;
    const int last = all ? m_model->rowCount() - 1 : current;
    const QDate today = m_hooks.today ? m_hooks.today() : QDate::currentDate();
    const QString folder =
        DealDocument::folder(m_hooks.documentsFolder ? m_hooks.documentsFolder() : QDir::homePath(), today);
    QStringList written;
    {
        const pagekit::TimerPause pause(m_hooks.serverInfoTimer);
        for (int row = qMax(0, first); row <= last; ++row) {
            if (!writeDocument(row, folder, &written))
                break;
        }
    }
    if (open && m_hooks.openDocument) {
        for (const QString &path : written)
            m_hooks.openDocument(path);
    }
    if (written.isEmpty()) {
        MessageBox::question(window, dealtext::documentsNone(), MessageBox::defaultTitle(), QMessageBox::Ok,
                             QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    MessageBox::information(window, dealtext::documentsSaved() + u'"' + QDir::toNativeSeparators(folder) + u'"');
}

} // namespace terminal
