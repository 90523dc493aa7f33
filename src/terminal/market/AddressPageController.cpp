#include "AddressPageController.h"

#include "LotCardData.h"
#include "LotListRequest.h"
#include "LotPaging.h"
#include "LotSelection.h"
#include "LotTexts.h"
#include "DemandPrices.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/ui/ControlBinding.h"
#include "common/ui/PageKit.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

// The response field of each column up to the currency (0..9), then 11 (ACT).
const char *const kCellFields[] = {"ADDR_STATUS", "NUM_LOT",  "NAME_GOOD", "WOOD",     "DIAMETER",
                                   "SIZE_GOOD",   "SORT",     "LOCATION",  "LOT_VALUE", "GOOD_PRICE"};

Qt::Alignment columnAlignment(int column)
{
    switch (column) {
    case 1: case 8: case 9: case 12:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 10: case 11: case 13:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The card's controls of the lot card's: "lblInfoCost" → "lblInfoCostAdr",
// "lblInfoValue3" → "lblInfoValueAdr3".
QString cardName(const QString &lotCardName)
{
    int digits = lotCardName.size();
    while (digits > 0 && lotCardName.at(digits - 1).isDigit())
        --digits;
    return lotCardName.left(digits) + QStringLiteral("Adr") + lotCardName.mid(digits);
}

const char *const kFilterKeys[][2] = {{"9", "APPROVED"}, {"10", "NOTAPPROVED"}, {"11", "NOTCONSIDERED"}};

} // namespace

AddressPageController::AddressPageController(const AddressPageWidgets &widgets, SessionContext &ctx,
                                             ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                                             LotWindowHooks window, QObject *parent)
    : QObject(parent),
      m_w(widgets),
      m_ctx(ctx),
      m_gateway(gateway),
      m_reporter(reporter),
      m_state(state),
      m_window(std::move(window))
{
    for (int i = 0; i < LotListRequest::kSearchFields; ++i)
        arrSaleFilterAdr << QString();

    auto onClick = [this](const char *name, void (AddressPageController::*handler)()) {
        if (auto *b = control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick("btnSetFilterAdr", &AddressPageController::btnSetFilterAdrClick);
    onClick("btnClearFilterAdr", &AddressPageController::btnClearFilterAdrClick);
    onClick("btnNextLotAdr", &AddressPageController::btnNextLotAdrClick);
    onClick("btnPreviousLotAdr", &AddressPageController::btnPreviousLotAdrClick);
    onClick("btnAdressDeals", &AddressPageController::btnAdressDealsClick);
    if (auto *b = control<QAbstractButton>("btnInfoDemandAdr"))
        connect(b, &QAbstractButton::clicked, this, [this] { btnInfoDemandAdrClick(); });
    connect(m_w.grid, &QTableWidget::cellDoubleClicked, this, [this] { btnInfoDemandAdrClick(); });

    auto onChoice = [this](const char *name, void (AddressPageController::*handler)()) {
        if (auto *c = control<QComboBox>(name))
            connect(c, qOverload<int>(&QComboBox::activated), this, [this, handler] { (this->*handler)(); });
    };
    onChoice("cbDemandsCountAdr", &AddressPageController::cbDemandsCountAdrChange);
    onChoice("cbDemandFilterAdr", &AddressPageController::cbDemandFilterAdrChange);
    onChoice("cbCertificateFilterAdr", &AddressPageController::cbCertificateFilterAdrChange);
    onChoice("cbSortByAdr", &AddressPageController::cbSortByAdrChange);
    onChoice("cbDemandsCurrencyAdr", &AddressPageController::cbDemandsCurrencyAdrChange);

    // Enter in the search row applies it; PageDown / PageUp at the grid's ends page.
    m_w.filter->installEventFilter(this);
    m_w.grid->installEventFilter(this);
    pagekit::applyOnCommit(m_w.filter, this, [this] { btnSetFilterAdrClick(); });
    ClearSaleDemandsAdr();
}

AddressPageController::~AddressPageController() = default;

template <typename T>
T *AddressPageController::control(const char *name) const
{
    return m_w.page->findChild<T *>(QLatin1String(name));
}

void AddressPageController::applyPatch(const ControlPatch &patch)
{
    binding::applyControlPatch(m_w.page->window(), patch);
}

void AddressPageController::setCaption(const char *name, const QString &text)
{
    ControlPatch p;
    p.captions.insert(QLatin1String(name), text);
    applyPatch(p);
}

QString AddressPageController::caption(const char *name) const
{
    const auto *w = control<QWidget>(name);
    return w ? binding::controlText(w) : QString();
}

QString AddressPageController::displayCurrency() const
{
    const auto *c = control<QComboBox>("cbDemandsCurrencyAdr");
    return c && c->currentIndex() > 0 ? c->currentText() : QString();
}

bool AddressPageController::cardOpen() const
{
    return pagekit::sidePanelWidth(m_w.card) > 0;
}

int AddressPageController::rowDemand(int row) const
{
    return row >= 0 && row < m_rowDemand.size() ? m_rowDemand.at(row) : -1;
}

// --- the list ---

QString AddressPageController::requestText(bool update) const
{
    return listWriter(update).text(wire::Terminator::Hash);
}

wire::RequestWriter AddressPageController::listWriter(bool update) const
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    for (int i = 0; i < LotListRequest::kSearchFields; ++i) {
        const QString value = wire::sanitizeUserValue(arrSaleFilterAdr.value(i));
        if (!value.isEmpty())
            w.add(LotListRequest::searchKey(i), value);
    }
    if (const auto *f = control<QComboBox>("cbDemandFilterAdr"); f && f->currentIndex() >= 0) {
        const QString code = QString::number(f->currentData().toInt());
        for (const auto &k : kFilterKeys)
            if (code == QLatin1String(k[0]))
                w.add(QLatin1String(k[1]), 1);
    }
    const auto *cert = control<QComboBox>("cbCertificateFilterAdr");
    w.add(QStringLiteral("CERTIFICATE"), cert ? qMax(0, cert->currentIndex()) : 0);
    if (update)
        w.add(QStringLiteral("UPDATE"), 1);
    if (const auto *c = control<QComboBox>("cbDemandsCurrencyAdr"); c && c->currentIndex() > 0)
        w.add(QStringLiteral("CODE_VAL_OUT"), c->currentData().toInt());
    const auto *sort = control<QComboBox>("cbSortByAdr");
    w.add(QStringLiteral("SORTBY"), sort ? qMax(0, sort->currentIndex()) : 0);
    w.add(QStringLiteral("CUR_DEMAND"), m_state.iDemandsStart);
    w.add(QStringLiteral("COUNT_DEMANDS"), m_state.iCountDemands);
    return w;
}

void AddressPageController::GetSaleDemandsAdr(bool bUpdate)
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetSaleDemandsAddr"), listWriter(bUpdate), wire::Terminator::Hash,
                                       ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        refusal(c);
        return;
    }
    ControlPatch p;
    const QString now = m_window.exchangeTime ? m_window.exchangeTime() : QString();
    p.captions.insert(QStringLiteral("lblRefreshTimeAdr"), now);
    p.captions.insert(QStringLiteral("lblRefreshTime"), now);
    p.enabled.insert(QStringLiteral("btnInfoDemandAdr"), true);
    m_state.iDemandsTotal = c.AllCount;
    p.captions.insert(QStringLiteral("rpPanNumDemandAdr"), QString::number(c.AllCount));
    applyPatch(p);
    fillGrid(c);
}

