/*
 * Drives the address lots page: it reads the filter controls into AddressPageModel, sends
 * GetSaleDemandsAddr through the gateway and writes the model's rows into the grid. It then keeps
 * the chosen lot chosen and, while the card is open, reloads that lot's details into the side
 * card. The card counts as open whenever its side panel is wider than zero: opening sets half the
 * grid panel's width, closing sets zero. The approve button asks first, calls SetAddressDeals and
 * reloads the list. Changing the status or certificate filter restarts from the first page with
 * the search cleared, while sort and currency reload in place.
 */
#include "AddressPageController.h"

#include "AddressCardView.h"
#include "DemandPrices.h"
#include "LotTexts.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/PageKit.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTableWidget>

namespace terminal {

namespace {

// Text alignment for each grid column, indexed as AddressLotRow's cells. Right for 1 (lot number),
// 8, 9 (price) and 12 (PCC); centred for 10 (currency), 11 and 13 (cost); left for every other
// column, the status included.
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

} // namespace

// The model is allocated here and given to ListPageController by reference; m_model is then taken
// back from the base's m_page with a static_cast, which is sound because m_page is that same
// object.
AddressPageController::AddressPageController(const AddressPageWidgets &widgets, SessionContext &ctx,
                                             ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                                             QTimer *serverInfoTimer, QObject *parent)
    : ListPageController(widgets.list, *new AddressPageModel(ctx, state), ctx, reporter, parent),
      m_w(widgets),
      m_gateway(gateway),
      m_state(state),
      m_serverInfoTimer(serverInfoTimer),
      m_model(static_cast<AddressPageModel *>(&m_page))
{
    // Parenting the model to the controller hands it to Qt's ownership, so it is deleted with the
    // controller even though the destructor is defaulted.
    m_model->setParent(this);
    connect(m_w.approveDeals, &QAbstractButton::clicked, this, [this] { btnAdressDealsClick(); });
    connect(m_w.infoDemand, &QAbstractButton::clicked, this, [this] { btnInfoDemandAdrClick(); });
    // A double click on any cell toggles the card exactly as the info button does.
    connect(m_w.grid, &QTableWidget::cellDoubleClicked, this, [this] { btnInfoDemandAdrClick(); });
    for (QComboBox *filter : {m_w.filters.demandFilter, m_w.filters.certificateFilter})
        connect(filter, qOverload<int>(&QComboBox::activated), this, [this] { contentFilterChanged(); });
    for (QComboBox *order : {m_w.filters.sortBy, m_w.filters.currency})
        connect(order, qOverload<int>(&QComboBox::activated), this, [this] { GetSaleDemandsAdr(true); });
    // The page starts with its single empty row and an empty card, before any load.
    ClearSaleDemandsAdr();
}

AddressPageController::~AddressPageController() = default;

QString AddressPageController::displayCurrency() const
{
    return m_w.filters.displayCurrency();
}

// Derived from the panel's width, so there is no separate open flag that could drift from what is
// on screen.
bool AddressPageController::cardOpen() const
{
    return pagekit::sidePanelWidth(m_w.cardPanel) > 0;
}

// --- the list ---

QString AddressPageController::requestText(bool update)
{
    // Refreshes the model's filter from the controls first, so the text matches what a load would
    // send now; this also changes the filter the next load uses.
    m_model->setFilter(m_w.filters.read(m_state.lists, m_w.list.page));
    return m_model->requestText(update);
}

void AddressPageController::loadPage()
{
    GetSaleDemandsAdr(true);
}

void AddressPageController::GetSaleDemandsAdr(bool bUpdate)
{
    // The filter is read again on every load, so any combo change is picked up even when the load
    // comes from paging or the refresh.
    m_model->setFilter(m_w.filters.read(m_state.lists, m_w.list.page));
    const TradeCall c = m_gateway.call(QStringLiteral("GetSaleDemandsAddr"), m_model->writer(bUpdate),
                                       ContextGuard::Session, OnRefusal::Silent);
    // No call was made, so the page stays exactly as it was.
    if (!c.called)
        return;
    if (!c.result) {
        refusal(c);
        return;
    }
    m_w.infoDemand->setEnabled(true);
    // The total goes both to the shared TradingState and to the model's paging.
    m_state.iDemandsTotal = c.AllCount;
    m_model->setTotal(c.AllCount);
    fillGrid(c);
    listRefreshed(m_state.exchangeTimeText());
}

void AddressPageController::fillGrid(const TradeCall &c)
{
    // The lot number is captured before showList replaces the rows. For no current row (-1),
    // value() returns a default row, so the number is empty.
    const int previousRow = m_w.grid->currentRow();
    const QString previousNumber = m_model->rows().value(previousRow).cells[ColLot];
    const Reselection next =
        m_model->showList(m_state.lists, c.Response, c.FindCount, displayCurrency(), previousRow, cardOpen());
    showRows();
    // The chosen lot stays chosen wherever it moved, and its lot is asked again.
    followLot(next, previousNumber);
}

void AddressPageController::showRows()
{
    QTableWidget *g = m_w.grid;
    const QVector<AddressLotRow> &rows = m_model->rows();
    // A single row without a lot means nothing is listed: the grid shows one blank row under the
    // header instead of stale items.
    if (rows.size() == 1 && rows.first().id < 0) {
        g->clearContents();
        g->setRowCount(1); // one empty row under the header
        return;
    }
    // Repaints are suspended and the table's signals blocked while it is rebuilt, so filling it
    // does not fire cell-change handlers such as the lot request.
    g->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(g);
        g->setRowCount(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            // A row without its lot stays as it was.
            if (rows.at(i).id < 0)
                continue;
            for (int col = 0; col < ColumnCount; ++col) {
                auto *item = new QTableWidgetItem(rows.at(i).cells[size_t(col)]);
                item->setTextAlignment(int(columnAlignment(col)));
                // Items are selectable but never editable.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (col == ColPcc)
                    item->setToolTip(lottext::pccHint());
                g->setItem(i, col, item);
            }
        }
    }
    g->setUpdatesEnabled(true);
}

