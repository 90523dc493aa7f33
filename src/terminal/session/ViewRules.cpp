#include "ViewRules.h"

#include "SessionTexts.h"
#include "app/Roles.h"
#include "app/SessionContext.h"

namespace terminal {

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

ViewDecision SetViewByRolePeriod(const ViewInput &in)
{
    const bool a = isAuctioneerRole(in.role);
    const bool t = isTraderRole(in.role);
    const bool buyer = in.salerBuyerState == 1;
    const bool seller = !buyer;
    const int period = in.period;
    const int st = in.periodState;
    const bool s = in.sessionStage == 15 || in.sessionStage == 29;
    const bool active = st == 3;

    ViewDecision d;
    d.captions.insert(QStringLiteral("btnInfoDeal"), sessiontext::btnInfoDeal());
    d.captions.insert(QStringLiteral("btnInfoDemand"), sessiontext::btnInfoDemand());
    d.captions.insert(QStringLiteral("btnCompareDemands"), sessiontext::btnCompareDemands());
    d.closePanels = QStringList{QStringLiteral("sbPanInfoDeal"),       QStringLiteral("sbPanCrossDemand"),
                                QStringLiteral("sbPanEditDemand"),     QStringLiteral("sbPanAboutDemand"),
                                QStringLiteral("sbPanBuyDemand"),      QStringLiteral("sbPanCompareDemands"),
                                QStringLiteral("sbPanBasisesDemand"),  QStringLiteral("sbPanAboutDemandAdress")};
    d.hideDemandPer3Pane = true;

    d.fillDemandFilterAdr = in.demandFilterEmpty;
    d.fillDemandFilter = in.demandFilterEmpty;
    d.fillDealFilter = in.dealFilterEmpty;

    auto show = [&d](const char *name, bool on) { d.visible.insert(QLatin1String(name), on); };
    auto enable = [&d](const char *name, bool on) { d.enabled.insert(QLatin1String(name), on); };

    show("btnDelLastBuyDemand", a && (period == 2 || period == 4));
    enable("btnDelLastBuyDemand", false);
    show("btnCrossDemand", period == 2 || period == 3);
    enable("btnFixDeals", period != 5 && period > 1 && a && st == 2);
    enable("pnSuspend", in.sessionStage != 29 && period >= 4 && a && (st == 1 || st == 4) && in.fivePeriods);
    show("btnEditDemand", t && period == 1 && seller && active);
    show("btnAdressDeals", (a || in.role == 10) && period == 5 && active);
    show("btnAddDemand", t && (period == 2 || period == 4) && buyer && active);
    show("btnAddAlterDemand", t && period == 2 && buyer && active);
    show("btnClientsList", t && buyer);
    show("btnDealAccountList", (in.role >= 3 && in.role <= 6) || in.role == 10);
    const bool parties = a || in.role == 10;
    show("lblFieldDealBuyer", parties);
    show("lblFieldDealSaler", parties);
    show("meDealNameBuyer", parties);
    show("meDealNameSaler", parties);
    show("panForMacler", a);
    show("pnDepositActions", a);

    const bool adrTab = (in.role == 1 || a || t || in.role == 10) && period == 5;
    d.tabVisible.insert(QStringLiteral("tsDemands"), period >= 1 && period <= 4);
    d.tabVisible.insert(QStringLiteral("tsTraders"), parties && period != 5);
    d.tabVisible.insert(QStringLiteral("tsDemands3"), t && period == 3 && seller);
    d.tabVisible.insert(QStringLiteral("tsDemandsAdress"), adrTab);
    d.tabVisible.insert(QStringLiteral("tsDeals"), period >= 2 && period <= 4);

    if (in.changeTab) {
        if (t && seller && period == 3)
            d.changeToPage = 1;
        else if (t && seller && period != 3 && period != 5)
            d.changeToPage = 0;
        if (period == 5)
            d.changeToPage = 6;
    }

    d.addressMode = adrTab;
    show("gbRemainTime", !adrTab);
    show("lbLengthPeriod", !adrTab);
    show("dtpLengthPerodTime", !adrTab);
    show("btnSetPeriod", !adrTab);
    show("gbPriceStep", !adrTab);
    show("panTraderTime", !adrTab);

    if (!a) {
        show("lbCaptionSaler", t && seller);
        show("lbCaptionBuyer", t && buyer);
        show("lbCaptionViewer", !t);
        return d;
    }

    enable("cbPeriods", st != 2 && st != 3 && s);
    enable("dtTradeTime", s);
    enable("dtpLengthPerodTime", s);
    enable("btnSetPeriod", s);
    enable("btnSetTradeTime", s);
    enable("btnStartPeriod", st != 3 && s);
    enable("btnStopPeriod", st == 3 && s);
    enable("btnPausePeriod", st == 3 && s);
    d.createDealsTimer = st == 3 && (period == 2 || period == 4);
    return d;
}

StageDecision ApplySessionStage(int stage, int periodState)
{
    StageDecision d;
    auto enable = [&d](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            d.enabled.insert(QLatin1String(name), on);
    };
    const auto periodControls = {"btnSetPeriod", "btnSetTradeTime", "cbPeriods", "dtTradeTime",
                                 "dtpLengthPerodTime"};
    switch (stage) {
    case 15:
        d.handled = true;
        enable({"btnStartPeriod", "pnCloseSession"}, true);
        enable({"pnActSession", "RzChSpecAdmissionDeposit", "btnPausePeriod", "btnStopPeriod"}, false);
        enable(periodControls, true);
        d.timers = TimerAction::StartTimers;
        break;
    case 25:
    case 29:
        d.handled = true;
        if (periodState != 4) {
            d.stopPeriodFirst = true;
            d.status = sessiontext::periodStopped();
            d.captions.insert(QStringLiteral("lbRemaindTime"), sessiontext::zeroTime());
            d.captions.insert(QStringLiteral("lbPeriodState"), sessiontext::stateStopped());
        }
        d.timers = TimerAction::StopTimers;
        enable({"btnPausePeriod", "btnStopPeriod"}, false);
        if (stage == 25) {
            enable({"pnActSession", "RzChSpecAdmissionDeposit"}, true);
            enable({"pnCloseSession", "btnStartPeriod"}, false);
            enable(periodControls, false);
        } else {
            enable({"btnStartPeriod", "pnCloseSession"}, true);
            enable({"pnActSession", "RzChSpecAdmissionDeposit"}, false);
            enable(periodControls, true);
        }
        break;
    default:
        break;
    }
    return d;
}

} // namespace terminal
