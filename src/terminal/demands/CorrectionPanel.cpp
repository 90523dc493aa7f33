/*
 * Shows a seller's demand for correction and sends the corrected demand to the exchange. `fill`
 * rebuilds the `DemandPrices` model from a demand-information answer and takes the `m_before`
 * record from it; on the own-demands kind, `fillFromCounter` then loads a counter demand over it.
 * The user's edits go through handlers that update the model, call `recalc` for the totals, mark
 * the panel dirty and call `highlightChanges`, which paints what differs from the card and from
 * `m_before` in red. `m_filled` is false while a fill runs, so `markDirty`, `volumeChanged` and
 * `highlightChanges` ignore the programmatic changes. `apply` builds `input()`, which pairs
 * `m_before` with `panelData()` as the after record, checks it with `CorrectionRequest`, submits
 * it through the bound service and on success clears the dirty flag and emits
 * `correctionAccepted`.
 */
#include "CorrectionPanel.h"

#include "common/ui/ControlTable.h"

#include "CorrectionRequest.h"
#include "CorrectionRules.h"
#include "CorrectionService.h"
#include "app/Clock.h"
#include "app/SessionContext.h"
#include "common/AmountSpinBox.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/MiscWidgets.h"
#include "common/ui/Captions.h"
#include "market/LotPanelLists.h"
#include "market/LotSelection.h"
#include "market/PanelWidgets.h"
#include "market/SortSums.h"
#include "market/DemandPrices.h"
#include "market/PaymentConditionDialog.h"
#include "market/ShippersRules.h"
#include "market/ShippersView.h"
#include "market/TemplateCaptions.h"
#include "service/BusyScope.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <tuple>

namespace terminal {

using namespace panel;

namespace {

// Groups digits and keeps up to four decimals; `sumVolumes` shows the lot's total volume in this
// format.
const QString kQuantityFormat = QStringLiteral("### ### ### ### ### ##0.####");

// Uses the currency's display format from the reference lists and trims any padding the format
// leaves around the amount.
QString money(const ReferenceLists &lists, const QString &currency, const wire::Money &value)
{
    return FormatMoney(GetCurrencyDisplayFormat(lists, currency), value).trimmed();
}

} // namespace

CorrectionPanel::CorrectionPanel(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    // The object name follows the kind, so the lot-page copy and the own-demands copy get
    // different names.
    setObjectName(name("CorrectionPanel", "TFPer3Panel"));
    build();
}

CorrectionPanel::~CorrectionPanel() = default;

// Returns the first name on the lot page and the second on the own-demands page.
QString CorrectionPanel::name(const char *lotPage, const char *ownDemands) const
{
    return QLatin1String(m_kind == Kind::LotPage ? lotPage : ownDemands);
}

bool CorrectionPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Hovering over the enabled apply button moves the keyboard focus onto it, so the edit that
    // had the focus loses it before the click arrives; the event still goes on to the base filter.
    if (watched == m_ok && event->type() == QEvent::Enter && m_ok->isEnabled())
        m_ok->setFocus();
    return QWidget::eventFilter(watched, event);
}

void CorrectionPanel::bind(const Binding &b)
{
    m_b = b;
}

void CorrectionPanel::setPeriodChoice(std::function<int()> chosenPeriodIndex)
{
    // Kept and called on each `input()`, so the period is read when the correction is built, not
    // when it is bound.
    m_chosenPeriodIndex = std::move(chosenPeriodIndex);
}

// --- filling ---

