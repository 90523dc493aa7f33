/*
 * Every box goes through exec. It either shows a real QMessageBox or, in test mode, records the
 * text and icon, runs the while-shown hook and returns the next queued answer. information,
 * warning and error show only OK with the matching icon, and question passes its own buttons,
 * default and icon. The test state lives in file-level statics shared by every box. Queued answers
 * are used first in, first out across boxes, whatever kind each box is. setTestMode resets all of
 * that state on both switching on and switching off.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QQueue>

namespace terminal {

namespace {
bool g_testMode = false;
QQueue<QMessageBox::StandardButton> g_answers;
QStringList g_shown;
QList<QMessageBox::Icon> g_shownIcons;
std::function<void()> g_whileShown;

// Buttons not listed here return nullptr, and the caller then keeps Qt's own text for them.
const char *russianText(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Yes:
        return "Да";
    case QMessageBox::No:
        return "Нет";
    case QMessageBox::Cancel:
        return "Отмена";
    case QMessageBox::Ok:
        return "OK";
    case QMessageBox::Abort:
        return "Прервать";
    case QMessageBox::Retry:
        return "Повторить";
    case QMessageBox::Ignore:
        return "Пропустить";
    default:
        return nullptr;
    }
}
} // namespace

QMessageBox::StandardButton MessageBox::exec(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                             const QString &title, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    if (g_testMode) {
        g_shown << text;
        g_shownIcons << icon;
        if (g_whileShown)
            g_whileShown();
        // An answer is consumed even by an information box, which ignores it, so queued answers
        // must match the order of all boxes shown.
        if (!g_answers.isEmpty())
            return g_answers.dequeue();
        // With nothing queued, the default button is returned, or OK when none is given; for
        // example, question's default gives No.
        return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
    }
    // A null parent falls back to the active window, so the box still opens over the program.
    QMessageBox box(icon, title, text, buttons, parent ? parent : QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The constructor has already made one button per flag in `buttons`, so they can be relabelled
    // here.
    const auto all = box.buttons();
    for (QAbstractButton *b : all) {
        if (const char *t = russianText(box.standardButton(b)))
            b->setText(QString::fromUtf8(t));
    }
    // For standard buttons, QMessageBox::exec returns the StandardButton value of the one pressed,
    // which makes the cast valid.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::information(QWidget *parent, const QString &text, const QString &title)
{
    exec(parent, QMessageBox::Information, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::warning(QWidget *parent, const QString &text, const QString &title)
{
    exec(parent, QMessageBox::Warning, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::error(QWidget *parent, const QString &text, const QString &title)
{
    exec(parent, QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &text, const QString &title,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton, QMessageBox::Icon icon)
{
    return exec(parent, icon, text, title, buttons, defaultButton);
}

void MessageBox::setTestMode(bool on)
{
    // Switching in either direction drops queued answers, records and the hook, so one test cannot
    // leak into the next.
    g_testMode = on;
    g_answers.clear();
    g_shown.clear();
    g_shownIcons.clear();
    g_whileShown = nullptr;
}

void MessageBox::queueAnswer(QMessageBox::StandardButton answer)
{
    g_answers.enqueue(answer);
}

QStringList MessageBox::shownTexts()
{
    return g_shown;
}

QList<QMessageBox::Icon> MessageBox::shownIcons()
{
    return g_shownIcons;
}

void MessageBox::clearShown()
{
    g_shown.clear();
    g_shownIcons.clear();
}

void MessageBox::setWhileShown(std::function<void()> fn)
{
    g_whileShown = std::move(fn);
}

} // namespace terminal
