/*
 * Drives PathLoader::Execute end to end against local HTTP test servers, refused and silent ports,
 * and a FakeSources that stands in for the system proxy, browser and home directory. Execute opens
 * modal windows with their own event loops, so each test first registers pollers through
 * `when`/`whenWindow`. These check every 10 ms for a visible top-level window by object name, then
 * read its labels, click its buttons or reject it. init gives each test fresh sources and a 20 s
 * guard that rejects any visible dialog, and cleanup stops the guard and deletes that test's
 * pollers. placeTop is checked as plain arithmetic with no window.
 */
#include "TestHttpServer.h"
#include "deploy/ProxySources.h"
#include "deploy/PathLoader.h"
#include "deploy/ConnectionWindow.h"

#include "HttpClient.h"
#include "Operations.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace terminal;

namespace {

// BRONTAL_FIXTURES comes from the build. The fake home directory points into these fixtures, so
// anything the loader reads from home is read from there.
const QString Fixtures = QStringLiteral(BRONTAL_FIXTURES "/proxy");

// Each test edits the public fields before Execute, and the loader asks for them through the three
// overrides.
class FakeSources : public ProxySources
{
public:
    QString system;
    QString browser;
    QString home = Fixtures + QStringLiteral("/home");

    QString systemProxy() const override { return system; }
    QString defaultBrowserProgram() const override { return browser; }
    QString homeDir() const override { return home; }
};

// Builds the SOAP answer of GetDllPathAndMenu: a boolean result plus Menu, Paths and Msg. Menu
// lines are separated by '\n'. Each line's paths are tab-separated, one line of paths per menu
// line.
QByteArray pathAnswer(bool result, const QString &menu, const QString &paths, const QString &msg = {})
{
    const wire::InterfaceInfo &iface = wire::pathLoaderService();
    return wire::writeSoapResponse(wire::makeResponse(iface, *iface.find(QStringLiteral("GetDllPathAndMenu")),
                                                      wire::SoapValue::boolean({}, result),
                                                      {wire::SoapValue::string(QStringLiteral("Menu"), menu),
                                                       wire::SoapValue::string(QStringLiteral("Paths"), paths),
                                                       wire::SoapValue::string(QStringLiteral("Msg"), msg)}));
}

// delayMs makes the server hold this answer, which lets a test act while an attempt is running.
TestHttpServer::Reply reply(const QByteArray &body, int status = 200, int delayMs = 0)
{
    TestHttpServer::Reply r;
    r.body = body;
    r.status = status;
    r.delayMs = delayMs;
    return r;
}

QString address(const TestHttpServer &server)
{
    return QStringLiteral("http://") + server.hostPort();
}

// A port on 127.0.0.1 that nobody listens on (connections are refused).
QString closedAddress()
{
    // The port is taken from a listen on an ephemeral port and then freed, so a connection to it
    // is refused at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Only visible windows count, so a closed chooser or connection window is not found again. The
// first match is returned.
QWidget *shownTopLevel(const QString &name)
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

// Four tab-separated paths. The loader's BasePath is the first of them.
const QString FourPaths = QStringLiteral("http://t:1\thttp://u:2\thttp://l:3\thttp://n:4");

} // namespace

class TestPathLoader : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeSources> sources;
    // The pollers are parented to the test object and also deleted in cleanup, so none of them
    // outlives the test that made it.
    QList<QTimer *> pollers;
    QTimer guard;

