/*
 * Runs operator tasks from the command line: adding users, changing passwords, binding
 * certificates, listing users and importing lots. run picks the command from the first two words,
 * and each command checks its arguments before opening and migrating the database, then works on
 * that thread's Database. Results go to the out device and errors to the err device. The exit code
 * is 0 on success, 1 when the database, a file or a lookup fails and 2 for a usage error.
 * runOperatorCommand wires standard input and output to these devices and turns on prompting when
 * standard input is a terminal.
 */
#include "OperatorCommands.h"

#include "CertificateBinding.h"
#include "Database.h"
#include "DatabasePool.h"
#include "LotImporter.h"
#include "PasswordHash.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <utility>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace exchange {

namespace {

// Role numbers userAdd accepts.
const int kKnownRoles[] = {1, 3, 4, 5, 6, 8, 10};

// Options "--name value" or "--name=value"; plain words are positional.
struct Options
{
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
    QString error;
};

// The value of a valued option may be the next word even when it starts with "--"; a repeated
// option keeps its last value. A flag given as "--name=value" is refused as unknown unless the
// name is also valued. Parsing stops at the first error, returning what was read with `error` set.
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
    // Echo is switched off only when asked and stdin's attributes can be read; m_active is set
    // only if setting them worked, so the destructor restores just what it changed. TCSAFLUSH
    // discards input typed before the change.
    explicit EchoOff(bool active)
    {
#ifdef Q_OS_UNIX
        if (active && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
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
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
#ifdef Q_OS_UNIX
    termios m_saved{};
#endif
    bool m_active = false;
};

// Without Unix terminal calls stdin is never taken as a terminal, so passwords are read without a
// prompt.
bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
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
        "  user list\n"
        "  lots import FILE.csv\n"
        "passwords are read from standard input (--password-stdin: without a prompt);\n"
        "--password TEXT is unsafe (visible to other users) and meant for test scripts only\n");
}

void OperatorCommands::print(const QString &text)
{
    if (m_out)
        m_out->write(text.toUtf8() + '\n');
}

void OperatorCommands::printError(const QString &text)
{
    if (m_err)
        m_err->write(text.toUtf8() + '\n');
}

// "user list" takes no further words; any other combination prints the usage and returns 2.
int OperatorCommands::run(const QStringList &args, const QString &dbUrl)
{
    const QString group = args.value(0);
    const QString command = args.value(1);
    const QStringList rest = args.mid(2);
    if (group == QLatin1String("user") && command == QLatin1String("add"))
        return userAdd(rest, dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("passwd"))
        return userPasswd(rest, dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("cert"))
        return userCert(rest, dbUrl);
    if (group == QLatin1String("user") && command == QLatin1String("list") && rest.isEmpty())
        return userList(dbUrl);
    if (group == QLatin1String("lots") && command == QLatin1String("import"))
        return lotsImport(rest, dbUrl);
    printError(usage());
    return 2;
}

// Each line is read under its own EchoOff, so echo is back on between the two prompts; a newline
// goes to err afterwards because the hidden Enter is not echoed. Line ends are stripped and the
// text trimmed, so surrounding spaces are not part of the password. Without a prompt one line is
// read and not asked again.
QString OperatorCommands::readPassword(bool *ok)
{
    *ok = false;
    if (!m_in) {
        printError(QStringLiteral("no password given"));
        return {};
    }
    const bool prompt = m_interactive;
    auto readLine = [&](const QString &question) {
        if (prompt && m_err)
            m_err->write(question.toUtf8());
        EchoOff echo(prompt);
        QByteArray line = m_in->readLine();
        if (prompt && m_err)
            m_err->write("\n");
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line).trimmed();
    };
    const QString password = readLine(QStringLiteral("Password: "));
    if (password.isEmpty()) {
        printError(QStringLiteral("empty password refused"));
        return {};
    }
    if (prompt && readLine(QStringLiteral("Repeat password: ")) != password) {
        printError(QStringLiteral("the passwords differ"));
        return {};
    }
    *ok = true;
    return password;
}

namespace {

// Migration runs before any command touches the tables; a failed open or migrate leaves its
// message in `error` and gives null.
std::unique_ptr<DatabasePool> openMigrated(const QString &dbUrl, QString *error)
{
    std::unique_ptr<DatabasePool> pool = DatabasePool::open(dbUrl, error);
    if (pool && !pool->migrate(error))
        return nullptr;
    return pool;
}

} // namespace

