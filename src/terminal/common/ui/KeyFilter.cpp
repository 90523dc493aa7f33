#include "KeyFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace terminal {

KeyFilter::KeyFilter(Kind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

void KeyFilter::attach(QObject *target)
{
    target->installEventFilter(this);
    // A spin box or date picker types into its own line edit, a child of its own.
    for (QObject *child : target->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            edit->installEventFilter(this);
            break;
        }
    }
}

bool KeyFilter::acceptsNumberChar(QChar c)
{
    return c == QChar(8) || c.isDigit() || c == QLatin1Char('.');
}

bool KeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    if (t == QEvent::Wheel)
        return m_kind == Kind::NoKeys; // a wheel would step the date
    auto *key = static_cast<QKeyEvent *>(event);
    // Focus and dialog keys are not characters for the edit: they move on or close.
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    if (m_kind == Kind::NoKeys)
        return true;
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return false;
    // Ctrl+A, Ctrl+C, Ctrl+V…: editing shortcuts, not characters (a pasted text still
    // has to pass the edit's own check).
    if (key->modifiers() & Qt::ControlModifier)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false; // navigation keys are not characters
    for (const QChar c : text) {
        if (!acceptsNumberChar(c))
            return true;
    }
    return false;
}

} // namespace terminal
