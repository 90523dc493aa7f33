#include "SqlDialect.h"

#include <QVector>

namespace exchange {

namespace {

QString codePoint(uint cp)
{
    const char32_t c = cp;
    return QString::fromUcs4(&c, 1);
}

// A character that stands for itself: SQLite's GLOB wildcards match themselves only
// inside a class; PostgreSQL's regular expressions take every ASCII punctuation mark
// after a backslash literally (its metacharacters are all ASCII).
void appendLiteral(QString &out, uint cp, SqlDriver driver)
{
    if (driver == SqlDriver::Sqlite) {
        if (cp == '*' || cp == '?' || cp == '[')
            out += u'[' + codePoint(cp) + u']';
        else
            out += codePoint(cp);
        return;
    }
    const bool asciiAlnum = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (cp < 128 && !asciiAlnum)
        out += u'\\';
    out += codePoint(cp);
}

} // namespace

QString SqlDialect::beginTransaction(SqlDriver driver)
{
    return driver == SqlDriver::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString SqlDialect::lockRows(SqlDriver driver, const QString &tableAlias)
{
    return driver == SqlDriver::Sqlite ? QString() : QStringLiteral(" FOR UPDATE OF ") + tableAlias;
}

QString SqlDialect::setupLock(SqlDriver driver)
{
    // A transaction-level advisory lock: released by COMMIT or ROLLBACK, also when the
    // connection dies. The key is this program's own.
    return driver == SqlDriver::Sqlite ? QString() : QStringLiteral("SELECT pg_advisory_xact_lock(720700117)");
}

QString SqlDialect::shareRows(SqlDriver driver)
{
    return driver == SqlDriver::Sqlite ? QString() : QStringLiteral(" FOR SHARE");
}

QString SqlDialect::greatest(SqlDriver driver, const QString &a, const QString &b)
{
    return QStringLiteral("%1(%2, %3)")
        .arg(driver == SqlDriver::Sqlite ? QLatin1String("MAX") : QLatin1String("GREATEST"), a, b);
}

QString SqlDialect::containsCondition(SqlDriver driver, const QString &column)
{
    return column + (driver == SqlDriver::Sqlite ? QLatin1String(" GLOB ?") : QLatin1String(" ~ ?"));
}

QString SqlDialect::containsPattern(SqlDriver driver, const QString &typed)
{
    if (typed.isEmpty())
        return {};
    const bool glob = driver == SqlDriver::Sqlite;
    static const QString yo = QString::fromUtf8("[еЕёЁ]");
    // GLOB matches the whole text, a regular expression any part of it.
    QString p = glob ? QStringLiteral("*") : QString();
    const auto points = typed.toUcs4();
    for (const uint cp : points) {
        if (cp == 0x435 || cp == 0x415 || cp == 0x451 || cp == 0x401) { // е Е ё Ё
            p += yo;
            continue;
        }
        const uint lower = QChar::toLower(cp);
        const uint upper = QChar::toUpper(cp);
        if (lower == upper && lower == cp) {
            appendLiteral(p, cp, driver);
            continue;
        }
        // A class of the letter's forms: letters are never ']', '^', '-' or a backslash.
        QVector<uint> forms{cp};
        for (const uint f : {lower, upper, uint(QChar::toTitleCase(cp))})
            if (!forms.contains(f))
                forms << f;
        p += u'[';
        for (const uint f : forms)
            p += codePoint(f);
        p += u']';
    }
    if (glob)
        p += u'*';
    return p;
}

QString SqlDialect::numericOf(SqlDriver driver, const QString &expr)
{
    const QString text = QStringLiteral("REPLACE(%1, ',', '.')").arg(expr);
    // SQLite's cast reads the leading number and gives 0 for anything else.
    if (driver == SqlDriver::Sqlite)
        return QStringLiteral("CAST(%1 AS REAL)").arg(text);
    // PostgreSQL's cast fails on such text: only the leading number SQLite would read is
    // cast, its digits and exponent bounded so that it always fits; none reads 0. (No
    // '?' or ':' in the text: Qt would take them for placeholders.)
    return QStringLiteral("COALESCE(CAST(SUBSTRING(%1 FROM '^\\s*([-+]{0,1}([0-9]{1,30}(\\.[0-9]{0,30}){0,1}"
                          "|\\.[0-9]{1,30})([eE][-+]{0,1}[0-9]{1,2}){0,1})') AS DOUBLE PRECISION), 0)")
        .arg(text);
}

QStringList SqlDialect::dataVersionSchema(SqlDriver driver, const QStringList &tables)
{
    QStringList all{QStringLiteral("CREATE TABLE data_versions (slot INTEGER PRIMARY KEY, n BIGINT NOT NULL)")};
    if (driver == SqlDriver::Sqlite) {
        // One writer at a time: one row does.
        all << QStringLiteral("INSERT INTO data_versions (slot, n) VALUES (0, 0)");
        return all + dataVersionTriggers(driver, tables);
    }
    all << QStringLiteral("INSERT INTO data_versions (slot, n) SELECT g, 0 FROM generate_series(0, 63) g")
        // Once per transaction, at its commit: the flag is local to the transaction.
        << QStringLiteral(
               "CREATE FUNCTION raise_data_version() RETURNS trigger LANGUAGE plpgsql AS $$\n"
               "BEGIN\n"
               "  IF current_setting('brontal.data_version_raised', true) IS DISTINCT FROM '1' THEN\n"
               "    PERFORM set_config('brontal.data_version_raised', '1', true);\n"
               "    UPDATE data_versions SET n = n + 1 WHERE slot = txid_current() % 64;\n"
               "  END IF;\n"
               "  RETURN NULL;\n"
               "END $$");
    return all + dataVersionTriggers(driver, tables);
}

QStringList SqlDialect::dataVersionTriggers(SqlDriver driver, const QStringList &tables)
{
    QStringList all;
    for (const QString &table : tables) {
        if (driver == SqlDriver::Sqlite) {
            for (const char *event : {"INSERT", "UPDATE", "DELETE"})
                all << QStringLiteral("CREATE TRIGGER %1_version_%2 AFTER %3 ON %1 BEGIN "
                                      "UPDATE data_versions SET n = n + 1 WHERE slot = 0; END")
                           .arg(table, QString::fromLatin1(event).toLower(), QLatin1String(event));
        } else {
            all << QStringLiteral("CREATE CONSTRAINT TRIGGER %1_version AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION raise_data_version()")
                       .arg(table);
        }
    }
    return all;
}

QString SqlDialect::adaptDdl(const QString &sql, SqlDriver driver)
{
    QString out = sql;
    // AUTOINCREMENT keeps SQLite from reusing the id of a deleted last row (a removed
    // bid, a cancelled deal) so that ids seen by terminals always stay unique.
    out.replace(QLatin1String("%ID%"), driver == SqlDriver::Sqlite
                    ? QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT")
                    : QLatin1String("BIGSERIAL PRIMARY KEY"));
    return out;
}

} // namespace exchange
