/*
 * Reads the GetPeriodState answer and turns it into a PeriodStateUpdate for the window, changing
 * SessionContext and TradingState along the way. It also holds the time-text helpers, the
 * stage-poll step and the per-second countdown. GetCurPeriodState makes the gateway call and
 * passes the parsed answer to applyPeriodState, which returns early for the cases that stop the
 * timers. Times travel as "hh:mm:ss" text; the helpers pad a one-digit hour and convert between
 * text and seconds.
 */
#include "PeriodState.h"

#include "AuctioneerActions.h"
#include "SessionTexts.h"
#include "trading/TradingState.h"
#include "app/SessionContext.h"
#include "service/ServiceGateway.h"
#include "WireText.h"

namespace terminal {

QString periodStateText(int state)
{
    switch (state) {
    case 0:
        return sessiontext::stateNotActive();
    case 1:
        return sessiontext::stateStopped();
    case 2:
        return sessiontext::statePaused();
    case 3:
        return sessiontext::stateActive();
    case 4:
        return sessiontext::stateFinished();
    default:
        return {};
    }
}

QString lastEightChars(const QString &text)
{
    // Keeps the last 8 characters and trims again, so "d 0:15:00" gives "0:15:00", which
    // padTimeText later completes.
    return text.trimmed().right(8).trimmed();
}

QString padTimeText(const QString &text)
{
    // Adds one leading zero to text shorter than 8 characters or starting with a space: "9:05:00"
    // becomes "09:05:00", and 8-character text passes unchanged. Only one zero is ever added.
    if (text.size() < 8 || text.startsWith(u' '))
        return QLatin1Char('0') + text;
    return text;
}

int timeTextSeconds(const QString &text)
{
    // Accepts "h:m" or "h:m:s" with one- or two-digit fields, hours 0–23 and minutes and seconds
    // 0–59; anything else gives -1. "01:02:03" gives 3723, and a missing seconds field counts as
    // 0.
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const QString part = parts.at(i);
        values[i] = part.toInt(&ok, 10);
        if (!ok || part.isEmpty() || part.size() > 2 || values[i] < 0)
            return -1;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        return -1;
    return values[0] * 3600 + values[1] * 60 + values[2];
}

QString secondsToTimeText(int seconds)
{
    // Wraps into one day, negatives included: -1 becomes 86399, shown as "23:59:59".
    seconds = ((seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PeriodStateAnswer PeriodStateAnswer::read(const QString &response)
{
    const wire::ResponseRecord r = wire::readOneList(response);
    PeriodStateAnswer a;
    // Missing ids, state and stage default to -1, which applyPeriodState's "< 0" checks catch; the
    // flags, the message count and the step default to 0.
    a.ID_PERIOD = r.intValue(QStringLiteral("ID_PERIOD"), -1);
    a.ID_TYPE_PERIOD = r.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1);
    a.STATE_PERIOD = r.intValue(QStringLiteral("STATE_PERIOD"), -1);
    a.ID_SESSION_STAGE = r.intValue(QStringLiteral("ID_SESSION_STAGE"), -1);
    a.SIGN_TIME = r.intValue(QStringLiteral("SIGN_TIME"), 0);
    a.LENGTH_PERIOD = lastEightChars(r.value(QStringLiteral("LENGTH_PERIOD")));
    a.REMAIND_PERIOD = lastEightChars(r.value(QStringLiteral("REMAIND_PERIOD")));
    a.COUNT_NEW_MSG = r.intValue(QStringLiteral("COUNT_NEW_MSG"), 0);
    a.IS_NEED_CONTROL_DEPOSIT = r.intValue(QStringLiteral("IS_NEED_CONTROL_DEPOSIT"), 0);
    a.PRICE_STEP = r.doubleValue(QStringLiteral("PRICE_STEP"), 0);
    return a;
}

wire::RequestWriter periodStateRequest(const SessionContext &ctx, int lastMsgId)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_MSG"), lastMsgId);
    return w;
}

static bool followsEveryStep(int role)
{
    // These roles take every step the server sends, not only the first positive one.
    return role == 1 || role == 5 || role == 6 || role == 10;
}

PeriodStateUpdate applyPeriodState(const PeriodStateAnswer &a, const PeriodStateView &view, SessionContext &ctx,
                                   TradingState &state)
{
    PeriodStateUpdate u;
    // Set before any early return, so the context always holds the latest length and remaining
    // time.
    ctx.strLengthPeriod = a.LENGTH_PERIOD;
    ctx.strRemaindPeriod = a.REMAIND_PERIOD;
    state.iIsNeedControlDeposit = a.IS_NEED_CONTROL_DEPOSIT;

    // No period keeps the interval the timer works at.
    if (a.ID_TYPE_PERIOD >= 1 && a.ID_TYPE_PERIOD <= 5)
        u.serverInfoIntervalSec = state.applyRequestFrequency(a.ID_TYPE_PERIOD);

    // A stage change is not taken while the period type is 5; ctx.iCurSessionStage then keeps its
    // old value and a later answer applies the change.
    if (a.ID_SESSION_STAGE != ctx.iCurSessionStage && a.ID_TYPE_PERIOD != 5) {
        ctx.iCurSessionStage = a.ID_SESSION_STAGE;
        u.stage = ApplySessionStage(a.ID_SESSION_STAGE, ctx.iPeriodState);
        u.appliedStage = a.ID_SESSION_STAGE;
    }

    // The auctioneer roles keep their own edit of the step once a positive one is shown.
    if ((ctx.dPriceStep <= 0 && a.PRICE_STEP > 0) || (followsEveryStep(ctx.iCurRole) && a.PRICE_STEP != ctx.dPriceStep)) {
        ctx.dPriceStep = a.PRICE_STEP;
        u.priceStep = a.PRICE_STEP;
    }

    // SIGN_TIME 1 stops all timers and resets the interface for every role but 4, before any stage
    // check.
    if (a.SIGN_TIME == 1 && ctx.iCurRole != 4) {
        u.timers = TimerAction::StopAllTimers;
        u.resetInterface = true;
        u.boxText = sessiontext::sessionNotActivated();
        return u;
    }

    // Stage 25 stops the timers but keeps polling the stage; stage 20 stops everything and returns
    // with the finished box; any other stage starts the timers.
    if (a.ID_SESSION_STAGE == 25) {
        u.timers = TimerAction::StopTimersPollStage;
    } else if (a.ID_SESSION_STAGE == 20) {
        u.timers = TimerAction::StopAllTimers;
        u.resetInterface = true;
        u.boxText = sessiontext::sessionFinished();
        return u;
    } else {
        u.timers = TimerAction::StartTimers;
    }

    // Negative counts become 0; the tab caption changes only away from the messages page, e.g. 3
    // gives the tab text followed by " (3)".
    u.unreadMessages = qMax(0, a.COUNT_NEW_MSG);
    if (a.COUNT_NEW_MSG > 0 && view.currentPage != PageMessages)
        u.messagesTabCaption = sessiontext::messagesTab() + QStringLiteral(" (") + QString::number(a.COUNT_NEW_MSG)
                               + QLatin1Char(')');

    if (a.ID_PERIOD < 0)
        u.statusTexts << sessiontext::sessionNotActive();

    if (a.ID_TYPE_PERIOD < 0) {
        u.controls.captions.insert(WindowControl::PeriodName, QString());
    } else {
        // Period types start at 1 and names at 0, so type 2 selects index 1; value() gives an
        // empty name when the index is out of range.
        const int index = a.ID_TYPE_PERIOD - 1;
        u.controls.captions.insert(WindowControl::PeriodName, view.periodNames.value(index));
        if (index < view.periodNames.size()) {
            u.selectPeriodIndex = index;
            // Both sides padded: a one-digit hour is the same length. No length sent: no change.
            const QString length = padTimeText(ctx.strLengthPeriod);
            // The server's length replaces the stored one only when it is present, differs from
            // the picker after padding both, and has a slot in arrPeriodTimes.
            if (!ctx.strLengthPeriod.isEmpty() && padTimeText(view.lengthPickerText) != length
                && index < ctx.arrPeriodTimes.size()) {
                ctx.arrPeriodTimes[index] = length;
                // Only the auctioneer sees the length picker; to traders the notice
                // would only stay in the status line meaning nothing.
                if (view.auctioneerPanelVisible)
                    u.statusTexts << sessiontext::lengthChangedByServer();
            }
            u.controls.captions.insert(WindowControl::PeriodLengthPicker, periodTimeOrDefault(ctx, index));
        }
    }

    u.controls.visible.insert(WindowControl::SuspendedNotice, a.ID_SESSION_STAGE == 29);
    u.controls.captions.insert(WindowControl::PeriodState, periodStateText(a.STATE_PERIOD));

    // result turns true when the period state or the period changes.
    if (a.STATE_PERIOD != ctx.iPeriodState) {
        ctx.iPeriodState = a.STATE_PERIOD;
        u.result = true;
    }
    if (a.ID_TYPE_PERIOD >= 0 && a.ID_TYPE_PERIOD != ctx.iCurPeriod) {
        // A new period restarts the lot list at its first page.
        state.iDemandsStart = 1;
        u.resetLotPage = true;
        u.lotRangeCaption = state.firstPageRange();
        u.result = true;
        ctx.iCurPeriod = a.ID_TYPE_PERIOD;
        // The new period is selected only when the combo has no selection and nothing above chose
        // an index.
        if (view.periodSelection < 0 && u.selectPeriodIndex < 0 && a.ID_TYPE_PERIOD - 1 < view.periodNames.size())
            u.selectPeriodIndex = a.ID_TYPE_PERIOD - 1;
    }

    if (!ctx.strLengthPeriod.isEmpty()) {
        // The padded text is stored back, so later comparisons and the labels see "hh:mm:ss".
        ctx.strLengthPeriod = padTimeText(ctx.strLengthPeriod);
        if (view.auctioneerPanelVisible)
            u.controls.captions.insert(WindowControl::PeriodLength, ctx.strLengthPeriod);
    }
    if (!ctx.strRemaindPeriod.isEmpty()) {
        ctx.strRemaindPeriod = padTimeText(ctx.strRemaindPeriod);
        u.controls.captions.insert(WindowControl::RemainingTime, ctx.strRemaindPeriod);
    }
    // Reached only when no early return ran; the early returns leave iLoadStage unchanged.
    ctx.iLoadStage = 4;
    return u;
}

PeriodStateUpdate GetCurPeriodState(ServiceGateway &gateway, const PeriodStateView &view, SessionContext &ctx,
                                    TradingState &state)
{
    PeriodStateUpdate u;
    // While bPeriodEdited is set, no call is made and the update reports success as skipped.
    if (ctx.bPeriodEdited) {
        u.skipped = true;
        u.result = true;
        return u;
    }
    // Read before the call; with no section, the answer is dropped even when the call succeeded.
    const bool noSection = ctx.iSectionID < 0;
    const TradeCall call = gateway.call(QStringLiteral("GetPeriodState"), periodStateRequest(ctx, state.iLastMsgId),
                                        ContextGuard::Section, OnRefusal::ShowStatus);
    if (call.blocked) {
        u.skipped = true;
        return u;
    }
    if (noSection)
        return u;
    if (!call.ok()) {
        // A failed call counts as success only until the window is shown.
        u.result = !view.windowShown;
        return u;
    }
    return applyPeriodState(PeriodStateAnswer::read(call.Response), view, ctx, state);
}

bool startTimersCreateDeals(const SessionContext &ctx)
{
    // True only for role 4 in period 2 or 4 with period state 3.
    return ctx.iCurRole == 4 && (ctx.iCurPeriod == 2 || ctx.iCurPeriod == 4) && ctx.iPeriodState == 3;
}

bool stagePollNeeded(int curSessionStage)
{
    return curSessionStage == 14 || curSessionStage == 30 || curSessionStage == 29;
}

StagePollResult applyStagePoll(SessionContext &ctx, int polledStage)
{
    StagePollResult r;
    // Only a polled stage 15 changes anything. From 14 or 30 the activation is applied, with a box
    // for roles 3 and 4; from 29 the stage is only recorded as 15.
    if (polledStage != 15)
        return r;
    if (ctx.iCurSessionStage == 14 || ctx.iCurSessionStage == 30) {
        ctx.iCurSessionStage = 15;
        r.applyActivation = true;
        if (ctx.iCurRole == 3 || ctx.iCurRole == 4)
            r.boxText = sessiontext::sessionActivated();
    } else if (ctx.iCurSessionStage == 29) {
        ctx.iCurSessionStage = 15;
    }
    return r;
}

CountdownTick CurTimerTick(const QString &remaindText, const QString &periodStateLabel, int periodState, int curPeriod)
{
    CountdownTick tick;
    tick.remaindText = remaindText;
    tick.periodStateText = periodStateLabel;
    int remaining = 0;
    // Counts down one second per call except in state 2, where the text is kept and remaining
    // stays 0, so remainingZero is true then as well. Unparsable text gives -1 - 1, clamped to 0,
    // and shows "00:00:00".
    if (periodState != 2) {
        remaining = qMax(0, timeTextSeconds(remaindText) - 1);
        tick.remaindText = secondsToTimeText(remaining);
    }
    tick.remainingZero = remaining == 0;
    // At zero, outside period 5, a label equal to the active-state text (any case) becomes the
    // finished-state text.
    if (curPeriod != 5 && remaining == 0
        && periodStateLabel.compare(sessiontext::stateActive(), Qt::CaseInsensitive) == 0)
        tick.periodStateText = sessiontext::stateFinished();
    return tick;
}

} // namespace terminal
