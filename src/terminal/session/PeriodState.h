#pragma once
// GetCurPeriodState: the request, the reading of the answer and the decisions the
// window takes from it; the CurTimer countdown rules; the time-text rules.

#include "TimerAction.h"
#include "ViewRules.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace wire {
class RequestWriter;
}

namespace terminal {

class ServiceGateway;
struct SessionContext;
struct TradingState;

// "НЕ АКТИВЕН" … "ЗАВЕРШЕН" for 0..4; empty for any other value.
QString periodStateText(int state);

// A period time of the service: blanks trimmed, the last eight characters kept
// (drops a date written before the time), trimmed again (a one-digit hour).
QString lastEightChars(const QString &text);
// "0" put in front when the text is shorter than eight characters or starts with a blank.
QString padTimeText(const QString &text);
// Seconds of an "h:mm:ss" / "hh:mm:ss" text; -1 when it is no valid time.
int timeTextSeconds(const QString &text);
// "hh:mm:ss" of a number of seconds within a day.
QString secondsToTimeText(int seconds);

struct PeriodStateAnswer
{
    int ID_PERIOD = -1;
    int ID_TYPE_PERIOD = -1;
    int STATE_PERIOD = -1;
    int ID_SESSION_STAGE = -1;
    int SIGN_TIME = 0;
    QString LENGTH_PERIOD; // lastEightChars applied
    QString REMAIND_PERIOD; // lastEightChars applied
    int COUNT_NEW_MSG = 0;
    int IS_NEED_CONTROL_DEPOSIT = 0;
    double PRICE_STEP = 0; // percent

    static PeriodStateAnswer read(const QString &response);
};

// "ID_SECTION=..<DEL>ID_SESSION=..<DEL>ID_MSG=..#" (terminator Hash).
wire::RequestWriter periodStateRequest(const SessionContext &ctx, int lastMsgId);

// What the window looks like at the moment of the reading.
struct PeriodStateView
{
    int currentPage = PageDemands;
    bool windowShown = false;          // the trading window is on screen (start-up is over)
    QStringList periodNames;           // items of cbPeriods
    int periodSelection = -1;          // cbPeriods' selected index
    QString lengthPickerText;          // time of dtpLengthPerodTime as text
    bool auctioneerPanelVisible = false;
};

struct PeriodStateUpdate
{
    bool result = false;               // the view must be rebuilt (SetViewByRolePeriod)
    bool skipped = false;              // bPeriodEdited: nothing read

    int serverInfoIntervalSec = -1;    // new ServerInfoTimer interval, -1 keep
    std::optional<StageDecision> stage; // ApplySessionStage(ID_SESSION_STAGE) to run first
    int appliedStage = -1;             // the stage applied (when `stage` is set)
    std::optional<double> priceStep;   // new value of sePriceStep
    TimerAction timers = TimerAction::None;
    bool resetInterface = false;       // ResetInterface (SIGN_TIME, stage 20)
    QString boxText;                   // information box titled "Brontal"
    QStringList statusTexts;           // ShowStatus texts in order
    std::optional<QString> messagesTabCaption; // and colour red (255)
    int unreadMessages = -1;                    // COUNT_NEW_MSG; -1: no answer

    // Header and panel: captions of the period name and state, the period's length and
    // remaining time, the length picker ("hh:mm:ss"); the suspension notice shown or not.
    WindowPatch controls;
    int selectPeriodIndex = -1;        // select this item of cbPeriods, -1 keep

    bool resetLotPage = false;         // lot list back to page 1: range caption, "<<" hidden, ">>" shown
    QString lotRangeCaption;           // "1-" + iCountDemands when resetLotPage
};

// Steps 5..10 of the reading: updates `ctx` (iCurSessionStage, dPriceStep,
// strLengthPeriod, strRemaindPeriod, arrPeriodTimes, iPeriodState, iCurPeriod,
// iLoadStage) and `state` (iIsNeedControlDeposit, iDemandsStart) and says what the
// window must do.
PeriodStateUpdate applyPeriodState(const PeriodStateAnswer &answer, const PeriodStateView &view,
                                   SessionContext &ctx, TradingState &state);

// The whole GetCurPeriodState: request through the gateway (failures reported by
// it), then applyPeriodState. A failed call gives result true while the window is
// not shown yet, false afterwards.
PeriodStateUpdate GetCurPeriodState(ServiceGateway &gateway, const PeriodStateView &view,
                                    SessionContext &ctx, TradingState &state);

// StartTimers also enables tmCreateDeals: role 4 in an active period 2 or 4.
bool startTimersCreateDeals(const SessionContext &ctx);

// TimerGetPeriodState, stage part: the stage is polled (GetSessionStage) while it is 14,
// 30 (not activated yet) or 29 (suspended).
bool stagePollNeeded(int curSessionStage);
struct StagePollResult
{
    bool applyActivation = false; // ApplySessionStage(15) to run (14 or 30 → 15)
    QString boxText;              // "Сессия активирована" for roles 3 and 4
};
// Takes the polled stage into the context: 14/30 → 15 is an activation, 29 → 15 only
// changes the stage; anything else changes nothing.
StagePollResult applyStagePoll(SessionContext &ctx, int polledStage);

// One CurTimer tick of the remaining time and the period-state label.
struct CountdownTick
{
    QString remaindText;     // new lbRemaindTime
    QString periodStateText; // new lbPeriodState
    bool remainingZero = false;
};
CountdownTick CurTimerTick(const QString &remaindText, const QString &periodStateLabel, int periodState,
                           int curPeriod);

} // namespace terminal
