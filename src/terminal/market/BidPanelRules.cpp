/*
 * Turns plain panel values into the bid panel's display decisions: captions by mode, the shown and
 * editable state of each of the six sort slots, whether a finance source is asked, whether the
 * seller is hidden, and the price decimals. Each function is pure and stands alone; none of them
 * calls another or keeps state.
 */
#include "BidPanelRules.h"

#include "app/Roles.h"

namespace terminal::bidrules {

QString caption(BidMode mode)
{
    return mode == BidMode::Bid ? QStringLiteral("Заявка на покупку") : QStringLiteral("Встречная заявка на покупку");
}

QString submitCaption(BidMode mode, const QString &numLot)
{
    return mode == BidMode::Bid ? QStringLiteral("Купить лот №") + numLot : QStringLiteral("Подать заявку");
}

BidSlotStates slotStates(BidMode mode, const SortFigures &lotValues, const SortLines &demand, bool withShippers,
                         bool oneShipper)
{
    const bool counter = mode == BidMode::Counter;
    BidSlotStates out;
    // The loop runs over the six slots of the result, and lotValues and demand are read at the
    // same index, so both must hold at least six entries.
    for (size_t i = 0; i < out.size(); ++i) {
        const SortLine &line = demand[i];
        out[i].shown = lotValues[i] != 0 || line.value != 0;
        out[i].priceEditable = counter && !line.price.isZero();
        // A volume is editable only in counter mode, for a slot with a nonzero demand volume, and
        // only when there are no shippers or oneShipper is set.
        out[i].valueEditable = counter && line.value != 0 && (!withShippers || oneShipper);
    }
    return out;
}

bool financeWanted(int typeMarket, int sessionTypeId, int demandKindId, bool residentClient)
{
    return typeMarket == 0 && sessionTypeId == 10 && demandKindId == 25 && residentClient;
}

bool sellerHidden(int role, int salerBuyerState)
{
    return isTraderRole(role) && salerBuyerState == 2;
}

int priceDecimals(int precision)
{
    // Precision 3 gives 3 decimals; -1 or 5 falls back to 2.
    return precision >= 0 && precision <= 4 ? precision : 2;
}

} // namespace terminal::bidrules