void CorrectionPanel::fill(const wire::ResponseRecord &info)
{
    // Without bound trading state there are no reference lists to look anything up in, so `fill`
    // does nothing until `bind` has run.
    if (!m_b.state)
        return;
    const ReferenceLists &lists = m_b.state->lists;
    // Stays false until the end, so the handlers that check it ignore every value set below.
    m_filled = false;
    // The model is rebuilt on each fill. An empty display currency, from an unset binding or from
    // the callback, means the demand's own currency.
    m_demand = std::make_unique<DemandPrices>(lists, info, m_b.displayCurrency ? m_b.displayCurrency() : QString());
    const QString currency = m_demand->Currency();
    // A missing `SIGN_CORRECT` counts as no correction sign, and a missing `ID_DEMAND` leaves the
    // demand id at 0.
    const bool signCorrect = info.intValue(QStringLiteral("SIGN_CORRECT"), 0) != 0;
    m_demandId = info.intValue(QStringLiteral("ID_DEMAND"), 0);

    // 1. Template captions; dates of today until the lot gives its own.
    const TemplateFieldCaptions captions =
        templateFieldCaptions(m_b.state->FCaptions, info.value(QStringLiteral("ID_TEMPL")));
    showTemplateCaptions({m_sizeGoodCaption, m_sortFieldCaption, m_porodaCaption, m_diameterCaption, m_sortCaption},
                         captions);
    // Both dates start at today; `showDeliveryTerms` replaces one only if the answer carries that
    // date.
    m_dateFrom->setDate(Clock::today());
    m_dateTo->setDate(Clock::today());
    m_saleCondition->setProperty("Tag", 0);

    // 2.-3. Shippers, method tag, the before record and the terms.
    m_shippersButton->setVisible(info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0);
    m_shippers = LotSelection::readShippers(info);
    m_pay = LotSelection::readPayCondition(info);
    m_delivMethod->setProperty("Tag", info.intValue(QStringLiteral("TRUNC_DELIVERY_METHOD"), 0));
    // The before record is what `highlightChanges` compares against and what `input()` sends as
    // the state before the correction.
    m_before = CorrectionRequest::fromResponse(info);

    // 4. Delivery terms.
    {
        // The blocker keeps the clear and the refill from triggering any handler connected to the
        // combo.
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->clear();
        m_delivCondition->addItems(LotPanelLists::DeliveryConditionNames(info.value(QStringLiteral("DELIVERY_CONDITIONS"))));
        const int i = m_delivCondition->findText(info.value(QStringLiteral("DELIVERY_CONDITION")));
        // If the demand's condition is not in the list, the first entry is chosen; -1 is left only
        // when the list is empty.
        m_delivCondition->setCurrentIndex(i >= 0 ? i : (m_delivCondition->count() > 0 ? 0 : -1));
    }
    showDeliveryTerms(info);
    m_saleCondition->setProperty("Tag", 1);
    // The layout is arranged after the period, method and sale condition are set, because it is
    // laid out from them.
    arrangeDelivery();

    // 5. Texts.
    {
        const QSignalBlocker block(m_lotValue);
        m_lotValue->setText(info.value(QStringLiteral("LOT_VALUE")));
    }
    m_demandLabel->setText(QString::number(m_demandId));
    m_numLot->setText(info.value(QStringLiteral("NUM_LOT")));
    m_sizeGood->setText(info.value(QStringLiteral("SIZE_GOOD")));
    m_sort->setText(info.value(QStringLiteral("SORT")));
    m_poroda->setText(info.value(QStringLiteral("WOOD")));
    m_diameter->setText(info.value(QStringLiteral("DIAMETER")));
    // An empty shown currency means the model uses the demand's own input currency, so that
    // currency's name is shown instead.
    m_valuta->setText(currency.isEmpty() ? m_demand->CurrencyIn() : currency);
    m_priceStep->setText(m_b.state->priceStepText() + u'%');
    m_act->setText(m_demand->ShownAct());
    m_payCondition->setText(info.value(QStringLiteral("USL_OPL")));
    {
        const QSignalBlocker block(m_addInfo);
        m_addInfo->setPlainText(info.value(QStringLiteral("ADD_INFORMATION")));
    }
    m_nameGood->setPlainText(info.value(QStringLiteral("NAME_GOOD")));

    // 6. Sorts: the lot's own only (a slot without a good shows no limit, so it is
    // neither checked nor sent).
    const int decimals = GetCurrencyPrecision(lists, currency.isEmpty() ? m_demand->CurrencyIn() : currency);
    // Without a session context, the session type and the current period are both taken as 0.
    const bool pricesOpen = correctionrules::pricesOpen(signCorrect, m_b.ctx ? m_b.ctx->iSessionTypeID : 0,
                                                        m_b.ctx ? m_b.ctx->iCurPeriod : 0);
    std::array<bool, 6> listed{};
    for (int i = 0; i < 6; ++i)
        listed[size_t(i)] = info.intValue(QStringLiteral("ID_GOOD") + QString::number(i), 0) > 0;
    const SortLines lines = sortLines(*m_demand);
    const bool ownPage = m_kind == Kind::OwnDemands;
    // On the own-demands page the states take the shipper count, but only when `IS_FIRMS_CARGO` is
    // set (otherwise 0). The lot page instead uses whether prices are open.
    const CorrectionSlotStates slotStates =
        ownPage ? correctionrules::ownDemandStates(listed, lines,
                                                   info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0
                                                       ? int(m_shippers.size())
                                                       : 0)
                : correctionrules::fillStates(listed, lines, pricesOpen);
    // An out-of-range precision, such as -1 or 6, falls back to 2 decimals for the price, act and
    // cost spin boxes.
    const int priceDecimals = decimals >= 0 && decimals <= 4 ? decimals : 2;
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        const CorrectionSlotState &st = slotStates[size_t(i)];
        for (QDoubleSpinBox *e : {m_price[i], m_actSlot[i], m_cost[i]})
            e->setDecimals(priceDecimals);
        // A hidden slot keeps an empty limit text. `volumeChanged`, `fillFromCounter` and
        // `input()` read that empty text as a slot without a limit.
        m_limitText[i] = st.shown ? info.value(QStringLiteral("LOT_VALUE") + n) : QString();
        m_limit[i]->setText(m_limitText[i]);
        m_startPriceSlot[i]->setText(st.shown ? info.value(QStringLiteral("START_PRICE") + n) : QString());
        // Blocked so that setting the slot's volume and price does not run whatever handlers are
        // connected to these spin boxes.
        const QSignalBlocker b1(m_value[i]);
        const QSignalBlocker b2(m_price[i]);
        m_value[i]->setValue(lines[size_t(i)].value);
        m_price[i]->setValue(lines[size_t(i)].price.toDouble());
        // The Tag holds the slot's good id, or 0 when the slot has no good.
        m_price[i]->setProperty("Tag", info.intValue(QStringLiteral("ID_GOOD") + n, 0));
        m_price[i]->setEnabled(st.priceEditable);
        m_value[i]->setEnabled(st.valueEditable);
        for (QWidget *w : std::initializer_list<QWidget *>{m_sortCaption[i], m_limit[i], m_startPriceSlot[i], m_value[i],
                                                            m_price[i], m_actSlot[i], m_cost[i]})
            w->setVisible(st.shown);
    }
    // The own-demands page leaves the cost to the page (its own demand or not); there the
    // correction sign opens the delivery terms and the payment, not the prices.
    if (!ownPage)
        m_seCost->setEnabled(pricesOpen);
    // Period, method, dates and payment are editable only when the demand carries the correction
    // sign.
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo, m_payCondition})
        w->setEnabled(signCorrect);
    if (!ownPage)
        m_saleCondition->setEnabled(signCorrect);
    // The `highlightChanges` that `recalc` calls returns at once here because `m_filled` is still
    // false; the call at the end of `fill` does the painting.
    recalc();

    // 7. Client and branch.
    {
        const QSignalBlocker block(m_client);
        m_client->clear();
        m_client->addItems(LotPanelLists::ClientNames(m_b.state->FClients));
        const QString client = LotPanelLists::GetClientName(m_b.state->FClients, info.value(QStringLiteral("ID_CLIENT")));
        const int i = client.isEmpty() ? -1 : m_client->findText(client);
        // A client that is unknown or has no name falls back to the first entry in the list.
        m_client->setCurrentIndex(i >= 0 ? i : (m_client->count() > 0 ? 0 : -1));
    }
    // The branch list is built for the client just selected, and only then is the demand's seller
    // branch picked from it.
    FillBranches(lists, LotPanelLists::GetClientId(m_b.state->FClients, m_client->currentText()), true, m_branch);
    SelectItemByObject(info.value(QStringLiteral("ID_FIRM_BRANCH_SALER")), m_branch);

    // After a fill the panel shows the own demand itself: there are no counter shippers and no
    // counter mark.
    m_alterShippers.clear();
    m_crossMark->hide();
    // The cost as filled, the baseline `highlightChanges` compares `m_seCost` against.
    m_selfCost = m_demand->Cost();
    if (m_b.dirty)
        *m_b.dirty = false;
    // Apply stays disabled until `markDirty` runs after an edit.
    m_ok->setEnabled(false);
    // Set before the highlight call, because `highlightChanges` returns early while this is false.
    m_filled = true;
    highlightChanges();
}

