/*
 * Makes the decisions of the lot grid's selection handler as static functions without state: the
 * buttons a selected row enables, which open side panel a demand-information answer fills, and
 * whether shippers and payment terms are read again. It also parses those two from an answer
 * record. Callers pass the open panels and the dirty flags, which LotPageState holds. Reselection
 * after a reload is ListPageModel's.
 */
#include "LotSelection.h"

#include "LotTexts.h"

#include "WireText.h"

namespace terminal {

namespace {

// The highest shipper number looked for in an answer.
constexpr int kMaxShippers = 999;

} // namespace

LotReselection LotSelection::reselect(int selectedLot, int selectedRow, const QVector<int> &lots, bool panelsOpen)
{
    return ListPageModel::reselect(selectedLot, selectedRow, lots, panelsOpen);
}

LotButtonStates LotSelection::buttonStates(const LotRowState &row, bool costShown, int period, int periodState)
{
    LotButtonStates b;
    // Only the caption is always set; the optional buttons stay unset for periods other than 1, 2
    // and 4.
    b.observedCaption = row.bObserved ? lottext::observedRemove() : lottext::observedAdd();
    // Buttons are enabled only when periodState is 3; otherwise they are set, but to false.
    const bool active = periodState == 3;
    if (period == 1) {
        // E.g. own lot, period 1, state 3: editDemand is true; a foreign lot gives false, not
        // unset.
        b.editDemand = row.bSelfDemand && active;
    } else if (period == 2 || period == 4) {
        b.addDemand = !row.bSelfDemand && active;
        b.addAlterDemand = !row.bSelfDemand && active;
        // Depends on costShown, not on who sells the lot.
        b.delLastBuyDemand = costShown && active;
    }
    return b;
}

LotPanelTarget LotSelection::dispatch(const LotSidePanels &open, const LotDirtyFlags &flags,
                                      const QString &buyPanelLot, const QString &answerLot)
{
    // The order sets priority: a dirty correction panel falls through to the bid panel and the
    // later ones.
    if (open.card)
        return LotPanelTarget::Card;
    if (open.cross)
        return LotPanelTarget::Cross;
    if (open.edit && !flags.bEditDirty)
        return LotPanelTarget::Edit;
    // A dirty bid panel keeps the user's figures unless another lot was chosen.
    if (open.buy && (!flags.bBuyDirty || buyPanelLot != answerLot))
        return LotPanelTarget::Buy;
    if (open.compare)
        return LotPanelTarget::Compare;
    if (open.basis)
        return LotPanelTarget::Basis;
    return LotPanelTarget::None;
}

bool LotSelection::rereadShippers(const LotSidePanels &open, const LotDirtyFlags &flags, bool firmsCargo)
{
    // Without cargo firms the shippers are never read again.
    if (!firmsCargo)
        return false;
    return (open.edit && !flags.bEditDirty) || (open.buy && !flags.bBuyDirty) || open.card || open.cross;
}

bool LotSelection::rereadPayCondition(const LotSidePanels &open, const LotDirtyFlags &flags)
{
    return (open.edit && !flags.bEditDirty) || (open.buy && !flags.bBuyDirty);
}

ShipperList LotSelection::readShippers(const wire::ResponseRecord &info)
{
    // Entry 0 is a default placeholder, so shipper n sits at index n.
    ShipperList shippers(1);
    for (int n = 1; n <= kMaxShippers; ++n) {
        const QString num = QString::number(n);
        // The first missing number ends the list: keys 1, 2 and 4 give two shippers.
        if (!info.has(QStringLiteral("ID_FIRM_CARGO") + num))
            break;
        ShipperInfo s;
        s.ID = info.intValue(QStringLiteral("ID_FIRM_CARGO") + num, 0);
        s.Name = info.value(QStringLiteral("NAME_FIRM_CARGO") + num);
        s.Location = info.value(QStringLiteral("CARGO_LOCATION") + num);
        s.Volume = info.doubleValue(QStringLiteral("CARGO_VALUE") + num, 0);
        s.State = 0;
        // The quantities per slot are name=value lines inside one list value.
        const wire::ResponseRecord values(wire::SplitListValue(info.value(QStringLiteral("CARGO_SORT_VALUE") + num)));
        // Six slots, SORT_VALUE0 to SORT_VALUE5; a missing one is 0.
        for (int j = 0; j < 6; ++j)
            s.Values[size_t(j)] = values.doubleValue(QStringLiteral("SORT_VALUE") + QString::number(j), 0);
        shippers.append(s);
    }
    return shippers;
}

PayConditionData LotSelection::emptyPayCondition()
{
    PayConditionData d;
    // -1 in every number marks the terms as not set.
    d.DeliveryValue = d.Prepayment = d.PrepaymentPeriod = d.PrepaymentMoment = d.PrepaymentDays = -1;
    d.Delay = d.DelayPeriod = d.DelayMoment = d.DelayDays = -1;
    return d;
}

PayConditionData LotSelection::readPayCondition(const wire::ResponseRecord &info)
{
    auto number = [&info](const char *key, int def) { return info.intValue(QLatin1String(key), def); };
    // Missing day keys read as -1, the other missing numbers as 0.
    PayConditionData d = emptyPayCondition();
    d.DeliveryValue = number("DELIVERIES_CUR", 0);
    d.Prepayment = number("PREPAYMENT_CUR", 0);
    d.PrepaymentPeriod = number("PREPAYMENT_TERM_CUR", 0);
    d.PrepaymentMoment = number("PREPAYMENT_MOMENT_CUR", 0);
    d.PrepaymentDays = number("PREPAYMENT_DAY_CUR", -1);
    d.Delay = number("DEFERRED_1_CUR", 0);
    d.DelayPeriod = number("DEFERRED_TERM_1_CUR", 0);
    d.DelayMoment = number("DEFERRED_MOMENT_CUR", 0);
    d.DelayDays = number("DEFERRED_DAY_CUR", -1);
    d.PayCondition = info.value(QStringLiteral("USL_OPL"));
    return d;
}

} // namespace terminal