void AddressPageController::fillGrid(const TradeCall &c)
{
    QTableWidget *g = m_w.grid;
    const int previousRow = g->currentRow();
    const int previousLot = rowDemand(previousRow);
    const QTableWidgetItem *previousItem = previousRow >= 0 ? g->item(previousRow, ColLot) : nullptr;
    const QString previousNumber = previousItem ? previousItem->text() : QString();
    if (c.FindCount <= 0) {
        g->clearContents();
        g->setRowCount(1);
        m_rowDemand = {-1};
        followLot(LotSelection::reselect(previousLot, previousRow, {}, cardOpen()), previousNumber);
        return;
    }
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    const int rows = qMin(c.FindCount, int(records.size()));
    const QString shownCurrency = displayCurrency();
    g->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(g);
        g->setRowCount(qMax(1, rows));
        m_rowDemand.resize(g->rowCount());
        for (int i = 0; i < rows; ++i) {
            const wire::ResponseRecord &r = records.at(i);
            const int id = r.intValue(QStringLiteral("ID_DEMAND"), -1);
            // A record without its lot keeps the row as it was.
            if (id < 0)
                continue;
            m_rowDemand[i] = id;
            QStringList cells;
            for (const char *f : kCellFields)
                cells << r.value(QLatin1String(f));
            cells[7] = cells[7].trimmed();
            cells << (shownCurrency.isEmpty() ? r.value(QStringLiteral("VALUTA")) : shownCurrency);
            cells << r.value(QStringLiteral("ACT"));
            cells << (r.intValue(QStringLiteral("PCC"), 0) == 1 ? QStringLiteral("+") : QString());
            const QString rowCurrency = r.value(QStringLiteral("VALUTA"));
            cells << FormatFloat(GetCurrencyDisplayFormat(m_state.lists, rowCurrency),
                                 r.doubleValue(QStringLiteral("PRICE"), 0))
                         .trimmed();
            for (int col = 0; col < ColumnCount; ++col) {
                auto *item = new QTableWidgetItem(cells.at(col).trimmed());
                item->setTextAlignment(int(columnAlignment(col)));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (col == ColPcc)
                    item->setToolTip(QStringLiteral("Условие корректировки цены"));
                g->setItem(i, col, item);
            }
        }
    }
    g->setUpdatesEnabled(true);
    if (previousRow < 0)
        return; // nothing was chosen yet
    // The chosen lot stays chosen wherever it moved, and its lot is asked again.
    followLot(LotSelection::reselect(previousLot, previousRow, m_rowDemand.mid(0, rows), cardOpen()),
              previousNumber);
}