void CorrectionPanel::selectDeliveryCondition(const QString &condition)
{
    // Entry 0, else the first entry the demand's condition names.
    const QSignalBlocker block(m_delivCondition);
    // Empty entries are skipped, because an empty string is contained in every text. Example: for
    // "fca station" with entries "EXW", "FCA", the comparison is case-insensitive, "FCA" is found
    // in "FCA STATION" and index 1 is picked.
    int pick = m_delivCondition->count() > 0 ? 0 : -1;
    const QString wanted = condition.toUpper();
    for (int i = 0; i < m_delivCondition->count(); ++i)
        if (!m_delivCondition->itemText(i).isEmpty() && wanted.contains(m_delivCondition->itemText(i).toUpper())) {
            pick = i;
            break;
        }
    m_delivCondition->setCurrentIndex(pick);
}

// Delivery period, method, dates and sale condition as an answer gives them.
void CorrectionPanel::showDeliveryTerms(const wire::ResponseRecord &info)
{
    const ReferenceLists &lists = m_b.state->lists;
    // The methods depend on the chosen period, so the period is selected first and the method list
    // is filled for it afterwards.
    setItems(m_delivPeriod, LotPanelLists::FillDeliveryPeriods(lists, info.value(QStringLiteral("TERM_ID"))));
    selectByObject(m_delivPeriod, info.intValue(QStringLiteral("STAT_TERM"), -1));
    FillDeliveryMethods(m_delivPeriod, m_delivMethod);
    selectByObject(m_delivMethod, info.intValue(QStringLiteral("DELIVERY_METHOD"), -1));
    const QString dates = QStringLiteral("dd.MM.yyyy");
    if (info.has(QStringLiteral("DELIVERY_DATE_BEGIN")))
        m_dateFrom->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_BEGIN")), dates));
    if (info.has(QStringLiteral("DELIVERY_DATE_END")))
        m_dateTo->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_END")), dates));
    {
        const QSignalBlocker block(m_saleCondition);
        // A missing `PCC` gives -1, which leaves the sale condition with no selection.
        m_saleCondition->setCurrentIndex(info.intValue(QStringLiteral("PCC"), -1));
    }
}