int OperatorCommands::userAdd(const QStringList &args, const QString &dbUrl)
{
    const Options o = parseOptions(args,
                                   {QStringLiteral("role"), QStringLiteral("firm"), QStringLiteral("name"),
                                    QStringLiteral("reg-number"), QStringLiteral("password")},
                                   {QStringLiteral("password-stdin")});
    // Exactly one positional word, the login, plus --role and --firm are required; a parser error
    // is shown instead of the usage.
    if (!o.error.isEmpty() || o.positional.size() != 1 || !o.values.contains(QStringLiteral("role"))
        || !o.values.contains(QStringLiteral("firm"))) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    const QString login = o.positional.constFirst().trimmed();
    bool roleOk = false, firmOk = false;
    const int role = o.values.value(QStringLiteral("role")).toInt(&roleOk);
    const qint64 firmId = o.values.value(QStringLiteral("firm")).toLongLong(&firmOk);
    // Only the space character is checked; the login was already trimmed.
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
    std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl, &error);
    if (!pool) {
        printError(error);
        return 1;
    }
    Database &db = *pool->forThisThread();
    const SqlResult firm = db.exec(QStringLiteral("SELECT side, name_sh FROM firms WHERE id = ?"), {firmId});
    if (!firm.ok || firm.isEmpty()) {
        printError(firm.ok ? QStringLiteral("no firm %1").arg(firmId) : firm.error);
        return 1;
    }
    // The firm's side is the first column: role 5 needs side 2 and role 6 side 1, while other
    // roles accept any firm; e.g. role 6 on a side-2 firm is refused with the firm's short name.
    const int side = firm.scalar().toInt();
    if ((role == 5 && side != 2) || (role == 6 && side != 1)) {
        printError(QStringLiteral("role %1 needs a %2 firm; firm %3 (%4) is not one")
                       .arg(role)
                       .arg(role == 5 ? QStringLiteral("seller") : QStringLiteral("buyer"))
                       .arg(firmId)
                       .arg(firm.value(0, 1).toString()));
        return 1;
    }
    // Checked before the password is asked for, so a duplicate login fails without a prompt.
    if (!db.exec(QStringLiteral("SELECT 1 FROM traders WHERE login = ?"), {login}).isEmpty()) {
        printError(QStringLiteral("login \"%1\" already exists").arg(login));
        return 1;
    }

    // An empty or absent --password falls through to reading the password from input.
    QString password = o.values.value(QStringLiteral("password"));
    if (password.isEmpty()) {
        bool ok = false;
        password = readPassword(&ok);
        if (!ok)
            return 1;
    }
    // The verifier is built from the MD5 hex text of the password, and an empty verifier means it
    // could not be made.
    const QByteArray verifier = PasswordHash::makeVerifier(PasswordHash::md5Hex(password));
    if (verifier.isEmpty()) {
        printError(QStringLiteral("cannot make a password verifier (out of memory?)"));
        return 1;
    }
    const SqlResult ins = db.exec(
        QStringLiteral("INSERT INTO traders (login, password_verifier, role, firm_id, full_name, reg_number, "
                       "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {login, QString::fromLatin1(verifier), role, firmId, o.values.value(QStringLiteral("name")),
         o.values.value(QStringLiteral("reg-number")), QDateTime::currentMSecsSinceEpoch()});
    if (!ins.ok) {
        printError(ins.error);
        return 1;
    }
    print(QStringLiteral("user %1 added (id %2)").arg(login).arg(ins.scalar().toLongLong()));
    return 0;
}

// The login is looked up before the password is read, so an unknown user fails without a prompt.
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
    std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl, &error);
    if (!pool) {
        printError(error);
        return 1;
    }
    Database &db = *pool->forThisThread();
    const SqlResult trader = db.exec(QStringLiteral("SELECT id FROM traders WHERE login = ?"), {login});
    if (!trader.ok || trader.isEmpty()) {
        printError(trader.ok ? QStringLiteral("no user \"%1\"").arg(login) : trader.error);
        return 1;
    }
    QString password = o.values.value(QStringLiteral("password"));
    if (password.isEmpty()) {
        bool ok = false;
        password = readPassword(&ok);
        if (!ok)
            return 1;
    }
    const QByteArray verifier = PasswordHash::makeVerifier(PasswordHash::md5Hex(password));
    if (verifier.isEmpty()) {
        printError(QStringLiteral("cannot make a password verifier (out of memory?)"));
        return 1;
    }
    const qint64 id = trader.scalar().toLongLong();
    QString txError;
    // Both updates run in one db.transaction call; if the verifier update fails, && skips revoking
    // and the lambda returns false.
    const bool ok = db.transaction(
        [&]() {
            // Whoever logged in with the old password is logged out.
            return db.exec(QStringLiteral("UPDATE traders SET password_verifier = ? WHERE id = ?"),
                           {QString::fromLatin1(verifier), id})
                       .ok
                && db.exec(QStringLiteral("UPDATE session_keys SET revoked = 1 WHERE trader_id = ?"), {id}).ok;
        },
        &txError);
    if (!ok) {
        printError(txError);
        return 1;
    }
    print(QStringLiteral("password of %1 changed; its open sessions are closed").arg(login));
    return 0;
}

