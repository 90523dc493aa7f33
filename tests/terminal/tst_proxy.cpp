#include "deploy/ProxyDiscovery.h"
#include "deploy/ProxySources.h"
#include "deploy/SystemProxySources.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

const QString Fixtures = QStringLiteral(BRONTAL_FIXTURES "/proxy");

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

} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void browserNumber_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("number");
        QTest::newRow("ie") << QStringLiteral("C:/Program Files/Internet Explorer/IEXPLORE.EXE") << 0;
        QTest::newRow("firefox path") << QStringLiteral("/usr/lib/firefox-esr/firefox-esr") << 1;
        QTest::newRow("firefox entry") << QStringLiteral("firefox.desktop") << 1;
        QTest::newRow("opera") << QStringLiteral("/usr/lib/x86_64-linux-gnu/opera/opera") << 2;
        QTest::newRow("chrome") << QStringLiteral("google-chrome.desktop") << 3;
        QTest::newRow("safari") << QStringLiteral("Safari.exe") << 4;
        QTest::newRow("chromium is other") << QStringLiteral("chromium.desktop") << 5;
        QTest::newRow("folder name does not count") << QStringLiteral("/opt/firefox-tools/links") << 5;
        QTest::newRow("unknown") << QString() << 5;
    }

    void browserNumber()
    {
        QFETCH(QString, program);
        QTEST(ProxyDiscovery::browserNumber(program), "number");
    }

    void firefox_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("manual with port") << QStringLiteral("/home/.mozilla/firefox")
                                          << QStringLiteral("proxy.corp.local:3128");
        QTest::newRow("host without port") << QStringLiteral("/firefox-noport") << QStringLiteral("gate.example");
        QTest::newRow("not manual") << QStringLiteral("/firefox-notype") << QString();
        QTest::newRow("no profiles.ini") << QStringLiteral("/opera-off") << QString();
    }

    void firefox()
    {
        QFETCH(QString, dir);
        QTEST(ProxyDiscovery::firefoxProxy(Fixtures + dir), "proxy");
    }

    void firefoxAbsoluteProfile()
    {
        QTemporaryDir ffDir;
        QTemporaryDir profile;
        QVERIFY(ffDir.isValid() && profile.isValid());
        auto write = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        QVERIFY(write(ffDir.filePath(QStringLiteral("profiles.ini")),
                      "[Profile0]\nIsRelative=0\nPath=" + profile.path().toUtf8() + "\n"));
        QVERIFY(write(profile.filePath(QStringLiteral("prefs.js")),
                      "USER_PREF(\"network.proxy.type\", 1);\r\nuser_pref(\"network.proxy.http\", \"abs\");\r\n"
                      "user_pref(\"network.proxy.http_port\", 81);\r\n"));
        QCOMPARE(ProxyDiscovery::firefoxProxy(ffDir.path()), QStringLiteral("abs:81"));
    }

    void opera_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("proxy");
        const QString user = Fixtures + QStringLiteral("/home/.config/opera/operaprefs.ini");
        const QString program = Fixtures + QStringLiteral("/opera-program");
        QTest::newRow("user file first") << QStringList{user, program + QStringLiteral("/Profile/operaprefs.ini")}
                                         << QStringLiteral("opera-proxy.local:8081");
        QTest::newRow("program profile when no user file")
            << QStringList{Fixtures + QStringLiteral("/none/operaprefs.ini"), program + QStringLiteral("/operaprefs.ini"),
                           program + QStringLiteral("/Profile/operaprefs.ini")}
            << QStringLiteral("program-proxy:3128");
        // The first existing file decides, even when it has the proxy switched off.
        QTest::newRow("switched off") << QStringList{Fixtures + QStringLiteral("/opera-off/operaprefs.ini"),
                                                     program + QStringLiteral("/Profile/operaprefs.ini")}
                                      << QString();
        QTest::newRow("none exists") << QStringList{Fixtures + QStringLiteral("/none/operaprefs.ini")} << QString();
    }

    void opera()
    {
        QFETCH(QStringList, files);
        QTEST(ProxyDiscovery::operaProxy(files), "proxy");
    }

    void defaultBrowserProxy_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("firefox") << QStringLiteral("firefox-esr.desktop") << QStringLiteral("proxy.corp.local:3128");
        QTest::newRow("opera") << QStringLiteral("opera.desktop") << QStringLiteral("opera-proxy.local:8081");
        QTest::newRow("chrome takes the system proxy") << QStringLiteral("google-chrome.desktop")
                                                       << QStringLiteral("sys:8080");
        QTest::newRow("safari takes the system proxy") << QStringLiteral("safari") << QStringLiteral("sys:8080");
        QTest::newRow("unknown takes the system proxy") << QString() << QStringLiteral("sys:8080");
    }

    void defaultBrowserProxy()
    {
        QFETCH(QString, browser);
        FakeSources s;
        s.system = QStringLiteral("sys:8080");
        s.browser = browser;
        QTEST(ProxyDiscovery(s).DefaultBrowserProxy(), "proxy");
    }

    void operaFallsBackToProgramFolder()
    {
        FakeSources s;
        s.home = Fixtures + QStringLiteral("/none");
        s.browser = Fixtures + QStringLiteral("/opera-program/opera");
        QCOMPARE(ProxyDiscovery(s).DefaultBrowserProxy(), QStringLiteral("program-proxy:3128"));
    }

    void proxyFromUrl_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("url") << QStringLiteral("http://proxy.local:3128/") << QStringLiteral("proxy.local:3128");
        QTest::newRow("credentials dropped") << QStringLiteral("http://u:secret@proxy.local:3128")
                                             << QStringLiteral("proxy.local:3128");
        QTest::newRow("bare host and port") << QStringLiteral("proxy.local:8080") << QStringLiteral("proxy.local:8080");
        QTest::newRow("no port") << QStringLiteral("http://proxy.local") << QStringLiteral("proxy.local");
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
    }

    void proxyFromUrl()
    {
        QFETCH(QString, value);
        QTEST(ProxyDiscovery::proxyFromUrl(value), "proxy");
    }

    void systemProxyFromEnvironment()
    {
        const QByteArray names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"};
        QHash<QByteArray, QByteArray> saved;
        for (const QByteArray &n : names) {
            saved.insert(n, qgetenv(n.constData()));
            qunsetenv(n.constData());
        }
        qputenv("https_proxy", "http://u:p@secure.local:3129");
        QCOMPARE(SystemProxySources().systemProxy(), QStringLiteral("secure.local:3129"));
        qputenv("http_proxy", "http://plain.local:3128/");
        QCOMPARE(SystemProxySources().systemProxy(), QStringLiteral("plain.local:3128"));
        for (const QByteArray &n : names) {
            if (saved.value(n).isEmpty())
                qunsetenv(n.constData());
            else
                qputenv(n.constData(), saved.value(n));
        }
    }

    void desktopEntryProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("my-opera"));
        QFile exe(program);
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        QFile entry(dir.filePath(QStringLiteral("opera.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Action new-window]\nExec=/nothing\n\n[Desktop Entry]\nName=Opera\nExec=\""
                    + program.toUtf8() + "\" %U\n");
        entry.close();
        QCOMPARE(SystemProxySources::programOfDesktopEntry(entry.fileName()), QFileInfo(program).canonicalFilePath());
        QCOMPARE(SystemProxySources::programOfDesktopEntry(dir.filePath(QStringLiteral("missing.desktop"))),
                 QString());
    }

    void transportProxy()
    {
        QCOMPARE(ProxyDiscovery::transportProxy(QString(), QStringLiteral("sys:1")), QStringLiteral("sys:1"));
        QCOMPARE(ProxyDiscovery::transportProxy(QStringLiteral(" own:2 "), QStringLiteral("sys:1")),
                 QStringLiteral("own:2"));
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