void CorrectionPanel::fillFromCounter(const wire::ResponseRecord &info, bool byUser)
{
    // Needs a model from an earlier `fill` and applies only on the own-demands page.
    if (!m_demand || !m_b.state || m_kind != Kind::OwnDemands)
        return;
    m_filled = false;
    // The counter demand's shippers go into `m_alterShippers`; `m_shippers` keeps the own
    // demand's.
    m_alterShippers = LotSelection::readShippers(info);
    m_pay = LotSelection::readPayCondition(info);
    // The model is updated from the counter demand rather than rebuilt, so what was filled from
    // the own demand stays in it.
    m_demand->UpdateByCrossDemand(info);
    m_dateFrom->setDate(Clock::today());
    m_dateTo->setDate(Clock::today());
    m_delivMethod->setProperty("Tag", info.intValue(QStringLiteral("TRUNC_DELIVERY_METHOD"), 0));

    // The buyer's terms.
    showDeliveryTerms(info);
    arrangeDelivery();

    {
        const QSignalBlocker block(m_lotValue);
        m_lotValue->setText(info.value(QStringLiteral("LOT_VALUE")));
    }
    m_numLot->setText(info.value(QStringLiteral("NUM_LOT")));
    m_sort->setText(info.value(QStringLiteral("SORT")));
    m_poroda->setText(info.value(QStringLiteral("WOOD")));
    m_diameter->setText(info.value(QStringLiteral("DIAMETER")));
    const QString currency = m_demand->Currency();
    m_valuta->setText(currency.isEmpty() ? m_demand->CurrencyIn() : currency);
    m_act->setText(m_demand->ShownAct());
    m_priceStep->setText(m_b.state->priceStepText() + u'%');
    m_payCondition->setText(info.value(QStringLiteral("USL_OPL")));
    {
        const QSignalBlocker block(m_addInfo);
        m_addInfo->setPlainText(info.value(QStringLiteral("ADD_INFORMATION")));
    }
    m_nameGood->setPlainText(info.value(QStringLiteral("NAME_GOOD")));

    // Per sort: the buyer's volumes and prices within the own demand's limits. With
    // shippers a volume is theirs to set, unless there is only one.
    std::array<bool, 6> limited{};
    // The limits come from the own demand's fill, so a slot hidden there stays without a limit
    // here.
    for (int i = 0; i < 6; ++i)
        limited[size_t(i)] = !m_limitText[i].isEmpty();
    const SortLines lines = sortLines(*m_demand);
    const CorrectionSlotStates slotStates = correctionrules::counterStates(limited, lines, m_alterShippers.size());
    for (int i = 0; i < 6; ++i) {
        const QSignalBlocker b1(m_value[i]);
        const QSignalBlocker b2(m_price[i]);
        m_value[i]->setValue(lines[size_t(i)].value);
        m_price[i]->setValue(lines[size_t(i)].price.toDouble());
        m_price[i]->setEnabled(slotStates[size_t(i)].priceEditable);
        m_value[i]->setEnabled(slotStates[size_t(i)].valueEditable);
    }
    // Shippers are marked as excluded only when the counter demand names more than one shipper.
    if (m_alterShippers.size() > 1)
        ShippersRules::markExcluded(m_shippers, m_alterShippers);
    selectDeliveryCondition(info.value(QStringLiteral("DELIVERY_CONDITION")));
    recalc();
    m_crossMark->show();
    // Loaded while the user had the focus, the terms count as an edit and apply is enabled at
    // once; otherwise the panel stays clean.
    if (m_b.dirty)
        *m_b.dirty = byUser;
    m_ok->setEnabled(byUser);
    m_filled = true;
    highlightChanges();
}

