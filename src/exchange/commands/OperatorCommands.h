#pragma once
// Commands for the exchange's operators, run from the command line against the
// database (the server may be running: every change is one transaction).
//
//   user add LOGIN --role N --firm ID [--name TEXT] [--reg-number TEXT]
//   user passwd LOGIN
//   user cert LOGIN FILE | --remove
//   user cert LOGIN [--out FILE.p12] [--days N] [--ca-dir DIR] [--password-stdin]
//   user list
//   user demo COUNT [--per-firm N] [--prefix TEXT] [--light-verifier]
//   lots import FILE.csv
//   ca init [--dir DIR] [--name TEXT] [--days N]
//   audit [--session N] [--since ISO-TIME] [--csv]
//   protocol --session N --out FILE.xlsx   the session's results, as the regulator reads them
//   backup FILE | restore FILE          (SQLite; PostgreSQL uses pg_dump / pg_restore)
//
// "user cert LOGIN" without a file issues a certificate from the exchange's authority
// (the one it trusts: --ca-file's folder, the demo's, else the one "ca init" made),
// binds it and writes key and certificate as PKCS#12, protected by a password read
// like the others. An expired certificate is not bound.
//
// Passwords are read from standard input (one line; the prompt hides typing on a
// terminal). --password-stdin reads it without a prompt; --password TEXT exists for
// scripts on trusted machines only: the text is visible in the process list and the
// shell history.

#include <QStringList>

#include <memory>

class QIODevice;

namespace exchange {

class DatabasePool;

class OperatorCommands
{
public:
    // `in` gives passwords; `out` and `err` take messages. None is owned.
    OperatorCommands(QIODevice *in, QIODevice *out, QIODevice *err) : m_in(in), m_out(out), m_err(err) {}

    // Passwords come from a person at a terminal: prompt, hide typing, ask twice.
    void setInteractive(bool interactive) { m_interactive = interactive; }
    // Where "ca init" makes the authority unless told otherwise.
    void setCaDir(const QString &dir) { m_caDir = dir; }
    // Folders "user cert" looks in for the authority that issues, in order, unless
    // --ca-dir names one: those the exchange trusts first.
    void setCaSearch(const QStringList &dirs) { m_caSearch = dirs; }

    // Exit status: 0 done, 1 refused or failed, 2 wrong usage.
    int run(const QStringList &args, const QString &dbUrl);

    static QString usage();

private:
    int userAdd(const QStringList &args, const QString &dbUrl);
    int userPasswd(const QStringList &args, const QString &dbUrl);
    int userCert(const QStringList &args, const QString &dbUrl);
    int userCertIssue(const QString &login, const QString &outPath, const QString &caDir, int days,
                      QString password, const QString &dbUrl);
    int caInit(const QStringList &args);
    int userList(const QString &dbUrl);
    int userDemo(const QStringList &args, const QString &dbUrl);
    int lotsImport(const QStringList &args, const QString &dbUrl);
    int auditList(const QStringList &args, const QString &dbUrl);
    int protocol(const QStringList &args, const QString &dbUrl);
    int backup(const QStringList &args, const QString &dbUrl);
    int restore(const QStringList &args, const QString &dbUrl);
    QString readPassword(bool *ok);
    // The verifier of the password given on the command line, or else read; empty on failure
    // (already reported).
    QByteArray newVerifier(const QString &given, bool light = false);
    void print(const QString &text);
    void printError(const QString &text);
    // The database brought to the current schema, or null with the reason printed.
    std::unique_ptr<DatabasePool> openMigrated(const QString &dbUrl);

    QIODevice *m_in;
    QIODevice *m_out;
    QIODevice *m_err;
    bool m_interactive = false;
    QString m_caDir;
    QStringList m_caSearch;
};

// Runs a command on the process's standard streams.
int runOperatorCommand(const QStringList &args, const QString &dbUrl, const QString &caDir = {},
                       const QStringList &caSearch = {});

} // namespace exchange