void AddressPageController::followLot(const LotReselection &next, const QString &number)
{
    if (next.closePanels) {
        closeCard();
        m_reporter.ShowStatus(lottext::lotLeftPanelClosed(number));
    }
    if (next.row < 0)
        return;
    {
        const QSignalBlocker block(m_w.grid);
        m_w.grid->setCurrentCell(next.row, qMax(0, m_w.grid->currentColumn()));
    }
    sgSaleDemandsSelectCellAdr(next.row);
}

void AddressPageController::refusal(const TradeCall &c)
{
    if (c.ErrCode == 101)
        return;
    m_state.iDemandsTotal = 0;
    if (c.ErrCode != 6) {
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    const LotPageMove first = LotPaging::firstPage(m_state.iCountDemands);
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanNumDemandAdr"), QStringLiteral("0"));
    p.enabled.insert(QStringLiteral("btnInfoDemandAdr"), false);
    applyPatch(p);
    applyMove(first.start, first.range, first.prevVisible, first.nextVisible);
    ClearSaleDemandsAdr();
    if (cardOpen())
        btnInfoDemandAdrClick();
}

void AddressPageController::ClearSaleDemandsAdr()
{
    m_w.grid->clearContents();
    m_w.grid->setRowCount(1); // one empty row under the header
    m_rowDemand = {-1};
    clearCard();
}

void AddressPageController::clearCard()
{
    QStringList names = LotCardData::memoNames();
    for (const QString &n : LotCardData::valueNames())
        if (!n.back().isDigit()) // the per-sort labels keep their texts
            names << n;
    for (const QString &n : qAsConst(names))
        if (auto *l = m_w.card->findChild<QLabel *>(cardName(n)))
            l->setText(QString());
}

// --- the card ---

void AddressPageController::sgSaleDemandsSelectCellAdr(int row)
{
    m_state.iSaleDemandId = rowDemand(row);
    if (m_state.iSaleDemandId <= 0)
        return;
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_window.serverInfoTimer);
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
            .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
            .add(QStringLiteral("ID_DEMAND"), m_state.iSaleDemandId);
        c = m_gateway.call(QStringLiteral("GetDemandInfoAddr"), w, wire::Terminator::Hash, ContextGuard::Session,
                           OnRefusal::Silent);
    }
    if (!c.called)
        return;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    if (!cardOpen())
        return;
    fillCard(c.Response);
}

