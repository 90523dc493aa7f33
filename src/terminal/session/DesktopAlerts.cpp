/*
 * Shows alerts on the desktop through a system tray icon and its notifications when a tray exists,
 * otherwise through an AlertPopup on the window plus the statusText signal. The constructor builds
 * the tray and its menu once. show counts unseen alerts and records the last lot and deal, so a
 * click emits activated with them; seen resets the count. In test mode, a static flag that must be
 * set before construction, nothing is created and alerts go to a static list.
 */
#include "DesktopAlerts.h"
#include "AlertPopup.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace terminal {

namespace {

// Shared by every instance, so tests see the alerts of all windows in one list until clearShown.
bool g_testMode = false;
QVector<Alert> g_shown;

QString alertTitle(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Outbid:
        return QStringLiteral("Заявка перебита");
    case AlertKind::Ending:
        return QStringLiteral("Торги по лоту заканчиваются");
    case AlertKind::Deal:
        return QStringLiteral("Сделка");
    case AlertKind::Message:
        return QStringLiteral("Сообщение");
    }
    return {};
}

} // namespace

DesktopAlerts::DesktopAlerts(QWidget *window) : QObject(window), m_window(window)
{
    // Test mode or a missing tray leaves m_tray null, and show and updateIcon check for that.
    if (g_testMode || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = window->style()->standardIcon(QStyle::SP_MessageBoxInformation);
    m_tray = new QSystemTrayIcon(icon, this);
    // The menu has no parent, so the destructor deletes it.
    m_menu = new QMenu;
    // Opening from the menu, or a tray click or double click, emits 0, 0 (not about a lot or
    // deal); only a notification click carries the last ids.
    m_menu->addAction(QStringLiteral("Открыть окно"), this, [this] { emit activated(0, 0); });
    m_menu->addAction(QStringLiteral("Настройки оповещений…"), this, &DesktopAlerts::settingsWanted);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] { emit activated(m_lastLotId, m_lastDealId); });
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            emit activated(0, 0);
    });
    updateIcon();
    m_tray->show();
}

DesktopAlerts::~DesktopAlerts()
{
    delete m_menu;
}

void DesktopAlerts::setTestMode(bool on)
{
    g_testMode = on;
}

QVector<Alert> DesktopAlerts::shownAlerts()
{
    return g_shown;
}

void DesktopAlerts::clearShown()
{
    g_shown.clear();
}

void DesktopAlerts::clickLast()
{
    emit activated(m_lastLotId, m_lastDealId);
}

void DesktopAlerts::show(const Alert &alert, bool sound)
{
    m_lastLotId = alert.lotId;
    m_lastDealId = alert.dealId;
    // Test mode records every alert, even while the window is active.
    if (g_testMode) {
        ++m_unseen;
        g_shown.append(alert);
        return;
    }
    // The trader is looking at the window: the list and the messages tab show it.
    if (m_window->isActiveWindow() && !m_window->isMinimized())
        return;
    ++m_unseen;
    if (sound)
        QApplication::beep();
    if (!m_tray || !QSystemTrayIcon::supportsMessages()) {
        // No tray to carry it: a notification of our own, and the status line.
        if (!m_popup) {
            // Created once and reused; its click reports the ids of the latest alert.
            m_popup = new AlertPopup(m_window);
            connect(m_popup, &AlertPopup::clicked, this, [this] { emit activated(m_lastLotId, m_lastDealId); });
        }
        // Passes the number of unseen alerts other than this one.
        m_popup->showAlert(titleOf(alert.kind), alert.text, m_unseen - 1);
        emit statusText(alert.text);
        return;
    }
    // The notification stays for 10000 ms.
    m_tray->showMessage(titleOf(alert.kind), alert.text, QSystemTrayIcon::Information, 10000);
    updateIcon();
}

QString DesktopAlerts::titleOf(AlertKind kind)
{
    return alertTitle(kind);
}

void DesktopAlerts::seen()
{
    m_unseen = 0;
    if (m_popup)
        m_popup->hide();
    updateIcon();
}

void DesktopAlerts::updateIcon()
{
    if (!m_tray)
        return;
    const QString title = m_window->windowTitle();
    // With 3 unseen the tooltip is the window title followed by " — оповещений: 3"; at 0 it is the
    // bare title.
    m_tray->setToolTip(m_unseen > 0 ? QStringLiteral("%1 — оповещений: %2").arg(title).arg(m_unseen) : title);
}

} // namespace terminal
