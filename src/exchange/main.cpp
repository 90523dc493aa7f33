// brontal-exchange: the exchange server (SOAP services over HTTP(S)), and operator
// commands on its database and its certificate authority ("user add|passwd|cert|list
// ...", "lots import FILE.csv", "ca init", "audit", "protocol", "backup", "restore").

#include "demo/DemoData.h"
#include "engine/ActivityMarks.h"
#include "engine/CertificateAuthority.h"
#include "engine/Clock.h"
#include "engine/DealScheduler.h"
#include "metrics/ExchangeMetrics.h"
#include "server/HttpServer.h"
#include "server/InstanceFigures.h"
#include "server/Logger.h"
#include "server/OperationsEndpoints.h"
#include "server/RequestRouter.h"
#include "server/SignalWatcher.h"
#include "server/SoapDispatcher.h"
#include "server/UpdateFolder.h"
#include "services/ChangeStreams.h"
#include "services/ChangeWaiters.h"
#include "services/ServiceConfig.h"
#include "services/Services.h"

#include <sqlite3.h>
#include "services/SoapService.h"
#include "store/Database.h"
#include "store/ChangeNotes.h"
#include "store/DatabasePool.h"
#include "commands/OperatorCommands.h"
#include "Operations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QSysInfo>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace exchange;

namespace {

// Prints the message to stderr after the program's name and returns 2, the exit status for a bad
// command line; failures while running return 1 instead.
int usageError(const QString &text)
{
    std::fprintf(stderr, "brontal-exchange: %s\n", qUtf8Printable(text));
    return 2;
}

// Reads the whole file at once. On failure `error` gets "path: reason" and `contents` is left as
// it was. It serves the TLS certificate and key, both at start and on SIGHUP, and every
// certificate authority file.
bool readFile(const QString &path, QByteArray *contents, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *contents = file.readAll();
    return true;
}

// QStandardPaths builds this location from the application name, so it gives the intended folder
// only after main has called setApplicationName.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The folder is created first because SQLite creates a database file but not its missing parent
// folders. A failed mkpath is not checked here; it shows up later when the pool cannot open the
// file.
QString defaultDatabaseUrl()
{
    const QString dir = dataFolder();
    QDir().mkpath(dir);
    return QStringLiteral("sqlite:") + QDir(dir).filePath(QStringLiteral("exchange.sqlite"));
}

// `--config FILE` (or `--config=FILE`) replaced by the options the file names, put
// before the command line's own. Lines: "name = value", "name" for a flag, blanks and
// "# comments" ignored. An unknown name is left for the parser to refuse.
bool withConfigFile(QStringList *arguments, QString *error)
{
    // The last `--config` wins if several are given. A bare `--config` with nothing after it is
    // kept in `rest`, so the parser later reports the missing value. `--config=` with an empty
    // name removes itself and reads nothing.
    QString file;
    QStringList rest;
    for (int i = 0; i < arguments->size(); ++i) {
        const QString &a = arguments->at(i);
        if (a == QLatin1String("--config") && i + 1 < arguments->size()) {
            file = arguments->at(++i);
        } else if (a.startsWith(QLatin1String("--config="))) {
            file = a.mid(9);
        } else {
            rest << a;
        }
    }
    if (file.isEmpty())
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("--config: cannot read %1: %2").arg(file, f.errorString());
        return false;
    }
    // Each line becomes "--name", plus the value as a separate argument when the line has '='.
    // Only the first '=' splits, so "name = a=b" gives the value "a=b".
    QStringList fromFile;
    int number = 0;
    while (!f.atEnd()) {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the file's own line number.
        ++number;
        // The Text open mode plus trimmed() drops the line ending, including a trailing carriage
        // return, and surrounding spaces.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const int eq = line.indexOf(u'=');
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        // A name starting with '-' would turn into "---name", and "config" would nest files, so
        // both are refused together with an empty name.
        if (name.isEmpty() || name.startsWith(u'-') || name == QLatin1String("config")) {
            *error = QStringLiteral("--config: %1 line %2: expected \"name = value\"").arg(file).arg(number);
            return false;
        }
        fromFile << QStringLiteral("--") + name;
        if (eq >= 0)
            fromFile << line.mid(eq + 1).trimmed();
    }
    // The program name first, then the file's options, then the command line's.
    *arguments = rest.mid(0, 1) + fromFile + rest.mid(1);
    return true;
}

// Demo keys live beside a database file, else in the data folder.
QString demoKeysFolder(const QString &dbUrl)
{
    // The scheme prefix is matched case-insensitively. Example: "sqlite:/srv/db/x.sqlite" gives
    // "/srv/db/demo-keys". "sqlite::memory:" leaves ":memory:", which starts with ':', and a
    // PostgreSQL URL leaves an empty file; both fall back to the data folder. A relative file is
    // resolved against the working directory.
    const QString sqlite = QStringLiteral("sqlite:");
    const QString file = dbUrl.startsWith(sqlite, Qt::CaseInsensitive) ? dbUrl.mid(sqlite.size()) : QString();
    const QString base = file.isEmpty() || file.startsWith(QLatin1Char(':')) ? dataFolder()
                                                                            : QFileInfo(file).absolutePath();
    return QDir(base).filePath(QStringLiteral("demo-keys"));
}

