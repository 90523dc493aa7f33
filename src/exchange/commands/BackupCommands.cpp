// "backup FILE" and "restore FILE": copies of a SQLite exchange database.

#include "OperatorCommands.h"

#include "store/DatabaseBackup.h"

namespace exchange {

int OperatorCommands::backup(const QStringList &args, const QString &dbUrl)
{
    // Exactly one argument is taken, and it cannot look like an option. "backup --x" prints the
    // usage and returns 2.
    if (args.size() != 1 || args.constFirst().startsWith(QLatin1String("--"))) {
        printError(usage());
        return 2;
    }
    QString error, note;
    if (!DatabaseBackup::backup(dbUrl, args.constFirst(), &error, &note)) {
        printError(error);
        return 1;
    }
    // On success the note from DatabaseBackup is printed; on failure its error is printed and the
    // status is 1.
    print(note);
    return 0;
}

int OperatorCommands::restore(const QStringList &args, const QString &dbUrl)
{
    if (args.size() != 1 || args.constFirst().startsWith(QLatin1String("--"))) {
        printError(usage());
        return 2;
    }
    QString error, note;
    // The order is the reverse of backup: the file is the source and the --db database is the
    // target.
    if (!DatabaseBackup::restore(args.constFirst(), dbUrl, &error, &note)) {
        printError(error);
        return 1;
    }
    print(note);
    return 0;
}

} // namespace exchange