void AddressPageController::followLot(const Reselection &next, const QString &number)
{
    // The card is closed and the status names the lot number captured before the reload, since
    // that lot is no longer where it was.
    if (next.closePanels) {
        closeCard();
        m_reporter.ShowStatus(lottext::lotLeftPanelClosed(number));
    }
    if (next.row < 0)
        return;
    {
        // The row is made current with signals blocked, keeping the current column (0 when there
        // is none); the lot is then asked for explicitly, once.
        const QSignalBlocker block(m_w.grid);
        m_w.grid->setCurrentCell(next.row, qMax(0, m_w.grid->currentColumn()));
    }
    sgSaleDemandsSelectCellAdr(next.row);
}

void AddressPageController::refusal(const TradeCall &c)
{
    // Error code 101 ends here silently and keeps the total and the rows as they were.
    if (c.ErrCode == 101)
        return;
    // Every other refusal zeroes the shared total. Any code but 6 is only reported in the status
    // bar and leaves the grid as it is.
    m_state.iDemandsTotal = 0;
    if (c.ErrCode != 6) {
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    // Code 6 resets the whole page: zero total, info button disabled, first page, one empty row,
    // empty card, and an open card is closed by toggling it.
    m_model->setTotal(0);
    m_w.infoDemand->setEnabled(false);
    resetToFirstPage();
    ClearSaleDemandsAdr();
    if (cardOpen())
        btnInfoDemandAdrClick();
}

void AddressPageController::ClearSaleDemandsAdr()
{
    m_model->clearRows();
    showRows();
    m_w.card->clear();
}

// --- the card ---

void AddressPageController::sgSaleDemandsSelectCellAdr(int row)
{
    // The id is stored in the shared state even when it is not positive, so the state never keeps
    // the previous lot. No request is sent for such a row.
    m_state.iSaleDemandId = rowDemand(row);
    if (m_state.iSaleDemandId <= 0)
        return;
    TradeCall c;
    {
        // The server-info timer stays paused only for this scope, that is, while the request runs.
        const pagekit::TimerPause pause(m_serverInfoTimer);
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
            .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
            .add(QStringLiteral("ID_DEMAND"), m_state.iSaleDemandId);
        c = m_gateway.call(QStringLiteral("GetDemandInfoAddr"), w, ContextGuard::Session,
                           OnRefusal::Silent);
    }
    if (!answered(c))
        return;
    // The lot is requested even with the card closed; only filling the card is skipped.
    if (!cardOpen())
        return;
    fillCard(c.Response);
}

void AddressPageController::fillCard(const QString &response)
{
    // A new DemandPrices replaces the previous one on each fill and stays available through
    // demand() after the card is built.
    const wire::ResponseRecord info = wire::readOneList(response);
    FDemandAdr = std::make_unique<DemandPrices>(m_state.lists, info, displayCurrency());
    LotCardInput in;
    in.priceStepText = m_state.priceStepText() + u'%';
    in.templateCaptions = m_state.FCaptions;
    // The current role is passed so the card data can decide whether the buyer is shown.
    m_w.card->fill(AddressCardData::build(info, *FDemandAdr, in, m_ctx.iCurRole));
}

void AddressPageController::openCard()
{
    // Half of the page's grid panel; the memos follow the card's width by layout.
    pagekit::setSidePanelWidth(m_w.cardPanel, m_w.gridPanel->width() / 2);
    m_w.infoDemand->setText(lottext::btnInfoDemandHide());
}

void AddressPageController::closeCard()
{
    pagekit::setSidePanelWidth(m_w.cardPanel, 0);
    m_w.infoDemand->setText(lottext::btnInfoDemand());
}

void AddressPageController::btnInfoDemandAdrClick()
{
    if (cardOpen()) {
        closeCard();
        return;
    }
    // The double click opens it the same way: the memos follow the card's width.
    openCard();
    // The current row's lot is requested after the panel has its width. A row without a lot leaves
    // the card unfilled.
    sgSaleDemandsSelectCellAdr(m_w.grid->currentRow());
}

void AddressPageController::btnAdressDealsClick()
{
    // Nothing is sent unless the user answers Yes; No is the default button.
    if (MessageBox::question(m_w.list.page->window(), QStringLiteral("Одобрить сделки?"), QStringLiteral("Заявки"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    const TradeCall c = m_gateway.call(QStringLiteral("SetAddressDeals"), w, ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        // A refusal is shown in a message box, not in the status bar, and the list is not
        // reloaded.
        MessageBox::information(m_w.list.page->window(), c.ErrMsg);
        return;
    }
    // On success the gateway's message goes to the status bar and the list reloads with the update
    // flag.
    m_reporter.ShowStatus(c.ErrMsg);
    GetSaleDemandsAdr(true);
}

// --- search and filters ---

void AddressPageController::searchTaken(const QStringList &values)
{
    // Only stores the values; the next request writes them into its search keys.
    m_model->setSearch(values);
}

void AddressPageController::contentFilterChanged()
{
    // The order matters: first page and an empty search go into the request the load sends next.
    // The signal is emitted only after that load.
    resetToFirstPage();
    emptySearchRow();
    m_model->setSearch({});
    GetSaleDemandsAdr(true);
    emit contentFilterApplied();
}

} // namespace terminal
