/*
 * Carries out the operator's command-line work on the exchange database: users and their passwords
 * and certificates, a certificate authority, lot import, demo traders, and dispatch to the audit,
 * protocol, backup and restore handlers. runOperatorCommand wraps the standard streams in QFile
 * objects and hands them to an OperatorCommands. run() then picks a handler from the first two
 * words. Most handlers parse options with parseOptions, open and migrate the database through
 * openMigrated, and make their change inside db.transaction together with an auditOperator record,
 * so the change and its record commit or roll back together. Bad arguments usually give status 2,
 * other failures 1, and success 0.
 */
#include "OperatorCommands.h"

#include "store/AuditStore.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/LotImporter.h"
#include "store/MoneyUnits.h"
#include "store/PasswordHash.h"
#include "engine/CertificateAuthority.h"
#include "engine/CertificateFacts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <utility>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace exchange {

namespace {

// The roles user add accepts. userAdd also requires that role 5 belongs to a firm with side 2 and
// role 6 to a firm with side 1.
const int kKnownRoles[] = {1, 3, 4, 5, 6, 8, 10};

// Options "--name value" or "--name=value"; plain words are positional.
struct Options
{
    // Arguments that do not start with "--", in the order given.
    QStringList positional;
    // Keyed by option name without the "--". A repeated option keeps its last value.
    QHash<QString, QString> values;
    QSet<QString> flags;
    // Set on the first bad option. Parsing stops there, so the other fields hold only what came
    // before it.
    QString error;
};

// A valued option takes either "=value" or the next argument, even one starting with "--".
// "--role=" gives an empty value. A flag must not carry "=". For example, {"bob", "--role", "5",
// "--password-stdin"} gives positional {bob}, values {role: 5} and flags {password-stdin}. A bare
// "--" becomes the unknown option "--".
Options parseOptions(const QStringList &args, const QStringList &valued, const QStringList &flagNames)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            o.positional << a;
            continue;
        }
        QString name = a.mid(2);
        QString value;
        bool hasValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        // A flag written with "=x" matches here only if the name is also valued; otherwise it is
        // reported as unknown.
        if (flagNames.contains(name) && !hasValue) {
            o.flags.insert(name);
        } else if (valued.contains(name)) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    o.error = QStringLiteral("--%1 needs a value").arg(name);
                    return o;
                }
                value = args.at(++i);
            }
            o.values.insert(name, value);
        } else {
            o.error = QStringLiteral("unknown option --%1").arg(name);
            return o;
        }
    }
    return o;
}

// Hides typed characters while a password is read from a terminal.
class EchoOff
{
public:
    explicit EchoOff(bool active)
    {
#ifdef Q_OS_UNIX
        // The settings are saved only if they could be read. This means a non-terminal stdin, or
        // active false, leaves the terminal untouched.
        if (active && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            // Only ECHO is cleared, so line editing and Enter still work while the typed
            // characters stay hidden.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH discards input typed before the change. m_active is set only when the
            // change took effect, so the destructor restores only what was changed.
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#else
        Q_UNUSED(active)
#endif
    }
    ~EchoOff()
    {
#ifdef Q_OS_UNIX
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
#endif
    }
    // Copying is deleted, so the saved settings are restored exactly once.
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
#ifdef Q_OS_UNIX
    termios m_saved{};
#endif
    bool m_active = false;
};

// Who runs a command: the person behind sudo (commands for the service run as its user),
// else the account itself.
QString operatorName()
{
    // Checked in order: SUDO_USER, then the account of the real user id, then USER, and finally
    // "unknown".
    const QString sudoUser = qEnvironmentVariable("SUDO_USER").trimmed();
    if (!sudoUser.isEmpty())
        return sudoUser;
#ifdef Q_OS_UNIX
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    const QString user = qEnvironmentVariable("USER").trimmed();
    return user.isEmpty() ? QStringLiteral("unknown") : user;
}

// The operator's change on the audit trail, in the transaction of the change.
bool auditOperator(Database &db, const QString &action, const QString &object, const QString &after)
{
    // Must run inside the caller's transaction, so that a failed append rolls back the change it
    // records. The before field is left unset.
    AuditEntry e;
    e.atMs = QDateTime::currentMSecsSinceEpoch();
    e.actorLogin = operatorName();
    e.actorRole = kOperatorRole;
    e.clientAddress = QStringLiteral("local");
    e.action = action;
    e.object = object;
    e.after = after;
    return AuditStore(db).append(e);
}

bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
    // Without a terminal on stdin, or on a system that is not Unix, passwords are read without a
    // prompt or a repeat.
    return isatty(STDIN_FILENO) != 0;
#else
    return false;
#endif
}

} // namespace

