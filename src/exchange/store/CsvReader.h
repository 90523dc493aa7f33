#pragma once
// Reads CSV text (RFC 4180: quoted fields may hold delimiters, quotes written twice and
// line breaks). Each record keeps the number of the line it starts on, for messages.

#include <QString>
#include <QStringList>
#include <QVector>

namespace exchange {

class CsvReader
{
public:
    struct Record
    {
        int line = 0; // 1-based
        QStringList fields;
    };

    // ';' when the first line holds more semicolons than commas (spreadsheets in
    // Russian locales save that way), ',' otherwise.
    static QChar detectDelimiter(const QString &text);

    // Blank lines are skipped. An unterminated quote is an error naming its line.
    static bool parse(const QString &text, QChar delimiter, QVector<Record> *records, QString *error);
};

} // namespace exchange