    // Runs `action` once `condition` holds, checking from the event loop (the modal
    // windows run their own loops).
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        // Timers fire from whatever event loop runs, including a modal window's own, so conditions
        // are checked while Execute blocks.
        auto *t = new QTimer(this);
        pollers << t;
        t->setInterval(10);
        connect(t, &QTimer::timeout, this, [t, condition, action] {
            if (!condition())
                return;
            // The timer stops before the action runs, so the action runs once, even if it opens a
            // nested loop that would fire the timer again.
            t->stop();
            action();
        });
        t->start();
    }

    void whenWindow(const QString &name, std::function<void(QWidget *)> action)
    {
        // The window is looked up again in the action, because it may have changed between the
        // check and the call.
        when([name] { return shownTopLevel(name) != nullptr; }, [name, action] { action(shownTopLevel(name)); });
    }

    static ConnectionWindow *connectionWindow()
    {
        // Null when no visible window has this name, or when it is not a ConnectionWindow.
        return qobject_cast<ConnectionWindow *>(shownTopLevel(QStringLiteral("fmPathLoaderConnection")));
    }

    std::unique_ptr<PathLoader> loader(const QStringList &addresses)
    {
        // The software and menu ids set here show up in the request body (oneMenuLine) and in the
        // support mail (serviceRefusal). A delay of 0 is the 100 ms start in startDelay.
        auto pl = std::make_unique<PathLoader>();
        pl->setProxySources(sources);
        pl->setCaption(QStringLiteral("Brontal v0.1"));
        pl->setSoftwareID(QStringLiteral("{SOFT}"));
        pl->setMenuID(QStringLiteral("M7"));
        pl->setConnectionDelay(0);
        // plCustom makes the loader try exactly the given addresses, in order.
        pl->setPathLoaderURLType(PathLoaderUrlType::plCustom);
        pl->setPathLoaderURL(addresses);
        return pl;
    }