QString OperatorCommands::usage()
{
    return QStringLiteral(
        "operator commands:\n"
        "  user add LOGIN --role N --firm ID [--name TEXT] [--reg-number TEXT]\n"
        "  user passwd LOGIN\n"
        "  user cert LOGIN FILE | --remove   bind a certificate (PEM or DER) for signature login\n"
        "  user cert LOGIN [--out FILE.p12] [--days N] [--ca-dir DIR]\n"
        "                                    issue a certificate from the exchange's authority, bind it\n"
        "                                    and write it with its key as PKCS#12 (password-protected);\n"
        "                                    the authority is --ca-dir, else the folder of the exchange's\n"
        "                                    --ca-file, the demo's, or the one \"ca init\" made\n"
        "  user list\n"
        "  user demo COUNT [--per-firm N] [--prefix TEXT] [--light-verifier]\n"
        "                                    demo buyers PREFIX0001.. sharing one password, N to a firm\n"
        "                                    (default 10, firms \"Демо-покупатель k\" with a client, branch\n"
        "                                    and deposits); logins already there are kept;\n"
        "                                    --light-verifier: the cheapest Argon2id, for load tests with a\n"
        "                                    public password only\n"
        "  lots import FILE.csv\n"
        "  ca init [--dir DIR] [--name TEXT] [--days N]   create the exchange's certificate authority\n"
        "  audit [--session N] [--since ISO-TIME] [--csv]\n"
        "                                    the audit trail of staff and operator actions (times in UTC)\n"
        "  protocol --session N --out FILE.xlsx\n"
        "                                    the session's results protocol (every lot, its deal, totals by\n"
        "                                    currency and unit) as the regulator reads it, as a workbook\n"
        "  backup FILE                       a consistent copy of a SQLite database, also while it serves;\n"
        "                                    FILE must not exist\n"
        "  restore FILE                      a backup into a database that holds no data yet (--db)\n"
        "passwords are read from standard input (--password-stdin: without a prompt);\n"
        "--password TEXT is unsafe (visible to other users) and meant for test scripts only\n");
}

void OperatorCommands::print(const QString &text)
{
    // Each text is written as UTF-8 followed by one newline. With no stream set, it is dropped.
    if (m_out)
        m_out->write(text.toUtf8() + '\n');
}

void OperatorCommands::printError(const QString &text)
{
    if (m_err)
        m_err->write(text.toUtf8() + '\n');
}

// On failure the open or migration error is printed and a null pool is returned, so callers only
// need to return 1.
std::unique_ptr<DatabasePool> OperatorCommands::openMigrated(const QString &dbUrl)
{
    QString error;
    std::unique_ptr<DatabasePool> pool = DatabasePool::open(dbUrl, &error);
    if (!pool || !pool->migrate(&error)) {
        printError(error);
        return nullptr;
    }
    return pool;
}

int OperatorCommands::run(const QStringList &args, const QString &dbUrl)
{
    // A missing word reads as an empty string, so a short command line falls through to the usage
    // and status 2.
    const QString group = args.value(0);
    const QString command = args.value(1);
    const QStringList rest = args.mid(2);
    if (group == QLatin1String("user") && command == QLatin1String("add"))
        return userAdd(rest, dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("passwd"))
        return userPasswd(rest, dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("cert"))
        return userCert(rest, dbUrl);
    // "user list" takes no more words. Any extra word falls through to the usage.
    if (group == QLatin1String("user") && command == QLatin1String("list") && rest.isEmpty())
        return userList(dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("demo"))
        return userDemo(rest, dbUrl);
    if (group == QLatin1String("lots") && command == QLatin1String("import"))
        return lotsImport(rest, dbUrl);
    if (group == QLatin1String("ca") && command == QLatin1String("init"))
        return caInit(rest);
    // These handlers receive everything after the group word, since they have no second command
    // word.
    if (group == QLatin1String("audit"))
        return auditList(args.mid(1), dbUrl);
    if (group == QLatin1String("protocol"))
        return protocol(args.mid(1), dbUrl);
    if (group == QLatin1String("backup"))
        return backup(args.mid(1), dbUrl);
    if (group == QLatin1String("restore"))
        return restore(args.mid(1), dbUrl);
    printError(usage());
    return 2;
}

