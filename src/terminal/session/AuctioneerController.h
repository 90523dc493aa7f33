#pragma once
// The auctioneer's flows: confirmation, the service calls through the gateway, and
// what the window shows afterwards. The window provides the questions, boxes and the
// re-reading of the period state as callbacks, so the flows run without widgets.

#include "TimerAction.h"
#include "ViewRules.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace terminal {

class ErrorReporter;
class ServiceGateway;
struct SessionContext;

enum class PeriodButton { Start, Pause, Stop };
enum class AskAnswer { Yes, No, Cancel };
enum class AskButtons { YesNo, YesNoCancel };

// Window state the flows read, asked for at the moment it is needed.
struct AuctioneerInput
{
    int periodIndex = -1;    // cbPeriods' selected index
    QStringList periodNames; // items of cbPeriods (lbNamePeriod after a period change)
    QString tradeTime;       // dtTradeTime as "hh:mm:ss"
    QString lengthTime;      // dtpLengthPerodTime as "hh:mm:ss"
    QString remaindTime;     // lbRemaindTime
    double priceStep = 0.5;  // sePriceStep
    bool specDepositChecked = false; // RzChSpecAdmissionDeposit
};

struct AuctioneerUi
{
    // The panel's current values.
    std::function<AuctioneerInput()> input;
    // Confirmation box (system-modal, Russian button texts); Yes/No or Yes/No/Cancel.
    std::function<AskAnswer(const QString &text, const QString &title, AskButtons buttons)> ask;
    // Information box titled "Brontal".
    std::function<void(const QString &text)> infoBox;
    // Error box (error icon) titled "Brontal".
    std::function<void(const QString &text)> errorBox;
    // Apply control changes (enabled / visible / captions).
    std::function<void(const WindowPatch &patch)> apply;
    // StartTimers / StopTimers of the window.
    std::function<void(TimerAction action)> timers;
    // GetCurPeriodState; with `rebuildView` then SetViewByRolePeriod(iCurRole, period, true),
    // period being iCurPeriod, or `periodOverride` when >= 0.
    std::function<void(bool rebuildView, int periodOverride)> refreshPeriodState;
    // GetDealsUnits, then GetDealsList when it returns true.
    std::function<void()> reloadDeals;
    // Hourglass cursor on (true) / off (false).
    std::function<void(bool busy)> busyCursor;
};

class AuctioneerController
{
public:
    AuctioneerController(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                         AuctioneerUi ui);

    // Старт / Пауза / Стоп. Each handler returns true when its change went through
    // (false: answered No or Cancel, refused, or failed). A handler holds the window
    // busy from its question to its last reload, and does nothing when it is busy
    // already (another action or a call runs).
    bool btnStartPeriodClick(PeriodButton button);
    bool btnSetPeriodClick();
    bool btnSetTradeTimeClick();
    bool btnSetPriceStepClick();
    bool btnFixDealsClick();
    bool pnSuspendClick();
    bool pnActSessionClick();
    bool pnCloseSessionClick();
    void tmCreateDealsTimer();

    // The methods the window calls directly.
    void SetPeriodState(int state);
    bool FixDeals();
    bool SetSessionStage(int stage);
    void SetSpecAdmissionDeposit();
    bool ApplyPeriod(int periodId, const QString &timeLength);
    // ApplySessionStage with its effects: stops the period first (25, 29 unless the state
    // is 4), then the panel, the status text and the timers. Runs for every role.
    void ApplySessionStage(int stage);

private:
    void status(const QString &text);
    AuctioneerInput input() const;
    void apply(const WindowPatch &patch);

    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    SessionContext &m_ctx;
    AuctioneerUi m_ui;
};

} // namespace terminal
