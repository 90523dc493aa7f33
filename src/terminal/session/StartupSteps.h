#pragma once
// The start-up from the session choice to the first lot list (after the trading window
// was created): session choice, stage check, registration, reference data, the first
// period state and the window set-up. The window provides the visible parts as callbacks.

#include "TimerAction.h"
#include "common/ComboContent.h"
#include "WindowPatch.h"

#include <QString>
#include <functional>

namespace terminal {

class ErrorReporter;
class ReferenceDataLoader;
class ServiceGateway;
class SessionChoice;
struct SessionContext;
struct TradingState;

enum class StartupResult { Continue, Terminate };

struct StartupUi
{
    // The modal session chooser over SessionChoice::cbSessions(); true when closed with
    // "Выбрать" (the chooser has called SessionChoice::btnInputClick).
    std::function<bool()> showSessionChooser;
    // ShowFatalMessage: StopTimers(true), ResetInterface, information box titled "Brontal".
    std::function<void(const QString &text)> fatal;
    // Information box titled "Brontal" (no side effects).
    std::function<void(const QString &text)> infoBox;
    std::function<void()> resetInterface;
    std::function<void(TimerAction action)> timers;
    // Control changes: the auctioneer panel at the stage, the session name (caption and
    // visible; the window also moves it to top 30), the deposit admission box (checked).
    std::function<void(const WindowPatch &patch)> apply;
    // Combo contents just loaded by the reference data (ReferenceDataLoader::takeCombos())
    // and its control changes. When the periods are among them the window runs its
    // cbPeriodsChange for item 0 (AuctioneerActions.h).
    std::function<void(const WindowCombos &combos, const WindowPatch &patch)> applyCombos;
    // The window's GetCurPeriodState (PeriodState.h GetCurPeriodState applied to the window).
    std::function<bool()> getCurPeriodState;
    // InitializeComponents (with ReferenceDataLoader::loadWindowLists; false ends the
    // program after its fatal text), CreateFrames, SetViewByRolePeriod(iCurRole,
    // iCurPeriod, true), GetSaleDemands(true) and showing the window.
    std::function<bool()> finishWindow;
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
                 TradingState &state, SessionChoice &choice, ReferenceDataLoader &loader, StartupUi ui);

    // Steps 10..19; Terminate when the program must end (the fatal texts were shown).
    StartupResult run();

private:
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    SessionContext &m_ctx;
    TradingState &m_state;
    SessionChoice &m_choice;
    ReferenceDataLoader &m_loader;
    StartupUi m_ui;
};

} // namespace terminal
