#include "Captions.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVector>

#include <algorithm>

namespace terminal::captions {

namespace {

const char kWindowRole[] = "brontalWindowRole";

// A drop-down is named by its caption and valued by its current item; the stock one
// names it by the current item where no caption was given, and ignores the name here.
// Its items stay reachable as its list, open or not: the list is a window of its own,
// which a plain widget's interface would not count among its children. The shown item
// is its text as well: the desktop's accessibility bus carries no textual value, but a
// drop-down's text is what screen readers there read.
class NamedComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit NamedComboAccessible(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // An editable one has its edit field for that.
        if (t == QAccessible::TextInterface)
            return editor() ? nullptr : static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    // The list first, then the edit field of an editable drop-down.
    int childCount() const override { return editor() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        return index == 1 && editor() ? QAccessible::queryAccessibleInterface(editor()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        return editor() && child->object() == editor() ? 1 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QWidget *e = editor();
        if (e && QRect(e->mapToGlobal(QPoint(0, 0)), e->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

    // Read-only text: the current item, no selection, the cursor at its start.
    QString text(int start, int end) const override
    {
        const QString shown = combo()->currentText();
        start = qBound(0, start, shown.size());
        end = end < 0 ? shown.size() : qBound(start, end, shown.size());
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return combo()->currentText().size(); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QWidget *editor() const { return combo()->isEditable() ? combo()->lineEdit() : nullptr; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    // Asked for the most derived class first: answer once, at the class itself.
    if (className != QLatin1String(object->metaObject()->className()) && className != QLatin1String("QComboBox"))
        return nullptr;
    if (w->property(kWindowRole).toBool() && className == QLatin1String(object->metaObject()->className()))
        return new QAccessibleWidget(w, QAccessible::Window);
    if (className == QLatin1String("QComboBox") && !w->accessibleName().isEmpty())
        return new NamedComboAccessible(static_cast<QComboBox *>(w));
    return nullptr;
}

// Every caption linked to its control, for renameLinked: captions are few, windows
// fewer; a caption that was deleted drops out.
QVector<QPointer<QLabel>> &linkedCaptions()
{
    static QVector<QPointer<QLabel>> all;
    return all;
}

void installOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace

QString nameOf(const QString &caption)
{
    QString s = caption;
    s.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(u'\x01', u'&');
    s = s.simplified();
    while (s.endsWith(u':'))
        s.chop(1);
    return s.trimmed();
}

void link(QLabel *caption, QWidget *control)
{
    if (qobject_cast<QLabel *>(control))
        return; // a caption beside a shown value: screen readers read both as text
    caption->setBuddy(control);
    name(control, caption->text());
    linkedCaptions().append(caption);
}

void name(QWidget *control, const QString &caption)
{
    installOnce();
    control->setAccessibleName(nameOf(caption));
    // A drop-down's stock interface, made before it had a name, would keep naming it by
    // its item: drop it, the next query makes the named one.
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
        if (iface && !dynamic_cast<NamedComboAccessible *>(iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

void renameLinked(QWidget *root)
{
    QVector<QPointer<QLabel>> &all = linkedCaptions();
    all.erase(std::remove_if(all.begin(), all.end(), [](const QPointer<QLabel> &l) { return l.isNull(); }), all.end());
    for (const QPointer<QLabel> &l : qAsConst(all)) {
        if (l->buddy() && root->isAncestorOf(l))
            name(l->buddy(), l->text());
    }
}

void markWindow(QWidget *window)
{
    installOnce();
    window->setProperty(kWindowRole, true);
}

} // namespace terminal::captions
