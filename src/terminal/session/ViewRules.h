#pragma once
// SetViewByRolePeriod and ApplySessionStage as pure decisions: what the trading
// window shows, enables and switches to for a role, period, period state and
// session stage. The window applies the decision to the controls it binds to each key.

#include "TimerAction.h"
#include "common/WindowPatch.h"

#include <QStringList>
#include <optional>

namespace terminal {

struct SessionContext;

struct ViewInput
{
    int role = 0;
    int period = -1;          // iCurPeriod, or the period the auctioneer just applied
    int periodState = 0;      // iPeriodState
    int sessionStage = 14;    // iCurSessionStage
    int salerBuyerState = 2;  // 1 buyer, 2 seller
    bool fivePeriods = false; // bFivePeriods
    bool changeTab = false;   // AChangeTab
    bool demandFilterEmpty = true; // cbDemandFilter has no items yet
    bool dealFilterEmpty = true;   // cbDealFilter has no items yet

    static ViewInput from(const SessionContext &ctx, int role, int period, bool changeTab,
                          bool demandFilterEmpty, bool dealFilterEmpty);
};

// Inherited: `visible`, `enabled` and `captions` of the page buttons, the deal card's
// parties, the deposit actions, the header's and the auctioneer panel's controls.
struct ViewDecision : WindowPatch
{
    // Side panels to close (width 0); the third pane of the own-demands page is hidden as well.
    QList<WindowControl> closePanels;
    bool hideDemandPer3Pane = true;
    // Tab visibility by page (the deposit and messages pages are not touched).
    QMap<TradingPage, bool> tabVisible;
    int changeToPage = -1; // page index to activate, -1 none
    // The address-lots header layout applies (the tab of tsDemandsAdress is visible).
    bool addressMode = false;
    bool fillDemandFilterAdr = false; // FillDemandFilterAdr
    bool fillDemandFilter = false;    // FillDemandFilter(role, period)
    bool fillDealFilter = false;      // FillDealFilter(role)
    std::optional<bool> createDealsTimer; // tmCreateDeals enabled; unset: leave it
};

ViewDecision SetViewByRolePeriod(const ViewInput &in);

// The auctioneer panel and timers for a session stage (15, 25, 29; any other: nothing).
// Inherited `enabled`: the auctioneer panel's period and session buttons, pickers and the
// deposit admission box; `captions`: the remaining time and period state when the
// period is stopped first.
struct StageDecision : WindowPatch
{
    bool handled = false;         // the stage is one of 15, 25, 29
    bool stopPeriodFirst = false; // SetPeriodState(1) before the rest (25, 29 while the state is not 4)
    QString status;               // ShowStatus text ("Период остановлен"), empty: none
    TimerAction timers = TimerAction::None;
};

StageDecision ApplySessionStage(int stage, int periodState);

} // namespace terminal