// The address clients reach: a wildcard listen address names no host.
QString derivedPublicUrl(const HttpServer &server, const QString &listenHost)
{
    if (listenHost != QLatin1String("0.0.0.0") && listenHost != QLatin1String("::"))
        return server.url();
    return QStringLiteral("%1://%2:%3")
        .arg(server.isTls() ? QStringLiteral("https") : QStringLiteral("http"), QSysInfo::machineHostName(),
             QString::number(server.port()));
}

// Where terminals download the newest version: a plain file name given as the link is
// a file of the updates folder; without a link, the folder's only package if it holds
// exactly one; else the link as given, or /download.
QString downloadLinkOf(const QString &given, const UpdateFolder *updates, const QString &publicUrl)
{
    // Trailing slashes are removed before the updates prefix is appended, so a public URL ending
    // in '/' does not produce a double slash.
    QString base = publicUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    base += QLatin1String(UpdateFolder::PathPrefix);
    // A link containing "://" is a full URL and is returned as given. A plain name is joined to
    // the updates path even if the folder lacks that file; only a warning is logged then.
    if (updates && !given.isEmpty() && !given.contains(QLatin1String("://"))) {
        if (updates->fileFor(given).isEmpty())
            Logger::warn(QStringLiteral("--download-link: %1 is not a file of %2").arg(given, updates->dir()));
        return base + given;
    }
    if (!given.isEmpty())
        return given;
    if (updates) {
        const QStringList debs = QDir(updates->dir()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Zero packages and several packages both log the warning and fall through to the
        // /download default.
        if (debs.size() == 1)
            return base + debs.first();
        Logger::warn(QStringLiteral("--updates: %1 packages in %2; name the newest with --download-link")
                         .arg(debs.size())
                         .arg(updates->dir()));
    }
    return publicUrl + QStringLiteral("/download");
}

} // namespace

