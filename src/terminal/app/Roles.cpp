/*
 * Maps a role number to the window's flags and caption. Roles 3 and 4 are the auctioneer and 5 and
 * 6 the trader. Roles 1, 8 and 10 stay observers with their own extra flags, and any other number
 * gets an observer with no flags.
 */
#include "Roles.h"

namespace terminal {

RoleInfo roleInfo(int role)
{
    RoleInfo r;
    r.role = role;
    switch (role) {
    case 3:
    case 4:
        r.kind = RoleKind::Auctioneer;
        r.runsSession = role == 4;
        r.fullDemandFilters = true;
        r.seesDealParties = true;
        break;
    case 5:
    case 6:
        r.kind = RoleKind::Trader;
        r.followsEveryPriceStep = true;
        break;
    case 1:
        r.fullDemandFilters = true;
        r.followsEveryPriceStep = true;
        break;
    case 8:
        r.fullDemandFilters = true;
        break;
    case 10:
        r.fullDemandFilters = true;
        r.followsEveryPriceStep = true;
        r.seesDealParties = true;
        break;
    // Unknown roles keep every default: an observer with the reduced filter set.
    default:
        break;
    }
    return r;
}

QString roleCaption(int role, int salerBuyerState)
{
    if (isAuctioneerRole(role))
        return {};
    if (isTraderRole(role))
        return salerBuyerState == 2 ? QStringLiteral("П р о д а в е ц") : QStringLiteral("П о к у п а т е л ь");
    return QStringLiteral("Н а б л ю д а т е л ь");
}

} // namespace terminal