void AddressPageController::fillCard(const QString &response)
{
    const wire::ResponseRecord info = wire::readOneList(response);
    FDemandAdr = std::make_unique<DemandPrices>(m_state.lists, info, displayCurrency());
    LotCardInput in;
    in.priceStepText = (m_window.priceStepText ? m_window.priceStepText() : QString()) + u'%';
    in.templateCaptions = m_state.FCaptions;
    const LotCardData d = LotCardData::build(info, *FDemandAdr, in);
    for (auto it = d.texts.cbegin(); it != d.texts.cend(); ++it)
        if (auto *l = m_w.card->findChild<QLabel *>(cardName(it.key())))
            l->setText(it.value());
    for (auto it = d.captions.cbegin(); it != d.captions.cend(); ++it)
        if (auto *l = m_w.card->findChild<QLabel *>(cardName(it.key())))
            l->setText(it.value());
    // Sorts the lot does not have stay listed, greyed.
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
        const bool offered = d.texts.value(QStringLiteral("lblInfoValue") + QString::number(i)) != QLatin1String("0");
        for (const char *stem : {"lblFieldInfoSortAdr", "lblInfoValueAdr", "lblInfoPriceAdr", "lblInfoActAdr",
                                 "lblInfoCostAdr"})
            if (auto *l = m_w.card->findChild<QLabel *>(QLatin1String(stem) + QString::number(i)))
                l->setEnabled(offered);
    }
    // The seller always shows here, the branch by its own name.
    if (auto *l = m_w.card->findChild<QLabel *>(QStringLiteral("meInfoSalerAdr")))
        l->setText(info.value(QStringLiteral("NAME_SALER")) + lottext::sellerSeparator()
                   + info.value(QStringLiteral("NAME_CLIENT_SALER")) + lottext::sellerSeparator()
                   + info.value(QStringLiteral("NAME_BRANCH_SALER")));
    // The observer does not see who buys.
    const bool buyerShown = m_ctx.iCurRole != 1;
    for (const char *name : {"lblFieldInfoNameSalerAdr", "meInfoSalerAdr"})
        if (auto *w = m_w.card->findChild<QWidget *>(QLatin1String(name)))
            w->setVisible(true);
    for (const char *name : {"lblFieldInfoNameBuyAdr", "meInfoBuyAdr"})
        if (auto *w = m_w.card->findChild<QWidget *>(QLatin1String(name)))
            w->setVisible(buyerShown);
    if (auto *l = m_w.card->findChild<QLabel *>(QStringLiteral("meInfoBuyAdr")))
        l->setText(buyerShown ? info.value(QStringLiteral("NAME_BUYER")) + lottext::sellerSeparator()
                                    + info.value(QStringLiteral("NAME_CLIENT_BUYER")) + lottext::sellerSeparator()
                                    + info.value(QStringLiteral("NAME_BRANCH_BUYER"))
                              : QString());
}

void AddressPageController::openCard()
{
    // Half of the page's grid panel; the memos follow the card's width by layout.
    pagekit::setSidePanelWidth(m_w.card, m_w.gridPanel->width() / 2);
    setCaption("btnInfoDemandAdr", QStringLiteral("О заявке / Скрыть"));
}

void AddressPageController::closeCard()
{
    pagekit::setSidePanelWidth(m_w.card, 0);
    setCaption("btnInfoDemandAdr", QStringLiteral("О заявке"));
}

void AddressPageController::btnInfoDemandAdrClick()
{
    if (cardOpen()) {
        closeCard();
        return;
    }
    // The double click opens it the same way: the memos follow the card's width.
    openCard();
    sgSaleDemandsSelectCellAdr(m_w.grid->currentRow());
}

