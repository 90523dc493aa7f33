// The update from end to end: an exchange over HTTPS serves a newer package and its
// digest; the terminal's update check hands over to the real updater, which installs
// the package into a temporary per-user installation and starts the new version; bad
// packages are refused and the old version keeps working.

#include "ExchangeProcess.h"
#include "deploy/ProxySources.h"
#include "deploy/StartupUpdate.h"
#include "deploy/UpdaterCommand.h"
#include "service/MessageBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

const QString NewVersion = QStringLiteral("9.0.0.0");
// The good package's file name, in the Debian form name_version_architecture.deb. It is also the
// link the exchange hands out.
const QString Package = QStringLiteral("brontal_9.0.0.0_all.deb");

// Passed to StartupUpdate in place of the machine's own sources; every answer is an empty string.
class NoProxy : public ProxySources
{
public:
    QString systemProxy() const override { return {}; }
    QString defaultBrowserProgram() const override { return {}; }
    QString homeDir() const override { return {}; }
};

// Fails on any short write. Permissions are set after closing and only when some are given, so the
// default empty set leaves the file as created.
bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return perms == QFile::Permissions() || f.setPermissions(perms);
}

// A missing or unreadable file reads as an empty array, so comparisons such as the started marker
// simply see no content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner read, write and execute; group and others read and execute. Both the terminal script and
// the updater file get these bits.
const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A terminal stand-in: says which version it is in a file beside itself.
QByteArray terminalScript(const QByteArray &version)
{
    // Writes the version into a file named started, in the script's own folder found through
    // dirname of $0. The test can then tell which version ran: echo adds a newline, so "new"
    // leaves "new\n".
    return "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/started\"\n";
}

// Waits up to sixty seconds. It is true only for a normal exit with code 0, so a crash, a timeout
// or a nonzero code all count as failure.
bool run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One line in sha256sum form: the lowercase hex digest, two spaces, the bare file name and a
// newline.
QString sha256Line(const QString &file)
{
    return QString::fromLatin1(QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha256).toHex()) + "  "
           + QFileInfo(file).fileName() + '\n';
}

} // namespace

