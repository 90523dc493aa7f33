#pragma once
// The trading window's widgets for each key the session logic decides about. Every
// part of the window adds its own typed members once (its bindControls); applying a
// decision then never searches the widget tree.

#include "common/WindowPatch.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

namespace terminal {

class ControlTable
{
public:
    // A widget added twice under one key is kept once.
    void add(WindowControl key, QWidget *widget);
    void add(WindowControl key, std::initializer_list<QWidget *> widgets);
    void addAll(WindowControl key, const QList<QWidget *> &widgets);
    // Sort slots first..5 of each of the given six-slot arrays (slot 0 is "Отбор").
    template <typename W>
    void addSlots(WindowControl key, int first, std::initializer_list<W *const *> arrays)
    {
        for (W *const *widgets : arrays)
            for (int i = first; i < 6; ++i)
                add(key, widgets[i]);
    }
    QList<QWidget *> widgets(WindowControl key) const; // those still alive
    bool has(WindowControl key) const { return m_widgets.contains(key); }

    // Programmatic changes emit no change signals.
    void apply(const WindowPatch &patch) const;
    void fill(const WindowCombos &combos) const;

private:
    QMap<WindowControl, QList<QPointer<QWidget>>> m_widgets;
};

} // namespace terminal
