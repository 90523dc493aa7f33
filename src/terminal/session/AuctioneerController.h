#pragma once
// The auctioneer's flows: confirmation, the service calls through the gateway, and
// what the window shows afterwards. The window answers the questions, shows the boxes
// and re-reads the period state through AuctioneerView, so the flows run without widgets.

#include "TimerAction.h"
#include "ViewRules.h"

#include <QString>
#include <QStringList>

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
    double priceStep = 0.5;  // sePriceStep, percent of the start price
    bool specDepositChecked = false; // RzChSpecAdmissionDeposit
};

// What the flows ask of the window. The questions and the panel's values must be
// answered; the rest does nothing unless the window does something with it.
class AuctioneerView
{
public:
    virtual ~AuctioneerView() = default;
    // The panel's current values.
    virtual AuctioneerInput input() = 0;
    // Confirmation box (system-modal, Russian button texts); Yes/No or Yes/No/Cancel.
    virtual AskAnswer ask(const QString &text, const QString &title, AskButtons buttons) = 0;
    // Information box titled "Brontal".
    virtual void infoBox(const QString &) {}
    // Error box (error icon) titled "Brontal".
    virtual void errorBox(const QString &) {}
    // Apply control changes (enabled / visible / captions).
    virtual void apply(const WindowPatch &) {}
    // StartTimers / StopTimers of the window.
    virtual void timers(TimerAction) {}
    // GetCurPeriodState; with `rebuildView` then SetViewByRolePeriod(iCurRole, period, true),
    // period being iCurPeriod, or `periodOverride` when >= 0.
    virtual void refreshPeriodState(bool /*rebuildView*/, int /*periodOverride*/) {}
    // GetDealsUnits, then GetDealsList when it returns true.
    virtual void reloadDeals() {}
    // Hourglass cursor on (true) / off (false).
    virtual void busyCursor(bool) {}
};

class AuctioneerController
{
public:
    AuctioneerController(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                         AuctioneerView &view);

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
    AuctioneerView &m_view;
};

} // namespace terminal
