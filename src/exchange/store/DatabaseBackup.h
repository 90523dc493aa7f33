#pragma once
// Copies of a SQLite exchange database: a consistent backup taken while the exchange
// serves, and putting one back into a database that holds no data yet. PostgreSQL has
// its own tools for both (pg_dump, pg_restore).

#include <QString>

namespace exchange {

class DatabaseBackup
{
public:
    // A consistent copy of the database at `dbUrl` in the new file `target`; an existing
    // file is never overwritten. `note` tells what was written.
    static bool backup(const QString &dbUrl, const QString &target, QString *error, QString *note = nullptr);
    // The copy `source` becomes the database at `dbUrl`, which must hold no data (absent,
    // empty or only migrated); it is then brought to the current schema.
    static bool restore(const QString &source, const QString &dbUrl, QString *error, QString *note = nullptr);
};

} // namespace exchange