private slots:
    void init()
    {
        sources = std::make_shared<FakeSources>();
        // A hung window ends the test instead of the whole run.
        guard.setSingleShot(true);
        // After 20 s every visible dialog is rejected, which ends a stuck Execute and lets its
        // test fail on its own checks.
        guard.setInterval(20000);
        connect(&guard, &QTimer::timeout, this, [] {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget *w : widgets) {
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    d->reject();
            }
        });
        guard.start();
    }

    void cleanup()
    {
        guard.stop();
        // init connects a new lambda each time. Without this disconnect, the next test's guard
        // would run the lambda once for every earlier test.
        guard.disconnect();
        // Pollers still waiting (their condition never held) would otherwise act in the next
        // test's windows.
        qDeleteAll(pollers);
        pollers.clear();
    }

    void oneMenuLine()
    {
        TestHttpServer server;
        // With one menu line the chooser must never show, and Execute takes that line directly.
        server.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths)));
        bool chooserShown = false;
        whenWindow(QStringLiteral("fmPathLoaderMenu"), [&](QWidget *w) {
            chooserShown = true;
            w->close();
        });
        auto pl = loader({address(server)});
        QVERIFY(pl->Execute());
        QVERIFY(!chooserShown);
        QCOMPARE(pl->MenuCaption(), QStringLiteral("Основное"));
        QCOMPARE(pl->Paths(), FourPaths.split(u'\t'));
        QCOMPARE(pl->BasePath(), QStringLiteral("http://t:1"));
        const TestHttpServer::Request req = server.lastRequest();
        // The request goes to the SOAP path, and its body carries the software and menu ids.
        QCOMPARE(req.target, QByteArray("/soap/IPathLoaderSrv"));
        QVERIFY(req.body.contains("{SOFT}"));
        QVERIFY(req.body.contains("M7"));
    }

    void twoMenuLines_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("ok");
        QTest::newRow("second chosen") << QStringLiteral("btnChoice1") << true;
        QTest::newRow("chooser closed") << QString() << false;
    }

    void twoMenuLines()
    {
        QFETCH(QString, click);
        QFETCH(bool, ok);
        TestHttpServer server;
        server.setReply(reply(pathAnswer(true, QStringLiteral("Основное\nРезервное"),
                                         FourPaths + QStringLiteral("\nhttp://t2:1\thttp://u2:2"))));
        QStringList captions;
        whenWindow(QStringLiteral("fmPathLoaderMenu"), [&](QWidget *w) {
            const auto buttons = w->findChildren<QPushButton *>();
            for (QPushButton *b : buttons) {
                if (b->isVisible())
                    captions << b->text();
            }
            if (click.isEmpty())
                w->close();
            else
                QTest::mouseClick(w->findChild<QPushButton *>(click), Qt::LeftButton);
        });
        auto pl = loader({address(server)});
        QCOMPARE(pl->Execute(), ok);
        // Only visible buttons are collected, so the captions are exactly the two menu lines.
        QCOMPARE(captions, (QStringList{QStringLiteral("Основное"), QStringLiteral("Резервное")}));
        if (ok) {
            QCOMPARE(pl->MenuCaption(), QStringLiteral("Резервное"));
            QCOMPARE(pl->Paths(), (QStringList{QStringLiteral("http://t2:1"), QStringLiteral("http://u2:2")}));
            QCOMPARE(pl->BasePath(), QStringLiteral("http://t2:1"));
        } else {
            QVERIFY(pl->Paths().isEmpty());
        }
    }

    void firstAddressFailsSecondAnswers()
    {
        TestHttpServer failing;
        // A 503 from the first address does not open the error view: the loader moves on to the
        // next address.
        failing.setReply(reply("busy", 503));
        TestHttpServer answering;
        answering.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths)));
        bool errorShown = false;
        // Set up only to catch an error view. errorShown stays false on success.
        when([&] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 errorShown = true;
                 connectionWindow()->reject();
             });
        // The blank "  " entry between the two addresses must not stop the attempt. Each server is
        // asked once.
        auto pl = loader({address(failing), QStringLiteral("  "), address(answering)});
        QVERIFY(pl->Execute());
        QVERIFY(!errorShown);
        QCOMPARE(failing.requestCount(), 1);
        QCOMPARE(answering.requestCount(), 1);
        QCOMPARE(pl->BasePath(), QStringLiteral("http://t:1"));
    }

    // The first address accepts connections and never answers: the window names the
    // address it waits for and moves on after its short bound; a retry starts at the
    // address that answered.
    void hangingFirstAddress()
    {
        // The socket stays listening without taking connections, so a request connects but never
        // gets an answer.
        QTcpServer hanging; // the kernel accepts; nobody ever reads or answers
        QVERIFY(hanging.listen(QHostAddress::LocalHost));
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(hanging.serverPort());
        TestHttpServer answering;
        // The 400 ms delay keeps the second address's status on screen long enough for the 10 ms
        // watch to see it.
        answering.setReply(reply("busy", 503, 400)); // long enough to be seen being tried
        QStringList shownAddresses;
        QString retryStartsWith;
        QTimer watch;
        // Collects each distinct second line of lblStatus while ShowMode is 0, the mode in which
        // the addresses are being tried.
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *w = connectionWindow();
            if (!w)
                return;
            const QString status = w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
            const QString line = status.section(u'\n', 1);
            if (w->ShowMode() == 0 && !line.isEmpty() && !shownAddresses.contains(line))
                shownAddresses << line;
        });
        watch.start(10);
        QElapsedTimer clock;
        qint64 errorAfter = -1;
        when([] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 errorAfter = clock.elapsed();
                 auto *w = connectionWindow();
                 // Before Try again, the answering server switches to a good answer, so the retry
                 // succeeds on its first address.
                 answering.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths)));
                 QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnTryAgain")), Qt::LeftButton);
                 // Read right after the click: the retry's first shown address must be the one
                 // that answered, not the silent one.
                 retryStartsWith = w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text().section(u'\n', 1);
             });
        auto pl = loader({dead, address(answering)});
        // The silent address is given up after 700 ms. The error view must come well within the 10
        // s the check allows.
        pl->setNextAddressAfterMs(700);
        clock.start();
        QVERIFY(pl->Execute());
        QVERIFY2(errorAfter >= 0 && errorAfter < 10000, "the silent address held the window");
        QCOMPARE(shownAddresses.value(0), QStringLiteral("Адрес: ") + dead);
        QVERIFY(shownAddresses.contains(QStringLiteral("Адрес: ") + address(answering)));
        QCOMPARE(retryStartsWith, QStringLiteral("Адрес: ") + address(answering));
        // Two requests: the delayed 503, then the retry's good answer.
        QCOMPARE(answering.requestCount(), 2);
        QCOMPARE(pl->BasePath(), QStringLiteral("http://t:1"));
    }

    void serviceRefusal()
    {
        TestHttpServer server;
        // The service answers false with a message, which becomes ErrorMessage and is shown among
        // the tips.
        server.setReply(reply(pathAnswer(false, {}, {}, QStringLiteral("Программа не зарегистрирована"))));
        QString status;
        QString tips;
        bool proxyEnabled = true;
        bool tryAgainVisible = false;
        QList<QUrl> opened;
        when([] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 auto *w = connectionWindow();
                 status = w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
                 auto *browser = w->findChild<QTextBrowser *>(QStringLiteral("redtTips"));
                 tips = browser->toHtml();
                 proxyEnabled = w->findChild<QLineEdit *>(QStringLiteral("edtProxyServer"))->isEnabled();
                 tryAgainVisible = w->findChild<QPushButton *>(QStringLiteral("btnTryAgain"))->isVisible();
                 // The opener is swapped before the clicks, so links are recorded and no browser
                 // or mail program starts. It returns true as if opened.
                 w->setUrlOpener([&](const QUrl &u) {
                     opened << u;
                     return true;
                 });
                 // Emitting anchorClicked directly stands in for the user clicking the tips' mail
                 // link and a plain link.
                 emit browser->anchorClicked(QUrl(QStringLiteral("mailto:help@x.org")));
                 emit browser->anchorClicked(QUrl(QStringLiteral("http://t:1")));
                 w->reject();
             });
        auto pl = loader({address(server)});
        QVERIFY(!pl->Execute());
        QCOMPARE(pl->ErrorMessage(), QStringLiteral("Программа не зарегистрирована"));
        QCOMPARE(status, QStringLiteral("Ошибка обработки запроса на подключение"));
        QVERIFY(tips.contains(QStringLiteral("Программа не зарегистрирована")));
        QVERIFY(tips.contains(QStringLiteral("Свяжитесь со службой технической поддержки.")));
        QVERIFY(tips.contains(QStringLiteral("href=\"mailto:")));
        // After a service refusal the proxy edit is disabled. After an HTTP error, in
        // httpErrorThenTryAgain, it stays enabled.
        QVERIFY(!proxyEnabled);
        QVERIFY(tryAgainVisible);
        QCOMPARE(opened.size(), 2);
        // The encoded URL is decoded so the subject and body can be compared as text. The body
        // carries the error and "ID = {SOFT} : M7".
        const QString mail = QUrl::fromPercentEncoding(opened.at(0).toEncoded());
        QVERIFY2(mail.startsWith(QStringLiteral("mailto:help@x.org?subject=PathLoader Error&Body=Error message: "
                                                "Программа не зарегистрирована")),
                 qPrintable(mail));
        QVERIFY(mail.contains(QStringLiteral("ID = {SOFT} : M7")));
        // A non-mail link reaches the opener unchanged.
        QCOMPARE(opened.at(1), QUrl(QStringLiteral("http://t:1")));
    }

    void httpErrorThenTryAgain()
    {
        TestHttpServer server;
        server.setReply(reply("unavailable", 503));
        QString tips;
        QString status;
        bool proxyEnabled = false;
        int height = 0;
        when([] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 auto *w = connectionWindow();
                 tips = w->findChild<QTextBrowser *>(QStringLiteral("redtTips"))->toPlainText();
                 status = w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
                 proxyEnabled = w->findChild<QLineEdit *>(QStringLiteral("edtProxyServer"))->isEnabled();
                 height = w->height();
                 // The good answer is set before Try again, so the second attempt succeeds.
                 server.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths)));
                 QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnTryAgain")), Qt::LeftButton);
             });
        auto pl = loader({address(server)});
        QVERIFY(pl->Execute());
        QCOMPARE(status, QStringLiteral("Ошибка соединения"));
        QVERIFY2(tips.contains(QStringLiteral("(503) Сервис недоступен")), qPrintable(tips));
        QVERIFY(tips.contains(QStringLiteral("* Повторите попытку через несколько минут")));
        QVERIFY(proxyEnabled);
        // 64 + 49 + 228 + 127 = 468, the same grown height that placeTop_data uses. 113 there is
        // 64 + 49.
        QCOMPARE(height, 64 + 49 + 228 + 127);
        QCOMPARE(pl->BasePath(), QStringLiteral("http://t:1"));
    }

    void noConnectionAdvice()
    {
        // Refused at once, so the error view comes without waiting on the address.
        const QString closed = closedAddress();
        QString tips;
        when([] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 tips = connectionWindow()->findChild<QTextBrowser *>(QStringLiteral("redtTips"))->toPlainText();
                 connectionWindow()->reject();
             });
        auto pl = loader({closed});
        QVERIFY(!pl->Execute());
        QCOMPARE(pl->ErrorMessage(), QStringLiteral("Невозможно установить соединение с сервером"));
        // The tip names the address to check from a browser.
        QVERIFY(tips.contains(QStringLiteral("* Проверьте из браузера доступность адреса ") + closed));
    }

    void abortDuringSlowAttempt()
    {
        TestHttpServer server;
        // 1500 ms leaves time to abort after the request has arrived but before its good answer is
        // sent.
        server.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths), 200, 1500));
        QString status;
        bool tryAgainVisible = false;
        int modeAfterLateAnswer = -1;
        // Aborted once the request has reached the server: a good answer is on its way.
        when([&server] {
            auto *w = connectionWindow();
            // Waits until the attempt is running and the server has actually received the request.
            return w && w->isInProcess() && server.requestCount() == 1;
        },
             [&] {
                 auto *w = connectionWindow();
                 QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnAbort")), Qt::LeftButton);
                 status = w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
                 tryAgainVisible = w->findChild<QPushButton *>(QStringLiteral("btnTryAgain"))->isVisible();
                 // The server answers in the order it was asked, each after its delay: when
                 // a later request has its answer, the aborted one's answer was sent before.
                 wire::HttpClient probe;
                 wire::HttpRequest request;
                 request.url = server.url();
                 // This second post is only a probe of the server's order. When its answer
                 // arrives, the aborted request's answer has already been sent.
                 QVERIFY(probe.post(request).transportOk);
                 QCOMPARE(server.requestCount(), 2);
                 // Whatever reached the window by now is handled; it must not have reacted.
                 QCoreApplication::processEvents();
                 // -2 would mean the window was replaced or gone. 1 is the mode it showed right
                 // after the abort, unchanged by the late answer.
                 modeAfterLateAnswer = connectionWindow() == w ? w->ShowMode() : -2;
                 w->reject();
             });
        auto pl = loader({address(server)});
        QVERIFY(!pl->Execute());
        QCOMPARE(status, QStringLiteral("Соединение прервано пользователем"));
        QVERIFY(tryAgainVisible);
        QCOMPARE(modeAfterLateAnswer, 1);
        // An abort by the user leaves no error message and no paths.
        QVERIFY(pl->ErrorMessage().isEmpty());
        QVERIFY(pl->Paths().isEmpty());
    }

    void closeWhileAttemptRuns()
    {
        TestHttpServer server;
        // The answer comes 800 ms after the request, after the window has been closed.
        server.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths), 200, 800));
        when([] {
            auto *w = connectionWindow();
            return w && w->isInProcess();
        },
             [] { connectionWindow()->close(); });
        auto pl = loader({address(server)});
        QVERIFY(!pl->Execute());
        // 1200 ms outlasts the 800 ms delay, so the late answer has arrived before the check.
        QTest::qWait(1200); // the answer arrives after the window is gone
        QVERIFY(pl->Paths().isEmpty());
    }

    void startDelay_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("allowSetProxy");
        QTest::addColumn<int>("interval");
        // A 3 s delay gives a 3000 ms timer only while proxy editing is allowed. Without proxy
        // editing, or with delay 0, the timer is 100 ms.
        QTest::newRow("3 s with proxy editing") << 3 << true << 3000;
        QTest::newRow("100 ms without proxy editing") << 3 << false << 100;
        QTest::newRow("100 ms without a delay") << 0 << true << 100;
    }

    void startDelay()
    {
        QFETCH(int, delay);
        QFETCH(bool, allowSetProxy);
        int interval = -1;
        bool active = false;
        whenWindow(QStringLiteral("fmPathLoaderConnection"), [&](QWidget *w) {
            auto *timer = w->findChild<QTimer *>(QStringLiteral("tmrDelay"));
            interval = timer->interval();
            // The timer is already running when the window first shows.
            active = timer->isActive();
            static_cast<QDialog *>(w)->reject();
        });
        auto pl = loader({closedAddress()});
        pl->setConnectionDelay(delay);
        pl->setAllowSetProxy(allowSetProxy);
        QVERIFY(!pl->Execute());
        QTEST(interval, "interval");
        QVERIFY(active);
    }

    void systemProxyKeptEmpty()
    {
        // The test server acts as the system proxy; the edit shows it, so the
        // loader returns an empty proxy and later connections follow the system.
        TestHttpServer proxy;
        // The proxy demands ivan/secret, and the loader is given the same credentials, so the
        // request gets through only if they are sent.
        proxy.setProxyCredentials("ivan", "secret");
        proxy.setReply(reply(pathAnswer(true, QStringLiteral("Основное"), FourPaths)));
        // The system proxy is the test server itself.
        sources->system = proxy.hostPort();
        QString shown;
        whenWindow(QStringLiteral("fmPathLoaderConnection"), [&](QWidget *w) {
            shown = w->findChild<QLineEdit *>(QStringLiteral("edtProxyServer"))->text();
        });
        // This host is only ever reached through the proxy. The proxy sees the request with the
        // full URL as its target.
        auto pl = loader({QStringLiteral("http://path.exchange.test:8450")});
        pl->setProxyUserName(QStringLiteral("ivan"));
        pl->setProxyPassword(QStringLiteral("secret"));
        QVERIFY(pl->Execute());
        QCOMPARE(shown, proxy.hostPort());
        // The edit showed the system proxy, so Proxy() stays empty and later connections follow
        // the system settings.
        QCOMPARE(pl->Proxy(), QString());
        QCOMPARE(pl->ProxyUserName(), QStringLiteral("ivan"));
        QCOMPARE(proxy.lastRequest().target,
                 QByteArray("http://path.exchange.test:8450/soap/IPathLoaderSrv"));
    }

    void importMenu()
    {
        sources->system = closedAddress().mid(7); // "127.0.0.1:port": attempts fail at once
        sources->browser = QStringLiteral("firefox-esr.desktop");
        QMap<QString, QString> captions;
        QString afterFirefox;
        QString afterSystem;
        when([] {
            auto *w = connectionWindow();
            return w && w->ShowMode() == 2;
        },
             [&] {
                 auto *w = connectionWindow();
                 // Only visible, named actions are kept. The QMap orders the keys, so miFirefox
                 // comes before miIE.
                 const auto actions = w->findChildren<QAction *>();
                 for (QAction *a : actions) {
                     if (a->isVisible() && !a->objectName().isEmpty())
                         captions.insert(a->objectName(), a->text());
                 }
                 auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtProxyServer"));
                 // Each import action writes its proxy into the edit: Firefox's from the fixture
                 // home, miIE's from the system.
                 w->findChild<QAction *>(QStringLiteral("miFirefox"))->trigger();
                 afterFirefox = edit->text();
                 w->findChild<QAction *>(QStringLiteral("miIE"))->trigger();
                 afterSystem = edit->text();
                 w->reject();
             });
        auto pl = loader({QStringLiteral("http://path.exchange.test:8450")});
        QVERIFY(!pl->Execute());
        QCOMPARE(captions.keys(), (QStringList{QStringLiteral("miFirefox"), QStringLiteral("miIE")}));
        QCOMPARE(captions.value(QStringLiteral("miFirefox")), QStringLiteral("proxy.corp.local:3128"));
        QCOMPARE(captions.value(QStringLiteral("miIE")), sources->system);
        QCOMPARE(afterFirefox, QStringLiteral("proxy.corp.local:3128"));
        QCOMPARE(afterSystem, sources->system);
    }

    void placeTop_data()
    {
        QTest::addColumn<int>("oldTop");
        QTest::addColumn<int>("oldHeight");
        QTest::addColumn<int>("newHeight");
        QTest::addColumn<int>("top");
        // The arguments are old top, old height, new height, then 0 and 600 as the work area's top
        // and bottom. 300 + (113 − 468) / 2 = 300 − 177 = 123, with the half pixel of −177.5
        // truncated.
        QTest::newRow("grows around its middle") << 300 << 113 << 468 << 123;
        QTest::newRow("shrinks around its middle") << 123 << 468 << 113 << 300;
        // (100 − 101) / 2 is 0 in integer division, so the top does not move.
        QTest::newRow("odd change truncated") << 300 << 100 << 101 << 300;
        // 40 − 177 = −137, which is raised to the work area's top, 0.
        QTest::newRow("not above the work area") << 40 << 113 << 468 << 0;
        // 500 − 177 = 323, and 323 + 468 = 791 is past 600, so the top becomes 600 − 468 = 132.
        QTest::newRow("bottom kept inside") << 500 << 113 << 468 << 600 - 468;
    }

    void placeTop()
    {
        QFETCH(int, oldTop);
        QFETCH(int, oldHeight);
        QFETCH(int, newHeight);
        QTEST(ConnectionWindow::placeTop(oldTop, oldHeight, newHeight, 0, 600), "top");
    }
};

// QTEST_MAIN makes a QApplication here, which the modal windows and widget lookups need.
QTEST_MAIN(TestPathLoader)
#include "tst_pathloader.moc"