// The result is valid only when *ok is true. Every failure has already printed its message.
QString OperatorCommands::readPassword(bool *ok)
{
    *ok = false;
    if (!m_in) {
        printError(QStringLiteral("no password given"));
        return {};
    }
    const bool prompt = m_interactive;
    // Prompts go to the error stream so that standard output carries only results.
    auto readLine = [&](const QString &question) {
        if (prompt && m_err)
            m_err->write(question.toUtf8());
        // Echo is off only while this one line is read. It is restored when the lambda returns.
        EchoOff echo(prompt);
        QByteArray line = m_in->readLine();
        if (prompt && m_err)
            m_err->write("\n");
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Outer whitespace is trimmed, so spaces at either end of a password are never part of it.
        return QString::fromUtf8(line).trimmed();
    };
    const QString password = readLine(QStringLiteral("Password: "));
    if (password.isEmpty()) {
        printError(QStringLiteral("empty password refused"));
        return {};
    }
    // The password is asked for a second time only at a terminal. Piped input gives one line.
    if (prompt && readLine(QStringLiteral("Repeat password: ")) != password) {
        printError(QStringLiteral("the passwords differ"));
        return {};
    }
    *ok = true;
    return password;
}

int OperatorCommands::userAdd(const QStringList &args, const QString &dbUrl)
{
    const Options o = parseOptions(args,
                                   {QStringLiteral("role"), QStringLiteral("firm"), QStringLiteral("name"),
                                    QStringLiteral("reg-number"), QStringLiteral("password")},
                                   {QStringLiteral("password-stdin")});
    // Exactly one login, plus --role and --firm, are required. A parse error is printed in place
    // of the usage.
    if (!o.error.isEmpty() || o.positional.size() != 1 || !o.values.contains(QStringLiteral("role"))
        || !o.values.contains(QStringLiteral("firm"))) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    const QString login = o.positional.constFirst().trimmed();
    bool roleOk = false, firmOk = false;
    const int role = o.values.value(QStringLiteral("role")).toInt(&roleOk);
    const qint64 firmId = o.values.value(QStringLiteral("firm")).toLongLong(&firmOk);
    // Surrounding whitespace was already trimmed, so only a space inside the login is refused
    // here.
    if (login.isEmpty() || login.contains(QLatin1Char(' '))) {
        printError(QStringLiteral("a login is one word"));
        return 2;
    }
    if (!roleOk || std::find(std::begin(kKnownRoles), std::end(kKnownRoles), role) == std::end(kKnownRoles)) {
        printError(QStringLiteral("--role: one of 1 (observer), 3, 4 (auctioneer), 5 (seller), 6 (buyer), 8, 10"));
        return 2;
    }
    if (!firmOk) {
        printError(QStringLiteral("--firm: a firm id"));
        return 2;
    }

    QString error;
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    const SqlResult firm = db.exec(QStringLiteral("SELECT side, name_sh FROM firms WHERE id = ?"), {firmId});
    if (!firm.ok || firm.isEmpty()) {
        printError(firm.ok ? QStringLiteral("no firm %1").arg(firmId) : firm.error);
        return 1;
    }
    // The first column of the first row, which is the firm's side.
    const int side = firm.scalar().toInt();
    // For example, role 5 with a firm whose side is 1 is refused, and the firm's short name is
    // shown in the message.
    if ((role == 5 && side != 2) || (role == 6 && side != 1)) {
        printError(QStringLiteral("role %1 needs a %2 firm; firm %3 (%4) is not one")
                       .arg(role)
                       .arg(role == 5 ? QStringLiteral("seller") : QStringLiteral("buyer"))
                       .arg(firmId)
                       .arg(firm.value(0, 1).toString()));
        return 1;
    }
    // Checked before any password is read, so no one is asked for a password for a login that
    // cannot be added.
    if (!db.exec(QStringLiteral("SELECT 1 FROM traders WHERE login = ?"), {login}).isEmpty()) {
        printError(QStringLiteral("login \"%1\" already exists").arg(login));
        return 1;
    }

    const QByteArray verifier = newVerifier(o.values.value(QStringLiteral("password")));
    if (verifier.isEmpty())
        return 1;
    SqlResult ins;
    QString txError;
    const bool added = db.transaction(
        [&]() {
            ins = db.exec(
                QStringLiteral("INSERT INTO traders (login, password_verifier, role, firm_id, full_name, reg_number, "
                               "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {login, QString::fromLatin1(verifier), role, firmId, o.values.value(QStringLiteral("name")),
                 o.values.value(QStringLiteral("reg-number")), QDateTime::currentMSecsSinceEpoch()});
            // ins.scalar() is the new trader's id from RETURNING. It is written into the audit
            // record within the same transaction.
            return ins.ok
                   && auditOperator(db, QStringLiteral("user.add"), QStringLiteral("user:%1").arg(login),
                                    AuditStore::json({{QStringLiteral("id"), ins.scalar().toLongLong()},
                                                      {QStringLiteral("role"), role},
                                                      {QStringLiteral("firm"), firmId}}));
        },
        &txError);
    if (!added) {
        // If the insert succeeded, the failure came from the audit append or the commit, so
        // txError is shown; otherwise the insert's own error is shown.
        printError(ins.ok ? txError : ins.error);
        return 1;
    }
    print(QStringLiteral("user %1 added (id %2)").arg(login).arg(ins.scalar().toLongLong()));
    return 0;
}

