/*
 * Drives the lot page. GetSaleDemands reads the filter controls into LotPageModel, asks the
 * service for the list, and then either fills the grid or handles the refusal.
 * sgSaleDemandsSelectCell updates the current-lot labels and buttons; when a side panel is open,
 * it reads the lot's demand information and routes it to the card or to a signal for the open
 * panel. m_filling is raised around every model refill so the grid's selection events are ignored
 * meanwhile, and Reselection keeps the selection on the same lot rather than the same row. A side
 * panel counts as open when its width is above zero; m_lot holds the selected lot's edits, prices
 * and shippers.
 */
#include "LotPageController.h"

#include "LotCardData.h"
#include "BidHistory.h"
#include "BidHistoryView.h"
#include "LotCardView.h"
#include "LotGridColours.h"
#include "LotGridView.h"
#include "LotListModel.h"
#include "LotMarketService.h"
#include "LotPageModel.h"
#include "LotPageState.h"
#include "LotTexts.h"
#include "ShippersView.h"
#include "app/Roles.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/PageKit.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

namespace terminal {

namespace {

// The lot panels a toggle closes; the client list is the window's own.
const LotSidePanel kLotPanels[] = {LotSidePanel::Card,  LotSidePanel::Cross,   LotSidePanel::Edit,
                                   LotSidePanel::Buy,   LotSidePanel::Compare, LotSidePanel::Basis};

// The panels the bid, correction and counter-demand panels open by their names.
const std::pair<const char *, LotSidePanel> kPanelNames[] = {
    {"sbPanAboutDemand", LotSidePanel::Card},        {"sbPanBuyDemand", LotSidePanel::Buy},
    {"sbPanEditDemand", LotSidePanel::Edit},         {"sbPanCrossDemand", LotSidePanel::Cross},
    {"sbPanCompareDemands", LotSidePanel::Compare},  {"sbPanBasisesDemand", LotSidePanel::Basis},
    {"sbPanClientsList", LotSidePanel::Clients}};

} // namespace

LotPageController::LotPageController(const LotPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                                     ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer,
                                     QObject *parent)
    : ListPageController(widgets.list, *new LotPageModel(*widgets.grid->lotModel(), ctx, state), ctx, reporter,
                         parent),
      m_w(widgets),
      m_state(state),
      m_serverInfoTimer(serverInfoTimer),
      m_service(std::make_unique<LotMarketService>(gateway, ctx)),
      m_model(static_cast<LotPageModel *>(&m_page)),
      m_lot(std::make_unique<LotPageState>())
{
    m_model->setParent(this);
    LotGridView *grid = m_w.grid;
    // A fresh choice and a repeated click on the same row both run the selection as coming from
    // the grid, which drops the panels' edits.
    connect(grid, &LotGridView::rowChosen, this, [this](int row) { sgSaleDemandsSelectCell(row, Sender::Grid); });
    connect(grid, &LotGridView::rowClickedAgain, this, [this](int row) { sgSaleDemandsSelectCell(row, Sender::Grid); });
    // A plain click clears only the bid panel's dirty flag, and only outside a refill.
    connect(grid, &QAbstractItemView::clicked, this, [this] { sgSaleDemandsClick(); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { btnInfoDemandClick(); });

    connect(m_w.infoDemand, &QAbstractButton::clicked, this, [this] { btnInfoDemandClick(); });
    connect(m_w.compareDemands, &QAbstractButton::clicked, this, [this] { btnCompareDemandsClick(); });
    connect(m_w.basisesDemand, &QAbstractButton::clicked, this, [this] { btnBasisesDemandClick(); });
    connect(m_w.setObserved, &QAbstractButton::clicked, this, [this] { btnSetObservedClick(); });
    connect(m_w.card->btnHide(), &QAbstractButton::clicked, this, [this] { btnHideInfoDemandClick(); });
    connect(m_w.card->btnInfoShippers(), &QAbstractButton::clicked, this, [this] { btnInfoShippersClick(); });

    // The user's choices only (choosing the same item again counts).
    const LotFilterControls &f = m_w.filters;
    for (QComboBox *filter : {f.demandFilter, f.certificateFilter, f.marketType})
        connect(filter, qOverload<int>(&QComboBox::activated), this, [this] { contentFilterChanged(); });
    connect(f.sortBy, qOverload<int>(&QComboBox::activated), this, [this] { cbSortByChange(); });
    connect(f.currency, qOverload<int>(&QComboBox::activated), this, [this] { cbDemandsCurrencyChange(); });
    // The page starts with no rows and an empty card until the first load.
    ClearSaleDemands();
}

LotPageController::~LotPageController() = default;

LotListModel *LotPageController::model() const
{
    return &m_model->rows();
}

LotSidePanels LotPageController::openPanels() const
{
    // All seven panels are checked, the client list included; lotPanelsOpen ignores the client
    // list.
    auto open = [this](LotSidePanel which) { return pagekit::sidePanelWidth(m_w.sidePanel(which)) > 0; };
    LotSidePanels s;
    s.card = open(LotSidePanel::Card);
    s.buy = open(LotSidePanel::Buy);
    s.edit = open(LotSidePanel::Edit);
    s.cross = open(LotSidePanel::Cross);
    s.compare = open(LotSidePanel::Compare);
    s.basis = open(LotSidePanel::Basis);
    s.clients = open(LotSidePanel::Clients);
    return s;
}

QString LotPageController::GetDisplayCurrency() const
{
    return m_w.filters.displayCurrency();
}

QString LotPageController::GetDisplayCurrencyCode() const
{
    const QString name = GetDisplayCurrency();
    // An empty name means the lot's own currency, so the code is empty too, and GetBidHistory then
    // leaves the currency out.
    return name.isEmpty() ? QString() : GetCurrencyCode(m_state.lists, name);
}

// --- the list ---

void LotPageController::loadPage()
{
    GetSaleDemands(true);
}

void LotPageController::GetSaleDemands(bool bUpdate)
{
    // The filter is re-read from the controls on every load, so paging, sorting and the currency
    // all use the controls' current values.
    m_model->setFilter(m_w.filters.read(m_state.lists, m_w.list.page));
    const TradeCall c = m_service->GetSaleDemands(m_model->request(bUpdate));
    if (!c.called)
        return; // another call in flight, or the failure was reported
    if (!c.result) {
        refusal(c);
        return;
    }
    // These buttons are re-enabled on every successful load because an ErrCode 6 refusal disables
    // them.
    for (QAbstractButton *b : {m_w.infoDemand, m_w.crossDemand, m_w.compareDemands, m_w.setObserved})
        b->setEnabled(true);
    fillGrid(c);
    // Told once the rows are the new ones: who follows them reads these.
    listRefreshed(m_state.exchangeTimeText());
}

void LotPageController::applyRows(const QString &records)
{
    // The row and its lot id are taken before the update, which may rewrite the rows.
    const int row = m_w.grid->currentRow();
    const int selected = model()->rowState(row).iDemand;
    const QSet<int> changed = model()->update(m_state.lists, records, GetDisplayCurrency());
    // With no lot changed, nothing is redrawn and listRefreshed is not emitted.
    if (changed.isEmpty())
        return;
    // The selected lot's panels follow its new row, as after a reload.
    if (row >= 0 && changed.contains(selected))
        sgSaleDemandsSelectCell(row, Sender::Window);
    listRefreshed(m_state.exchangeTimeText());
}

void LotPageController::fillGrid(const TradeCall &c)
{
    // The old lot number is read before showList replaces the rows; dropLeftLot needs it for its
    // status message.
    const int previousRow = m_w.grid->currentRow();
    const QString previousNumber = model()->cell(previousRow, LotListModel::ColLot);
    // While the flag is set, the grid's selection signals fired by the refill return at once from
    // sgSaleDemandsSelectCell.
    m_filling = true;
    const Reselection next = m_model->showList(m_state.lists, c.Response, c.FindCount, c.AllCount,
                                               GetDisplayCurrency(), previousRow, lotPanelsOpen());
    m_filling = false;
    // The selection and the panels follow the lot, not the row number.
    dropLeftLot(next, previousNumber);
    // A negative row means nothing is left to select, so no demand information is read.
    if (next.row < 0)
        return;
    m_w.grid->setCurrentRow(next.row);
    // The sender is the window, so dirty flags survive unless dropLeftLot already cleared them
    // because the lot left.
    sgSaleDemandsSelectCell(next.row, Sender::Window);
}

bool LotPageController::lotPanelsOpen() const
{
    const LotSidePanels open = openPanels();
    return open.card || open.buy || open.edit || open.cross || open.compare || open.basis;
}

void LotPageController::dropLeftLot(const Reselection &next, const QString &number)
{
    // A lot that left always drops the edits, even when its panels stay open.
    if (next.lotLeft)
        clearDirtyFlags();
    if (!next.closePanels)
        return;
    // The panels close only when Reselection asks. The button captions go back to their "show"
    // texts, and the status names the lot as the grid showed it.
    closeLotPanels();
    m_w.infoDemand->setText(lottext::btnInfoDemand());
    m_w.compareDemands->setText(lottext::btnCompareDemands());
    m_reporter.ShowStatus(lottext::lotLeftPanelClosed(number));
}

void LotPageController::refusal(const TradeCall &c)
{
    if (c.ErrCode == 101)
        return; // the list cannot be read just now: the shown page stays
    // Every refusal except 101 resets the lot total.
    m_state.iDemandsTotal = 0;
    // Any code other than 6 only reports the message; the grid keeps its rows.
    if (c.ErrCode != 6) {
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    // No lots: the selected lot left with the rest.
    const int previousRow = m_w.grid->currentRow();
    const QString previousNumber = model()->cell(previousRow, LotListModel::ColLot);
    m_filling = true;
    // Code 6 means no lots: the model empties the grid, with the same reselection handling as a
    // normal fill.
    const Reselection next = m_model->showNoLots(previousRow, lotPanelsOpen());
    m_filling = false;
    dropLeftLot(next, previousNumber);
    m_w.curLot->clear();
    m_w.curLotTime->clear();
    m_w.card->clear();
    for (QAbstractButton *b : {m_w.compareDemands, m_w.infoDemand, m_w.crossDemand, m_w.addDemand, m_w.addAlterDemand,
                               m_w.editDemand, m_w.setObserved})
        b->setEnabled(false);
    // The panels close and the captions reset here whatever next.closePanels said, since no lot
    // remains to show.
    closeLotPanels();
    m_w.infoDemand->setText(lottext::btnInfoDemand());
    m_w.compareDemands->setText(lottext::btnCompareDemands());
}

void LotPageController::ClearSaleDemands()
{
    // Clearing rows can fire selection signals as well, hence the same guard.
    m_filling = true;
    m_model->clearRows();
    m_filling = false;
    m_w.card->clear();
}

bool LotPageController::selectLot(int lotId)
{
    // A negative row means the lot is not on the current page, so nothing changes.
    const int row = m_model->rowOf(lotId);
    if (row < 0)
        return false;
    m_w.grid->setCurrentRow(row);
    sgSaleDemandsSelectCell(row, Sender::Window);
    return true;
}

void LotPageController::countdownTick()
{
    // Lot times count down only while the period state is 3, but the current-lot labels refresh on
    // every tick.
    if (m_ctx.iPeriodState == 3)
        model()->countdownTick();
    updateCurrentLot();
}

void LotPageController::updateCurrentLot()
{
    const int row = m_w.grid->currentRow();
    if (row < 0)
        return;
    m_w.curLot->setText(model()->cell(row, LotListModel::ColLot));
    m_w.curLotTime->setText(model()->cell(row, LotListModel::ColTime));
    const LotRowState &s = model()->rowState(row);
    // The own-leads colour applies only to a non-empty row whose lead bid is the user's own;
    // anything else, including no row data, gets the other-leads colour.
    const QColor c = lotcolour::colour(!s.isEmpty() && s.bSelfBuying ? lotcolour::kOwnLeads : lotcolour::kOtherLeads);
    QPalette pal = m_w.curLotTime->palette();
    // The palette is set only when the colour differs, so a tick with no change does not touch the
    // label's palette.
    if (pal.color(QPalette::WindowText) != c) {
        pal.setColor(QPalette::WindowText, c);
        m_w.curLotTime->setPalette(pal);
    }
}

// --- paging, search and filters ---

void LotPageController::afterPageMove()
{
    clearDirtyFlags();
}

void LotPageController::searchTaken(const QStringList &values)
{
    m_model->setSearch(values);
    clearDirtyFlags();
}

void LotPageController::clearDirtyFlags()
{
    // Resetting to default-constructed flags and emitting editsDropped tells the open panels to
    // drop their unsaved edits.
    m_lot->dirty = LotDirtyFlags();
    emit editsDropped();
}

void LotPageController::contentFilterChanged()
{
    // The filter change restarts from the first page with an empty search row.
    // contentFilterApplied is emitted only after the search has been applied.
    resetToFirstPage();
    emptySearchRow();
    applySearch();
    emit contentFilterApplied();
}

void LotPageController::cbSortByChange()
{
    GetSaleDemands(true);
}

void LotPageController::cbDemandsCurrencyChange()
{
    const QString currency = GetDisplayCurrency();
    // FDemand exists only after a card fill; it is switched to the new currency before the signal
    // and the reload.
    if (m_lot->FDemand)
        m_lot->FDemand->ChangeCurrency(currency);
    emit displayCurrencyChanging(currency);
    GetSaleDemands(true);
    emit displayCurrencyChanged();
}

void LotPageController::sgSaleDemandsClick()
{
    if (!m_filling)
        m_lot->dirty.bBuyDirty = false;
}

// --- the lot choice ---

void LotPageController::showButtonStates(const LotButtonStates &states)
{
    // The observed caption is always set. An enabled state is applied only when it carries a
    // value, so std::nullopt leaves that button as it was.
    m_w.setObserved->setText(states.observedCaption);
    const std::pair<QAbstractButton *, std::optional<bool>> enabled[] = {
        {m_w.editDemand, states.editDemand},
        {m_w.addDemand, states.addDemand},
        {m_w.addAlterDemand, states.addAlterDemand},
        {m_w.delLastBuyDemand, states.delLastBuyDemand}};
    for (const auto &[button, on] : enabled)
        if (on)
            button->setEnabled(*on);
}

void LotPageController::sgSaleDemandsSelectCell(int row, Sender sender)
{
    // Selections fired during a refill or clear are ignored; fillGrid reselects explicitly
    // afterwards.
    if (m_filling)
        return;
    // Only choices made in the grid drop edits. Window-driven selections (reloads, selectLot,
    // opening a panel) keep them.
    if (sender == Sender::Grid)
        clearDirtyFlags();
    const LotRowState state = model()->rowState(row);
    // The selected id is stored even for an empty row, whose id is not positive, before the early
    // return below.
    m_state.iSaleDemandId = state.iDemand;
    updateCurrentLot();
    if (state.iDemand <= 0)
        return;
    // A non-empty price cell is passed as the lot having a price, together with the current period
    // and its state.
    showButtonStates(LotSelection::buttonStates(state, !model()->cell(row, LotListModel::ColPrice).isEmpty(),
                                                m_ctx.iCurPeriod, m_ctx.iPeriodState));

    const LotSidePanels open = openPanels();
    // With every side panel closed, no demand information is requested at all.
    if (!open.anyOpen())
        return;
    TradeCall c;
    {
        // The server-info timer is paused only for the duration of the GetDemandInfo call, by the
        // scope of the pause object.
        const pagekit::TimerPause pause(m_serverInfoTimer);
        c = m_service->GetDemandInfo(state.iDemand);
    }
    if (!answered(c))
        return;
    const wire::ResponseRecord info = wire::readOneList(c.Response);
    // A missing SIGN_CORRECT field counts as 0, meaning not correctable.
    m_lot->bSignCorrect = info.intValue(QStringLiteral("SIGN_CORRECT"), 0) != 0;
    if (LotSelection::rereadShippers(open, m_lot->dirty, info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0)) {
        // When shippers are re-read, the alternative shipper list is emptied so it cannot hold the
        // previous lot's data.
        m_lot->FShippersInfoAlter.clear();
        m_lot->FShippersInfo = LotSelection::readShippers(info);
    }
    if (LotSelection::rereadPayCondition(open, m_lot->dirty))
        m_lot->FPayConditionData = LotSelection::readPayCondition(info);

    // Only one target receives the information. The choice depends on the open panels, the dirty
    // flags, and whether NUM_LOT matches the lot the bid panel already shows.
    switch (LotSelection::dispatch(open, m_lot->dirty, m_lot->bidPanelLot, info.value(QStringLiteral("NUM_LOT")))) {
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
        // The lot number is stored before the signal so the next dispatch can tell whether the bid
        // panel already shows this lot.
        m_lot->bidPanelLot = info.value(QStringLiteral("NUM_LOT"));
        emit bidInfoRead(info);
        break;
    case LotPanelTarget::Compare:
        // The comparison receives the whole response text, not the parsed record.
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
    // FDemand is rebuilt on each card fill in the display currency; GetBasisPrices and currency
    // changes later modify this object.
    m_lot->FDemand = std::make_unique<DemandPrices>(m_state.lists, info, GetDisplayCurrency());
    LotCardInput in;
    // Who sells is not shown to the traders of a selling firm.
    in.hideSeller = isTraderRole(m_ctx.iCurRole) && m_ctx.iSalerBuyerState == 2;
    // The price step text comes without a percent sign, so one is appended.
    in.priceStepText = m_state.priceStepText() + u'%';
    in.templateCaptions = m_state.FCaptions;
    m_w.card->fill(LotCardData::build(info, *m_lot->FDemand, in));
    showBidHistory();
}

void LotPageController::showBidHistory()
{
    BidHistoryView *view = m_w.card->history();
    // When the operation is known to be unsupported, the view is left as it is and no call is
    // made.
    if (!m_bidHistorySupported)
        return;
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_serverInfoTimer);
        c = m_service->GetBidHistory(m_state.iSaleDemandId, GetDisplayCurrencyCode());
    }
    // Not called, not blocked and failed with a SOAP fault means the exchange lacks the operation.
    // The flag then stays false for the controller's lifetime, so later cards skip the call.
    if (!c.called && !c.blocked && c.cause.kind == ServiceFailure::Kind::Fault) {
        // An exchange without the operation: the card as it always was.
        m_bidHistorySupported = false;
        view->hide();
        return;
    }
    // Any other failure or refusal hides the history for this lot only; the next card tries again.
    if (!c.ok()) {
        view->hide();
        return;
    }
    view->fill(BidHistory::read(c.Response, c.AllCount), m_state.lists);
    view->show();
}

// --- side panels ---

void LotPageController::setPanelWidth(LotSidePanel which, int percent)
{
    // Integer percentage of the grid panel's width: for example, a width of 1000 at 75 gives 750,
    // and at 50 gives 500.
    pagekit::setSidePanelWidth(m_w.sidePanel(which), m_w.gridPanel->width() * percent / 100);
}

void LotPageController::closeLotPanels()
{
    // The client list is not closed here; togglePanel and openSidePanel close it separately.
    for (LotSidePanel which : kLotPanels)
        pagekit::setSidePanelWidth(m_w.sidePanel(which), 0);
}

bool LotPageController::togglePanel(LotSidePanel target, int percent)
{
    // The state is read before everything is closed, because closing makes every width zero.
    const bool wasOpen = pagekit::sidePanelWidth(m_w.sidePanel(target)) > 0;
    closeLotPanels();
    pagekit::setSidePanelWidth(m_w.sidePanel(LotSidePanel::Clients), 0);
    // An open target ends with every panel closed, the client list included, and the call returns
    // false.
    if (wasOpen)
        return false;
    setPanelWidth(target, percent);
    return true;
}

void LotPageController::openSidePanel(LotSidePanel which, int percent)
{
    closeLotPanels();
    pagekit::setSidePanelWidth(m_w.sidePanel(LotSidePanel::Clients), 0);
    setPanelWidth(which, percent);
}

void LotPageController::openSidePanel(const char *name, int percent)
{
    // An unknown name opens nothing and leaves the panels as they are.
    for (const auto &[panelName, which] : kPanelNames)
        if (qstrcmp(panelName, name) == 0)
            openSidePanel(which, percent);
}

void LotPageController::btnInfoDemandClick()
{
    clearDirtyFlags();
    // The compare caption is reset because the toggle closes the compare panel too.
    m_w.compareDemands->setText(lottext::btnCompareDemands());
    const bool opened = togglePanel(LotSidePanel::Card, 50);
    m_w.infoDemand->setText(opened ? lottext::btnInfoDemandHide() : lottext::btnInfoDemand());
    // Opening reselects the current row so the card is filled from fresh demand information.
    if (opened)
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnHideInfoDemandClick()
{
    QWidget *card = m_w.sidePanel(LotSidePanel::Card);
    // Only the card is toggled: other panels stay as they are, and opening here does not read the
    // lot's information again.
    if (pagekit::sidePanelWidth(card) > 0) {
        pagekit::setSidePanelWidth(card, 0);
        m_w.infoDemand->setText(lottext::btnInfoDemand());
    } else {
        setPanelWidth(LotSidePanel::Card, 50);
        m_w.infoDemand->setText(lottext::btnInfoDemandHide());
    }
}

void LotPageController::btnCompareDemandsClick()
{
    clearDirtyFlags();
    m_w.infoDemand->setText(lottext::btnInfoDemand());
    // The comparison opens at 75 percent of the grid panel's width, wider than the card's 50.
    const bool opened = togglePanel(LotSidePanel::Compare, 75);
    m_w.compareDemands->setText(opened ? lottext::btnCompareDemandsHide() : lottext::btnCompareDemands());
    if (opened)
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnBasisesDemandClick()
{
    clearDirtyFlags();
    m_w.infoDemand->setText(lottext::btnInfoDemand());
    m_w.compareDemands->setText(lottext::btnCompareDemands());
    // The basis panel has no caption of its own; both other captions are reset because the toggle
    // closes their panels.
    if (togglePanel(LotSidePanel::Basis, 50))
        sgSaleDemandsSelectCell(m_w.grid->currentRow(), Sender::Window);
}

void LotPageController::btnSetObservedClick()
{
    const LotRowState state = model()->rowState(m_w.grid->currentRow());
    // An empty row has no lot to add or remove.
    if (state.isEmpty())
        return;
    // The row's current observed state is passed as the remove flag: an observed lot is removed,
    // any other is added.
    const TradeCall c = m_service->SetObservedDemand(state.iDemand, state.bObserved);
    if (!c.called)
        return;
    // The list reloads after any answered call, refusals included; the message goes to the status
    // line, and a refusal also shows it in a message box.
    GetSaleDemands(true);
    m_reporter.ShowStatus(c.ErrMsg);
    if (!c.result)
        MessageBox::information(m_w.list.page->window(), c.ErrMsg);
    // Focus returns to the grid after the reload and any message box.
    m_w.grid->setFocus();
}

void LotPageController::btnInfoShippersClick()
{
    // The dialog is modal and shows the shippers from the last demand-information read that
    // re-read them.
    ShippersView dialog(m_w.list.page->window(), 1, m_lot->FShippersInfo);
    dialog.exec();
}

// --- shared helpers of the lot panels ---

bool LotPageController::GetBasisPrices(const QString &basis, int mode)
{
    // The prices are for the lot stored as selected, whatever row the grid shows now.
    const TradeCall c = m_service->GetGoodsBasisInfo(m_state.iSaleDemandId, basis);
    if (!c.ok())
        return false;
    // Without a filled card there is no FDemand to update, but the signal is still emitted for the
    // panels.
    if (m_lot->FDemand)
        m_lot->FDemand->UpdatePrices(wire::readOneList(c.Response));
    emit basisPricesApplied(mode);
    return true;
}

} // namespace terminal
