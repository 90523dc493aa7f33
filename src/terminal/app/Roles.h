#pragma once
// What a role number means to the window.

#include <QString>

namespace terminal {

enum class RoleKind { Auctioneer, Trader, Observer };

struct RoleInfo
{
    int role = 0;
    RoleKind kind = RoleKind::Observer;
    bool runsSession = false;          // role 4: applies the stage at start-up, never blocked by SIGN_TIME
    bool fullDemandFilters = false;    // otherwise "Все" and "Наблюдаемые" only (traders have their own set)
    bool followsEveryPriceStep = false; // otherwise takes the server's step only while none is shown
    bool seesDealParties = false;      // buyer and seller of deals, deal-account list, traders page
};

RoleInfo roleInfo(int role);

// The caption at the top of the window; empty for the auctioneer roles (their panel shows "М а к л е р").
QString roleCaption(int role, int salerBuyerState);

inline bool isAuctioneerRole(int role) { return role == 3 || role == 4; }
inline bool isTraderRole(int role) { return role == 5 || role == 6; }

} // namespace terminal
