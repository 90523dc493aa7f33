/*
 * Turns an UpdaterCommand into the updater's command line and back. items and commandLine give the
 * textual form, with quote-blank-quote placeholders and quoted paths. arguments gives the
 * per-argument list that prepare hands to QProcess, and prepare also moves the proxy password and
 * CA file into the child's environment. On the updater's side, fromArguments parses that list and
 * takeEnvironment reads and unsets the two variables.
 */
#include "UpdaterCommand.h"

#include <QProcess>

namespace terminal {

const char UpdaterCommand::PasswordVariable[] = "BRONTAL_UPDATER_PROXY_PASSWORD";
const char UpdaterCommand::CaFileVariable[] = "BRONTAL_UPDATER_CA_FILE";

void UpdaterCommand::splitProxy(const QString &proxy, QString *server, int *port)
{
    // Examples: "proxy:8080" gives "proxy" and 8080; "proxy" gives "" and 0; "proxy:x" gives
    // "proxy" and 0; ":8080" gives "" and 8080.
    const int colon = proxy.indexOf(u':');
    bool ok = false;
    const int p = colon < 0 ? 0 : proxy.mid(colon + 1).toInt(&ok);
    if (server)
        *server = colon < 0 ? QString() : proxy.left(colon);
    if (port)
        *port = ok ? p : 0;
}

namespace {
// The three characters quote, blank, quote, so that an empty value still takes one place on the
// line.
const QString Placeholder = QStringLiteral("\" \"");

QString orPlaceholder(const QString &v)
{
    return v.isEmpty() ? Placeholder : v;
}

QString quoted(const QString &v)
{
    return u'"' + v + u'"';
}
} // namespace

QStringList UpdaterCommand::items() const
{
    QString server;
    int port = 0;
    splitProxy(proxyServer, &server, &port);
    // Ten items in a fixed order. fromArguments reads the same positions, with the port at index 4
    // and the password's place at index 6.
    return {moduleName,
            curVersion,
            actVersion,
            orPlaceholder(server),
            QString::number(port),
            orPlaceholder(proxyUser),
            orPlaceholder(proxyPass),
            quoted(initialDir),
            quoted(downloadURL),
            language};
}

QString UpdaterCommand::commandLine() const
{
    return items().join(u' ');
}

QStringList UpdaterCommand::arguments() const
{
    QString server;
    int port = 0;
    splitProxy(proxyServer, &server, &port);
    // A single blank keeps an empty value as its own argument. The password's place always gets
    // it, because prepare passes the real password through the environment.
    auto orBlank = [](const QString &v) { return v.isEmpty() ? QStringLiteral(" ") : v; };
    return {moduleName, curVersion, actVersion, orBlank(server), QString::number(port), orBlank(proxyUser),
            orBlank({}), initialDir, downloadURL, language};
}

void UpdaterCommand::prepare(QProcess *process, const QString &program) const
{
    // Both variables are removed first, so values this process inherited never reach the updater
    // when the fields are empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QLatin1String(PasswordVariable));
    env.remove(QLatin1String(CaFileVariable));
    if (!proxyPass.isEmpty())
        env.insert(QLatin1String(PasswordVariable), proxyPass);
    if (!caFile.isEmpty())
        env.insert(QLatin1String(CaFileVariable), caFile);
    process->setProgram(program);
    process->setArguments(arguments());
    process->setProcessEnvironment(env);
}

bool UpdaterCommand::fromArguments(const QStringList &args, UpdaterCommand *command)
{
    // The program name must already be dropped from `args`. Any other count than ten is rejected
    // before the port is checked.
    if (args.size() != 10)
        return false;
    bool ok = false;
    const int port = args.at(4).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    // A blank or whitespace-only item reads as empty, which undoes the single-blank placeholder.
    // Item 6, the password's place, is not read.
    const auto unblank = [](const QString &v) { return v.trimmed().isEmpty() ? QString() : v; };
    UpdaterCommand c;
    c.moduleName = args.at(0);
    c.curVersion = args.at(1);
    c.actVersion = args.at(2);
    const QString server = unblank(args.at(3));
    // The port is joined back only when there is a server: "proxy" and "8080" give "proxy:8080". A
    // blank server leaves proxyServer empty whatever the port says.
    c.proxyServer = server.isEmpty() ? QString() : server + u':' + QString::number(port);
    c.proxyUser = unblank(args.at(5));
    c.initialDir = args.at(7);
    c.downloadURL = args.at(8);
    c.language = args.at(9);
    *command = c;
    return true;
}

// Missing variables give empty strings. Both are read before they are unset.
void UpdaterCommand::takeEnvironment()
{
    proxyPass = qEnvironmentVariable(PasswordVariable);
    caFile = qEnvironmentVariable(CaFileVariable);
    qunsetenv(PasswordVariable);
    qunsetenv(CaFileVariable);
}

} // namespace terminal