// A non-empty given password is used as is; otherwise one is read through readPassword. The
// verifier is built from the MD5 hex of the password, with light passed on to makeVerifier. An
// empty result means failure, and the reason has already been printed.
QByteArray OperatorCommands::newVerifier(const QString &given, bool light)
{
    QString password = given;
    if (password.isEmpty()) {
        bool ok = false;
        password = readPassword(&ok);
        if (!ok)
            return {};
    }
    const QByteArray verifier = PasswordHash::makeVerifier(PasswordHash::md5Hex(password), light);
    if (verifier.isEmpty())
        printError(QStringLiteral("cannot make a password verifier (out of memory?)"));
    return verifier;
}

int OperatorCommands::userPasswd(const QStringList &args, const QString &dbUrl)
{
    const Options o =
        parseOptions(args, {QStringLiteral("password")}, {QStringLiteral("password-stdin")});
    if (!o.error.isEmpty() || o.positional.size() != 1) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    const QString login = o.positional.constFirst().trimmed();
    QString error;
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    // The user is looked up before the password is read, so an unknown login fails without a
    // prompt.
    const SqlResult trader = db.exec(QStringLiteral("SELECT id FROM traders WHERE login = ?"), {login});
    if (!trader.ok || trader.isEmpty()) {
        printError(trader.ok ? QStringLiteral("no user \"%1\"").arg(login) : trader.error);
        return 1;
    }
    const QByteArray verifier = newVerifier(o.values.value(QStringLiteral("password")));
    if (verifier.isEmpty())
        return 1;
    const qint64 id = trader.scalar().toLongLong();
    QString txError;
    // The new verifier, the revoked session keys and the audit record form one transaction, so
    // either all of them apply or none does.
    const bool ok = db.transaction(
        [&]() {
            // Whoever logged in with the old password is logged out.
            return db.exec(QStringLiteral("UPDATE traders SET password_verifier = ? WHERE id = ?"),
                           {QString::fromLatin1(verifier), id})
                       .ok
                && db.exec(QStringLiteral("UPDATE session_keys SET revoked = 1 WHERE trader_id = ?"), {id}).ok
                && auditOperator(db, QStringLiteral("user.passwd"), QStringLiteral("user:%1").arg(login),
                                 QStringLiteral("password changed, open sessions revoked"));
        },
        &txError);
    if (!ok) {
        printError(txError);
        return 1;
    }
    print(QStringLiteral("password of %1 changed; its open sessions are closed").arg(login));
    return 0;
}

