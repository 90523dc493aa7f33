#pragma once
// The few places where SQLite and PostgreSQL differ. Everything else in the store is
// written in SQL that both accept (standard types, ON CONFLICT, RETURNING, LIMIT/OFFSET,
// partial indexes).

#include <QString>
#include <QStringList>

namespace exchange {

enum class SqlDriver { Sqlite, PostgreSql };

class SqlDialect
{
public:
    // Statement that opens a write transaction: SQLite takes the write lock at once
    // (BEGIN IMMEDIATE) so that concurrent writers queue on the busy timeout instead of
    // failing when a read transaction tries to upgrade.
    static QString beginTransaction(SqlDriver driver);

    // Appended to a SELECT that reads rows a transaction decides on: it holds them
    // until the commit. SQLite's BEGIN IMMEDIATE already holds the whole database.
    static QString lockRows(SqlDriver driver, const QString &tableAlias);
    // Appended to a SELECT whose rows a transaction relies on without changing them (the
    // current period of a bid or a correction): a change of them waits for its commit,
    // and it reads them as changed once that change has committed.
    static QString shareRows(SqlDriver driver);
    // Taken first inside a transaction that sets up the database (migrations, the demo
    // fill): instances starting at once on one empty database do it in turn, and the
    // later ones find it done. Empty for SQLite, whose BEGIN IMMEDIATE already does so.
    static QString setupLock(SqlDriver driver);
    // Greatest of two numbers (SQLite's two-argument MAX).
    static QString greatest(SqlDriver driver, const QString &a, const QString &b);

    // A condition true when text `column` contains what the trader typed, letters in
    // either case (Cyrillic too; е and ё alike), every other character literally. Its
    // one '?' takes containsPattern() of the typed text.
    static QString containsCondition(SqlDriver driver, const QString &column);
    // The bound value of containsCondition(); empty for empty text.
    static QString containsPattern(SqlDriver driver, const QString &typed);

    // The leading number of a text such as "14-18" or "2,5-4,0" (either decimal mark),
    // for sorting; 0 when the text does not start with one. Never fails on odd text.
    static QString numericOf(SqlDriver driver, const QString &expr);

    // The data version: a number every committed change of `tables` raises, read as
    // SELECT SUM(n) FROM data_versions. The statements create its table and triggers. On
    // PostgreSQL the raise waits for the commit and hits one of 64 rows per transaction,
    // so concurrent writers seldom meet on it, for no longer than a commit and never in
    // a cycle.
    static QStringList dataVersionSchema(SqlDriver driver, const QStringList &tables);
    // The triggers alone, for tables added to the version later.
    static QStringList dataVersionTriggers(SqlDriver driver, const QStringList &tables);

    // Replaces the schema tokens of migration SQL:
    //   %ID%   an automatically numbered primary key (never reused)
    static QString adaptDdl(const QString &sql, SqlDriver driver);
};

} // namespace exchange
