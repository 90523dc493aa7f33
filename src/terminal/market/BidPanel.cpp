/*
 * The lot page's buy-demand side panel, in two modes: a bid on the lot and a counter demand with
 * the buyer's own terms. bind connects it to a LotPageController and stores the session, service,
 * reporter and state; every method that uses them requires bind to have run. When the lot's
 * information is read, fill rebuilds the lot's DemandPrices in the shared LotPageState and loads
 * every control from it, clearing the dirty flags at the end. Price, volume and step edits go
 * through DemandPrices, after which RecalcBuyPanel rewrites the totals. Submission collects a
 * BuyDemandInput from the controls and DemandPrices, checks it and sends it through
 * LotPanelService while the gateway is held busy.
 */
#include "BidPanel.h"

#include "common/ui/ControlTable.h"

#include "common/AmountSpinBox.h"

#include "BuyDemandRequest.h"
#include "LotGridView.h"
#include "LotListModel.h"
#include "LotPageController.h"
#include "LotPanelControls.h"
#include "LotPageState.h"
#include "LotPanelLists.h"
#include "LotPanelService.h"
#include "LotTexts.h"
#include "PanelWidgets.h"
#include "ShippersRules.h"
#include "PaymentConditionDialog.h"
#include "ShippersView.h"
#include "SortSums.h"
#include "TemplateCaptions.h"
#include "app/Clock.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/MiscWidgets.h"
#include "common/ui/Captions.h"
#include "service/BusyScope.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace terminal {

using namespace panel;

namespace {

// A "-" quantity is counted as an empty text.
double numberOf(const QString &text)
{
    return BuyDemandRequest::totalQuantity(text == QLatin1String("-") ? QString() : text);
}

// Formats an amount in the currency's display format.
QString money(const ReferenceLists &lists, const QString &currency, const wire::Money &value)
{
    return FormatMoney(GetCurrencyDisplayFormat(lists, currency), value);
}

} // namespace

BidPanel::BidPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BidPanel"));
    // Only the widgets are built here; the panel does nothing useful until bind.
    build();
}

BidPanel::~BidPanel() = default;

void BidPanel::bind(LotPageController *lots, LotGridView *grid, const LotPanelControls &controls, SessionContext &ctx,
                    LotPanelService &service, ErrorReporter &reporter, TradingState &state)
{
    m_lots = lots;
    m_grid = grid;
    m_infoDemand = controls.infoDemand;
    m_compareDemands = controls.compareDemands;
    m_ctx = &ctx;
    m_service = &service;
    m_reporter = &reporter;
    m_state = &state;
    connect(lots, &LotPageController::bidInfoRead, this, &BidPanel::fill);
    // Mode 2 is the mode cbBuyDelivConditionChange requests basis prices with, so only those
    // answers refill the six slot prices.
    connect(lots, &LotPageController::basisPricesApplied, this, [this](int mode) {
        if (mode == 2 && lot().FDemand) {
            for (int i = 0; i < 6; ++i)
                m_price[i]->setValue(lot().FDemand->GetPrice(i).toDouble());
            RecalcBuyPanel();
        }
    });
    // A new display currency: the open panel shows the lot's prices in it, the user's
    // quantities and terms stay.
    connect(lots, &LotPageController::displayCurrencyChanged, this, [this] {
        // Only an open panel with a loaded lot is refreshed; the quantities and terms are not
        // touched.
        if (!isOpen() || !lot().FDemand)
            return;
        m_act->setText(lot().FDemand->ShownAct());
        for (int i = 0; i < 6; ++i)
            m_price[i]->setValue(lot().FDemand->GetPrice(i).toDouble());
        RecalcBuyPanel();
    });
    // Both the add button and the grid's Enter key are connected only when the controls provide
    // that button.
    if (QAbstractButton *add = controls.addDemand) {
        connect(add, &QAbstractButton::clicked, this, [this] { btnAddDemandClick(); });
        // Enter on a lot opens the bid panel where the button would, or goes back to its cost.
        connect(grid, &LotGridView::enterPressed, this, [this, add] {
            // Enter on an open bid panel only moves focus to the cost; otherwise it acts as a
            // click, but only on a visible, enabled button.
            if (isOpen() && isBidMode())
                m_seBuyCost->setFocus();
            else if (add->isVisible() && add->isEnabled())
                add->click();
        });
    }
    if (controls.addAlterDemand)
        connect(controls.addAlterDemand, &QAbstractButton::clicked, this, [this] { btnAddAlterDemandClick(); });
}

