#pragma once
// The exchange's schema as numbered migration steps. Each step runs in its own
// transaction and records its number in schema_version; a database already at a step
// skips it, so migrating again is a no-op. A database from a newer build is refused.

#include <QString>
#include <QStringList>
#include <QVector>

namespace exchange {

class Database;

class Schema
{
public:
    struct Migration
    {
        int version;
        QString description;
        QStringList statements; // with the tokens of SqlDialect::adaptDdl
        // Work SQL alone cannot do, run after the statements in the same transaction.
        bool (*run)(Database &db, QString *error) = nullptr;
    };

    static const QVector<Migration> &migrations();
    static int latestVersion();

    // 0 for an empty database; -1 (and `error`) when it cannot be read.
    static int currentVersion(Database &db, QString *error = nullptr);
    // Up to `upTo` (the latest when negative): tests bring a database to an older step.
    static bool migrate(Database &db, QString *error, int upTo = -1);
};

} // namespace exchange