// The positional words choose the mode. LOGIN alone issues a certificate, LOGIN FILE binds one,
// and LOGIN --remove unbinds.
int OperatorCommands::userCert(const QStringList &args, const QString &dbUrl)
{
    const Options o = parseOptions(args,
                                   {QStringLiteral("out"), QStringLiteral("days"), QStringLiteral("ca-dir"),
                                    QStringLiteral("password")},
                                   {QStringLiteral("remove"), QStringLiteral("password-stdin")});
    const bool remove = o.flags.contains(QStringLiteral("remove"));
    const bool issue = !remove && o.positional.size() == 1;
    // Any valued option, or --password-stdin, belongs to issuing only. For example, "user cert bob
    // c.pem --days 30" prints the usage and returns 2.
    const bool issueOptions = !o.values.isEmpty() || o.flags.contains(QStringLiteral("password-stdin"));
    // With --remove, a second word such as "user cert bob c.pem --remove" is refused. More than
    // two words are always refused.
    if (!o.error.isEmpty() || o.positional.isEmpty() || o.positional.size() > (remove ? 1 : 2)
        || (!issue && issueOptions)) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    const QString login = o.positional.constFirst().trimmed();
    if (issue) {
        bool daysOk = true;
        // Without --days, a certificate is valid for 730 days.
        const QString daysText = o.values.value(QStringLiteral("days"), QStringLiteral("730"));
        const int days = daysText.toInt(&daysOk);
        if (!daysOk || days < 1 || days > 36500) {
            printError(QStringLiteral("--days: 1 to 36500"));
            return 2;
        }
        return userCertIssue(login, o.values.value(QStringLiteral("out")), o.values.value(QStringLiteral("ca-dir")),
                             days, o.values.value(QStringLiteral("password")), dbUrl);
    }

    CertificateFacts facts;
    QString error;
    if (!remove) {
        QFile file(o.positional.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return 1;
        }
        if (!CertificateFacts::read(file.readAll(), &facts, &error)) {
            printError(QStringLiteral("%1: %2").arg(file.fileName(), error));
            return 1;
        }
        // Bound, it would only fail every login with a less telling refusal.
        if (facts.validTo < QDateTime::currentDateTimeUtc()) {
            printError(QStringLiteral("%1: the certificate expired on %2; not bound")
                           .arg(file.fileName(), facts.validTo.toString(Qt::ISODate)));
            return 1;
        }
    }
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    bool hadOne = false;
    QString txError;
    Database &db = *pool->forThisThread();
    const bool bound = db.transaction([&] {
        // A null facts pointer means remove. hadOne reports whether a certificate was bound
        // before. An error set by bind is preferred over the transaction's error.
        return CertificateAuthority::bind(db, login, remove ? nullptr : &facts, &error, &hadOne)
               && auditOperator(db, remove ? QStringLiteral("user.cert_remove") : QStringLiteral("user.cert_bind"),
                                QStringLiteral("user:%1").arg(login),
                                remove ? AuditStore::json({{QStringLiteral("had_one"), hadOne ? 1 : 0}})
                                       : AuditStore::json({{QStringLiteral("sha256"), facts.fingerprint},
                                                           {QStringLiteral("serial"), facts.serial}}));
    }, &txError);
    if (!bound) {
        printError(error.isEmpty() ? txError : error);
        return 1;
    }
    if (remove)
        print(hadOne ? QStringLiteral("certificate of %1 removed").arg(login)
                     : QStringLiteral("%1 had no certificate bound; nothing removed").arg(login));
    else
        print(QStringLiteral("certificate bound to %1: %2 (SHA-256 %3)").arg(login, facts.subject, facts.fingerprint));
    return 0;
}

int OperatorCommands::userCertIssue(const QString &login, const QString &outPath, const QString &caDir, int days,
                                    QString password, const QString &dbUrl)
{
    // An empty --ca-dir means the first non-empty entry of m_caSearch that holds an authority is
    // used.
    QString dir = caDir;
    if (dir.isEmpty()) {
        const auto found = std::find_if(m_caSearch.cbegin(), m_caSearch.cend(), [](const QString &d) {
            return !d.isEmpty() && CertificateAuthority::existsIn(d);
        });
        if (found == m_caSearch.cend()) {
            QStringList looked;
            for (const QString &d : m_caSearch) {
                if (!d.isEmpty())
                    looked << QDir::toNativeSeparators(d);
            }
            // The message lists every non-empty folder searched, followed by the two file names an
            // authority folder must hold.
            printError(QStringLiteral("no certificate authority found%1; name the folder holding %2 and %3 with "
                                      "--ca-dir DIR")
                           .arg(looked.isEmpty() ? QString() : QStringLiteral(" in ") + looked.join(QStringLiteral(", ")),
                                CertificateAuthority::certificateFileName(), CertificateAuthority::keyFileName()));
            return 1;
        }
        dir = *found;
    }
    QString error;
    CertificateAuthority ca;
    if (!ca.load(dir, &error)) {
        printError(QStringLiteral("%1; name the folder holding the authority's key and certificate with --ca-dir DIR")
                       .arg(error));
        return 1;
    }
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    CertificateAuthority::Holder holder;
    if (!CertificateAuthority::holderOf(db, login, &holder, &error)) {
        printError(error);
        return 1;
    }
    // Without --out, the file is LOGIN.p12 in the current folder.
    const QString out = outPath.isEmpty() ? login + QStringLiteral(".p12") : outPath;
    // Checked before the password is asked for. Opening with NewOnly below refuses an existing
    // file a second time.
    if (QFile::exists(out)) {
        printError(QStringLiteral("%1 exists; it holds a key and is not overwritten").arg(out));
        return 1;
    }
    // This password protects the PKCS#12 file. It does not touch the trader's login verifier.
    if (password.isEmpty()) {
        bool ok = false;
        password = readPassword(&ok);
        if (!ok)
            return 1;
    }
    // A little back-dated: clocks of the machines involved are never quite the same.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CertificateAuthority::Issued issued;
    CertificateFacts facts;
    // The certificate is valid from ten minutes ago until the given number of days from now. Its
    // facts are read back from the issued DER, so the fingerprint that gets bound is the one for
    // this certificate.
    if (!ca.issue(holder, now.addSecs(-600), now.addDays(days), password, &issued, &error)
        || !CertificateFacts::read(issued.certificateDer, &facts, &error)) {
        printError(error);
        return 1;
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        printError(QStringLiteral("cannot create %1: %2").arg(out, file.errorString()));
        return 1;
    }
    // Only the owner may read or write the file, because it holds a private key.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The write counts as done only when every byte was written and the flush succeeded.
    const bool written = file.write(issued.pkcs12) == issued.pkcs12.size() && file.flush();
    file.close();
    const auto bindIssued = [&] {
        QString txError;
        const bool bound = db.transaction(
            [&] {
                return CertificateAuthority::bind(db, login, &facts, &error)
                       && auditOperator(db, QStringLiteral("user.cert_issue"), QStringLiteral("user:%1").arg(login),
                                        AuditStore::json({{QStringLiteral("sha256"), facts.fingerprint},
                                                          {QStringLiteral("serial"), facts.serial}}));
            },
            &txError);
        if (!bound && error.isEmpty())
            error = txError;
        return bound;
    };
    // Binding is attempted only after a complete write. If either step fails, the file is removed,
    // so no key is left that the database does not know.
    if (!written || !bindIssued()) {
        printError(written ? error : QStringLiteral("cannot write %1").arg(out));
        file.remove();
        return 1;
    }
    print(QStringLiteral("certificate issued to %1 and bound (serial %2, valid until %3); key and certificate in %4 "
                         "for the terminal's key folder")
              .arg(login, facts.serial, facts.validTo.toString(Qt::ISODate), QDir::toNativeSeparators(out)));
    return 0;
}

