#pragma once
// A terminal logged in to a real exchange, and the trading window's start-up driven
// as a person would: the session chooser answered when it opens.

#include "ExchangeProcess.h"

#include "HttpClient.h"
#include "Operations.h"
#include "WireText.h"
#include "app/SessionContext.h"
#include "service/ServiceGateway.h"
#include "session/TradingWindow.h"
#include "session/DesktopAlerts.h"
#include "trading/ChangeWaiter.h"
#include "shell/ApplicationModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <QWidget>

#include <memory>

namespace tradingwindow {

// Pictures for people: BRONTAL_SHOTS=folder; `small` adds one at 1000×600.
inline void shot(QWidget &w, const char *name, bool small = false)
{
    const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    w.grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    if (!small)
        return;
    const QSize size = w.size();
    w.resize(1000, 600);
    QApplication::processEvents();
    w.grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral("-1000x600.png"));
    w.resize(size);
    QApplication::processEvents();
}

// The first caption of the grid's header that its section cuts, or an empty string: a
// caption fits on one line, or wrapped (`wraps`) with its longest word within the
// section and its lines within the header.
inline QString cutHeaderCaption(QTableView *grid, const std::function<bool(int)> &wraps)
{
    QHeaderView *header = grid->horizontalHeader();
    QFont f = header->font();
    f.setBold(true);
    const QFontMetrics fm(f);
    constexpr int pad = 3;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
            continue;
        const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
        const int room = header->sectionSize(c) - 2 * pad;
        const int flags = Qt::AlignCenter | (wraps(c) ? Qt::TextWordWrap : Qt::TextSingleLine);
        const QRect need = fm.boundingRect(QRect(0, 0, room, 10000), flags, text);
        if (need.width() > room || need.height() > header->height() - 2 * pad)
            return grid->objectName() + QStringLiteral(" header '") + text + QStringLiteral("' is cut");
    }
    return {};
}

inline wire::SoapReadResult post(const QString &base, const wire::InterfaceInfo &iface, const QString &op,
                                 const QVector<wire::SoapValue> &inputs, const QString &key = {})
{
    wire::HttpClient http;
    wire::HttpRequest req;
    req.url = base + iface.path;
    req.soapAction = iface.soapActionOf(op).toUtf8();
    req.body = wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(op), inputs, key.isEmpty() ? QVector<wire::SoapValue>() : QVector<wire::SoapValue>{wire::authHeader(key)}));
    return wire::readSoapEnvelope(http.post(req).body);
}

// LoginByPassword as the login dialog sends it: the session key and the role.
inline std::pair<QString, int> login(const QString &base, const QString &user)
{
    using wire::SoapValue;
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(user.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
    const auto r = post(base, wire::loginService(), QStringLiteral("LoginByPassword"),
                        {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                           QStringLiteral("TAuthorisationData"),
                                           {SoapValue::string(QStringLiteral("Login"), user),
                                            SoapValue::string(QStringLiteral("Password"), md5)})});
    if (!r.ok || r.isFault)
        return {};
    const SoapValue *data = r.message.part(QStringLiteral("AuthorizedUserData"));
    return {data->fieldText(QStringLiteral("SessionKey")), int(data->fieldInt(QStringLiteral("IDRole")))};
}

// A trading-service call of the test itself (not through a terminal): its Boolean result.
inline bool trade(const QString &base, const QString &key, const QString &op, const QString &request)
{
    const auto r = post(base, wire::englServ(), op, {wire::SoapValue::string(QStringLiteral("Request"), request)}, key);
    const wire::SoapValue *ret = r.ok && !r.isFault ? r.message.part(QStringLiteral("return")) : nullptr;
    return ret && ret->toBool();
}

// The data module as its start-up leaves it after the login (steps 1..8).
inline std::unique_ptr<terminal::ApplicationModule> loggedIn(const QString &base, const QString &user)
{
    auto m = std::make_unique<terminal::ApplicationModule>();
    const auto [key, role] = login(base, user);
    if (key.isEmpty())
        return nullptr;
    m->context().strSessionKey = key;
    m->context().iCurRole = role;
    m->context().iSectionID = 2;
    terminal::ServiceConnection c;
    c.BasePath = base;
    m->gateway().setConnection(c);
    return m;
}

struct Chooser
{
    int sessionIndex = 0;
    bool seen = false;
    int offered = 0;
};

// FormCreate and the start-up; the chooser, when it opens, takes `sessionIndex`.
inline terminal::StartupResult startUp(terminal::TradingWindow &w, Chooser &chooser)
{
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&chooser] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *top : windows) {
            if (top->objectName() != QLatin1String("SessionDialog") || !top->isVisible())
                continue;
            chooser.seen = true;
            auto *combo = top->findChild<QComboBox *>(QStringLiteral("cbSessions"));
            chooser.offered = combo->count();
            combo->setCurrentIndex(chooser.sessionIndex);
            top->findChild<QAbstractButton *>(QStringLiteral("btnInput"))->click();
        }
    });
    driver.start(20);
    if (!w.FormCreate())
        return terminal::StartupResult::Terminate;
    return w.RunStartUp();
}

// Tests drive the ticks themselves.
inline void stopAllTimers(terminal::TradingWindow &w)
{
    const auto timers = w.findChildren<QTimer *>();
    for (QTimer *t : timers)
        t->stop();
    // Pushed changes would refresh the window behind the test's back as ticks would.
    if (auto *waiter = w.findChild<terminal::ChangeWaiter *>())
        waiter->stop();
}

// The window reads the period state as its tick would; a started period restarts the
// window's timers and push channel, which the test keeps stopped so that no tick or push
// reads the next change before the test does.
inline bool readPeriodState(terminal::TradingWindow &w)
{
    const bool changed = w.GetCurPeriodState();
    stopAllTimers(w);
    return changed;
}

// The trading window of a logged-in module after its start-up (the chooser answered),
// its timers stopped so that the test drives every tick (unless `liveTimers`); resized
// when a size is given.
inline std::unique_ptr<terminal::TradingWindow> started(terminal::ApplicationModule &m, QSize size = QSize(),
                                                 bool liveTimers = false)
{
    // Alerts are recorded for the tests, never shown on the desktop.
    terminal::DesktopAlerts::setTestMode(true);
    auto w = std::make_unique<terminal::TradingWindow>(m.context(), m.gateway(), m.reporter());
    Chooser chooser;
    if (startUp(*w, chooser) != terminal::StartupResult::Continue)
        return nullptr;
    if (!liveTimers)
        stopAllTimers(*w);
    if (size.isValid()) {
        w->setWindowState(Qt::WindowNoState);
        w->resize(size);
        QApplication::processEvents();
    }
    return w;
}

} // namespace tradingwindow