namespace {

QString shownText(const QWidget *w)
{
    // Other widgets, such as spin boxes and date edits, give an empty string.
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text().trimmed();
    if (const auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return e->toPlainText().trimmed();
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text().trimmed();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText().trimmed();
    return {};
}

void paintChanged(QWidget *w, bool changed)
{
    // A null widget is skipped. Changed text is drawn red, and unchanged text in a dark grey.
    if (w)
        w->setStyleSheet(changed ? QStringLiteral("color: #FF0000;") : QStringLiteral("color: #363636;"));
}

} // namespace

void CorrectionPanel::highlightChanges()
{
    // Works only on the own-demands page, once a fill has finished, and with a currency shown.
    if (m_kind != Kind::OwnDemands || !m_filled || !m_demand || m_valuta->text().isEmpty())
        return;
    // Without a card callback, every field is compared against a default `ShownDemand`.
    const ShownDemand card = m_b.ownDemandShown ? m_b.ownDemandShown() : ShownDemand();
    // The lot value is reset first and turns red again below if any slot's volume differs.
    paintChanged(m_lotValue, false);
    paintChanged(m_startPrice, shownText(m_startPrice) != card.startPrice);
    paintChanged(m_curPrice, shownText(m_curPrice) != card.curPrice);
    paintChanged(m_sumAct, shownText(m_sumAct) != card.sumAct);
    paintChanged(m_act, shownText(m_act) != card.act);
    // The cost is compared with the model's cost as it was at fill time, not with the card.
    paintChanged(m_seCost, m_demand->Cost() != m_selfCost);
    paintChanged(m_diameter, shownText(m_diameter) != card.diameter);
    paintChanged(m_sort, shownText(m_sort) != card.sort);
    paintChanged(m_delivCondition, shownText(m_delivCondition) != card.deliveryCondition);
    paintChanged(m_payCondition, shownText(m_payCondition) != card.payCondition);
    paintChanged(m_addInfo, shownText(m_addInfo) != card.addInfo);
    // Period and method are compared by their item data, with -1 for no selection, against the
    // before record.
    paintChanged(m_delivPeriod, (m_delivPeriod->currentIndex() >= 0 ? m_delivPeriod->currentData().toInt() : -1)
                                    != m_before.DeliveryPeriod);
    paintChanged(m_delivMethod, (m_delivMethod->currentIndex() >= 0 ? m_delivMethod->currentData().toInt() : -1)
                                    != m_before.DeliveryMethod);
    paintChanged(m_saleCondition, m_saleCondition->currentIndex() != m_before.SaleCondition);
    // A hidden date never shows as changed.
    paintChanged(m_dateFrom, !m_dateFrom->isHidden() && DateEditDate(m_dateFrom) != m_before.DeliveryDateFrom);
    paintChanged(m_dateTo, !m_dateTo->isHidden() && DateEditDate(m_dateTo) != m_before.DeliveryDateTo);
    for (int i = 0; i < 6; ++i) {
        // Adding 1 to both sides lets values near zero compare: `qFuzzyCompare` cannot match 0
        // against a tiny value. Example: a before of 10 and a now of 10.5 give 11 against 11.5,
        // not equal, so the slot turns red.
        const bool volume = !qFuzzyCompare(1 + m_demand->GetValue(i), 1 + m_before.Values[size_t(i)]);
        paintChanged(m_value[i], volume);
        if (volume)
            paintChanged(m_lotValue, true);
        paintChanged(m_price[i], m_demand->GetDemandPrice(i).toDecimal() != m_before.Prices[size_t(i)]);
    }
}

void CorrectionPanel::changeCurrency(const QString &currency)
{
    // Does nothing before the first fill.
    if (!m_demand)
        return;
    m_demand->ChangeCurrency(currency);
    m_valuta->setText(currency.isEmpty() ? m_demand->CurrencyIn() : currency);
    m_act->setText(m_demand->ShownAct());
    panel::showPrices(m_price, *m_demand);
    recalc();
}

// --- the user's changes ---

void CorrectionPanel::markDirty()
{
    // Ignored while a fill is running.
    if (!m_filled)
        return;
    if (m_b.dirty)
        *m_b.dirty = true;
    m_ok->setEnabled(true);
    highlightChanges();
}

void CorrectionPanel::volumeChanged(int slot)
{
    if (!m_filled)
        return;
    markDirty();
    double limit = 0;
    // `overLimit` returns a message and the slot's limit when the volume is above it. Example:
    // with a limit of "100" and 120 typed, the message is shown and the spin box is set back to
    // 100.
    const QString problem = CorrectionRequest::overLimit(m_limitText[slot], m_sortCaption[slot]->text(),
                                                         m_value[slot]->value(), &limit);
    if (!problem.isEmpty()) {
        MessageBox::information(window(), problem);
        // Blocked so that putting the limit back does not run this handler again.
        const QSignalBlocker block(m_value[slot]);
        m_value[slot]->setValue(limit);
    }
    // Only the total is updated here; the model takes the volume in `valueExit`.
    sumVolumes();
}

void CorrectionPanel::sumVolumes()
{
    double total = 0;
    // All six spin boxes are summed, hidden ones included.
    for (QDoubleSpinBox *v : m_value)
        total += v->value();
    const QSignalBlocker block(m_lotValue);
    m_lotValue->setText(FormatFloat(kQuantityFormat, total).trimmed());
}

void CorrectionPanel::priceExit(int slot)
{
    // A disabled price was not edited by the user, so it is left alone.
    if (!m_demand || !m_price[slot]->isEnabled())
        return;
    m_demand->ChangePriceBySort(slot, m_demand->ShownMoney(m_price[slot]->value()));
    const QSignalBlocker block(m_price[slot]);
    // The spin box is rewritten from the model, so it shows the price the model kept.
    m_price[slot]->setValue(m_demand->GetPrice(slot).toDouble());
    recalc();
}

void CorrectionPanel::valueExit(int slot)
{
    if (!m_demand || !m_value[slot]->isEnabled())
        return;
    m_demand->ChangeValueBySort(slot, m_value[slot]->value());
    recalc();
}

void CorrectionPanel::seCostButtonClick(int direction)
{
    if (!m_demand)
        return;
    markDirty();
    // Any negative direction steps down; 0 and positive values step up. A refused step is shown in
    // the status bar, and only if there is a reporter.
    const QString refused = DemandPrices::StepRefusalText(m_demand->ChangePriceByStep(direction < 0 ? -1 : 1));
    if (!refused.isEmpty() && m_b.reporter)
        m_b.reporter->ShowStatus(refused);
    // After the step, the slot prices and the lot value are shown again from the model.
    panel::showStepped(m_price, m_lotValue, *m_demand);
    recalc();
}

void CorrectionPanel::delivConditionChange()
{
    wire::ResponseRecord basis;
    // Basis prices are fetched for the demand and the chosen condition; if the fetch fails, the
    // model and the before record stay as they were.
    if (m_demand && m_b.service && m_b.service->basisPrices(m_demandId, m_delivCondition->currentText(), &basis)) {
        m_demand->UpdatePrices(basis);
        // The before record takes the new basis too, so later comparisons are made against it.
        CorrectionRequest::applyBasis(m_before, basis);
        panel::showPrices(m_price, *m_demand);
        recalc();
    }
    // If a change left no selection while entries exist, the first entry is selected again without
    // signals.
    if (m_delivCondition->currentIndex() < 0 && m_delivCondition->count() > 0) {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->setCurrentIndex(0);
    }
    markDirty();
}

void CorrectionPanel::arrangeDelivery()
{
    if (!m_b.state)
        return;
    // The layout depends on the panel's current width.
    ArrangeDeliveryControls(m_b.state->lists, width(), m_delivPeriod, m_delivMethod, m_saleCondition, m_saleCaption,
                            m_dateFrom, m_dateTo);
}

void CorrectionPanel::delivPeriodChange()
{
    // The method list is rebuilt for the new period before the layout is arranged.
    FillDeliveryMethods(m_delivPeriod, m_delivMethod);
    arrangeDelivery();
    markDirty();
}

void CorrectionPanel::saleConditionChange()
{
    // On the lot page a price that may be corrected goes with delivery by dates; the
    // own-demands copy only takes the choice.
    if (m_kind == Kind::LotPage && m_saleCondition->currentIndex() == 1)
        selectByObject(m_delivMethod, 3);
    arrangeDelivery();
    markDirty();
}

void CorrectionPanel::setOwnDemand(bool own)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_seCost, m_delivCondition, m_payCondition})
        w->setEnabled(own);
}