int OperatorCommands::caInit(const QStringList &args)
{
    // Takes no positional words; --dir, --name and --days are all optional.
    const Options o = parseOptions(args, {QStringLiteral("dir"), QStringLiteral("name"), QStringLiteral("days")}, {});
    if (!o.error.isEmpty() || !o.positional.isEmpty()) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    // Without --dir, the folder set by setCaDir is used. If that is empty too, the command is
    // refused.
    const QString dir = o.values.value(QStringLiteral("dir"), m_caDir);
    bool daysOk = true;
    const int days = o.values.value(QStringLiteral("days"), QStringLiteral("3650")).toInt(&daysOk);
    if (dir.isEmpty() || !daysOk || days < 1 || days > 36500) {
        printError(dir.isEmpty() ? QStringLiteral("no folder: --dir DIR") : QStringLiteral("--days: 1 to 36500"));
        return 2;
    }
    // An existing authority is never overwritten, because certificates already issued depend on
    // its key.
    if (CertificateAuthority::existsIn(dir)) {
        printError(QStringLiteral("%1 already holds a certificate authority; it is not replaced").arg(dir));
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CertificateAuthority ca;
    QString error;
    // Valid from ten minutes ago, 3650 days by default, under a default name unless --name is
    // given.
    if (!ca.create(o.values.value(QStringLiteral("name"), QStringLiteral("Brontal exchange CA")), now.addSecs(-600),
                   now.addDays(days), &error)
        || !ca.save(dir, &error)) {
        printError(error);
        return 1;
    }
    print(QStringLiteral("certificate authority created in %1: %2 (trusted for signature login), %3 (keep it "
                         "secret)")
              .arg(QDir::toNativeSeparators(dir), CertificateAuthority::certificateFileName(),
                   CertificateAuthority::keyFileName()));
    return 0;
}

int OperatorCommands::userList(const QString &dbUrl)
{
    QString error;
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    // The password and certificate columns show only "yes" or "-", never the stored values. The
    // inner join lists only traders whose firm exists.
    const SqlResult r = pool->forThisThread()->exec(QStringLiteral(
        "SELECT t.id, t.login, t.role, t.firm_id, f.name_sh, t.full_name, "
        "CASE WHEN t.password_verifier IS NULL THEN '-' ELSE 'yes' END, "
        "CASE WHEN t.cert_sha256 IS NULL THEN '-' ELSE 'yes' END, t.is_blocked "
        "FROM traders t JOIN firms f ON f.id = t.firm_id ORDER BY t.id"));
    if (!r.ok) {
        printError(r.error);
        return 1;
    }
    print(QStringLiteral("id\tlogin\trole\tfirm\tfirm name\tfull name\tpassword\tcertificate\tblocked"));
    for (const QVariantList &row : r.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        print(cells.join(QLatin1Char('\t')));
    }
    return 0;
}

int OperatorCommands::lotsImport(const QStringList &args, const QString &dbUrl)
{
    if (args.size() != 1) {
        printError(usage());
        return 2;
    }
    QFile file(args.constFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return 1;
    }
    // The whole file is read before the database is opened, and the same bytes are both imported
    // and hashed.
    const QByteArray data = file.readAll();
    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    LotImporter importer(db);
    int imported = 0;
    QStringList errors;
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    // Any importer error, or a failed audit append, rolls back every lot from this file, as
    // "nothing imported" reports.
    const bool done = db.transaction([&] {
        if (!importer.importCsv(data, &imported, &errors))
            return false;
        if (auditOperator(db, QStringLiteral("lots.import"), {},
                          AuditStore::json({{QStringLiteral("file"), QFileInfo(file.fileName()).fileName()},
                                            {QStringLiteral("sha256"), digest},
                                            {QStringLiteral("lots"), imported}})))
            return true;
        // On a failed audit append, the database's last error is reported alongside the importer's
        // messages.
        errors << db.lastError();
        return false;
    });
    if (!done) {
        for (const QString &e : std::as_const(errors))
            printError(QStringLiteral("%1: %2").arg(file.fileName(), e));
        printError(QStringLiteral("nothing imported"));
        return 1;
    }
    print(QStringLiteral("%1 lots imported from %2").arg(imported).arg(file.fileName()));
    return 0;
}

int runOperatorCommand(const QStringList &args, const QString &dbUrl, const QString &caDir,
                       const QStringList &caSearch)
{
    QFile in, out, err;
    in.open(stdin, QIODevice::ReadOnly);
    // Both output streams are unbuffered, so prompts on stderr and results on stdout appear in the
    // order they are written.
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    OperatorCommands commands(&in, &out, &err);
    // A password typed at a terminal is prompted for, hidden and asked twice.
    commands.setInteractive(stdinIsTerminal());
    commands.setCaDir(caDir);
    commands.setCaSearch(caSearch);
    return commands.run(args, dbUrl);
}

} // namespace exchange

