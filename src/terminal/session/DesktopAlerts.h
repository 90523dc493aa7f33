#pragma once
// Alerts shown on the desktop through the system tray: a notification per alert, the
// count of unseen ones on the tray icon, an optional beep; a click on a notification
// brings the window up on its lot (or deal). Without a tray a popup of our own and the
// status line carry them. Tests record what would be shown.

#include "market/LotAlerts.h"

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace terminal {

class AlertPopup;

class DesktopAlerts : public QObject
{
    Q_OBJECT
public:
    explicit DesktopAlerts(QWidget *window);
    ~DesktopAlerts() override;

    void show(const Alert &alert, bool sound);
    // The user came back: nothing unseen any more.
    void seen();
    int unseen() const { return m_unseen; }

    // Tests: alerts are recorded, not shown; `clickLast` stands for a click on the last one.
    static void setTestMode(bool on);
    static QVector<Alert> shownAlerts();
    static void clearShown();
    void clickLast();
    // The notification's title for a kind of alert.
    static QString titleOf(AlertKind kind);

signals:
    void activated(int lotId, int dealId); // 0: not about a lot / deal
    void settingsWanted();
    void statusText(const QString &text); // no tray to show it

private:
    void updateIcon();

    QWidget *m_window;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    AlertPopup *m_popup = nullptr;
    int m_lastLotId = 0;
    int m_lastDealId = 0;
    int m_unseen = 0;
};

} // namespace terminal