void CorrectionPanel::payConditionClick()
{
    // The panel is marked dirty even if the dialog is cancelled; the text changes only when the
    // dialog accepts.
    markDirty();
    if (m_b.state && m_b.service
        && PaymentConditionDialog::EditPayCondition(window(), &m_b.service->gateway(), m_b.state->lists, m_pay))
        m_payCondition->setText(m_pay.PayCondition);
}

void CorrectionPanel::shippersClick()
{
    markDirty();
    // On the lot page the shippers are edited alone and the sorts are left untouched.
    if (m_kind == Kind::LotPage) {
        ShippersView::EditShippers(window(), 1, m_shippers);
        return;
    }
    // Beside the counter demand's shippers; the included ones carry the volumes.
    ShippersView::EditShippers(window(), 5, m_shippers, m_alterShippers);
    applyShippersToSorts();
}

void CorrectionPanel::applyShippersToSorts()
{
    if (!m_demand)
        return;
    const ShippersRules::SortChange change = ShippersRules::applyToSorts(*m_demand, m_shippers);
    for (int i = 0; i < 6; ++i) {
        // Volumes are overwritten only when the change sets them; prices and whether they are
        // editable are always taken from the change.
        if (change.volumesSet) {
            const QSignalBlocker block(m_value[i]);
            m_value[i]->setValue(change.volumes[size_t(i)]);
        }
        const QSignalBlocker block(m_price[i]);
        m_price[i]->setValue(m_demand->GetPrice(i).toDouble());
        m_price[i]->setEnabled(change.priceEditable[size_t(i)]);
    }
    sumVolumes();
    recalc();
}

