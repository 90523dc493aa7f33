#pragma once
// The outcome of one statement. Statements of the exchange return small results, so
// every row is read at once and the statement is finished before the caller sees it
// (no open cursor holds a lock).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace exchange {

class SqlResult
{
public:
    bool ok = false;
    QString error;              // driver text when !ok
    QStringList columns;        // column names of a statement that returns rows
    QVector<QVariantList> rows;
    int rowsAffected = -1;      // INSERT/UPDATE/DELETE
    QVariant lastInsertId;      // SQLite rowid of an INSERT; use RETURNING id for portable code

    bool isEmpty() const { return rows.isEmpty(); }
    int size() const { return rows.size(); }
    int columnIndex(const QString &name) const { return columns.indexOf(name); }
    QVariant value(int row, int column) const
    {
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size())
            return {};
        return rows.at(row).at(column);
    }
    QVariant value(int row, const QString &column) const { return value(row, columnIndex(column)); }
    // First column of the first row; null when there is no row.
    QVariant scalar() const { return value(0, 0); }
};

} // namespace exchange
