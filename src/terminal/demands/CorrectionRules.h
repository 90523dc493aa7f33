#pragma once
// The correction panel's rules on plain values: when prices may be corrected and which
// sort slots it shows and lets the user change, after a fill from the lot and after a
// counter demand's terms were taken over (its volumes and prices; what is shown stays).

#include "market/SortSums.h"

#include <QString>

#include <array>

namespace terminal {

struct CorrectionSlotState
{
    bool shown = false; // the lot lists a good in the slot
    bool priceEditable = false;
    bool valueEditable = false;
};
using CorrectionSlotStates = std::array<CorrectionSlotState, 6>;

// The figures and terms of a demand as shown, trimmed: the correction is set against
// the own demand's card with them.
struct ShownDemand
{
    QString startPrice;
    QString curPrice;
    QString sumAct;
    QString act;
    QString diameter;
    QString sort;
    QString deliveryCondition;
    QString payCondition;
    QString addInfo;
};

namespace correctionrules {

// Prices may be corrected when the lot allows corrections, except in period 1 of
// session type 11.
bool pricesOpen(bool signCorrect, int sessionTypeId, int period);

// After a fill: the lot's own sorts only; their volumes may change, their prices when
// they have one and prices are open.
CorrectionSlotStates fillStates(const std::array<bool, 6> &listed, const SortLines &lines, bool pricesOpen);

// After a fill from the own demand (period 3): a sort's price where it has one; its
// volume where it has one, unless several shippers split the volumes (`shipperEntries`
// counts entry 0, which carries none).
CorrectionSlotStates ownDemandStates(const std::array<bool, 6> &listed, const SortLines &lines, int shipperEntries);

// After a counter demand's terms: a sort's price where the counter names one; its volume
// where it names one within a limit of the own demand, unless several of the counter's
// shippers split the volumes (`counterShippers` counts entry 0, which carries none).
CorrectionSlotStates counterStates(const std::array<bool, 6> &limited, const SortLines &lines, int counterShippers);

} // namespace correctionrules

} // namespace terminal