void AddressPageController::btnAdressDealsClick()
{
    if (MessageBox::question(m_w.page->window(), QStringLiteral("Одобрить сделки?"), QStringLiteral("Заявки"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    const TradeCall c = m_gateway.call(QStringLiteral("SetAddressDeals"), w, wire::Terminator::Hash,
                                       ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    m_reporter.ShowStatus(c.ErrMsg);
    GetSaleDemandsAdr(true);
}

// --- paging, search and filters ---

void AddressPageController::applyMove(int start, const QString &range, std::optional<bool> prev,
                                      std::optional<bool> next)
{
    m_state.iDemandsStart = start;
    ControlPatch p;
    p.captions.insert(QStringLiteral("rpPanCurDemandAdr"), range);
    if (prev)
        p.visible.insert(QStringLiteral("btnPreviousLotAdr"), *prev);
    if (next)
        p.visible.insert(QStringLiteral("btnNextLotAdr"), *next);
    applyPatch(p);
}

void AddressPageController::resetToFirstPage()
{
    const LotPageMove m = LotPaging::firstPage(m_state.iCountDemands);
    applyMove(m.start, m.range, m.prevVisible, m.nextVisible);
}

void AddressPageController::commitSearchEditor()
{
    QTableWidget *f = m_w.filter;
    const auto editors = f->viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLineEdit *e : editors)
        if (e->isVisible() && f->currentIndex().isValid())
            f->itemDelegate()->setModelData(e, f->model(), f->currentIndex());
}

void AddressPageController::btnSetFilterAdrClick()
{
    commitSearchEditor();
    for (int j = 0; j < LotListRequest::kSearchFields; ++j) {
        const QTableWidgetItem *item = m_w.filter->item(0, j);
        arrSaleFilterAdr[j] = item ? item->text() : QString();
    }
    m_w.grid->setFocus();
    applyMove(1, LotPaging::rangeText(1, m_state.iCountDemands), false, std::nullopt);
    GetSaleDemandsAdr(true);
    if (auto *next = control<QWidget>("btnNextLotAdr"))
        next->setVisible(LotPaging::nextVisibleAfterSearch(m_state.iCountDemands, m_state.iDemandsStart,
                                                           caption("rpPanNumDemandAdr")));
}

void AddressPageController::btnClearFilterAdrClick()
{
    for (int j = 0; j < m_w.filter->columnCount(); ++j)
        if (QTableWidgetItem *item = m_w.filter->item(0, j))
            item->setText(QString());
    btnSetFilterAdrClick();
}

void AddressPageController::btnNextLotAdrClick()
{
    const auto m = LotPaging::next(caption("rpPanCurDemandAdr"), caption("rpPanNumDemandAdr"), m_state.iCountDemands,
                                   m_state.iDemandsStart, m_w.grid->rowCount() > 0);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSaleDemandsAdr(true);
}

void AddressPageController::btnPreviousLotAdrClick()
{
    const auto m = LotPaging::previous(caption("rpPanCurDemandAdr"), caption("rpPanNumDemandAdr"),
                                       m_state.iCountDemands);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSaleDemandsAdr(true);
}

void AddressPageController::cbDemandsCountAdrChange()
{
    const auto *c = control<QComboBox>("cbDemandsCountAdr");
    const int count = c ? c->currentText().toInt() : 0;
    if (count <= 0)
        return;
    m_state.iCountDemands = count;
    resetToFirstPage();
    GetSaleDemandsAdr(true);
}

void AddressPageController::contentFilterChanged()
{
    resetToFirstPage();
    for (int j = 0; j < m_w.filter->columnCount(); ++j)
        if (QTableWidgetItem *item = m_w.filter->item(0, j))
            item->setText(QString());
    for (QString &v : arrSaleFilterAdr)
        v.clear();
    GetSaleDemandsAdr(true);
    if (m_window.refreshView)
        m_window.refreshView();
}

void AddressPageController::cbDemandFilterAdrChange()
{
    contentFilterChanged();
}

void AddressPageController::cbCertificateFilterAdrChange()
{
    contentFilterChanged();
}

void AddressPageController::cbSortByAdrChange()
{
    GetSaleDemandsAdr(true);
}

void AddressPageController::cbDemandsCurrencyAdrChange()
{
    GetSaleDemandsAdr(true);
}

bool AddressPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == m_w.filter && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        btnSetFilterAdrClick();
        return true;
    }
    if (watched == m_w.grid) {
        const int row = m_w.grid->currentRow();
        if (key == Qt::Key_PageDown && row == m_w.grid->rowCount() - 1) {
            btnNextLotAdrClick();
            return true;
        }
        if (key == Qt::Key_PageUp && row <= 0) {
            btnPreviousLotAdrClick();
            return true;
        }
    }
    return false;
}

} // namespace terminal
