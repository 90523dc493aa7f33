#pragma once
// Every message box of the program goes through here: Russian button texts, title
// "Brontal" unless given, modal over the whole application. Tests queue the answers
// of the next boxes and read what was shown instead of seeing a window.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace terminal {

class MessageBox
{
public:
    static QString defaultTitle() { return QStringLiteral("Brontal"); }

    static void information(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    static void warning(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    static void error(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    // Yes/No, Yes/No/Cancel or OK/Cancel questions; returns the button pressed.
    // `icon`: a few questions are worded as information and show its icon.
    static QMessageBox::StandardButton question(QWidget *parent, const QString &text, const QString &title,
                                                QMessageBox::StandardButtons buttons
                                                = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::No,
                                                QMessageBox::Icon icon = QMessageBox::Question);

    // Test seam: answers for the next boxes (information boxes take any answer),
    // and the texts of the boxes shown while the seam is active.
    static void setTestMode(bool on);
    static void queueAnswer(QMessageBox::StandardButton answer);
    static QStringList shownTexts();
    // The icons of those boxes, in the same order.
    static QList<QMessageBox::Icon> shownIcons();
    static void clearShown();
    // Runs while each box of the seam is open, as a box's own event loop runs timers.
    static void setWhileShown(std::function<void()> fn);

private:
    static QMessageBox::StandardButton exec(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                            const QString &title, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};

} // namespace terminal
