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

} // namespace terminal
