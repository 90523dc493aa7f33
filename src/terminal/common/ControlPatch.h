#pragma once
// Changes to named controls of the trading window, keyed by the control's objectName.
// Logic decides, the widget layer applies: a key that is absent leaves its control alone.

#include <QHash>
#include <QString>

namespace terminal {

struct ControlPatch
{
    QHash<QString, bool> visible;
    QHash<QString, bool> enabled;
    QHash<QString, QString> captions; // text / caption of labels, buttons, panel buttons, pickers ("hh:mm:ss")
    QHash<QString, bool> checked;     // check boxes

    bool isEmpty() const { return visible.isEmpty() && enabled.isEmpty() && captions.isEmpty() && checked.isEmpty(); }
    // Later changes win.
    void merge(const ControlPatch &other);
};

// What the window's timers must do (StartTimers / StopTimers of the window).
enum class TimerAction {
    None,
    StartTimers,          // StartTimers (also tmCreateDeals for role 4 in an active period 2 or 4)
    StopTimers,           // StopTimers(false): the stage poll keeps its state
    StopTimersPollStage,  // StopTimers(false), then TimerGetPeriodState enabled
    StopAllTimers         // StopTimers(true)
};

} // namespace terminal
