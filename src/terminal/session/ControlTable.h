#pragma once
// The trading window's widgets for each key the session logic decides about. Every
// part of the window adds its own typed members once; applying a decision then never
// searches the widget tree.

#include "WindowPatch.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

namespace terminal {

class ControlTable
{
public:
    // A widget added twice under one key is kept once.
    void add(WindowControl key, QWidget *widget);
    QList<QWidget *> widgets(WindowControl key) const; // those still alive
    bool has(WindowControl key) const { return m_widgets.contains(key); }

    // Programmatic changes emit no change signals.
    void apply(const WindowPatch &patch) const;
    void fill(const WindowCombos &combos) const;

private:
    QMap<WindowControl, QList<QPointer<QWidget>>> m_widgets;
};

} // namespace terminal