// Builds good and faulty packages, serves them from an exchange process over HTTPS with a
// self-signed certificate, and runs the real updater against throw-away installations.
// initTestCase must succeed first, because every test relies on m_updates, m_cert and the running
// m_exchange it sets up.
class TestUpdaterE2e : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Folder the exchange serves packages and digests from, passed to it as --updates.
    QString m_updates;
    // Self-signed certificate for localhost. It serves as the server's certificate and as the CA
    // file the updater is told to trust.
    QString m_cert;
    ExchangeProcess m_exchange;

    // A package named `name` whose program folder holds `script` as the terminal.
    bool buildPackage(const QString &name, const QByteArray &packageName, const QByteArray &script)
    {
        // Lays out a package tree: DEBIAN/control holds the metadata, and the program folder holds
        // the terminal script and an updater file.
        const QString root = m_dir.filePath(QStringLiteral("pkg-") + name);
        const QString program = root + QStringLiteral("/usr/lib/brontal");
        // packageName fills the Package field, which only the other-program package changes. The
        // version is always NewVersion.
        const QByteArray control = "Package: " + packageName + "\nVersion: " + NewVersion.toLatin1()
                                   + "\nArchitecture: all\nMaintainer: Test <test@example.com>\nDescription: test\n";
        // The && chain stops at the first failing step. --root-owner-group records root ownership
        // without needing root, and -Zgzip selects gzip compression. The result lands in the
        // served folder under name.
        return QDir().mkpath(root + QStringLiteral("/DEBIAN")) && QDir().mkpath(program)
               && writeFile(root + QStringLiteral("/DEBIAN/control"), control)
               && writeFile(program + QStringLiteral("/brontal"), script, Executable)
               && writeFile(program + QStringLiteral("/brontal-updater"), "new updater", Executable)
               && run(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"),
                                                   QStringLiteral("--build"), root, m_updates + u'/' + name});
    }

    // The digest sits beside its package as name.sha256. Any text is accepted, which the
    // malformed-digest package relies on.
    bool publishDigest(const QString &name, const QString &line)
    {
        return writeFile(m_updates + u'/' + name + QStringLiteral(".sha256"), line.toUtf8());
    }

    // A per-user installation of the old version.
    QString oldInstallation(const QString &name)
    {
        // Each caller gets its own folder, so rows do not share files. An empty return means the
        // setup failed.
        const QString dir = m_dir.filePath(QStringLiteral("inst-") + name);
        if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/brontal"), terminalScript("old"), Executable)
            || !writeFile(dir + QStringLiteral("/brontal-updater"), "old updater", Executable))
            return {};
        return dir;
    }

    // Runs the updater as the terminal starts it, without a user to answer; its error output.
    QByteArray runUpdater(const UpdaterCommand &command, int *exitCode)
    {
        // The variable is present only while the command is prepared and is removed before
        // start(), so it does not stay in this process's environment for later tests.
        qputenv("BRONTAL_UPDATER_BATCH", "1");
        QProcess updater;
        // BRONTAL_UPDATER_BINARY is a build-time macro holding the path of the real updater.
        command.prepare(&updater, QStringLiteral(BRONTAL_UPDATER_BINARY));
        qunsetenv("BRONTAL_UPDATER_BATCH");
        updater.start();
        // Two minutes at most. On timeout the updater is killed and reaped, and the abnormal exit
        // makes the exit code -1.
        if (!updater.waitForFinished(120000)) {
            updater.kill();
            updater.waitForFinished();
        }
        *exitCode = updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
        // Only standard error is returned; the refusal rows look for their messages there.
        return updater.readAllStandardError();
    }

    // The command the terminal would issue: the current version, NewVersion, the target folder
    // with a trailing slash, the package's address on the exchange, and the test certificate as
    // CA.
    UpdaterCommand command(const QString &installation, const QString &packageName)
    {
        UpdaterCommand c;
        c.moduleName = QStringLiteral("brontal");
        c.curVersion = QStringLiteral("0.1.0.1");
        c.actVersion = NewVersion;
        c.initialDir = installation + u'/';
        c.downloadURL = m_exchange.baseUrl() + QStringLiteral("/updates/") + packageName;
        c.language = QStringLiteral("ru");
        c.caFile = m_cert;
        return c;
    }

