#pragma once
// The start-up from the session choice to the first lot list (after the trading window
// was created): session choice, stage check, registration, reference data, the first
// period state and the window set-up. The window provides the visible parts as callbacks.

#include "TimerAction.h"
#include "common/ComboContent.h"
#include "common/WindowPatch.h"

#include <QString>

namespace terminal {

class ErrorReporter;
class ReferenceDataLoader;
class ServiceGateway;
class SessionChoice;
struct SessionContext;
struct TradingState;

enum class StartupResult { Continue, Terminate };

// What the start-up asks of the window; each step does nothing unless the window does
// something with it.
class StartupView
{
public:
    virtual ~StartupView() = default;
    // The modal session chooser over SessionChoice::cbSessions(); true when closed with
    // "Выбрать" (the chooser has called SessionChoice::btnInputClick).
    virtual bool showSessionChooser() { return false; }
    // ShowFatalMessage: StopTimers(true), ResetInterface, information box titled "Brontal".
    virtual void fatal(const QString &) {}
    // Information box titled "Brontal" (no side effects).
    virtual void infoBox(const QString &) {}
    virtual void resetInterface() {}
    virtual void timers(TimerAction) {}
    // Control changes: the auctioneer panel at the stage, the session name (caption and
    // visible; the window also moves it to top 30), the deposit admission box (checked).
    virtual void apply(const WindowPatch &) {}
    // Combo contents just loaded by the reference data (ReferenceDataLoader::takeCombos())
    // and its control changes. When the periods are among them the window runs its
    // cbPeriodsChange for item 0 (AuctioneerActions.h).
    virtual void applyCombos(const WindowCombos &, const WindowPatch &) {}
    // The window's GetCurPeriodState (PeriodState.h GetCurPeriodState applied to the window).
    virtual bool getCurPeriodState() { return false; }
    // InitializeComponents (with ReferenceDataLoader::loadWindowLists; false ends the
    // program after its fatal text), CreateFrames, SetViewByRolePeriod(iCurRole,
    // iCurPeriod, true), GetSaleDemands(true) and showing the window.
    virtual bool finishWindow() { return false; }
};

// Start-up stage application (steps 11..13) as a decision.
struct StartupStageDecision : WindowPatch
{
    bool terminate = false;
    QString fatalText;                  // ShowFatalMessage text when terminating
    TimerAction timers = TimerAction::None;
};
StartupStageDecision startupStage(int role, int stage);

class StartupSteps
{
public:
    StartupSteps(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                 TradingState &state, SessionChoice &choice, ReferenceDataLoader &loader, StartupView &view);

    // Steps 10..19; Terminate when the program must end (the fatal texts were shown).
    StartupResult run();

private:
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    SessionContext &m_ctx;
    TradingState &m_state;
    SessionChoice &m_choice;
    ReferenceDataLoader &m_loader;
    StartupView &m_view;
};

} // namespace terminal
