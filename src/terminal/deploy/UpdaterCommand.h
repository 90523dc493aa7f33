#pragma once
// The updater program's command line: module, versions, proxy server and port,
// proxy user and password, program folder, download address, language. The proxy
// password and the CA file travel in the updater's environment instead: a command line
// is visible to every user of the machine.

#include <QString>
#include <QStringList>

class QProcess;

namespace terminal {

class UpdaterCommand
{
public:
    QString moduleName;
    QString curVersion;
    QString actVersion;
    QString proxyServer; // "host:port" as configured; split by splitProxy
    QString proxyUser;
    QString proxyPass;
    QString initialDir; // program folder with trailing separator
    QString downloadURL;
    QString language; // "en" or "ru"
    QString caFile;   // PEM authorities trusted besides the system's ([Connection] CaFile)

    // The environment variables of the proxy password and the CA file.
    static const char PasswordVariable[];
    static const char CaFileVariable[];

    // Split at the first ':': the server before it (empty without a colon) and the
    // number after it (0 when it is no number).
    static void splitProxy(const QString &proxy, QString *server, int *port);

    // The items as written on the command line: an empty server, user or password is
    // the three characters quote, blank, quote; folder and address are quoted.
    QStringList items() const;
    // The items joined by single blanks.
    QString commandLine() const;
    // The same line as the updater receives it, one argument per item: the
    // placeholder is a single blank, quoted items lose their quotes; the password's
    // place always holds the placeholder.
    QStringList arguments() const;
    // Makes `process` start `program` with arguments() and the password and CA file
    // added to this process's environment.
    void prepare(QProcess *process, const QString &program) const;

    // The updater's side: the fields from arguments() (program name not included);
    // false unless there are exactly ten items and the port is a number.
    static bool fromArguments(const QStringList &args, UpdaterCommand *command);
    // Reads the password and CA file from the environment and removes both from it, so
    // that no program started later inherits them.
    void takeEnvironment();
};

} // namespace terminal
