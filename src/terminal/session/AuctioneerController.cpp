/*
 * Runs the auctioneer's button and timer handlers. A click takes a BusyScope on the gateway, asks
 * the user to confirm through the view, sends one or more requests built by AuctioneerActions, and
 * reports through the status line, message boxes and WindowPatches. send uses ContextGuard::None
 * and OnRefusal::Silent, so result and ErrCode are checked here, while failures with no answer are
 * still reported by the gateway's default. Helper steps such as FixDeals, SetPeriodState and
 * SetSessionStage take no BusyScope and run inside their caller's.
 */
#include "AuctioneerController.h"

#include "AuctioneerActions.h"
#include "PeriodState.h"
#include "SessionTexts.h"
#include "app/SessionContext.h"
#include "service/BusyScope.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

namespace terminal {

namespace {

TradeCall send(ServiceGateway &gateway, const ServiceRequest &r)
{
    // No context guard and no refusal message; OnFailure stays at its default.
    return gateway.call(r.operation, r.request, ContextGuard::None, OnRefusal::Silent);
}

// Restores the cursor on every path out.
struct BusyCursor
{
    explicit BusyCursor(AuctioneerView &view) : m_view(view) { m_view.busyCursor(true); }
    ~BusyCursor() { m_view.busyCursor(false); }
    AuctioneerView &m_view;
};

} // namespace

AuctioneerController::AuctioneerController(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                                           AuctioneerView &view)
    : m_gateway(gateway), m_reporter(reporter), m_ctx(ctx), m_view(view)
{
}

void AuctioneerController::status(const QString &text)
{
    m_reporter.ShowStatus(text);
}

AuctioneerInput AuctioneerController::input() const
{
    return m_view.input();
}

void AuctioneerController::apply(const WindowPatch &patch)
{
    // Empty patches are not passed to the view.
    if (!patch.isEmpty())
        m_view.apply(patch);
}

static bool confirmed(AuctioneerView &view, const QString &text, const QString &title)
{
    // Only Yes confirms; No or closing the box counts as a refusal.
    return view.ask(text, title, AskButtons::YesNo) == AskAnswer::Yes;
}

bool AuctioneerController::btnStartPeriodClick(PeriodButton button)
{
    const BusyScope busy(m_gateway);
    // When the scope could not be held, the click does nothing and returns false.
    if (!busy.held())
        return false;
    const QString question = button == PeriodButton::Start   ? sessiontext::askStart()
                             : button == PeriodButton::Pause ? sessiontext::askPause()
                                                             : sessiontext::askStop();
    if (!confirmed(m_view, question, sessiontext::periodStateTitle()))
        return false;
    // Cleared once the user confirms, even if a later step fails.
    m_ctx.bPeriodEdited = false;
    if (m_ctx.iSectionID < 0)
        return false;
    const int state = button == PeriodButton::Start   ? kStateActive
                      : button == PeriodButton::Pause ? kStatePaused
                                                      : kStateStopped;
    // With no period chosen this is -1, and the requests are sent with it.
    const int periodId = periodIdAt(m_ctx, input().periodIndex);

    // Stop first asks NoDemandForDeal. A false result asks whether to fix deals: Cancel abandons
    // the stop, Yes fixes deals first, and No stops without them.
    if (button == PeriodButton::Stop) {
        const TradeCall check = send(m_gateway, noDemandForDealRequest(m_ctx, periodId, state));
        // No answer (already reported) abandons the stop before any state change.
        if (!check.called)
            return false;
        if (!check.result) {
            const AskAnswer a = m_view.ask(sessiontext::askFixDeals(), sessiontext::dealsTitle(), AskButtons::YesNoCancel);
            if (a == AskAnswer::Cancel)
                return false;
            if (a == AskAnswer::Yes)
                FixDeals();
        }
    }

    const TradeCall set = send(m_gateway, setPeriodStateRequest(m_ctx, periodId, state));
    if (!set.called)
        return false;
    // Success is judged by ErrCode here, not by the Boolean result.
    if (set.ErrCode != 0) {
        m_view.infoBox(set.ErrMsg);
        status(set.ErrMsg);
        return false;
    }
    if (button == PeriodButton::Stop) {
        status(sessiontext::periodStopped());
        WindowPatch p;
        p.captions.insert(WindowControl::RemainingTime, sessiontext::zeroTime());
        p.captions.insert(WindowControl::PeriodState, sessiontext::stateStopped());
        apply(p);
    } else {
        status(sessiontext::periodActive());
    }
    m_view.refreshPeriodState(true, -1);
    return true;
}

bool AuctioneerController::btnSetPeriodClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askSetPeriod(), sessiontext::setPeriodTitle()))
        return false;
    const AuctioneerInput in = input();
    const int index = in.periodIndex;
    // A running period is paused while its length changes and resumed afterwards.
    const bool active = m_ctx.iPeriodState == kStateActive;
    if (active) {
        const QString oldLength = index >= 0 && index < m_ctx.arrPeriodTimes.size() ? m_ctx.arrPeriodTimes.at(index)
                                                                                     : QString();
        // Example: 2 min left, length cut from 15 to 10 min: 5 min > 2 min, so the change is
        // refused and the edit flag is cleared.
        if (lengthWouldEndInPast(in.remaindTime, oldLength, in.lengthTime)) {
            m_view.infoBox(sessiontext::lengthInPast());
            m_ctx.bPeriodEdited = false;
            m_view.refreshPeriodState(false, -1);
            return false;
        }
        SetPeriodState(kStatePaused);
    }
    const int seconds = timeTextSeconds(in.lengthTime);
    // A valid length is normalized; an unreadable one is stored and sent exactly as typed.
    const QString text = seconds < 0 ? in.lengthTime : secondsToTimeText(seconds);
    // The local period time is updated before the service answers, so it holds the new text even
    // if ApplyPeriod fails.
    if (index >= 0 && index < m_ctx.arrPeriodTimes.size())
        m_ctx.arrPeriodTimes[index] = text;
    m_ctx.bPeriodEdited = false;
    const int periodId = periodIdAt(m_ctx, index);
    const bool applied = ApplyPeriod(periodId, text);
    m_view.refreshPeriodState(true, periodId);
    // Resumed whether or not ApplyPeriod succeeded.
    if (active)
        SetPeriodState(kStateActive);
    return applied;
}