namespace exchange {

int OperatorCommands::userDemo(const QStringList &args, const QString &dbUrl)
{
    // All arguments are parsed and converted before the checks below. Errors are then reported in
    // order: options first, then COUNT, then --per-firm, then --prefix.
    const Options o = parseOptions(args, {QStringLiteral("per-firm"), QStringLiteral("prefix"), QStringLiteral("password")},
                                   {QStringLiteral("password-stdin"), QStringLiteral("light-verifier")});
    bool countOk = false, perFirmOk = false;
    const int count = o.positional.value(0).toInt(&countOk);
    const int perFirm = o.values.value(QStringLiteral("per-firm"), QStringLiteral("10")).toInt(&perFirmOk);
    const QString prefix = o.values.value(QStringLiteral("prefix"), QStringLiteral("sim")).trimmed();
    if (!o.error.isEmpty() || o.positional.size() != 1) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    if (!countOk || count < 1 || count > 100000) {
        printError(QStringLiteral("COUNT: 1..100000 traders"));
        return 2;
    }
    if (!perFirmOk || perFirm < 1 || perFirm > 100000) {
        printError(QStringLiteral("--per-firm: 1..100000"));
        return 2;
    }
    // For example, "sim" and "load_1" pass, while "1abc" and a 17-character prefix are refused.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,15}$"));
    if (!word.match(prefix).hasMatch()) {
        printError(QStringLiteral("--prefix: a Latin letter, then up to 15 letters, digits or _"));
        return 2;
    }

    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    const SqlResult sections = db.exec(QStringLiteral("SELECT id FROM sections ORDER BY id"));
    const SqlResult sessions = db.exec(QStringLiteral("SELECT id FROM sessions ORDER BY id"));
    const SqlResult national = db.exec(QStringLiteral("SELECT code, decimals FROM currencies WHERE is_national = 1"));
    // An empty sessions table is not refused here; new firms then simply get no deposits.
    if (!sections.ok || sections.isEmpty() || !sessions.ok || !national.ok || national.isEmpty()) {
        printError(QStringLiteral("no section, session or national currency: fill the demo data first (--demo)"));
        return 1;
    }
    // One slow verifier serves every demo login: thousands of them stay quick to make.
    const QByteArray verifier =
        newVerifier(o.values.value(QStringLiteral("password")), o.flags.contains(QStringLiteral("light-verifier")));
    if (verifier.isEmpty())
        return 1;
    // The first section by id holds every new demo firm.
    const qint64 section = sections.scalar().toLongLong();
    const int currency = national.value(0, 0).toInt();
    const int decimals = national.value(0, 1).toInt();
    // Every new client starts with a million of the national currency on deposit.
    const auto million = wire::Money::exact(*wire::Decimal::fromUnits(1000000, 0), decimals);
    const QVariant deposit = million ? moneyValue(*million, decimals) : QVariant();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int added = 0;
    QString txError;
    // Everything happens in one transaction, so any failed insert rolls back every firm and trader
    // added by this run.
    const bool ok = db.transaction(
        [&]() {
            QHash<int, qint64> firms; // firm number -> id
            for (int i = 1; i <= count; ++i) {
                // The number is zero-padded to at least four digits: i=7 gives sim0007, and
                // i=12345 gives sim12345.
                const QString login = QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
                const SqlResult there = db.exec(QStringLiteral("SELECT 1 FROM traders WHERE login = ?"), {login});
                if (!there.ok)
                    return false;
                // An existing login is skipped and creates no firm. Running the command again adds
                // nothing and writes no audit record.
                if (!there.isEmpty())
                    continue;
                // The firm number depends only on i, so logins map to the same firm on every run.
                // With perFirm 10, i=1..10 gives firm 1 and i=11 gives firm 2.
                const int k = (i - 1) / perFirm + 1;
                if (!firms.contains(k)) {
                    const QString reg = QStringLiteral("Д-%1-%2").arg(prefix).arg(k);
                    // A firm from an earlier run is found by its reg_number and reused as it is,
                    // with no new client, branch or deposits.
                    const SqlResult old = db.exec(QStringLiteral("SELECT id FROM firms WHERE reg_number = ?"), {reg});
                    if (!old.ok)
                        return false;
                    if (!old.isEmpty()) {
                        firms.insert(k, old.scalar().toLongLong());
                    } else {
                        const QString name = QStringLiteral("Демо-покупатель %1").arg(k);
                        const SqlResult f = db.exec(
                            QStringLiteral("INSERT INTO firms (section_id, side, name_sh, name_full, reg_number) "
                                           "VALUES (?, 1, ?, ?, ?) RETURNING id"),
                            {section, name, QStringLiteral("ООО «%1»").arg(name), reg});
                        // If the firm insert failed, f itself is carried on, so the check below
                        // sees the failure.
                        const SqlResult c = f.ok ? db.exec(QStringLiteral("INSERT INTO clients (firm_id, name, name_full, "
                                                                          "reg_number, is_resident, is_own) VALUES (?, ?, "
                                                                          "?, ?, 1, 1) RETURNING id"),
                                                           {f.scalar(), name, name, reg})
                                                 : f;
                        if (!c.ok || !db.exec(QStringLiteral("INSERT INTO branches (client_id, name_short, name_full) "
                                                             "VALUES (?, ?, ?)"),
                                              {c.scalar(), QStringLiteral("Головной офис"), QStringLiteral("Головной офис")})
                                          .ok)
                            return false;
                        // Each new firm gets a deposit in every session, with all of it free and
                        // nothing locked.
                        for (const QVariantList &s : sessions.rows)
                            if (!db.exec(QStringLiteral("INSERT INTO deposits (session_id, client_id, firm_id, "
                                                        "currency_code, full_amount, free_amount, locked_amount) "
                                                        "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                                         {s.value(0), c.scalar(), f.scalar(), currency, deposit, deposit})
                                     .ok)
                                return false;
                        firms.insert(k, f.scalar().toLongLong());
                    }
                }
                // Every demo trader has role 6 and shares the one verifier made above.
                if (!db.exec(QStringLiteral("INSERT INTO traders (login, password_verifier, role, firm_id, full_name, "
                                            "reg_number, created_ms) VALUES (?, ?, 6, ?, ?, ?, ?)"),
                             {login, QString::fromLatin1(verifier), firms.value(k),
                              QStringLiteral("Демо-трейдер %1").arg(i), QStringLiteral("Д-%1").arg(i), now})
                         .ok)
                    return false;
                ++added;
            }
            // No audit record is written when no trader was added.
            return added == 0
                   || auditOperator(db, QStringLiteral("user.demo"), {},
                                    AuditStore::json({{QStringLiteral("prefix"), prefix},
                                                      {QStringLiteral("added"), added}}));
        },
        &txError);
    if (!ok) {
        printError(txError.isEmpty() ? QStringLiteral("demo traders not added") : txError);
        return 1;
    }
    // The second number counts logins that were skipped because they already existed.
    print(QStringLiteral("%1 demo traders added, %2 there already").arg(added).arg(count - added));
    return 0;
}

} // namespace exchange
