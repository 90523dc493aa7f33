/*
 * Turns a snapshot of the session (role, period, period state, session stage, buyer or seller
 * side) into plain decisions about what the trading window shows, enables, captions and switches
 * to. ViewInput::from gathers the snapshot, SetViewByRolePeriod builds a ViewDecision from it, and
 * ApplySessionStage builds a StageDecision for the auctioneer's session stages. Neither function
 * touches a widget. The window applies each decision to the controls it binds to the keys.
 */
#include "ViewRules.h"

#include "SessionTexts.h"
#include "app/Roles.h"
#include "app/SessionContext.h"

namespace terminal {

// Role, period and tab switching come from the caller, while the state, stage, side and
// five-period flag are read from the session context.
ViewInput ViewInput::from(const SessionContext &ctx, int role, int period, bool changeTab, bool demandFilterEmpty,
                          bool dealFilterEmpty)
{
    ViewInput in;
    in.role = role;
    in.period = period;
    in.periodState = ctx.iPeriodState;
    in.sessionStage = ctx.iCurSessionStage;
    in.salerBuyerState = ctx.iSalerBuyerState;
    in.fivePeriods = ctx.bFivePeriods;
    in.changeTab = changeTab;
    in.demandFilterEmpty = demandFilterEmpty;
    in.dealFilterEmpty = dealFilterEmpty;
    return in;
}

// Every call starts from the same base: the three info and compare captions, all eight side panels
// closed and the third demands pane hidden. Role and period rules are then layered on top.
// Non-auctioneers return early, so only auctioneers get the panel's `enabled` entries and a set
// createDealsTimer. For everyone else that timer stays unset and is left as it is.
ViewDecision SetViewByRolePeriod(const ViewInput &in)
{
    const bool a = isAuctioneerRole(in.role);
    const bool t = isTraderRole(in.role);
    // Only 1 counts as buyer; 2, 0 or any other value is treated as seller.
    const bool buyer = in.salerBuyerState == 1;
    const bool seller = !buyer;
    const int period = in.period;
    const int st = in.periodState;
    // These are the same stages in which ApplySessionStage enables the period controls.
    const bool s = in.sessionStage == 15 || in.sessionStage == 29;
    const bool active = st == 3;

    ViewDecision d;
    d.captions.insert(WindowControl::DealInfo, sessiontext::btnInfoDeal());
    d.captions.insert(WindowControl::LotInfo, sessiontext::btnInfoDemand());
    d.captions.insert(WindowControl::LotCompare, sessiontext::btnCompareDemands());
    d.closePanels = QList<WindowControl>{WindowControl::DealCardPanel,       WindowControl::CounterPanel,
                                WindowControl::CorrectionPanel,     WindowControl::LotCardPanel,
                                WindowControl::BidPanel,      WindowControl::ComparePanel,
                                WindowControl::BasesPanel,  WindowControl::AddressCardPanel};
    d.hideDemandPer3Pane = true;

    d.fillDemandFilterAdr = in.demandFilterEmpty;
    d.fillDemandFilter = in.demandFilterEmpty;
    d.fillDealFilter = in.dealFilterEmpty;

    auto show = [&d](WindowControl c, bool on) { d.visible.insert(c, on); };
    auto enable = [&d](WindowControl c, bool on) { d.enabled.insert(c, on); };

    show(WindowControl::DeleteLastBid, a && (period == 2 || period == 4));
    enable(WindowControl::DeleteLastBid, false);
    show(WindowControl::CounterDemand, period == 2 || period == 3);
    enable(WindowControl::FixDeals, period != 5 && period > 1 && a && st == 2);
    // Example: an auctioneer in period 4 with state 1, five periods and stage 15 gets Suspend
    // enabled; stage 29 or state 3 disables it.
    enable(WindowControl::Suspend, in.sessionStage != 29 && period >= 4 && a && (st == 1 || st == 4) && in.fivePeriods);
    show(WindowControl::EditLot, t && period == 1 && seller && active);
    show(WindowControl::AddressDeals, (a || in.role == 10) && period == 5 && active);
    show(WindowControl::AddBid, t && (period == 2 || period == 4) && buyer && active);
    show(WindowControl::AddAlternativeBid, t && period == 2 && buyer && active);
    show(WindowControl::ClientsListButton, t && buyer);
    show(WindowControl::DealAccountList, (in.role >= 3 && in.role <= 6) || in.role == 10);
    const bool parties = a || in.role == 10;
    show(WindowControl::DealBuyerCaption, parties);
    show(WindowControl::DealSellerCaption, parties);
    show(WindowControl::DealBuyerName, parties);
    show(WindowControl::DealSellerName, parties);
    show(WindowControl::AuctioneerPanel, a);
    show(WindowControl::DepositActions, a);

    // The same flag drives three things: the address tab, addressMode, and hiding the
    // remaining-time, period-length, price-step and trade-time controls.
    const bool adrTab = (in.role == 1 || a || t || in.role == 10) && period == 5;
    d.tabVisible.insert(PageDemands, period >= 1 && period <= 4);
    d.tabVisible.insert(PageTraders, parties && period != 5);
    d.tabVisible.insert(PageDemands3, t && period == 3 && seller);
    d.tabVisible.insert(PageDemandsAdress, adrTab);
    d.tabVisible.insert(PageDeals, period >= 2 && period <= 4);

    // The period-5 check runs last, so it overrides the seller rules. A trader-seller in period 3
    // goes to page 1, in period 1 to page 0, and any role in period 5 to page 6. Buyers otherwise
    // keep -1.
    if (in.changeTab) {
        if (t && seller && period == 3)
            d.changeToPage = 1;
        else if (t && seller && period != 3 && period != 5)
            d.changeToPage = 0;
        if (period == 5)
            d.changeToPage = 6;
    }

    d.addressMode = adrTab;
    show(WindowControl::RemainingGroup, !adrTab);
    show(WindowControl::PeriodLengthCaption, !adrTab);
    show(WindowControl::PeriodLengthPicker, !adrTab);
    show(WindowControl::SetPeriod, !adrTab);
    show(WindowControl::PriceStepGroup, !adrTab);
    show(WindowControl::TradeTimeGroup, !adrTab);

    if (!a) {
        show(WindowControl::SellerCaption, t && seller);
        show(WindowControl::BuyerCaption, t && buyer);
        show(WindowControl::ViewerCaption, !t);
        return d;
    }

    // Periods needs a state other than 2 or 3. Example: stage 15 with state 3 enables Stop and
    // Pause but disables Start.
    enable(WindowControl::Periods, st != 2 && st != 3 && s);
    enable(WindowControl::TradeTime, s);
    enable(WindowControl::PeriodLengthPicker, s);
    enable(WindowControl::SetPeriod, s);
    enable(WindowControl::SetTradeTime, s);
    enable(WindowControl::StartPeriod, st != 3 && s);
    enable(WindowControl::StopPeriod, st == 3 && s);
    enable(WindowControl::PausePeriod, st == 3 && s);
    // For auctioneers this is always set: true only while state 3 runs in period 2 or 4, false
    // otherwise.
    d.createDealsTimer = st == 3 && (period == 2 || period == 4);
    return d;
}

// Any stage other than 15, 25 or 29 returns handled false with nothing to apply.
StageDecision ApplySessionStage(int stage, int periodState)
{
    StageDecision d;
    auto enable = [&d](std::initializer_list<WindowControl> controls, bool on) {
        for (WindowControl c : controls)
            d.enabled.insert(c, on);
    };
    const auto periodControls = {WindowControl::SetPeriod, WindowControl::SetTradeTime, WindowControl::Periods, WindowControl::TradeTime,
                                 WindowControl::PeriodLengthPicker};
    switch (stage) {
    case 15:
        d.handled = true;
        enable({WindowControl::StartPeriod, WindowControl::CloseSession}, true);
        enable({WindowControl::ActivateSession, WindowControl::DepositAdmission, WindowControl::PausePeriod, WindowControl::StopPeriod}, false);
        enable(periodControls, true);
        d.timers = TimerAction::StartTimers;
        break;
    case 25:
    case 29:
        d.handled = true;
        // With state 4 the stop step, status and captions are skipped, but the timers still stop.
        if (periodState != 4) {
            d.stopPeriodFirst = true;
            d.status = sessiontext::periodStopped();
            d.captions.insert(WindowControl::RemainingTime, sessiontext::zeroTime());
            d.captions.insert(WindowControl::PeriodState, sessiontext::stateStopped());
        }
        d.timers = TimerAction::StopTimers;
        enable({WindowControl::PausePeriod, WindowControl::StopPeriod}, false);
        // Stage 25 opens session activation and deposit admission and locks the period controls.
        // Stage 29 does the reverse, like stage 15 but with the timers stopped.
        if (stage == 25) {
            enable({WindowControl::ActivateSession, WindowControl::DepositAdmission}, true);
            enable({WindowControl::CloseSession, WindowControl::StartPeriod}, false);
            enable(periodControls, false);
        } else {
            enable({WindowControl::StartPeriod, WindowControl::CloseSession}, true);
            enable({WindowControl::ActivateSession, WindowControl::DepositAdmission}, false);
            enable(periodControls, true);
        }
        break;
    default:
        break;
    }
    return d;
}

} // namespace terminal