bool AuctioneerController::ApplyPeriod(int periodId, const QString &timeLength)
{
    if (m_ctx.iSectionID < 0)
        return false;
    const AuctioneerInput in = input();
    const TradeCall c = send(m_gateway, setPeriodRequest(m_ctx, periodId, in.tradeTime, timeLength));
    if (!c.called)
        return false;
    if (c.ErrCode != 0) {
        m_view.infoBox(c.ErrMsg);
        status(c.ErrMsg);
        return false;
    }
    // On success the service's ErrMsg is still shown as the status.
    status(c.ErrMsg);
    WindowPatch p;
    // The caption is looked up by periodId − 1 in the view's period names.
    p.captions.insert(WindowControl::PeriodName, in.periodNames.value(periodId - 1));
    apply(p);
    return true;
}

bool AuctioneerController::btnSetTradeTimeClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askTradeTime(), sessiontext::tradeTimeTitle()))
        return false;
    const ServiceRequest r = setTradeTimeRequest(m_ctx, input().tradeTime);
    // Unlike send, this call uses the Session guard, and the status is shown only when the service
    // answered.
    const TradeCall c = m_gateway.call(r.operation, r.request, ContextGuard::Session, OnRefusal::Silent);
    if (c.called)
        status(c.ErrMsg);
    return c.ok();
}