LotPageState &BidPanel::lot() const
{
    return m_lots->lotState();
}

bool BidPanel::isBidMode() const
{
    return m_mode == BidMode::Bid;
}

void BidPanel::setMode(BidMode mode)
{
    m_mode = mode;
    m_caption->setText(bidrules::caption(mode));
}

bool BidPanel::isOpen() const
{
    // False before bind, since m_lots is still null.
    return m_lots && m_lots->openPanels().buy;
}

void BidPanel::resetCardCaptions()
{
    if (m_infoDemand)
        m_infoDemand->setText(lottext::btnInfoDemand());
    if (m_compareDemands)
        m_compareDemands->setText(lottext::btnCompareDemands());
}

void BidPanel::showFinance(bool shown)
{
    m_financeShown = shown;
    m_finance->setVisible(shown);
    m_financeCaption->setVisible(shown);
}

void BidPanel::releaseButtons()
{
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
}

// --- opening and closing ---

void BidPanel::btnAddDemandClick()
{
    // The period, method, sale condition and dates are disabled before the toggle check, so they
    // end up disabled even when the click closes the panel.
    BuyDemandRequest::cleared(lot().dirty);
    emit bidOpening();
    resetCardCaptions();
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_saleCondition, m_dateFrom, m_dateTo})
        w->setEnabled(false);
    // A second click while the bid panel is open closes it.
    if (m_lots->openPanels().buy && isBidMode()) {
        m_lots->closeLotPanels();
        return;
    }
    setMode(BidMode::Bid);
    m_ok->setText(bidrules::submitCaption(BidMode::Bid, m_lotNumber));
    m_lots->openSidePanel("sbPanBuyDemand", 69);
    m_delivCondition->setEnabled(true);
    m_lotValue->setEnabled(false);
    m_payCondition->setEnabled(false);
    // The current row's lot is asked for again on the panel's behalf.
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
    m_seBuyCost->setFocus();
    // The finance source is shown only when the rules want it for this market, session and client.
    showFinance(financeWanted());
}

// The counter demand: the same panel, where the buyer states his own price and terms.
void BidPanel::btnAddAlterDemandClick()
{
    BuyDemandRequest::cleared(lot().dirty);
    resetCardCaptions();
    // A counter demand never shows the finance source, and every term control is editable until
    // fill applies the lot's rule.
    showFinance(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_saleCondition, m_dateFrom,
                                                       m_dateTo, m_delivCondition, m_payCondition})
        w->setEnabled(true);
    // A second click while the counter panel is open closes it.
    if (m_lots->openPanels().buy && m_mode == BidMode::Counter) {
        m_lots->closeLotPanels();
        return;
    }
    setMode(BidMode::Counter);
    m_ok->setText(bidrules::submitCaption(BidMode::Counter, QString()));
    m_lots->openSidePanel("sbPanBuyDemand", 69);
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
    m_seBuyCost->setFocus();
}

void BidPanel::btnCancelBuyDemandClick()
{
    // Toggles the panel; the dirty flags are cleared in either case.
    if (m_lots->openPanels().buy)
        m_lots->closeLotPanels();
    else
        m_lots->openSidePanel("sbPanBuyDemand", 69);
    BuyDemandRequest::cleared(lot().dirty);
}

