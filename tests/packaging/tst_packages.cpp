// The two Debian packages as the build makes them: unpacked into a temporary root, their
// files, control data, desktop entry and systemd unit checked, and the packaged exchange
// started from its packaged configuration.

#include "ExchangeClient.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one child process: ok holds only if it finished within the timeout, exited normally
// and returned code 0, while out and err keep whatever it printed in every case.
struct Run
{
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program with an argument list, so no shell quoting applies, and waits for it; an empty
// dir leaves the working directory unchanged. The exit status is checked before the exit code
// because a crashed process has no meaningful code.
Run run(const QString &program, const QStringList &args, const QString &dir = {}, int timeoutMs = 60000)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    Run r;
    r.ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A missing or unreadable file gives empty bytes, so callers fail on its content rather than here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Package file names start "name_version_". The underscore after the name keeps the prefixes
// apart: "brontal-exchange_<version>_..." does not start with "brontal_", because the character
// after "brontal" is '-'.
const QString Terminal = QStringLiteral("brontal_" BRONTAL_VERSION "_");
const QString Exchange = QStringLiteral("brontal-exchange_" BRONTAL_VERSION "_");

} // namespace

// initTestCase builds and unpacks both packages once. Every later slot reads m_root, m_debs or the
// temporary folder, so all of them depend on it; QtTest runs no test function when initTestCase
// fails.
class TestPackages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    // Filled only for the two expected prefixes; any other package name gives an empty path.
    QMap<QString, QString> m_debs; // package name -> file

    // Maps a path inside a package, such as "usr/bin/brontal", into the unpacked tree.
    QString root(const QString &path) const { return m_root + u'/' + path; }

    // Asks dpkg-deb for one control field and trims the trailing newline; a failed call gives an
    // empty string, which then fails the comparison.
    QString field(const QString &package, const QString &name) const
    {
        return QString::fromUtf8(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_debs.value(package), name}).out)
            .trimmed();
    }

    // Extracts the package's control archive into "control-<package>" on the first request and
    // reads from that folder afterwards, so later callers can also use files extracted there.
    QByteArray controlFile(const QString &package, const QString &name) const
    {
        const QString dir = m_dir.filePath(QStringLiteral("control-") + package);
        if (!QFileInfo::exists(dir))
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), m_debs.value(package), dir});
        return readFile(dir + u'/' + name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString out = m_dir.filePath(QStringLiteral("out"));
        // cpack builds every DEB package of the build tree into "out"; the ten-minute timeout
        // covers a full packaging run.
        const Run cpack = run(QStringLiteral(BRONTAL_CPACK), {QStringLiteral("-G"), QStringLiteral("DEB"),
                                                              QStringLiteral("-B"), out},
                              QStringLiteral(BRONTAL_BUILD_DIR), 600000);
        QVERIFY2(cpack.ok, (cpack.out + cpack.err).constData());
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        for (const QString &deb : debs) {
            if (deb.startsWith(Terminal))
                m_debs.insert(QStringLiteral("brontal"), QDir(out).filePath(deb));
            else if (deb.startsWith(Exchange))
                m_debs.insert(QStringLiteral("brontal-exchange"), QDir(out).filePath(deb));
        }
        // Both counts are needed: two map entries prove each prefix matched, and two files prove
        // no other package was built.
        QCOMPARE(m_debs.size(), 2);
        QCOMPARE(debs.size(), 2);
        m_root = m_dir.filePath(QStringLiteral("root"));
        for (const QString &deb : std::as_const(m_debs)) {
            // dpkg -x unpacks only the data files, with no maintainer scripts and no root rights,
            // and both packages go into the same root.
            const Run x = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, m_root});
            QVERIFY2(x.ok, x.err.constData());
        }
    }

    void packageFiles_data()
    {
        // Each row is a path inside the unpacked root and whether the file must be executable.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("terminal") << QStringLiteral("usr/lib/brontal/brontal") << true;
        // Start-up copies "_<updater>" from beside the terminal into the user's folder.
        QTest::newRow("updater") << QStringLiteral("usr/lib/brontal/" BRONTAL_UPDATER_NAME) << true;
        QTest::newRow("desktop entry") << QStringLiteral("usr/share/applications/brontal.desktop") << false;
        QTest::newRow("small icon") << QStringLiteral("usr/share/icons/hicolor/16x16/apps/brontal.png") << false;
        QTest::newRow("large icon") << QStringLiteral("usr/share/icons/hicolor/256x256/apps/brontal.png") << false;
        QTest::newRow("scalable icon") << QStringLiteral("usr/share/icons/hicolor/scalable/apps/brontal.svg") << false;
        QTest::newRow("terminal manual") << QStringLiteral("usr/share/man/man1/brontal.1.gz") << false;
        QTest::newRow("exchange") << QStringLiteral("usr/bin/brontal-exchange") << true;
        QTest::newRow("exchange manual") << QStringLiteral("usr/share/man/man1/brontal-exchange.1.gz") << false;
        QTest::newRow("unit") << QStringLiteral("usr/lib/systemd/system/brontal-exchange.service") << false;
        QTest::newRow("configuration") << QStringLiteral("etc/brontal/exchange.conf") << false;
    }

    void packageFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(root(path));
        // A size above zero excludes empty placeholder files.
        QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
        // Exact in both directions: data files must not carry an execute bit either.
        QCOMPARE(info.isExecutable(), executable);
    }

    void terminalOnThePath()
    {
        const QFileInfo link(root(QStringLiteral("usr/bin/brontal")));
        QVERIFY(link.isSymLink());
        // symLinkTarget gives an absolute path. A link to "/usr/lib/brontal/brontal" would point
        // outside the unpacked root and fail here, so only a relative link passes.
        QCOMPARE(link.symLinkTarget(), root(QStringLiteral("usr/lib/brontal/brontal")));
        // An unreadable or missing icon loads as a null image whose size is invalid, so this also
        // proves the file exists.
        QCOMPARE(QImage(root(QStringLiteral("usr/share/icons/hicolor/48x48/apps/brontal.png"))).size(), QSize(48, 48));
        const Run man = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), root(QStringLiteral("usr/share/man/man1/brontal.1.gz"))});
        // The decompressed page must begin with its title header for section 1.
        QVERIFY(man.ok && man.out.startsWith(".TH BRONTAL 1"));
    }

    void controlData()
    {
        QCOMPARE(field(QStringLiteral("brontal"), QStringLiteral("Package")), QStringLiteral("brontal"));
        QCOMPARE(field(QStringLiteral("brontal-exchange"), QStringLiteral("Package")), QStringLiteral("brontal-exchange"));
        // The libraries' packages, found by dpkg-shlibdeps, and what it cannot see.
        const QString terminalDepends = field(QStringLiteral("brontal"), QStringLiteral("Depends"));
        QVERIFY2(terminalDepends.contains(QLatin1String("libqt5widgets5")) && terminalDepends.contains(QLatin1String("libcurl")),
                 qPrintable(terminalDepends));
        const QString exchangeDepends = field(QStringLiteral("brontal-exchange"), QStringLiteral("Depends"));
        // These are the runtime needs of the exchange package, checked by substring so version
        // constraints do not matter.
        for (const char *package : {"libmicrohttpd", "libqt5core5a", "adduser", "libqt5sql5-sqlite"})
            QVERIFY2(exchangeDepends.contains(QLatin1String(package)), qPrintable(exchangeDepends));
        // Exactly one conffile, with its trailing newline, so package upgrades keep local edits to
        // the configuration.
        QCOMPARE(controlFile(QStringLiteral("brontal-exchange"), QStringLiteral("conffiles")),
                 QByteArray("/etc/brontal/exchange.conf\n"));
        const QByteArray postinst = controlFile(QStringLiteral("brontal-exchange"), QStringLiteral("postinst"));
        QVERIFY(postinst.contains("adduser --system"));
        // The data folder exists before adduser names it as the home (else adduser warns).
        QVERIFY(postinst.indexOf("install -d -m 0750 /var/lib/brontal-exchange") >= 0);
        // The line above proves the folder line exists. Without it, indexOf would return -1 and
        // this ordering check would pass on its own.
        QVERIFY(postinst.indexOf("install -d -m 0750 /var/lib/brontal-exchange") < postinst.indexOf("adduser --system"));
        // sh -n only parses the script. The path exists because the controlFile calls above
        // extracted it.
        QVERIFY(run(QStringLiteral("sh"), {QStringLiteral("-n"), m_dir.filePath(QStringLiteral("control-brontal-exchange/postinst"))}).ok);
    }

    void desktopEntry()
    {
        const QString file = root(QStringLiteral("usr/share/applications/brontal.desktop"));
        const QString entry = QString::fromUtf8(readFile(file));
        // Entries ending in "\n" pin the whole value. The localized name and comment are only
        // required to be present.
        for (const char *line : {"Exec=brontal\n", "Icon=brontal\n", "Name[ru]=", "Comment[ru]=", "Type=Application\n"})
            QVERIFY2(entry.contains(QLatin1String(line)), line);
        // The skip comes after the content checks, so those checks still run where the validator
        // is missing.
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QSKIP("desktop-file-validate is not installed");
        const Run v = run(QStringLiteral("desktop-file-validate"), {file});
        // The validator must print nothing, so warnings fail the test as well as errors.
        QVERIFY2(v.ok && v.out.isEmpty() && v.err.isEmpty(), (v.out + v.err).constData());
    }

    void serviceUnit()
    {
        const QString unit = QString::fromUtf8(readFile(root(QStringLiteral("usr/lib/systemd/system/brontal-exchange.service"))));
        for (const char *line : {"User=brontal-exchange\n", "StateDirectory=brontal-exchange\n",
                                 "ExecStart=/usr/bin/brontal-exchange --config /etc/brontal/exchange.conf\n",
                                 "ExecReload=/bin/kill -HUP $MAINPID\n"})
            QVERIFY2(unit.contains(QLatin1String(line)), line);
        // As in desktopEntry, the content checks run before any skip.
        if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
            QSKIP("systemd-analyze is not installed");
        // Checked as installed, but with the program where this test unpacked it.
        QString local = unit;
        // verify looks up the ExecStart program, which is not installed under /usr/bin on the test
        // machine.
        local.replace(QStringLiteral("/usr/bin/brontal-exchange"), root(QStringLiteral("usr/bin/brontal-exchange")));
        const QString copy = m_dir.filePath(QStringLiteral("brontal-exchange.service"));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(local.toUtf8()) > 0);
        f.close();
        // --man=no keeps verify from checking the manual pages named by the unit.
        const Run v = run(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--man=no"), copy});
        QVERIFY2(v.ok && v.err.trimmed().isEmpty(), (v.out + v.err).constData());
    }

    void exchangeStartsFromItsConfiguration()
    {
        // The packaged configuration, its data pointed at a temporary folder and a free port.
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // The data folder is also set as XDG_DATA_HOME, so nothing the exchange writes there
        // reaches the user's own folders.
        QVERIFY(QDir().mkpath(data));
        QProcess exchange;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        exchange.setProcessEnvironment(env);
        exchange.start(root(QStringLiteral("usr/bin/brontal-exchange")),
                       {QStringLiteral("--config"), root(QStringLiteral("etc/brontal/exchange.conf")), QStringLiteral("--db"),
                        QStringLiteral("sqlite:") + data + QStringLiteral("/exchange.sqlite"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:0")});
        QVERIFY(exchange.waitForStarted());
        static const QRegularExpression listening(QStringLiteral("listening on (http://[^\\s]+)"));
        QString url;
        QByteArray output;
        // Up to 300 waits of 100 ms, about 30 s. The loop ends early once the URL appears or the
        // process exits.
        for (int i = 0; i < 300 && url.isEmpty() && exchange.state() == QProcess::Running; ++i) {
            exchange.waitForReadyRead(100);
            output += exchange.readAllStandardOutput();
            // The whole output so far is matched each time, because the line may arrive split
            // across reads.
            url = listening.match(QString::fromUtf8(output)).captured(1);
        }
        QVERIFY2(!url.isEmpty(), (output + exchange.readAllStandardError()).constData());
        ExchangeClient client(url);
        const QString time = client.serverTime();
        // The server is stopped before the checks, because a failed QVERIFY returns at once and
        // would leave it running.
        exchange.terminate();
        exchange.waitForFinished(10000);
        QVERIFY2(!time.isEmpty(), qPrintable(url));
        // Proves the database was created at the --db path given on the command line.
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/exchange.sqlite")));
    }
};

// QTEST_MAIN supplies main and runs every private slot in declaration order.
QTEST_MAIN(TestPackages)
#include "tst_packages.moc"
