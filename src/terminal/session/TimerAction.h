#pragma once
// What the trading window's timers must do, as the session logic decides it.

namespace terminal {

// StartTimers / StopTimers of the window.
enum class TimerAction {
    None,
    StartTimers,          // StartTimers (also tmCreateDeals for role 4 in an active period 2 or 4)
    StopTimers,           // StopTimers(false): the stage poll keeps its state
    StopTimersPollStage,  // StopTimers(false), then TimerGetPeriodState enabled
    StopAllTimers         // StopTimers(true)
};

} // namespace terminal
