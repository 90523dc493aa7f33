#pragma once
// The contents of a combo box (or list box) as the logic fills it; the widget layer
// replaces the control's items, selects `selected` and sets the enabled state.

#include "common/Misc.h"

#include <QHash>
#include <QString>

namespace terminal {

struct ComboContent
{
    ComboItems items;     // text with its item object (ComboItem::id)
    int selected = -1;    // -1: no selection
    bool enabled = true;

    int indexOfText(const QString &text) const; // exact text; -1 if none
    QStringList texts() const;
};

} // namespace terminal