int OperatorCommands::userCert(const QStringList &args, const QString &dbUrl)
{
    const Options o = parseOptions(args, {}, {QStringLiteral("remove")});
    const bool remove = o.flags.contains(QStringLiteral("remove"));
    // With --remove only the login is expected; otherwise the login and the certificate file.
    if (!o.error.isEmpty() || o.positional.size() != (remove ? 1 : 2)) {
        printError(o.error.isEmpty() ? usage() : o.error);
        return 2;
    }
    const QString login = o.positional.constFirst().trimmed();
    QString fingerprint, subject, error;
    // The file is read and parsed before the database is opened, so a bad certificate fails early.
    if (!remove) {
        QFile file(o.positional.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return 1;
        }
        if (!CertificateBinding::read(file.readAll(), &fingerprint, &subject, &error)) {
            printError(QStringLiteral("%1: %2").arg(file.fileName(), error));
            return 1;
        }
    }
    std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl, &error);
    if (!pool) {
        printError(error);
        return 1;
    }
    Database &db = *pool->forThisThread();
    if (!remove) {
        // Refuses a fingerprint bound to a different login; binding it again to the same login is
        // allowed.
        const SqlResult other = db.exec(QStringLiteral("SELECT login FROM traders WHERE cert_sha256 = ? AND login <> ?"),
                                        {fingerprint, login});
        if (!other.isEmpty()) {
            printError(QStringLiteral("the certificate is already bound to \"%1\"").arg(other.scalar().toString()));
            return 1;
        }
    }
    // Removing stores NULL in both columns; rowsAffected other than 1 is reported as an unknown
    // login.
    const SqlResult r = db.exec(QStringLiteral("UPDATE traders SET cert_sha256 = ?, cert_subject = ? WHERE login = ?"),
                                {remove ? QVariant() : QVariant(fingerprint), remove ? QVariant() : QVariant(subject),
                                 login});
    if (!r.ok || r.rowsAffected != 1) {
        printError(r.ok ? QStringLiteral("no user \"%1\"").arg(login) : r.error);
        return 1;
    }
    print(remove ? QStringLiteral("certificate of %1 removed").arg(login)
                 : QStringLiteral("certificate bound to %1: %2 (SHA-256 %3)").arg(login, subject, fingerprint));
    return 0;
}

int OperatorCommands::userList(const QString &dbUrl)
{
    QString error;
    std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl, &error);
    if (!pool) {
        printError(error);
        return 1;
    }
    // The password and certificate columns show "yes" or "-" instead of the stored values; rows
    // come out tab-separated in id order.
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
    const QByteArray data = file.readAll();
    QString error;
    std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl, &error);
    if (!pool) {
        printError(error);
        return 1;
    }
    LotImporter importer(*pool->forThisThread());
    int imported = 0;
    QStringList errors;
    // On failure each collected error is printed with the file name in front, followed by "nothing
    // imported".
    if (!importer.importCsv(data, &imported, &errors)) {
        for (const QString &e : std::as_const(errors))
            printError(QStringLiteral("%1: %2").arg(file.fileName(), e));
        printError(QStringLiteral("nothing imported"));
        return 1;
    }
    print(QStringLiteral("%1 lots imported from %2").arg(imported).arg(file.fileName()));
    return 0;
}

int runOperatorCommand(const QStringList &args, const QString &dbUrl)
{
    // stdout and stderr are opened unbuffered so a prompt appears before the read from stdin
    // waits.
    QFile in, out, err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    OperatorCommands commands(&in, &out, &err);
    // A password typed at a terminal is prompted for, hidden and asked twice.
    commands.setInteractive(stdinIsTerminal());
    return commands.run(args, dbUrl);
}

} // namespace exchange