private slots:
    // Without dpkg-deb no package can be built, so the whole case is skipped.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("dpkg-deb is not installed");
        QVERIFY(m_dir.isValid());
        m_updates = m_dir.filePath(QStringLiteral("updates"));
        QVERIFY(QDir().mkpath(m_updates));
        QVERIFY(run(QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                     "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                    m_dir.path()));
        m_cert = m_dir.filePath(QStringLiteral("cert.pem"));

        // The new version, and what a careless or hostile publisher might put beside it.
        QVERIFY(buildPackage(Package, "brontal", terminalScript("new")));
        QVERIFY(publishDigest(Package, sha256Line(m_updates + u'/' + Package)));
        // Built with a different script, but given the good package's digest line renamed to this
        // file. The names agree and the hash does not.
        QVERIFY(buildPackage(QStringLiteral("wrong-digest.deb"), "brontal", terminalScript("evil")));
        QVERIFY(publishDigest(QStringLiteral("wrong-digest.deb"), sha256Line(m_updates + u'/' + Package)
                                                                      .replace(Package, QStringLiteral("wrong-digest.deb"))));
        // No digest is published for this one.
        QVERIFY(buildPackage(QStringLiteral("no-digest.deb"), "brontal", terminalScript("unchecked")));
        // The Package field names a different program, while its digest is correct.
        QVERIFY(buildPackage(QStringLiteral("other-program.deb"), "brontal-exchange", terminalScript("other")));
        QVERIFY(publishDigest(QStringLiteral("other-program.deb"), sha256Line(m_updates + u'/' + "other-program.deb")));
        // The first half of the good package, with a digest of exactly those bytes, so the digest
        // matches but the archive is broken.
        const QByteArray whole = readFile(m_updates + u'/' + Package);
        QVERIFY(writeFile(m_updates + QStringLiteral("/truncated.deb"), whole.left(whole.size() / 2)));
        QVERIFY(publishDigest(QStringLiteral("truncated.deb"), sha256Line(m_updates + QStringLiteral("/truncated.deb"))));
        // A copy of the good package whose digest file holds text that is no digest at all.
        QVERIFY(publishDigest(QStringLiteral("bad-digest-text.deb"), QStringLiteral("not a digest\n")));
        QVERIFY(QFile::copy(m_updates + u'/' + Package, m_updates + QStringLiteral("/bad-digest-text.deb")));

        // A plain exchange without demo data or test clock. It runs TLS with the certificate and
        // key, serves m_updates, and announces NewVersion with Package as the download link.
        ExchangeProcess::Options options;
        options.demo = false;
        options.testClock = false;
        options.extraArgs = QStringList{QStringLiteral("--tls-cert"), m_cert, QStringLiteral("--tls-key"),
                                        m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("--updates"), m_updates,
                                        QStringLiteral("--newest-version"), NewVersion,
                                        QStringLiteral("--download-link"), Package};
        QVERIFY2(m_exchange.start(options), qPrintable(m_exchange.errorText()));
        // Confirms TLS is on; every later address is built from baseUrl.
        QVERIFY(m_exchange.baseUrl().startsWith(QLatin1String("https://")));
    }

    // Each test runs with MessageBox in test mode, so queued answers stand in for the user;
    // cleanup switches it back off.
    void init() { MessageBox::setTestMode(true); }
    void cleanup() { MessageBox::setTestMode(false); }

    void updatesAndStartsNewVersion()
    {
        // The terminal's side: the check says outdated, the user agrees, the exchange
        // names its package, and the updater is handed the command.
        QTemporaryDir appData;
        // The update check points at the exchange, trusts the test certificate, and uses an empty
        // app data folder.
        auto c = std::make_unique<StartupUpdate>();
        c->setProxySources(std::make_shared<NoProxy>());
        c->setSoftwareID(QStringLiteral(BRONTAL_SOFTWARE_ID));
        c->setServerPath(m_exchange.baseUrl());
        c->setCaFile(m_cert);
        c->files().setAppDataDir(appData.path());
        // The real updater is copied to the place StartupUpdate expects it under the app data
        // folder, so the program handed to the launcher can be compared with that path.
        const QString updaterCopy = c->files().updaterPath(QStringLiteral("tst_updater_e2e"));
        QVERIFY(QDir().mkpath(QFileInfo(updaterCopy).path()));
        QVERIFY(QFile::copy(QStringLiteral(BRONTAL_UPDATER_BINARY), updaterCopy));
        QString program;
        std::unique_ptr<UpdaterCommand> handed;
        // The launcher only records the program and a copy of the command, then reports success
        // without starting anything.
        c->setLauncher([&](const QString &p, const UpdaterCommand &cmd) {
            program = p;
            handed = std::make_unique<UpdaterCommand>(cmd);
            return true;
        });
        // The queued yes answers the question of whether to update.
        MessageBox::queueAnswer(QMessageBox::Yes);
        QCOMPARE(c->Execute(), int(StartupUpdate::UpdaterStarted));
        QCOMPARE(program, updaterCopy);
        QVERIFY(handed);
        QCOMPARE(handed->actVersion, NewVersion);
        QCOMPARE(handed->downloadURL, m_exchange.baseUrl() + QStringLiteral("/updates/") + Package);
        QCOMPARE(handed->caFile, m_cert);

        // The running program here is the test, not a terminal: the same command, aimed
        // at a terminal installation of the user's.
        const QString installation = oldInstallation(QStringLiteral("ok"));
        QVERIFY(!installation.isEmpty());
        // Only the module name and target folder are replaced. The version, address and CA from
        // the check are kept.
        handed->moduleName = QStringLiteral("brontal");
        handed->initialDir = installation + u'/';
        int exitCode = -1;
        const QByteArray errors = runUpdater(*handed, &exitCode);
        // On failure the message shows the updater's standard error.
        QVERIFY2(exitCode == 0, errors.constData());

        // Both files now hold the package's contents, and the terminal stays executable.
        QCOMPARE(readFile(installation + QStringLiteral("/brontal")), terminalScript("new"));
        QCOMPARE(readFile(installation + QStringLiteral("/brontal-updater")), QByteArray("new updater"));
        QVERIFY(QFileInfo(installation + QStringLiteral("/brontal")).isExecutable());
        // Polls up to twenty seconds, since the started marker is written by the new script the
        // updater launched, not by the updater itself.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(installation + QStringLiteral("/started")), QByteArray("new\n"), 20000);
        // Exactly three files remain, hidden ones included, so nothing temporary is left in the
        // installation.
        QCOMPARE(QDir(installation).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("brontal"), QStringLiteral("brontal-updater"), QStringLiteral("started")}));
    }

    void refusesBadPackages_data()
    {
        QTest::addColumn<QString>("url"); // file name under /updates/, or a whole address
        QTest::addColumn<bool>("trustCa");
        // The text fragment the updater's error output must contain for the row.
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong digest") << QStringLiteral("wrong-digest.deb") << true
                                      << QStringLiteral("не совпадает с опубликованной контрольной суммой");
        QTest::newRow("no digest") << QStringLiteral("no-digest.deb") << true
                                   << QStringLiteral("не опубликовал контрольную сумму");
        QTest::newRow("digest not a digest") << QStringLiteral("bad-digest-text.deb") << true
                                             << QStringLiteral("Контрольная сумма обновления имеет неверный формат");
        QTest::newRow("truncated package") << QStringLiteral("truncated.deb") << true
                                           << QStringLiteral("не является пакетом программы brontal");
        QTest::newRow("another program's package")
            << QStringLiteral("other-program.deb") << true
            << QStringLiteral("не является пакетом программы brontal: brontal-exchange");
        // A package that does not exist is reported the same way as a missing digest.
        QTest::newRow("missing package") << QStringLiteral("brontal_9.9.deb") << true
                                         << QStringLiteral("не опубликовал контрольную сумму");
        // The good package, but with no CA given, so the self-signed certificate fails
        // verification.
        QTest::newRow("server not trusted") << Package << false
                                            << QStringLiteral("Сертификат сервера обновлений не прошел проверку");
        // A whole address that replaces the exchange's. Plain HTTP to another host must be
        // refused.
        QTest::newRow("plain HTTP from afar") << QStringLiteral("http://updates.example/brontal.deb") << true
                                              << QStringLiteral("только по защищенному соединению");
    }

    void refusesBadPackages()
    {
        QFETCH(QString, url);
        QFETCH(bool, trustCa);
        QFETCH(QString, shown);
        // The folder is named after the row tag with spaces turned into dashes, so each row has
        // its own installation.
        const QString installation = oldInstallation(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(!installation.isEmpty());
        UpdaterCommand c = command(installation, url);
        // An address with a scheme replaces the download address entirely.
        if (url.contains(QLatin1String("://")))
            c.downloadURL = url;
        // With caFile empty, the updater has nothing that vouches for the self-signed certificate.
        if (!trustCa)
            c.caFile.clear();
        int exitCode = -1;
        const QString errors = QString::fromUtf8(runUpdater(c, &exitCode));
        // Every refusal exits with 1. The output must give both the specific reason and the notice
        // that the installed version is unchanged.
        QCOMPARE(exitCode, 1);
        QVERIFY2(errors.contains(shown), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("Установленная версия программы не изменена")), qPrintable(errors));

        // The old version is whole and still starts.
        QCOMPARE(QDir(installation).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("brontal"), QStringLiteral("brontal-updater")}));
        QCOMPARE(readFile(installation + QStringLiteral("/brontal-updater")), QByteArray("old updater"));
        // Running the old script proves it still works, and its marker must read "old\n".
        QVERIFY(run(installation + QStringLiteral("/brontal"), {}));
        QCOMPARE(readFile(installation + QStringLiteral("/started")), QByteArray("old\n"));
    }
};

// The .moc include supplies the meta-object for the test class declared in this .cpp file.
QTEST_MAIN(TestUpdaterE2e)
#include "tst_updater_e2e.moc"
