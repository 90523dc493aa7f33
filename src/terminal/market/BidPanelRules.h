#pragma once
// The bid panel's rules on plain values: which sort slots it shows and which of them
// the user may change, when it asks for a finance source, and the texts that depend
// on the mode.

#include "SortSums.h"

#include <QString>

#include <array>

namespace terminal {

enum class BidMode { Bid, Counter };

struct BidSlotState
{
    bool shown = false;         // the lot offers the sort, or the demand has a volume of it
    bool priceEditable = false;
    bool valueEditable = false;
};
using BidSlotStates = std::array<BidSlotState, 6>;

namespace bidrules {

QString caption(BidMode mode);
QString submitCaption(BidMode mode, const QString &numLot);

// A bid takes the lot as it is. A counter demand changes the prices of the sorts that
// have one, and their volumes unless several shippers split them.
BidSlotStates slotStates(BidMode mode, const SortFigures &lotValues, const SortLines &demand, bool withShippers,
                         bool oneShipper);

// A finance source is asked of resident clients bidding on a domestic-market lot of
// session type 10 whose demand kind is 25.
bool financeWanted(int typeMarket, int sessionTypeId, int demandKindId, bool residentClient);

// The traders of a selling firm do not see who sells.
bool sellerHidden(int role, int salerBuyerState);

// Decimals of the price cells for a currency's precision.
int priceDecimals(int precision);

} // namespace bidrules

} // namespace terminal
