/*
 * Checks how the program finds its settings file, splits quoted lists, loads the path-loader,
 * proxy and certificate settings, writes one section into an INI file and maps role numbers to
 * captions and kinds. Fixture files are written into one temporary folder shared by all tests
 * through write(). Each data-driven test has a _data slot that adds one row per case, and the test
 * slot reads that row with QFETCH.
 */
#include "app/IniFile.h"
#include "app/Roles.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Creates or overwrites the named file in the shared temporary folder and returns its path. If
    // the file cannot be opened, the whole run stops with qFatal instead of failing one test.
    // Tests that reuse a name, such as "alerts.ini" across rows, overwrite the earlier content.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return path;
    }

private slots:
    // The rows show that programIniPath looks only at the file name. An existing suffix is
    // replaced ("brontal.exe" becomes "brontal.ini"), a missing one gets ".ini" appended, and a
    // dot in a folder name ("b.1") is left alone.
    void iniPathBesideExecutable_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("ini");
        QTest::newRow("no extension") << "/opt/brontal/bin/brontal" << "/opt/brontal/bin/brontal.ini";
        QTest::newRow("extension replaced") << "/opt/b/brontal.exe" << "/opt/b/brontal.ini";
        QTest::newRow("dot in folder") << "/opt/b.1/brontal" << "/opt/b.1/brontal.ini";
    }
    void iniPathBesideExecutable()
    {
        QFETCH(QString, exe);
        QFETCH(QString, ini);
        QCOMPARE(programIniPath(exe), ini);
    }

    // Beside the program when it is there, else in the user's configuration folder.
    void settingsFileChosen()
    {
        // This local folder hides the member, so "bin" does not exist yet. With no file beside the
        // program, the user folder plus "/brontal.ini" is chosen. Creating an empty file beside
        // the program switches the choice, so only the file's existence matters, not its content.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("bin/brontal"));
        const QString user = dir.filePath(QStringLiteral("config/brontal"));
        QCOMPARE(settingsFilePath(exe, user), user + QStringLiteral("/brontal.ini"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
        QFile beside(programIniPath(exe));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QCOMPARE(settingsFilePath(exe, user), programIniPath(exe));
    }

    // The rows show the rules. ';' separates items, and a ';' inside double quotes does not. A
    // doubled quote inside quotes becomes one literal quote. Items are trimmed and empty ones
    // dropped, so " a ; ;b;" gives two items. Empty text gives an empty list.
    void quotedLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("plain and quoted with ;")
            << "https://a.example;\"https://b.example/x;y\"" << QStringList{"https://a.example", "https://b.example/x;y"};
        QTest::newRow("blanks and empties") << " a ; ;b;" << QStringList{"a", "b"};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
        QTest::newRow("empty") << "" << QStringList();
    }
    void quotedLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(splitQuotedList(text), items);
    }

    void customAddressesAndOwnProxy()
    {
        // The section is spelled "[pathloader]" here but "[PathLoader]" elsewhere, and both are
        // read, so section lookup ignores case. PathLoaderURLType=2 maps to plCustom, and the URL
        // value is split with the quoted-list rules.
        const QString ini = write("own.ini", "[pathloader]\nMenuID=7\nAllowSetProxy=0\nPathLoaderURLType=2\n"
                                             "PathLoaderURL=http://a:1;\"http://b:2/p;q\"\n"
                                             "[Proxy]\nProxyServer=proxy:3128\nProxyUser=u\nProxyPassword=p\n");
        bool asked = false;
        const PathLoaderSettings s = LoadSettings(ini, [&] {
            asked = true;
            return QString();
        });
        QCOMPARE(s.MenuID, QStringLiteral("7"));
        QVERIFY(!s.AllowSetProxy);
        QCOMPARE(s.PathLoaderURLType, PathLoaderUrlType::plCustom);
        QCOMPARE(s.PathLoaderURL, QStringList({"http://a:1", "http://b:2/p;q"}));
        QCOMPARE(s.Proxy, QStringLiteral("proxy:3128"));
        QCOMPARE(s.ProxyUserName, QStringLiteral("u"));
        QCOMPARE(s.ProxyPassword, QStringLiteral("p"));
        // With AllowSetProxy=0 the proxy comes from this file's own [Proxy] section, and the
        // callback that supplies the update settings path is never called.
        QVERIFY(!asked);
    }

    void proxyFromUpdateSettingsFile()
    {
        // PathLoaderURLType=9 matches no known type. It falls back to plDefault, and the URL list
        // is then left empty even though a URL is given.
        const QString own = write("own2.ini", "[PathLoader]\nPathLoaderURLType=9\nPathLoaderURL=http://ignored\n"
                                              "[Proxy]\nProxyServer=own:1\n");
        const QString upd = write("upd.ini", "[Proxy]\nProxyServer=upd:8080\nProxyUser=x\n");
        // AllowSetProxy is absent, so it reads as true, and all proxy values come from the file
        // named by the callback. ProxyPassword is missing there, so it stays a null QString.
        PathLoaderSettings s = LoadSettings(own, [&] { return upd; });
        QVERIFY(s.AllowSetProxy);
        QCOMPARE(s.PathLoaderURLType, PathLoaderUrlType::plDefault);
        QVERIFY(s.PathLoaderURL.isEmpty());
        QCOMPARE(s.Proxy, QStringLiteral("upd:8080"));
        QCOMPARE(s.ProxyUserName, QStringLiteral("x"));
        QCOMPARE(s.ProxyPassword, QString());
        // No update settings file: the proxy stays empty, the program's own is not used.
        s = LoadSettings(own, [] { return QString(); });
        QCOMPARE(s.Proxy, QString());
        // No settings file at all: the defaults.
        s = LoadSettings(dir.filePath("missing.ini"), {});
        QVERIFY(s.AllowSetProxy);
        QCOMPARE(s.PathLoaderURLType, PathLoaderUrlType::plDefault);
    }

    void authorityFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        // CaFile is read from [Connection]. An absolute path is kept as it is. A relative one is
        // resolved against the settings file's folder with ".." collapsed. Spaces around '=' and
        // the value are trimmed, and a blank value gives an empty path.
        QTest::addColumn<QString>("caFile"); // "DIR/" stands for the settings' folder
        QTest::newRow("absent") << QByteArray() << "";
        QTest::newRow("absolute") << QByteArray("CaFile=/etc/exchange/ca.pem") << "/etc/exchange/ca.pem";
        QTest::newRow("beside the settings") << QByteArray("CaFile = certs/../exchange-ca.pem") << "DIR/exchange-ca.pem";
        QTest::newRow("blank") << QByteArray("CaFile=  ") << "";
    }
    void authorityFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, caFile);
        const QString ini = write("ca.ini", "[PathLoader]\nMenuID=1\n[Connection]\n" + line + "\n");
        // canonicalPath is used because the temporary folder may be reached through a symlink, so
        // the expected and loaded paths could otherwise be spelled differently.
        caFile.replace(QLatin1String("DIR/"), QDir(dir.path()).canonicalPath() + QLatin1Char('/'));
        QString got = LoadSettings(ini, {}).CaFile;
        // A loaded path that begins with the raw temporary path is rebased onto its canonical
        // form, so both spellings compare equal.
        if (got.startsWith(dir.path()))
            got = QDir(dir.path()).canonicalPath() + got.mid(dir.path().size());
        QCOMPARE(got, caFile);
    }

    // Values written into a section keep every other line of the file as it was.
    void writtenValues_data()
    {
        QTest::addColumn<QByteArray>("before"); // "-": no file yet
        QTest::addColumn<QByteArray>("after");
        // This block holds a comment line and a quoted list so the comparison can show that the
        // lines outside the written section are copied byte for byte.
        const QByteArray other = "; the exchange\n[PathLoader]\nPathLoaderURL=a;\"b;c\"\n";
        QTest::newRow("no file") << QByteArray("-") << QByteArray("[Alerts]\nOutbid=0\nSound=1\n");
        QTest::newRow("no such section") << other << other + "\n[Alerts]\nOutbid=0\nSound=1\n";
        // The section header matches regardless of case and keeps its own spelling "[alerts]". "
        // outbid = 1" is rewritten as "Outbid=0" in the spelling given. Ending stays, and Sound is
        // added before the blank line that ends the section.
        QTest::newRow("a key replaced, one added, the next section kept")
            << "[alerts]\n outbid = 1\nEnding=1\n\n" + other
            << "[alerts]\nOutbid=0\nEnding=1\nSound=1\n\n" + other;
    }
    void writtenValues()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = before == "-" ? dir.filePath(QStringLiteral("new.ini")) : write("alerts.ini", before);
        // This removes any "new.ini" left from an earlier row or run, so the "no file" row really
        // starts without a file.
        QFile::remove(dir.filePath(QStringLiteral("new.ini")));
        QVERIFY(IniFile::writeValues(path, QStringLiteral("Alerts"), {{"Outbid", "0"}, {"Sound", "1"}}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), after);
        // readString returns the raw value with its quotes, so splitting is left to the caller. A
        // missing key reads as a null string.
        QCOMPARE(IniFile(path).readString(QStringLiteral("PathLoader"), QStringLiteral("PathLoaderURL")),
                 before.contains("PathLoaderURL") ? QStringLiteral("a;\"b;c\"") : QString());
    }

    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("salerBuyer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("followsStep");
        // Each row fixes a role's caption, kind and followsEveryPriceStep. Roles 5 and 6 are tried
        // with different salerBuyer values and get different captions. Role 77 is outside the
        // listed roles and gets the same caption and kind as 8.
        QTest::newRow("1") << 1 << 2 << "Н а б л ю д а т е л ь" << int(RoleKind::Observer) << true;
        QTest::newRow("4") << 4 << 2 << "" << int(RoleKind::Auctioneer) << false;
        QTest::newRow("5 seller") << 5 << 2 << "П р о д а в е ц" << int(RoleKind::Trader) << true;
        QTest::newRow("6 buyer") << 6 << 1 << "П о к у п а т е л ь" << int(RoleKind::Trader) << true;
        QTest::newRow("8") << 8 << 2 << "Н а б л ю д а т е л ь" << int(RoleKind::Observer) << false;
        QTest::newRow("77") << 77 << 2 << "Н а б л ю д а т е л ь" << int(RoleKind::Observer) << false;
    }
    void roles()
    {
        QFETCH(int, role);
        QFETCH(int, salerBuyer);
        QFETCH(QString, caption);
        QFETCH(int, kind);
        QFETCH(bool, followsStep);
        QCOMPARE(roleCaption(role, salerBuyer), caption);
        QCOMPARE(int(roleInfo(role).kind), kind);
        QCOMPARE(roleInfo(role).followsEveryPriceStep, followsStep);
    }
};

// No widgets are created here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
