#include "SqlDialect.h"

namespace exchange {

QString SqlDialect::beginTransaction(SqlDriver driver)
{
    return driver == SqlDriver::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString SqlDialect::lockRows(SqlDriver driver, const QString &tableAlias)
{
    return driver == SqlDriver::Sqlite ? QString() : QStringLiteral(" FOR UPDATE OF ") + tableAlias;
}

QString SqlDialect::greatest(SqlDriver driver, const QString &a, const QString &b)
{
    return QStringLiteral("%1(%2, %3)")
        .arg(driver == SqlDriver::Sqlite ? QLatin1String("MAX") : QLatin1String("GREATEST"), a, b);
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