bool AuctioneerController::btnSetPriceStepClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askPriceStep(), sessiontext::priceStepTitle()))
        return false;
    const ServiceRequest r = setPriceStepRequest(m_ctx, input().priceStep);
    const TradeCall c = m_gateway.call(r.operation, r.request, ContextGuard::Session, OnRefusal::Silent);
    if (c.called)
        status(c.ErrMsg);
    return c.ok();
}

bool AuctioneerController::btnFixDealsClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askFixDeals(), sessiontext::dealsTitle()))
        return false;
    return FixDeals();
}

bool AuctioneerController::FixDeals()
{
    // Runs without a confirmation of its own: btnFixDealsClick and the Stop flow both ask first.
    const TradeCall c = send(m_gateway, fixedDealsRequest(m_ctx));
    if (!c.called)
        return false;
    status(c.ErrMsg);
    m_view.infoBox(c.ErrMsg);
    // The deals list is reloaded only on a true result; ErrMsg is shown either way.
    if (c.result)
        m_view.reloadDeals();
    return c.result;
}

bool AuctioneerController::pnSuspendClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askSuspend(), sessiontext::sessionStageTitle()))
        return false;
    return SetSessionStage(29);
}

bool AuctioneerController::pnActSessionClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askActivate(), sessiontext::sessionStageTitle()))
        return false;
    if (input().specDepositChecked)
        SetSpecAdmissionDeposit();
    return SetSessionStage(15);
}

bool AuctioneerController::pnCloseSessionClick()
{
    const BusyScope busy(m_gateway);
    if (!busy.held())
        return false;
    if (!confirmed(m_view, sessiontext::askClose(), sessiontext::sessionStageTitle()))
        return false;
    return SetSessionStage(25);
}

void AuctioneerController::tmCreateDealsTimer()
{
    // The result is ignored; while another call is in flight the gateway refuses this one
    // silently.
    send(m_gateway, createDealsRequest(m_ctx));
}

void AuctioneerController::SetPeriodState(int state)
{
    // Uses the period chosen in the view at the moment of the call.
    send(m_gateway, setPeriodStateRequest(m_ctx, periodIdAt(m_ctx, input().periodIndex), state));
}

bool AuctioneerController::SetSessionStage(int stage)
{
    BusyCursor cursor(m_view);
    const TradeCall c = send(m_gateway, setSessionStageRequest(m_ctx, stage));
    if (!c.called)
        return false;
    // A false result shows ErrMsg in an error box and leaves iCurSessionStage unchanged.
    if (!c.result) {
        m_view.errorBox(c.ErrMsg);
        return false;
    }
    // The stage is stored only after the service accepts it; cbPeriodsChange reads it.
    m_ctx.iCurSessionStage = stage;
    ApplySessionStage(stage);
    status(c.ErrMsg);
    // 29 is the stage pnSuspendClick sets: show the suspension notice and disable Suspend.
    if (stage == 29) {
        WindowPatch p;
        p.visible.insert(WindowControl::SuspendedNotice, true);
        p.enabled.insert(WindowControl::Suspend, false);
        apply(p);
    }
    return true;
}

void AuctioneerController::SetSpecAdmissionDeposit()
{
    BusyCursor cursor(m_view);
    // The result is not checked: the deposit control is disabled whether or not the call
    // succeeded.
    send(m_gateway, setSpecAdmissionDepositRequest(m_ctx));
    WindowPatch p;
    p.enabled.insert(WindowControl::DepositAdmission, false);
    apply(p);
}

void AuctioneerController::ApplySessionStage(int stage)
{
    // Qualified with terminal:: because the member of the same name hides the free function inside
    // the class.
    const StageDecision d = terminal::ApplySessionStage(stage, m_ctx.iPeriodState);
    if (!d.handled)
        return;
    // Stops the period before the status and patch are applied.
    if (d.stopPeriodFirst)
        SetPeriodState(kStateStopped);
    if (!d.status.isEmpty())
        status(d.status);
    apply(d);
    if (d.timers != TimerAction::None)
        m_view.timers(d.timers);
}

} // namespace terminal