void CorrectionPanel::recalc()
{
    if (!m_demand)
        return;
    const ReferenceLists &lists = m_demand->Lists();
    const QString currency = m_demand->Currency();
    // Fills the per-slot act and cost boxes and the start, current and act total labels from the
    // model, each amount formatted by `money`.
    const SortAmounts amounts = panel::showSortTotals({m_actSlot, m_cost, m_startPrice, m_curPrice, m_sumAct}, *m_demand,
                                                      [&](const wire::Money &v) { return money(lists, currency, v); });
    const int decimals = GetCurrencyPrecision(lists, currency);
    const QSignalBlocker block(m_seCost);
    // Here a negative precision falls back to 2, and there is no upper bound as in `fill`.
    m_seCost->setDecimals(decimals >= 0 ? decimals : 2);
    m_seCost->setValue(amounts.cost.toDouble());
    highlightChanges();
}

// --- sending ---

DemandData CorrectionPanel::panelData() const
{
    // The after record, with the same fields as `m_before`, so the two can be compared field for
    // field.
    DemandData d;
    d.NumLot = m_numLot->text().trimmed().toInt();
    d.LotValue = CorrectionRequest::totalVolume(m_lotValue->text());
    // A cost that does not convert to a decimal is sent as a default decimal.
    d.Price = wire::Decimal::fromDouble(m_seCost->value()).value_or(wire::Decimal());
    d.DeliveryCondition = m_delivCondition->currentText();
    d.DeliveryPeriod = m_delivPeriod->currentIndex() >= 0 ? m_delivPeriod->currentData().toInt() : -1;
    d.DeliveryMethod = m_delivMethod->currentIndex() >= 0 ? m_delivMethod->currentData().toInt() : -1;
    // A hidden date is sent as a null date.
    d.DeliveryDateFrom = m_dateFrom->isHidden() ? QDate() : DateEditDate(m_dateFrom);
    d.DeliveryDateTo = m_dateTo->isHidden() ? QDate() : DateEditDate(m_dateTo);
    d.SaleCondition = m_saleCondition->currentIndex();
    d.PayCondition = m_payCondition->text();
    for (int i = 0; i < 6; ++i) {
        d.Values[size_t(i)] = m_demand ? m_demand->GetValue(i) : 0;
        d.Prices[size_t(i)] = m_demand ? m_demand->GetDemandPrice(i).toDecimal() : wire::Decimal();
    }
    return d;
}

