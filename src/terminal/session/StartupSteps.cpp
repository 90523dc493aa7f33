/*
 * Runs the program's start-up against the chosen session and turns the session's stage into
 * control and timer decisions. startupStage is a pure function: from a role and a stage number it
 * builds a patch of enabled controls, a timer action or a termination with its text.
 * StartupSteps::run calls its collaborators in a fixed order: session choice, stage read, stage
 * decision, currency and market lists, the session caption, periods with the first period state,
 * captions and finally the window set-up, stopping at the first failure. It writes the read stage
 * and the load stage into the shared SessionContext and reports through the StartupView callbacks.
 */
#include "StartupSteps.h"

#include "ReferenceData.h"
#include "SessionChoice.h"
#include "SessionTexts.h"
#include "app/SessionContext.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

namespace terminal {

StartupStageDecision startupStage(int role, int stage)
{
    StartupStageDecision d;
    // Only roles 3 and 4 reach the switch below; role 2 at stage 25, for example, gets
    // StopTimersPollStage and no control changes, and role 3 at stage 20 ends with the terminate
    // flag before the switch.
    if (role != 4) {
        if (stage == 20) {
            d.terminate = true;
            d.fatalText = sessiontext::sessionFinishedAtStart();
        } else if (stage == 25) {
            d.timers = TimerAction::StopTimersPollStage;
        }
        // The second auctioneer has the panel too: its session buttons follow the stage
        // as the first one's do, not stay enabled whatever it is.
        if (role != 3 || d.terminate)
            return d;
    }
    auto enable = [&d](std::initializer_list<WindowControl> controls, bool on) {
        for (WindowControl c : controls)
            d.enabled.insert(c, on);
    };
    const auto periodControls = {WindowControl::SetPeriod,  WindowControl::SetTradeTime, WindowControl::StartPeriod, WindowControl::PausePeriod,
                                 WindowControl::StopPeriod, WindowControl::Periods,       WindowControl::TradeTime,    WindowControl::PeriodLengthPicker};
    // Stages other than 15, 25 and 29 leave every control as it is: the patch stays empty and
    // run's apply skips it.
    switch (stage) {
    case 15:
        enable({WindowControl::ActivateSession, WindowControl::DepositAdmission}, false);
        enable({WindowControl::CloseSession}, true);
        break;
    case 25:
        enable({WindowControl::ActivateSession, WindowControl::DepositAdmission}, true);
        enable({WindowControl::CloseSession}, false);
        enable(periodControls, false);
        break;
    case 29:
        enable({WindowControl::ActivateSession, WindowControl::DepositAdmission}, false);
        enable({WindowControl::CloseSession}, true);
        enable(periodControls, true);
        break;
    default:
        break;
    }
    return d;
}

StartupSteps::StartupSteps(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                           TradingState &state, SessionChoice &choice, ReferenceDataLoader &loader, StartupView &view)
    : m_gateway(gateway),
      m_reporter(reporter),
      m_ctx(ctx),
      m_state(state),
      m_choice(choice),
      m_loader(loader),
      m_view(view)
{
}

StartupResult StartupSteps::run()
{
    auto fatal = [this](const QString &text) {
        m_view.fatal(text);
        return StartupResult::Terminate;
    };
    auto apply = [this](const WindowPatch &patch) {
        if (!patch.isEmpty())
            m_view.apply(patch);
    };
    auto applyCombos = [this] {
        const WindowCombos combos = m_loader.takeCombos();
        if (!combos.isEmpty())
            m_view.applyCombos(combos, WindowPatch());
    };

    // Init gives the number of sessions: zero or a negative count ends the start-up, one session
    // needs no chooser, more than one opens it.
    const int n = m_choice.Init();
    if (n <= 0)
        return fatal(sessiontext::noSessions());
    if (n > 1 && !m_view.showSessionChooser())
        return fatal(sessiontext::sessionNotChosen());

    int canLogin = 0;
    QString message;
    m_ctx.iCurSessionStage = m_choice.GetSessionStage(canLogin, message);
    // A non-zero canLogin ends the start-up without ShowFatalMessage: the interface is reset and
    // every timer stops, and a box appears only when the stage call left a message.
    if (canLogin != 0) {
        m_view.resetInterface();
        m_view.timers(TimerAction::StopAllTimers);
        // After a failed call the gateway has already shown the server-error text.
        if (!message.isEmpty())
            m_view.infoBox(message);
        return StartupResult::Terminate;
    }

    // The decision reads the role and the stage just stored in the context; a terminate decision
    // ends before any control change or timer action is applied.
    const StartupStageDecision stage = startupStage(m_ctx.iCurRole, m_ctx.iCurSessionStage);
    if (stage.terminate)
        return fatal(stage.fatalText);
    apply(stage);
    if (stage.timers != TimerAction::None)
        m_view.timers(stage.timers);

    m_choice.SetSessionForTrader();

    // The three currency reads short-circuit: the first failure skips the others, and the start-up
    // ends without a text of its own here.
    if (!(m_loader.GetCurrencyList() && m_loader.GetCurrencyCrossCourses() && m_loader.GetSessionCurrencyList()))
        return StartupResult::Terminate;
    if (!m_loader.GetMarketTypes())
        return StartupResult::Terminate;
    applyCombos();

    WindowPatch session;
    session.checked.insert(WindowControl::DepositAdmission, m_ctx.iSpecAdmissionWithDeposit == 1);
    session.captions.insert(WindowControl::SessionName, sessiontext::sessionNamePrefix() + m_ctx.strSessionName);
    session.visible.insert(WindowControl::SessionName, true);
    apply(session);

    // Load stage 2 is set before the periods are read; the check after GetPeriods lets the period
    // state and the client lists run only while the stage is still 2 or more.
    m_ctx.iLoadStage = 2;
    m_loader.GetPeriods();
    applyCombos();
    if (m_ctx.iLoadStage >= 2) {
        if (!m_view.getCurPeriodState())
            return StartupResult::Terminate;
        m_loader.GetSalerBuyer();
        m_loader.GetBuyerClients();
        m_loader.GetClientBranches();
    }

    m_loader.GetCaptions();
    // The last combos go out together with the loader's control changes in one call, and unlike
    // the applyCombos lambda this call is made even when there are no combos.
    const WindowCombos combos = m_loader.takeCombos();
    m_view.applyCombos(combos, m_loader.controls());
    if (!m_view.finishWindow())
        return StartupResult::Terminate;
    return StartupResult::Continue;
}

} // namespace terminal