int main(int argc, char *argv[])
{
    // SQLite's memory statistics take one process-wide lock on every allocation, which
    // the worker threads would queue for; nothing here reads them. Must precede any use.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QCoreApplication app(argc, argv);
    // Must come before anything that calls dataFolder(), such as the default database URL and the
    // CA folder, because the data location includes this name.
    QCoreApplication::setApplicationName(QStringLiteral("brontal-exchange"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The exchange server of the Brontal terminal.\n"
                       "Operator commands: user add|passwd|cert|list ..., lots import FILE.csv, ca init, "
                       "audit [--session N] [--since ISO-TIME] [--csv], protocol --session N --out FILE.xlsx, "
                       "backup FILE, restore FILE"));
    parser.addHelpOption();
    // Everything after the command word belongs to the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Every value stays text until it is checked below. Defaults are given as strings, and each
    // numeric option goes through the same toInt-and-range test as a value from the command line
    // or the config file.
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address and port to serve on (port 0: any free port)."),
                                          QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8450"));
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("Database: sqlite:FILE, sqlite::memory: or postgresql://..."),
                                      QStringLiteral("URL"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Fill an empty database with demo data."));
    const QCommandLineOption demoKeysOption(
        QStringLiteral("demo-keys"),
        QStringLiteral("Folder for the demo's keys and authority (default: beside the database file, else the data "
                       "folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption publicUrlOption(
        QStringLiteral("public-url"),
        QStringLiteral("Address clients use to reach this server (default: from --listen)."), QStringLiteral("URL"));
    const QCommandLineOption tlsCertOption(
        QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this PEM certificate."), QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"), QStringLiteral("PEM private key of --tls-cert."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption logLevelOption(QStringLiteral("log-level"), QStringLiteral("error, warn, info or debug."),
                                            QStringLiteral("LEVEL"), QStringLiteral("info"));
    const QCommandLineOption logFormatOption(
        QStringLiteral("log-format"),
        QStringLiteral("text, json (one object per line) or journald (priority prefixes, for the systemd journal)."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Worker threads."),
                                           QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption maxBodyOption(QStringLiteral("max-body"), QStringLiteral("Largest request body accepted."),
                                           QStringLiteral("BYTES"), QStringLiteral("1048576"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Idle connections close after this; also the time a "
                                                          "client gets to send one request."),
                                           QStringLiteral("SECONDS"), QStringLiteral("30"));
    const QCommandLineOption maxConnectionsOption(
        QStringLiteral("max-connections"), QStringLiteral("Open connections at most (kept-alive terminals hold one each)."),
        QStringLiteral("N"), QStringLiteral("10000"));
    const QCommandLineOption perAddressOption(QStringLiteral("max-connections-per-address"),
                                              QStringLiteral("Open connections at most from one client address."),
                                              QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption loginRateOption(
        QStringLiteral("login-rate"),
        QStringLiteral("Logins per second from one client address after a burst of four times as many."),
        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption testClockOption(
        QStringLiteral("enable-test-clock"),
        QStringLiteral("Tests only: let POST /test/clock move the server's time."));
    const QCommandLineOption dealIntervalOption(
        QStringLiteral("deal-interval"),
        QStringLiteral("Seconds between runs that make the deals of lots whose countdown ended (0: never)."),
        QStringLiteral("SECONDS"), QStringLiteral("5"));
    const QCommandLineOption softwareIdOption(
        QStringLiteral("software-id"),
        QStringLiteral("Application identifier of terminals the services accept (repeatable)."), QStringLiteral("ID"));
    const QCommandLineOption newestVersionOption(QStringLiteral("newest-version"),
                                                 QStringLiteral("Newest terminal version; older ones are told to update."),
                                                 QStringLiteral("A.B.C.D"), QStringLiteral(BRONTAL_VERSION));
    const QCommandLineOption downloadLinkOption(QStringLiteral("download-link"),
                                                QStringLiteral("Where terminals download the newest version."),
                                                QStringLiteral("URL"));
    const QCommandLineOption updatesOption(
        QStringLiteral("updates"),
        QStringLiteral("Serve the files of DIR (new terminal packages and their .sha256 digests) read-only under "
                       "/updates/NAME; a plain file name as --download-link names one of them."),
        QStringLiteral("DIR"));
    const QCommandLineOption idleOption(QStringLiteral("session-idle"),
                                        QStringLiteral("Minutes a session key lives without use."),
                                        QStringLiteral("MINUTES"), QStringLiteral("480"));
    const QCommandLineOption caFileOption(
        QStringLiteral("ca-file"),
        QStringLiteral("Certificates (PEM) of the authorities signature logins must chain to (repeatable; default: "
                       "the exchange's own, made by \"ca init\")."),
        QStringLiteral("PEM"));
    const QCommandLineOption signingWindowOption(
        QStringLiteral("signing-window"),
        QStringLiteral("Seconds a signature's signing time may be from the server's time."), QStringLiteral("SECONDS"),
        QStringLiteral("300"));
    const QCommandLineOption metricsListenOption(
        QStringLiteral("metrics-listen"),
        QStringLiteral("Serve /metrics (and /healthz, /readyz) on this address and port of its own, plain HTTP; the "
                       "public port then has no /metrics."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption drainTimeoutOption(
        QStringLiteral("drain-timeout"),
        QStringLiteral("On SIGTERM, seconds the requests in flight get to finish before the server stops."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption maxWaitsOption(
        QStringLiteral("max-waits"),
        QStringLiteral("Terminals' waits for a change (WaitForChange) held at once; beyond it they are answered at "
                       "once and poll."),
        QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption waitsPerAddressOption(
        QStringLiteral("max-waits-per-address"),
        QStringLiteral("Waits for a change held at once for one client address."), QStringLiteral("N"),
        QStringLiteral("200"));
    const QCommandLineOption streamEventsOption(
        QStringLiteral("stream-events"),
        QStringLiteral("Change stream events sent a second at most, about: with many streams each gathers the "
                       "changes longer."),
        QStringLiteral("N"), QString::number(ChangeStreams::kEventsPerSecond));
    const QCommandLineOption noStreamsOption(
        QStringLiteral("no-change-streams"),
        QStringLiteral("Offer no change streams: terminals wait for changes (WaitForChange) instead. For a proxy in "
                       "front that holds chunked answers back."));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Read options from FILE: one \"name = value\" (or a bare flag name) per line, # starts a "
                       "comment; the command line overrides it."),
        QStringLiteral("FILE"));
    // The config option is added outside `serverOptions` because the SIGHUP handler adds both
    // again to a fresh parser of its own.
    parser.addOption(configOption);
    // This list is kept as a value so the reload handler can rebuild a parser with exactly the
    // same options and read the same names.
    const QList<QCommandLineOption> serverOptions{
        listenOption, dbOption, demoOption, demoKeysOption, publicUrlOption, tlsCertOption, tlsKeyOption, logLevelOption,
        logFormatOption,
        threadsOption, maxBodyOption, timeoutOption, maxConnectionsOption, perAddressOption,
        loginRateOption, testClockOption, dealIntervalOption, softwareIdOption,
        newestVersionOption, downloadLinkOption, updatesOption, idleOption, caFileOption, signingWindowOption,
        metricsListenOption, drainTimeoutOption, maxWaitsOption, waitsPerAddressOption, streamEventsOption,
        noStreamsOption};
    parser.addOptions(serverOptions);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("Operator command (optional)."),
                                 QStringLiteral("[user|lots|ca|audit|protocol|backup|restore ...]"));
    // Options from a file come first, so that the command line overrides them.
    QStringList arguments = app.arguments();
    QString configError;
    // The config file is expanded before process() sees the arguments. A file error exits with
    // status 2, like any other usage error.
    if (!withConfigFile(&arguments, &configError))
        return usageError(configError);
    // process() prints its own error and exits on an unknown option or a missing value, and it
    // answers --help itself. Nothing after this line sees bad option syntax.
    parser.process(arguments);

    // The log level and format are set first, so every later message, including errors from
    // operator commands, already uses them.
    Logger::Level level;
    if (!Logger::parseLevel(parser.value(logLevelOption), &level))
        return usageError(QStringLiteral("unknown log level \"%1\"").arg(parser.value(logLevelOption)));
    Logger::setLevel(level);
    Logger::Format format;
    if (!Logger::parseFormat(parser.value(logFormatOption), &format))
        return usageError(QStringLiteral("unknown log format \"%1\" (text, json or journald)").arg(parser.value(logFormatOption)));
    Logger::setFormat(format);
    bool intervalOk = false;
    const int dealInterval = parser.value(dealIntervalOption).toInt(&intervalOk);
    // This check runs before operator commands branch off, so a bad --deal-interval refuses
    // operator commands as well as the server.
    if (!intervalOk || dealInterval < 0 || dealInterval > 3600)
        return usageError(QStringLiteral("--deal-interval takes 0 to 3600 seconds"));

    // An explicit --db leaves the data folder untouched; the default creates it.
    const QString dbUrl = parser.isSet(dbOption) ? parser.value(dbOption) : defaultDatabaseUrl();
    const QString caDir = QDir(dataFolder()).filePath(QStringLiteral("ca"));
    const QStringList command = parser.positionalArguments();
    // Any positional word means an operator command: it runs against the same database URL and
    // returns its status without starting the server.
    if (!command.isEmpty()) {
        static const QStringList known{QStringLiteral("user"),     QStringLiteral("lots"),   QStringLiteral("ca"),
                                       QStringLiteral("audit"),    QStringLiteral("protocol"),
                                       QStringLiteral("backup"),   QStringLiteral("restore")};
        // Only the first word is checked here; the words after it go to runOperatorCommand
        // unchanged.
        if (!known.contains(command.first()))
            return usageError(QStringLiteral("unknown command \"%1\"").arg(command.first()));
        // Certificates are issued by the authority the exchange trusts: the folder of a
        // --ca-file, the demo's beside the database, then the one "ca init" made.
        QStringList caSearch;
        for (const QString &file : parser.values(caFileOption))
            caSearch << QFileInfo(file).absolutePath();
        caSearch << QFileInfo(demoAuthorityFile(parser.isSet(demoKeysOption) ? parser.value(demoKeysOption)
                                                                             : demoKeysFolder(dbUrl)))
                        .absolutePath();
        caSearch << caDir;
        // The command's result becomes the process exit status.
        return runOperatorCommand(command, dbUrl, caDir, caSearch);
    }

    HttpServer::Options options;
    QString error;
    if (!HttpServer::parseListenAddress(parser.value(listenOption), &options.address, &options.port, &error))
        return usageError(error);
    // Scrapes and probes get a small server of their own, off the public port.
    HttpServer::Options metricsOptions;
    metricsOptions.threads = 1;
    metricsOptions.connectionLimit = 64;
    metricsOptions.connectionsPerAddress = 64;
    // Besides starting the extra server, this decides whether the public port still answers
    // /metrics (see setOperations below).
    const bool separateMetrics = parser.isSet(metricsListenOption);
    if (separateMetrics
        && !HttpServer::parseListenAddress(parser.value(metricsListenOption), &metricsOptions.address,
                                           &metricsOptions.port, &error))
        return usageError(QStringLiteral("--metrics-listen: ") + error);
    bool ok = false;
    // 0 is allowed: the drain check then quits at its first tick, about 20 ms after the stop
    // signal, cutting off any request still running.
    const int drainTimeoutSec = parser.value(drainTimeoutOption).toInt(&ok);
    if (!ok || drainTimeoutSec < 0 || drainTimeoutSec > 3600)
        return usageError(QStringLiteral("--drain-timeout takes 0 to 3600 seconds"));
    options.threads = parser.value(threadsOption).toInt(&ok);
    if (!ok || options.threads < 1 || options.threads > 256)
        return usageError(QStringLiteral("--threads expects 1..256"));
    // Read as 64-bit, with a floor of 1024 bytes and no upper bound.
    options.maxBodyBytes = parser.value(maxBodyOption).toLongLong(&ok);
    if (!ok || options.maxBodyBytes < 1024)
        return usageError(QStringLiteral("--max-body expects at least 1024 bytes"));
    options.connectionTimeoutSec = parser.value(timeoutOption).toInt(&ok);
    if (!ok || options.connectionTimeoutSec < 1)
        return usageError(QStringLiteral("--timeout expects a number of seconds"));
    options.connectionLimit = parser.value(maxConnectionsOption).toInt(&ok);
    if (!ok || options.connectionLimit < 16 || options.connectionLimit > 1000000)
        return usageError(QStringLiteral("--max-connections expects 16..1000000"));
    options.connectionsPerAddress = parser.value(perAddressOption).toInt(&ok);
    if (!ok || options.connectionsPerAddress < 1 || options.connectionsPerAddress > 1000000)
        return usageError(QStringLiteral("--max-connections-per-address expects 1..1000000"));
    ChangeWaiters::Limits waitLimits;
    // 0 is accepted for both wait limits, unlike the connection limits, which need at least 16 and
    // 1.
    waitLimits.perInstance = parser.value(maxWaitsOption).toInt(&ok);
    if (!ok || waitLimits.perInstance < 0 || waitLimits.perInstance > 1000000)
        return usageError(QStringLiteral("--max-waits expects 0..1000000"));
    waitLimits.perAddress = parser.value(waitsPerAddressOption).toInt(&ok);
    if (!ok || waitLimits.perAddress < 0 || waitLimits.perAddress > 1000000)
        return usageError(QStringLiteral("--max-waits-per-address expects 0..1000000"));
    const int streamEvents = parser.value(streamEventsOption).toInt(&ok);
    // The default comes from ChangeStreams::kEventsPerSecond, so a changed constant still has to
    // lie inside 100..10000000 to pass this check.
    if (!ok || streamEvents < 100 || streamEvents > 10000000)
        return usageError(QStringLiteral("--stream-events expects 100..10000000"));
    options.slowPerSecond = parser.value(loginRateOption).toInt(&ok);
    if (!ok || options.slowPerSecond < 1 || options.slowPerSecond > 10000)
        return usageError(QStringLiteral("--login-rate expects 1..10000"));
    // The burst is four times the rate, as the option's help says. Example: the default of 5 per
    // second allows 20 logins in a burst.
    options.slowBurst = 4 * options.slowPerSecond;
    // Password and signature checks are slow on purpose: the login service has a lane
    // of its own.
    const QString loginPath = wire::loginService().path;
    // The path is captured by value, so the predicate holds its own copy. A case-insensitive match
    // sends login requests to the slow lane that slowPerSecond and slowBurst govern.
    options.isSlow = [loginPath](const ServerRequest &r) {
        return r.path.compare(loginPath, Qt::CaseInsensitive) == 0;
    };
    // One TLS file without the other is a usage error (status 2); an unreadable file is a runtime
    // error (status 1).
    if (parser.isSet(tlsCertOption) != parser.isSet(tlsKeyOption))
        return usageError(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(tlsCertOption)) {
        if (!readFile(parser.value(tlsCertOption), &options.tlsCertPem, &error)
            || !readFile(parser.value(tlsKeyOption), &options.tlsKeyPem, &error)) {
            Logger::error(error);
            return 1;
        }
    }

    // The pool hands out one Database per thread through forThisThread(), which the dispatcher,
    // the change streams, the operations endpoints and the timers below all call.
    std::unique_ptr<DatabasePool> pool = DatabasePool::open(dbUrl, &error);
    if (!pool) {
        Logger::error(QStringLiteral("cannot open the database: %1").arg(error));
        return 1;
    }
    // Migration runs before demo data, services or the deal scheduler touch the schema.
    if (!pool->migrate(&error)) {
        Logger::error(QStringLiteral("cannot prepare the database: %1").arg(error));
        return 1;
    }
    QStringList caFiles = parser.values(caFileOption);
    // An explicit --ca-file replaces the authority made by "ca init", which is used only if its
    // certificate file exists. The demo authority below is added in either case.
    if (caFiles.isEmpty()) {
        const QString own = QDir(caDir).filePath(CertificateAuthority::certificateFileName());
        if (QFile::exists(own))
            caFiles << own;
    }
    // Demo data is written first and the keys second. The demo authority then becomes trusted for
    // signature logins like any --ca-file.
    if (parser.isSet(demoOption)) {
        QString note;
        if (!fillDemoData(*pool, &error, &note)) {
            Logger::error(QStringLiteral("cannot fill demo data: %1").arg(error));
            return 1;
        }
        if (!note.isEmpty())
            Logger::info(QStringLiteral("demo data: %1").arg(note));
        const QString keys = parser.isSet(demoKeysOption) ? parser.value(demoKeysOption) : demoKeysFolder(dbUrl);
        if (!writeDemoKeys(*pool, keys, &error, &note)) {
            Logger::error(QStringLiteral("cannot write demo keys: %1").arg(error));
            return 1;
        }
        Logger::info(note);
        caFiles << demoAuthorityFile(keys);
    }
    QByteArray caPem;
    for (const QString &file : std::as_const(caFiles)) {
        QByteArray pem;
        if (!readFile(file, &pem, &error)) {
            Logger::error(QStringLiteral("--ca-file: %1").arg(error));
            return 1;
        }
        // The newline keeps the last PEM block of one file apart from the first block of the next
        // when a file does not end in a newline.
        caPem += pem + '\n';
    }

    Clock clock;
    const bool testClock = parser.isSet(testClockOption);
    // Locals are destroyed in reverse order, so `pool`, declared earlier, outlives the dispatcher,
    // router and server whose lambdas refer to it.
    SoapDispatcher dispatcher(&clock, [&pool] { return pool->forThisThread(); });
    // Without --enable-test-clock the router gets a null clock, and POST /test/clock has no clock
    // to move.
    RequestRouter router(dispatcher, testClock ? &clock : nullptr);
    HttpServer server(options, [&router](const ServerRequest &request) { return router.route(request); });
    // Bound first: with port 0 the services need the chosen port for the addresses they hand out.
    if (!server.listen(&error)) {
        Logger::error(error);
        return 1;
    }

    ServiceConfig config;
    config.publicUrl
        = parser.isSet(publicUrlOption) ? parser.value(publicUrlOption) : derivedPublicUrl(server, options.address);
    config.softwareIds = parser.values(softwareIdOption);
    // With no --software-id, the built-in identifier is the only one the services accept.
    if (config.softwareIds.isEmpty())
        config.softwareIds << QStringLiteral(BRONTAL_SOFTWARE_ID);
    config.newestVersion = parser.value(newestVersionOption);
    std::unique_ptr<UpdateFolder> updates;
    if (parser.isSet(updatesOption)) {
        updates = std::make_unique<UpdateFolder>(parser.value(updatesOption));
        // A bad --updates folder is a usage error; this happens after the port is already bound,
        // and the process then exits with status 2.
        if (!updates->isValid())
            return usageError(QStringLiteral("--updates: %1 is no folder").arg(parser.value(updatesOption)));
        router.setUpdateFolder(updates->dir());
    }
    // Computed only after the public URL and the updates folder are known, since both feed the
    // link.
    config.downloadLink = downloadLinkOf(parser.value(downloadLinkOption), updates.get(), config.publicUrl);
    config.sessionIdleMinutes = parser.value(idleOption).toInt(&ok);
    if (!ok || config.sessionIdleMinutes < 1)
        return usageError(QStringLiteral("--session-idle expects a number of minutes"));
    config.signingTimeWindowSeconds = parser.value(signingWindowOption).toInt(&ok);
    if (!ok || config.signingTimeWindowSeconds < 1)
        return usageError(QStringLiteral("--signing-window expects a number of seconds"));
    config.signatureCaPem = caPem;
    // With no authority files, `caPem` stays empty and only a warning is logged; the server still
    // starts.
    if (caFiles.isEmpty())
        Logger::warn(QStringLiteral("signature login is off: no certificate authority (\"ca init\" or --ca-file)"));
    else
        Logger::info(QStringLiteral("signature login trusts %1").arg(caFiles.join(QStringLiteral(", "))));
    // Held waits are answered through the services: all of them (releaseAll) before the
    // services go.
    ChangeWaiters waiters(waitLimits);
    // Key refreshes and activity marks of the polls, written in batches beside them.
    ActivityMarks marks;
    // `streams.streams` is read after createServices and may be null: the metrics collector
    // reports 0 then, and with --no-change-streams the router is never given it.
    StreamsHook streams;
    streams.database = [&pool] { return pool->forThisThread(); };
    streams.eventsPerSecond = streamEvents;
    // The vector owns the services; the dispatcher only gets their pointers. That is why the
    // server is stopped explicitly before main returns and the services are destroyed.
    std::vector<std::unique_ptr<SoapService>> services = createServices(config, clock, &waiters, &marks, &streams);
    for (const std::unique_ptr<SoapService> &service : services)
        dispatcher.addService(service.get());
    if (!parser.isSet(noStreamsOption))
        router.setChangeStreams(streams.streams);
    router.setPublicUrl(config.publicUrl);

    // Due deals are made by the exchange itself; of several instances on one database
    // the holder of the lease runs it.
    DealScheduler dealScheduler(clock,
                                QSysInfo::machineHostName() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                qMax<qint64>(DealScheduler::kDefaultLeaseMs, 3000LL * dealInterval));

    OperationsEndpoints operations([&pool] { return pool->forThisThread(); });
    addInstanceFigures(operations, server, *pool, dealScheduler, clock, QStringLiteral(BRONTAL_VERSION));
    // The collector reads the live counts at each scrape, so the gauges need no state of their
    // own.
    operations.addCollector([&waiters, &streams](metrics::Exposition &out, Database *) {
        out.family("brontal_change_waits", "Waits for a change (WaitForChange) held now.",
                   metrics::Exposition::Type::Gauge);
        out.sample("brontal_change_waits", {}, {}, waiters.waiting());
        out.family("brontal_change_streams", "Change streams open now.", metrics::Exposition::Type::Gauge);
        out.sample("brontal_change_streams", {}, {}, streams.streams ? streams.streams->streaming() : 0);
    });
    // The second argument is true only without a separate metrics server, so /metrics is served on
    // exactly one of the two ports.
    router.setOperations(&operations, !separateMetrics);
    std::unique_ptr<HttpServer> metricsServer;
    if (separateMetrics) {
        metricsServer = std::make_unique<HttpServer>(metricsOptions, [&operations](const ServerRequest &request) {
            // Anything the operations endpoints do not answer gets a plain 404 on the metrics
            // port.
            if (auto answer = operations.answer(request, true))
                return *answer;
            return ServerReply::text(404, "Not found\n");
        });
    }

    // Handlers first: whoever reads "listening on" may stop us at once.
    SignalWatcher signalWatcher;
    if (!signalWatcher.install(&error))
        Logger::warn(QStringLiteral("stop signals are not handled: %1").arg(error));

    // The metrics port starts before the public one, and its "metrics on" line is printed before
    // "listening on".
    if (metricsServer) {
        if (!metricsServer->start(&error)) {
            Logger::error(QStringLiteral("--metrics-listen: %1").arg(error));
            return 1;
        }
        std::printf("metrics on %s\n", qUtf8Printable(metricsServer->url()));
    }
    // Committed changes wake the waits; they stop coming before the waiters go. On SQLite
    // another process (an operator command) may write unheard.
    waiters.setHearsEveryWriter(pool->driver() == SqlDriver::PostgreSql);
    // The three callbacks pass on the version being listened from, each batch of committed
    // changes, and a lost connection, all to the waiters. Failing to follow changes stops start-up
    // with status 1.
    if (!pool->watchChanges({[&waiters](qint64 version) { waiters.listening(version); },
                             [&waiters](const ChangeBatch &batch) { waiters.publish(batch); },
                             [&waiters] { waiters.lost(); }},
                            &error)) {
        Logger::error(QStringLiteral("cannot follow the database's changes: %1").arg(error));
        return 1;
    }
    // Declared after `waiters`, so its destructor runs first on every return from here on,
    // including the failure returns below. Change callbacks therefore stop before the waiters they
    // call are destroyed.
    struct StopWatching
    {
        DatabasePool &pool;
        ~StopWatching() { pool.stopWatching(); }
    } stopWatching{*pool};
    if (!server.start(&error)) {
        Logger::error(error);
        return 1;
    }
    if (testClock)
        Logger::warn(QStringLiteral("the test clock is enabled: POST /test/clock moves the server's time"));
    Logger::info(QStringLiteral("serving %1 (public address %2, %3 threads)")
                     .arg(server.url(), config.publicUrl, QString::number(options.threads)));
    // Flushed at once because a piped stdout is block-buffered, and a parent waiting for this line
    // would otherwise not see it.
    std::printf("listening on %s\n", qUtf8Printable(server.url()));
    std::fflush(stdout);

    QTimer marksTimer;
    // Runs on the main thread with that thread's Database. A failed flush keeps the marks, so the
    // next tick writes them.
    QObject::connect(&marksTimer, &QTimer::timeout, [&pool, &marks] {
        Database *db = pool->forThisThread();
        if (db && !marks.flush(*db))
            Logger::warn(QStringLiteral("activity marks: not written, kept for the next try (%1 waiting)")
                             .arg(marks.pending()));
    });
    marksTimer.start(int(ActivityMarks::kFlushMs));

    QTimer dealTimer;
    const auto runScheduled = [&pool, &dealScheduler] {
        Database *db = pool->forThisThread();
        if (!db)
            return;
        const DealScheduler::Report r = dealScheduler.runOnce(*db);
        if (r.failed)
            Logger::error(QStringLiteral("scheduled deals: the database is out of reach"));
        // Only runs that made or skipped something are logged, so an idle exchange logs nothing
        // every interval.
        if (r.made > 0 || r.skipped > 0)
            Logger::info(QStringLiteral("scheduled deals: %1 made, %2 lots skipped").arg(r.made).arg(r.skipped));
    };
    QObject::connect(&dealTimer, &QTimer::timeout, runScheduled);
    if (dealInterval > 0) {
        dealTimer.start(dealInterval * 1000);
        // A zero-delay single shot runs once as soon as the event loop starts, instead of waiting
        // a full interval for the first run.
        QTimer::singleShot(0, &app, runScheduled); // a free lease is taken at once
    }

    // SIGTERM (or SIGINT): refuse new connections and say so on /readyz, give the lease
    // up so that another instance makes the deals at its next run, let the requests in
    // flight finish (at most --drain-timeout), then stop. A second signal stops at once.
    bool draining = false;
    QElapsedTimer drainClock;
    QTimer drainCheck;
    // Checks every 20 ms and quits once nothing is in flight or the timeout has passed. Example:
    // with 10 s and one request stuck, it quits after 10000 ms and logs one cut-off request.
    QObject::connect(&drainCheck, &QTimer::timeout, &app, [&] {
        const int left = server.requestsInFlight();
        if (left > 0 && drainClock.elapsed() < drainTimeoutSec * 1000LL)
            return;
        if (left > 0)
            Logger::warn(QStringLiteral("drain timeout: %1 request(s) still running are cut off").arg(left));
        app.quit();
    });
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &app, [&] {
        // `draining` stays true after the first signal, so a second one skips the drain and quits
        // at once.
        if (draining) {
            Logger::warn(QStringLiteral("second stop signal: stopping now"));
            app.quit();
            return;
        }
        draining = true;
        // The order matters: /readyz reports draining and new connections are refused first, held
        // waits are released, and the deal timer stops before the lease is given up, so no new run
        // takes it back.
        operations.setDraining(true);
        server.beginDrain();
        // Waits would hold the drain up to their end: they learn "nothing new" now.
        waiters.releaseAll();
        dealTimer.stop();
        Database *db = pool->forThisThread();
        // Without a database for this thread, or when release fails, the lease simply runs out and
        // another instance takes it after that.
        if (!db || !dealScheduler.release(*db))
            Logger::warn(QStringLiteral("the deals lease could not be given up: another instance takes it when it runs out"));
        Logger::info(QStringLiteral("draining: no new connections, %1 request(s) in flight get up to %2 s")
                         .arg(server.requestsInFlight())
                         .arg(drainTimeoutSec));
        drainClock.start();
        drainCheck.start(20);
    });

    // SIGHUP: the configuration read again for what may change while running: the log
    // level and the TLS certificate and key (new connections get the new pair; open ones,
    // the terminals' kept-alive connections, stay as they are).
    const QStringList startArguments = app.arguments();
    QObject::connect(&signalWatcher, &SignalWatcher::reloadRequested, &app, [&] {
        metrics::ExchangeMetrics &m = metrics::exchangeMetrics();
        QStringList arguments = startArguments;
        QString why;
        // parse() is used instead of process() so a bad file reports an error and leaves the
        // running server as it is, instead of exiting.
        QCommandLineParser again;
        again.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
        again.addOption(configOption);
        again.addOptions(serverOptions);
        Logger::Level newLevel = Logger::level();
        // withConfigFile has already written `why`, so this branch needs no body.
        if (!withConfigFile(&arguments, &why)) {
        } else if (!again.parse(arguments)) {
            why = again.errorText();
        } else if (!Logger::parseLevel(again.value(logLevelOption), &newLevel)) {
            why = QStringLiteral("unknown log level \"%1\"").arg(again.value(logLevelOption));
        }
        if (!why.isEmpty()) {
            Logger::error(QStringLiteral("reload: %1; nothing changed").arg(why));
            m.reloads.with({QStringLiteral("config"), QStringLiteral("failed")}).inc();
            return;
        }
        // Of the reread options, only the log level is applied here; the TLS pair is handled below
        // and every other option keeps its start value.
        if (newLevel != Logger::level()) {
            Logger::setLevel(newLevel);
            Logger::warn(QStringLiteral("reload: log level %1").arg(again.value(logLevelOption)));
        }
        m.reloads.with({QStringLiteral("config"), QStringLiteral("ok")}).inc();
        // The config counter is counted ok before this step, so a TLS failure below is counted
        // separately under the "tls" label.
        if (!server.isTls()) {
            if (again.isSet(tlsCertOption))
                Logger::warn(QStringLiteral("reload: HTTPS starts with a restart only"));
            return;
        }
        QByteArray certPem, keyPem;
        if (!again.isSet(tlsCertOption) || !again.isSet(tlsKeyOption)) {
            why = QStringLiteral("--tls-cert and --tls-key are no longer set (serving HTTP needs a restart)");
        } else if (readFile(again.value(tlsCertOption), &certPem, &why) && readFile(again.value(tlsKeyOption), &keyPem, &why)
                   && server.reloadTls(certPem, keyPem, &why)) {
            Logger::warn(QStringLiteral("reload: TLS certificate %1 (valid until %2)")
                             .arg(again.value(tlsCertOption),
                                  QDateTime::fromSecsSinceEpoch(server.tlsNotAfter(), Qt::UTC).toString(Qt::ISODate)));
            m.reloads.with({QStringLiteral("tls"), QStringLiteral("ok")}).inc();
            return;
        }
        Logger::error(QStringLiteral("reload: TLS certificate not replaced: %1").arg(why));
        m.reloads.with({QStringLiteral("tls"), QStringLiteral("failed")}).inc();
    });

    const int rc = app.exec();
    // The timers stop first, so no flush or deal run starts while the parts they use are being
    // shut down.
    dealTimer.stop();
    drainCheck.stop();
    marksTimer.stop();
    Logger::info(QStringLiteral("stopping"));
    // Released again for any wait held when the loop ended without a stop signal, or that arrived
    // during the drain.
    waiters.releaseAll();
    // Stopped here because the services it reaches through the router and dispatcher are destroyed
    // before it when main returns.
    server.stop();
    if (metricsServer)
        metricsServer->stop();
    // The last polls' marks: a key refreshed here must not expire because this instance stopped.
    if (Database *db = pool->forThisThread(); db && !marks.flush(*db))
        Logger::warn(QStringLiteral("activity marks: %1 not written at the stop").arg(marks.pending()));
    return rc;
}