bool BidPanel::financeWanted() const
{
    // Depends on the market type, the session type, the kind of demand from the last fill, and
    // whether the selected client is a resident.
    return bidrules::financeWanted(m_ctx->iTypeMarket, m_ctx->iSessionTypeID, m_demandKindId,
                                   LotPanelLists::IsClientResident(m_state->FClients, m_client->currentText()));
}

// --- the fill ---

void BidPanel::fill(const wire::ResponseRecord &info)
{
    auto &demand = lot().FDemand;
    // The new DemandPrices goes into the shared lot state, where the basis-price and currency
    // handlers also use it.
    demand = std::make_unique<DemandPrices>(m_state->lists, info, m_lots->GetDisplayCurrency());
    const bool bid = isBidMode();
    const QString currency = demand->Currency();

    // 1. Template captions; the panel is being filled.
    const TemplateFieldCaptions captions = templateFieldCaptions(m_state->FCaptions, info.value(QStringLiteral("ID_TEMPL")));
    showTemplateCaptions({m_sizeGoodCaption, m_sortCaption, m_porodaCaption, m_diameterCaption, m_slotCaption},
                         captions);
    captions::renameLinked(this);
    m_dateFrom->setDate(Clock::today());
    m_dateTo->setDate(Clock::today());
    // m_filled stays false until step 15, and onBuyDemandChange passes it to
    // BuyDemandRequest::userChanged on every change the fill itself sets off.
    m_filled = false;
    m_saleCondition->setProperty("Tag", 0);

    // 2.-4. Shippers, method tag, lot number, bases.
    m_withShippers = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0;
    m_shippers->setVisible(m_withShippers);
    m_delivMethod->setProperty("Tag", info.intValue(QStringLiteral("TRUNC_DELIVERY_METHOD"), 0));
    const QString numLot = info.value(QStringLiteral("NUM_LOT"));
    m_lotNumber = numLot;
    m_numLot->setText(numLot);
    m_ok->setText(bidrules::submitCaption(m_mode, numLot));
    // A bid offers the delivery bases for the lot's ID_GOOD_BASIS. A counter demand lists the
    // condition names of DELIVERY_CONDITIONS, with signals blocked.
    if (bid) {
        setItems(m_delivCondition, LotPanelLists::FillDeliveryConditions(info.value(QStringLiteral("ID_GOOD_BASIS"))));
    } else {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->clear();
        m_delivCondition->addItems(
            LotPanelLists::DeliveryConditionNames(info.value(QStringLiteral("DELIVERY_CONDITIONS"))));
    }

    // 5. Delivery terms.
    setItems(m_delivPeriod, LotPanelLists::FillDeliveryPeriods(m_state->lists, info.value(QStringLiteral("TERM_ID"))));
    // The period is chosen by its object id, then the period handler refills the methods before
    // the method is chosen.
    selectByObject(m_delivPeriod, info.intValue(QStringLiteral("STAT_TERM"), -1));
    cbBuyDelivPeriodChange();
    selectByObject(m_delivMethod, info.intValue(QStringLiteral("DELIVERY_METHOD"), -1));
    cbBuyDelivPeriodMethodChange();
    const QString c = QStringLiteral("dd.MM.yyyy");
    // A date is set only when the answer has it; otherwise it stays at today's date, set in step
    // 1.
    if (info.has(QStringLiteral("DELIVERY_DATE_BEGIN"))) {
        m_dateFrom->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_BEGIN")), c));
        arrangeDelivery();
    }
    if (info.has(QStringLiteral("DELIVERY_DATE_END"))) {
        m_dateTo->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_END")), c));
        arrangeDelivery();
    }

    // 6. Sale condition.
    {
        // The PCC index is set with signals blocked, and the handler then runs exactly once.
        const QSignalBlocker block(m_saleCondition);
        m_saleCondition->setCurrentIndex(info.intValue(QStringLiteral("PCC"), -1));
    }
    cbBuySaleConditionChange();
    m_saleCondition->setProperty("Tag", 1);
    arrangeDelivery();

    // 7. Texts.
    m_demandKindId = info.intValue(QStringLiteral("ID_ZAJAV"), -1);
    m_payCondition->setText(info.value(QStringLiteral("USL_OPL")));
    // The lot this fill belongs to; submission refuses to send when the shared lot id has moved on
    // from it.
    m_filledLot = m_state->iSaleDemandId;
    m_demand->setText(QString::number(m_filledLot));
    m_sizeGood->setText(info.value(QStringLiteral("SIZE_GOOD")));
    m_sort->setText(info.value(QStringLiteral("SORT")));
    m_poroda->setText(info.value(QStringLiteral("WOOD")));
    m_diameter->setText(info.value(QStringLiteral("DIAMETER")));
    m_edIzm->setText(info.value(QStringLiteral("ED_IZM")));
    // The currency label shows the display currency when there is one, otherwise the lot's
    // incoming currency.
    m_valuta->setText(m_lots->GetDisplayCurrency().isEmpty() ? demand->CurrencyIn() : m_lots->GetDisplayCurrency());
    m_priceStep->setText(m_state->priceStepText() + u'%');
    m_act->setText(demand->ShownAct());
    m_nameGood->setPlainText(info.value(QStringLiteral("NAME_GOOD")));
    m_addInfo->setPlainText(info.value(QStringLiteral("ADD_INFORMATION")));

    // 8. Client and branch.
    {
        const QSignalBlocker block(m_client);
        m_client->clear();
        m_client->addItems(LotPanelLists::ClientNames(m_state->FClients));
        const QString name = LotPanelLists::GetClientName(m_state->FClients, info.value(QStringLiteral("NAME_CLIENT")));
        // The lot's client is chosen when found; otherwise the first client, or none when the list
        // is empty.
        const int i = name.isEmpty() ? -1 : m_client->findText(name);
        m_client->setCurrentIndex(i >= 0 ? i : (m_client->count() > 0 ? 0 : -1));
    }
    // Called directly because the client was set with signals blocked; it refills the branches and
    // applies the resident rule.
    onBuyDemandChange(m_client);
    {
        const QSignalBlocker block(m_branch);
        // The branch is chosen by its id among the branches just refilled, falling back to the
        // first.
        const int i = m_branch->findData(info.intValue(QStringLiteral("ID_FIRM_BRANCH_BUYER"), -1));
        m_branch->setCurrentIndex(i >= 0 ? i : (m_branch->count() > 0 ? 0 : -1));
    }

    // 9.-10. Quantities and prices.
    {
        const QSignalBlocker block(m_lotValue);
        m_lotValue->setText(info.value(QStringLiteral("LOT_VALUE")));
    }
    const int decimals = bidrules::priceDecimals(GetCurrencyPrecision(m_state->lists, currency));
    SortFigures lotValues{};
    for (int i = 0; i < 6; ++i)
        lotValues[size_t(i)] = numberOf(info.value(QStringLiteral("LOT_VALUE") + QString::number(i)));
    const SortLines lines = sortLines(*demand);
    // What each slot shows and allows depends on the mode, the lot's volumes, the sort lines,
    // shippers, and whether exactly two shipper entries are held.
    const BidSlotStates slotStates =
        bidrules::slotStates(m_mode, lotValues, lines, m_withShippers, lot().FShippersInfo.size() == 2);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        const BidSlotState &st = slotStates[size_t(i)];
        for (QDoubleSpinBox *e : {m_price[i], m_actSlot[i], m_cost[i]})
            e->setDecimals(decimals);
        m_startValue[i]->setText(info.value(QStringLiteral("LOT_VALUE") + n));
        m_startPriceSlot[i]->setText(info.value(QStringLiteral("START_PRICE") + n));
        // Signals are blocked only within each iteration, while that slot's volume and price are
        // loaded.
        const QSignalBlocker b1(m_value[i]);
        const QSignalBlocker b2(m_price[i]);
        m_value[i]->setValue(lines[size_t(i)].value);
        m_price[i]->setValue(lines[size_t(i)].price.toDouble());
        m_goodIds[size_t(i)] = info.intValue(QStringLiteral("ID_GOOD") + n, 0);
        m_price[i]->setEnabled(st.priceEditable);
        m_value[i]->setEnabled(st.valueEditable);
        for (QWidget *w : m_sortLine[i])
            w->setVisible(st.shown);
    }
    RecalcBuyPanel();

    // 11. Delivery basis.
    {
        const QSignalBlocker block(m_delivCondition);
        // The first basis is the default. A buying row selects the basis by ID_GOOD_BASIS_BUY when
        // that is a number and keeps the first otherwise. Any other row takes the first basis
        // whose name occurs, in any case, within DELIVERY_CONDITION.
        m_delivCondition->setCurrentIndex(m_delivCondition->count() > 0 ? 0 : -1);
        const LotRowState row = m_lots->model()->rowState(m_grid->currentRow());
        bool ok = false;
        const int buyBasis = info.value(QStringLiteral("ID_GOOD_BASIS_BUY")).trimmed().toInt(&ok);
        if (row.bBuying && ok) {
            selectByObject(m_delivCondition, buyBasis);
        } else if (!row.bBuying) {
            const QString condition = info.value(QStringLiteral("DELIVERY_CONDITION")).toUpper();
            for (int i = 0; i < m_delivCondition->count(); ++i) {
                if (condition.contains(m_delivCondition->itemText(i).toUpper())) {
                    m_delivCondition->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    // Run once after the choice: it requests the basis prices and, for a buying row, steps the
    // cost up.
    cbBuyDelivConditionChange();

    // 12. Finance source.
    if (m_financeShown && FGetAllFinance()) {
        bool ok = false;
        const int id = info.value(QStringLiteral("ID_FINANCE")).trimmed().toInt(&ok);
        if (ok)
            selectByObject(m_finance, id);
    }

    // 13. A counter demand may change its terms only when the lot allows it.
    if (!bid) {
        // A counter demand's terms become editable only when the lot's bSignCorrect allows it.
        for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo,
                                                            m_payCondition})
            w->setEnabled(lot().bSignCorrect);
    }

    // 14. Seller.
    const bool hideSeller = bidrules::sellerHidden(m_ctx->iCurRole, m_ctx->iSalerBuyerState);
    m_salerCaption->setVisible(!hideSeller);
    m_nameSaler->setVisible(!hideSeller);
    // When the seller is hidden, its text is emptied as well, not just hidden.
    m_nameSaler->setPlainText(hideSeller ? QString()
                                         : info.value(QStringLiteral("NAME_SALER")) + QStringLiteral(" \\ ")
                                               + info.value(QStringLiteral("NAME_CLIENT_SALER")) + QStringLiteral(" \\ ")
                                               + info.value(QStringLiteral("NAME_FIRM_BRANCH_SALER")));

    // 15. Filled.
    BuyDemandRequest::cleared(lot().dirty);
    m_filled = true;
}

// --- changes ---

void BidPanel::onBuyDemandChange(QObject *sender)
{
    // Does nothing before bind.
    if (!m_lots)
        return;
    BuyDemandRequest::userChanged(lot().dirty, m_filled);
    // Every change marks the panel; only a client change goes on to the rules below.
    if (sender != m_client)
        return;
    const QString name = m_client->currentText();
    // Session type 10 with a client selected: a resident gets the demand's base delivery basis
    // when listed, and the basis combo is locked; a non-resident unlocks it. Other session types
    // leave the combo alone.
    if (m_ctx->iSessionTypeID == 10 && m_client->currentIndex() >= 0) {
        if (LotPanelLists::IsClientResident(m_state->FClients, name)) {
            if (lot().FDemand) {
                const int i = m_delivCondition->findText(lot().FDemand->BaseDeliveryBasis());
                if (i >= 0) {
                    const QSignalBlocker block(m_delivCondition);
                    m_delivCondition->setCurrentIndex(i);
                }
            }
            cbBuyDelivConditionChange();
            m_delivCondition->setEnabled(false);
        } else {
            m_delivCondition->setEnabled(true);
        }
    }
    // The branches are refilled for the client's id, and the branch selection is reset.
    FillBranches(m_state->lists, LotPanelLists::GetClientId(m_state->FClients, name), true, m_branch);
    SelectItemByObject(QString(), m_branch);
    updateFinanceVisibility();
}

void BidPanel::updateFinanceVisibility()
{
    // Finance is shown only on the open panel, in bid mode, when the rules want it; the list is
    // then refilled.
    const bool shown = m_lots->openPanels().buy && isBidMode() && financeWanted();
    showFinance(shown);
    if (shown)
        FGetAllFinance();
}

bool BidPanel::FGetAllFinance()
{
    // The previous index is kept across the refill. The list is cleared even when the service call
    // fails, in which case it stays empty.
    const int index = m_finance->currentIndex();
    m_finance->clear();
    QVector<FinanceSource> sources;
    if (!m_service->GetAllFinance(m_state->iSaleDemandId, &sources))
        return false;
    for (const FinanceSource &f : sources)
        m_finance->addItem(f.name, f.id);
    m_financeCount = m_finance->count();
    // The old index survives when it is still in range: index 3 with two sources becomes -1, and
    // -1 stays -1.
    m_finance->setCurrentIndex(index < m_finance->count() ? index : -1);
    return m_financeCount > 0;
}

void BidPanel::cbBuyDelivConditionChange()
{
    // Mode 2 ties the answer to the basisPricesApplied handler in bind, which refills the slot
    // prices.
    m_lots->GetBasisPrices(m_delivCondition->currentText(), 2);
    onBuyDemandChange(nullptr);
    // With items present but none selected, the first is chosen silently.
    if (m_delivCondition->currentIndex() < 0 && m_delivCondition->count() > 0) {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->setCurrentIndex(0);
    }
    // For a buying row the cost is stepped up once after a basis change.
    if (m_lots->model()->rowState(m_grid->currentRow()).bBuying)
        seBuyCostButtonClick(1);
}

void BidPanel::arrangeDelivery()
{
    // The sale condition is offered for long-term deals only.
    ArrangeDeliveryControls(m_state->lists, width(), m_delivPeriod, m_delivMethod, m_saleCondition, m_saleCaption,
                            m_dateFrom, m_dateTo);
}

// A new period refills the delivery methods before the layout is arranged.
void BidPanel::cbBuyDelivPeriodChange()
{
    FillDeliveryMethods(m_delivPeriod, m_delivMethod);
    arrangeDelivery();
    onBuyDemandChange(nullptr);
}

void BidPanel::cbBuyDelivPeriodMethodChange()
{
    arrangeDelivery();
    onBuyDemandChange(nullptr);
}

void BidPanel::cbBuySaleConditionChange()
{
    // Sale condition index 1 forces the method whose object is 3 and runs the method handler.
    if (m_saleCondition->currentIndex() == 1) {
        selectByObject(m_delivMethod, 3);
        cbBuyDelivPeriodMethodChange();
    }
    onBuyDemandChange(nullptr);
}

void BidPanel::onBuyPriceExit(int slot)
{
    // Ignored without a lot or for a locked slot.
    if (!lot().FDemand || !m_price[slot]->isEnabled())
        return;
    // The entered price is converted from the shown money into the lot's prices; the slot then
    // shows the price DemandPrices kept, with signals blocked so writing it back does not run
    // again.
    lot().FDemand->ChangePriceBySort(slot, lot().FDemand->ShownMoney(m_price[slot]->value()));
    const QSignalBlocker block(m_price[slot]);
    m_price[slot]->setValue(lot().FDemand->GetPrice(slot).toDouble());
    RecalcBuyPanel();
}

void BidPanel::onBuyValueExit(int slot)
{
    if (!lot().FDemand || !m_value[slot]->isEnabled())
        return;
    lot().FDemand->ChangeValueBySort(slot, m_value[slot]->value());
    RecalcBuyPanel();
}

void BidPanel::beBuyPayConditionButtonClick()
{
    onBuyDemandChange(nullptr);
    // The pay condition text changes only when the dialog accepts.
    if (PaymentConditionDialog::EditPayCondition(window(), &m_service->gateway(), m_state->lists,
                                                 lot().FPayConditionData))
        m_payCondition->setText(lot().FPayConditionData.PayCondition);
}

void BidPanel::btnBuyShippersClick()
{
    onBuyDemandChange(nullptr);
    // Both modes open the shipper editor, with 3 for a bid and 4 for a counter demand; only the
    // counter demand applies the shippers to the sorts.
    if (isBidMode()) {
        ShippersView::EditShippers(window(), 3, lot().FShippersInfo);
        return;
    }
    ShippersView::EditShippers(window(), 4, lot().FShippersInfo);
    ApplyShippersToSorts();
}

// The counter demand's volumes follow the included shippers.
void BidPanel::ApplyShippersToSorts()
{
    DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    const ShippersRules::SortChange change = ShippersRules::applyToSorts(*demand, lot().FShippersInfo);
    for (int i = 0; i < 6; ++i) {
        // Volumes are overwritten only when the change sets them. Prices are always re-read from
        // DemandPrices, and their editability updated.
        if (change.volumesSet) {
            const QSignalBlocker block(m_value[i]);
            m_value[i]->setValue(change.volumes[size_t(i)]);
        }
        const QSignalBlocker block(m_price[i]);
        m_price[i]->setValue(demand->GetPrice(i).toDouble());
        m_price[i]->setEnabled(change.priceEditable[size_t(i)]);
    }
    RecalcBuyPanel();
}

// --- prices ---

void BidPanel::seBuyCostButtonClick(int direction)
{
    DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    // A step marks the bid as changed, even when DemandPrices refuses it.
    lot().dirty.bBuyDirty = true;
    const QString refused =
        DemandPrices::StepRefusalText(demand->ChangeBuyPriceByStep(direction < 0 ? -1 : 1, isBidMode()));
    if (!refused.isEmpty() && m_reporter)
        m_reporter->ShowStatus(refused);
    panel::showStepped(m_price, m_lotValue, *demand);
    RecalcBuyPanel();
}

void BidPanel::RecalcBuyPanel()
{
    const DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    const ReferenceLists &lists = demand->Lists();
    const QString currency = demand->Currency();
    const SortAmounts amounts = panel::showSortTotals({m_actSlot, m_cost, m_startPrice, m_curPrice, m_sumAct}, *demand,
                                                      [&](const wire::Money &v) { return money(lists, currency, v); });
    const int decimals = GetCurrencyPrecision(lists, currency);
    // A currency precision below zero falls back to 2 decimals for the cost box.
    m_seBuyCost->setDecimals(decimals >= 0 ? decimals : 2);
    m_seBuyCost->setValue(amounts.cost.toDouble());
}

// --- submission ---

BuyDemandInput BidPanel::input() const
{
    BuyDemandInput in;
    in.counter = !isBidMode();
    // A negative filled lot sends an empty demand id.
    in.demandIdText = m_filledLot >= 0 ? QString::number(m_filledLot) : QString();
    in.termText = m_delivPeriod->currentText();
    in.methodText = m_delivMethod->currentText();
    // The dates count as visible only when both date edits are shown.
    in.datesVisible = !m_dateFrom->isHidden() && !m_dateTo->isHidden();
    in.dateFrom = DateEditDate(m_dateFrom);
    in.dateTo = DateEditDate(m_dateTo);
    in.lotValueText = m_lotValue->text();
    in.financeVisible = m_financeShown;
    // -1 when no finance source is selected.
    in.financeId = m_finance->currentIndex() >= 0 ? m_finance->currentData().toInt() : -1;
    in.sectionId = m_ctx->iSectionID;
    in.sessionId = m_ctx->iSessionID;
    const DemandPrices *demand = lot().FDemand.get();
    in.cost = demand ? demand->Cost() : wire::Money();
    in.deliveryCondition = m_delivCondition->currentText();
    // A delivery request is built only when both a period and a method are selected.
    if (m_delivPeriod->currentIndex() >= 0 && m_delivMethod->currentIndex() >= 0)
        in.deliveryRequest = BuildDeliveryRequest(m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo);
    in.payCondition = lot().FPayConditionData;
    in.goodBasisId = m_delivCondition->currentData().toInt();
    in.addInformation = m_addInfo->toPlainText();
    in.saleConditionVisible = !m_saleCondition->isHidden();
    in.saleCondition = m_saleCondition->currentIndex();
    in.branchId = m_branch->currentData().toInt();
    for (int i = 0; i < 6; ++i) {
        in.goodIds[size_t(i)] = m_goodIds[size_t(i)];
        // Without a lot, every slot's price and volume are zero.
        in.prices[size_t(i)] = demand ? demand->GetDemandPrice(i) : wire::Money();
        in.values[size_t(i)] = demand ? demand->GetValue(i) : 0;
    }
    in.shippersVisible = m_withShippers;
    in.shippers = lot().FShippersInfo;
    in.clientId = LotPanelLists::GetClientId(m_state->FClients, m_client->currentText());
    return in;
}

void BidPanel::btnOKBuyDemandClick()
{
    // The submission holds the window from its checks to the list reload: ticks skip
    // and a click that reaches the panel meanwhile is ignored.
    const BusyScope busy(m_service->gateway());
    // Another submission or busy call already holds the gateway, so this click is ignored.
    if (!busy.held())
        return;
    // The bid goes to the lot the panel shows; when another lot is selected meanwhile
    // (its information could not be read), nothing is sent.
    if (m_filledLot != m_state->iSaleDemandId) {
        m_reporter->ShowStatus(lottext::buyPanelOtherLot(m_lotNumber));
        return;
    }
    const BuyDemandInput in = input();
    // An empty text means the input passed the checks; otherwise the problem is shown and nothing
    // is sent.
    const QString problem = BuyDemandRequest::check(in);
    if (!problem.isEmpty()) {
        MessageBox::information(window(), problem);
        return;
    }
    // The buttons stay disabled from here; releaseButtons enables them again, and buttonsHeld
    // tells listeners they are held.
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    emit buttonsHeld();
    // The service may ask yes-or-no questions while submitting; only Yes counts as agreement, and
    // No is the default.
    const BuySubmitOutcome out = m_service->submitBuyDemand(in, [this](const QString &question) {
        return MessageBox::question(window(), question, QStringLiteral("Заявки"), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No, QMessageBox::Information)
               == QMessageBox::Yes;
    });
    if (!out.called)
        return; // the gateway reported the failure
    // The dirty flags are cleared whether the exchange accepted the bid or not.
    BuyDemandRequest::cleared(lot().dirty);
    if (out.accepted()) {
        m_reporter->ShowStatus(out.ErrMsg);
        // An accepted bid reloads the lot list with the update flag and returns focus to the grid.
        m_lots->GetSaleDemands(true);
        m_grid->setFocus();
    } else {
        // The buyer changes the bid and tries again: back to the cost, which is in sight.
        m_seBuyCost->setFocus();
        MessageBox::information(window(), out.ErrMsg);
    }
}

void BidPanel::bindControls(ControlTable &table) const
{
    // Registers the panel's controls in the window's control table under their roles, the per-slot
    // arrays as groups.
    table.add(WindowControl::PriceStepCaption, m_priceStep);
    table.add(WindowControl::BidClient, m_client);
    table.add(WindowControl::BidFinance, m_finance);
    table.add(WindowControl::DateEdit, {m_dateFrom, m_dateTo});
    table.addSlots(WindowControl::NumberEdit, 0, {m_value, m_price});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_value, m_price, m_actSlot, m_cost});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_startValue, m_startPriceSlot});
}

} // namespace terminal
