#pragma once
// Imports lots from an operator's CSV file (format: docs/lots-import.md). Every row is
// checked first; when any row is wrong nothing is imported and every bad row is
// reported with its line number. The import itself is one transaction.

#include <QByteArray>
#include <QStringList>

namespace exchange {

class Database;

class LotImporter
{
public:
    explicit LotImporter(Database &db) : m_db(db) {}

    // True when every lot was imported; `errors` lists "line N: ..." texts otherwise.
    bool importCsv(const QByteArray &utf8, int *imported, QStringList *errors);

private:
    Database &m_db;
};

} // namespace exchange