CorrectionInput CorrectionPanel::input() const
{
    CorrectionInput in;
    in.ownDemandsPage = m_kind == Kind::OwnDemands;
    in.demandIdText = m_demandLabel->text();
    for (int i = 0; i < 6; ++i) {
        in.limitTexts[size_t(i)] = m_limitText[i];
        in.sortCaptions[size_t(i)] = m_sortCaption[i]->text();
        in.volumes[size_t(i)] = m_value[i]->value();
        in.priceEdits[size_t(i)] = m_demand ? m_demand->ShownMoney(m_price[i]->value()) : wire::Money();
        in.values[size_t(i)] = m_demand ? m_demand->GetValue(i) : 0;
        in.prices[size_t(i)] = m_demand ? m_demand->GetDemandPrice(i) : wire::Money();
    }
    in.termText = m_delivPeriod->currentText();
    in.methodText = m_delivMethod->currentText();
    in.datesVisible = !m_dateFrom->isHidden() && !m_dateTo->isHidden();
    in.dateFrom = DateEditDate(m_dateFrom);
    in.dateTo = DateEditDate(m_dateTo);
    in.lotValueText = m_lotValue->text();
    in.before = m_before;
    in.after = panelData();
    in.cardSortCount = m_b.cardSortCount ? m_b.cardSortCount() : 0;
    if (m_b.ctx) {
        // The window's chosen period index wins. Otherwise the index is the current period minus
        // 1, e.g. 3 gives index 2. An index outside the list falls back to the current period
        // value itself.
        const int chosen = m_chosenPeriodIndex ? m_chosenPeriodIndex() : -1;
        const int index = chosen >= 0 ? chosen : m_b.ctx->iCurPeriod - 1;
        in.periodId = m_b.ctx->arrPeriodIDs.value(index, m_b.ctx->iCurPeriod);
        in.sectionId = m_b.ctx->iSectionID;
        in.sessionId = m_b.ctx->iSessionID;
    }
    in.cost = m_demand ? m_demand->Cost() : wire::Money();
    in.deliveryCondition = m_delivCondition->currentText();
    // A delivery request is built only when both a period and a method are selected.
    if (m_delivPeriod->currentIndex() >= 0 && m_delivMethod->currentIndex() >= 0)
        in.deliveryRequest = BuildDeliveryRequest(m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo);
    in.payCondition = m_pay;
    // The text in the edit overrides the one the payment dialog stored.
    in.payCondition.PayCondition = m_payCondition->text();
    in.addInformation = m_addInfo->toPlainText();
    in.saleConditionVisible = !m_saleCondition->isHidden();
    in.saleCondition = m_saleCondition->currentIndex();
    in.shippersVisible = !m_shippersButton->isHidden();
    in.shippers = m_shippers;
    if (m_b.state)
        in.clientId = LotPanelLists::GetClientId(m_b.state->FClients, m_client->currentText());
    return in;
}

void CorrectionPanel::apply()
{
    if (!m_b.service)
        return;
    // The held window keeps ticks from refilling the panel while it is sent.
    const BusyScope busy(m_b.service->gateway());
    // If the gateway cannot be held, nothing is sent.
    if (!busy.held())
        return;
    // An edit still being typed in counts as left.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    const CorrectionInput in = input();
    int sorts = 0;
    // `check` returns a problem text and counts the sorts to send. Any problem stops the
    // submission before the service is called.
    const QString problem = CorrectionRequest::check(in, &sorts);
    if (!problem.isEmpty()) {
        MessageBox::information(window(), problem);
        return;
    }
    const TradeCall c = m_b.service->submit(in, sorts);
    // A call that was not made ends silently; a failed one shows its message; a successful one
    // puts its message in the status bar.
    if (!c.called)
        return;
    if (!c.result) {
        MessageBox::information(window(), c.ErrMsg);
        return;
    }
    if (m_b.reporter)
        m_b.reporter->ShowStatus(c.ErrMsg);
    // Cleared before the signal, so anything that refills the panel on acceptance finds it clean.
    discardEdits();
    emit correctionAccepted();
}

void CorrectionPanel::discardEdits()
{
    if (m_b.dirty)
        *m_b.dirty = false;
    // Only the dirty flag and the apply button change; the shown values stay.
    m_ok->setEnabled(false);
}

void CorrectionPanel::bindControls(ControlTable &table) const
{
    table.add(WindowControl::PriceStepCaption, m_priceStep);
    table.add(m_kind == Kind::LotPage ? WindowControl::CorrectionClient : WindowControl::Period3Client, m_client);
    table.add(WindowControl::DateEdit, {m_dateFrom, m_dateTo});
    // The volume and price edits are registered twice, once with a start index of 0 and once with
    // 1.
    table.addSlots(WindowControl::NumberEdit, 0, {m_value, m_price});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_value, m_price, m_actSlot, m_cost});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_limit, m_startPriceSlot});
}

} // namespace terminal
