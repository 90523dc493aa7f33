/*
 * Splits CSV text into records of fields. `detectDelimiter` picks the separator from the first
 * line only, and `parse` then walks the text once, character by character, tracking the line each
 * record starts on. Quoted fields keep delimiters, doubled quotes and line breaks. Records that
 * hold only whitespace are dropped.
 */
#include "CsvReader.h"

namespace exchange {

QChar CsvReader::detectDelimiter(const QString &text)
{
    const int end = text.indexOf(QLatin1Char('\n'));
    const QString first = end < 0 ? text : text.left(end);
    // On a tie, including a first line with neither character, the delimiter is ','.
    return first.count(QLatin1Char(';')) > first.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

bool CsvReader::parse(const QString &text, QChar delimiter, QVector<Record> *records, QString *error)
{
    records->clear();
    int line = 1;
    int pos = 0;
    const int n = text.size();
    // A leading byte-order mark is skipped, so it does not become part of the first field.
    if (n > 0 && text.at(0) == QChar(0xFEFF))
        pos = 1;

    while (pos < n) {
        Record rec;
        rec.line = line;
        QString field;
        bool quotedField = false;
        bool endOfRecord = false;
        while (!endOfRecord) {
            if (pos >= n) {
                endOfRecord = true;
                break;
            }
            const QChar c = text.at(pos);
            // A quote opens a quoted field only at the start of a field. In ` "x"` the quotes are
            // kept as typed.
            if (c == QLatin1Char('"') && field.isEmpty() && !quotedField) {
                // A quoted field: up to the closing quote not followed by another quote.
                quotedField = true;
                const int startLine = line;
                ++pos;
                bool closed = false;
                while (pos < n) {
                    const QChar q = text.at(pos);
                    if (q == QLatin1Char('"')) {
                        // Inside quotes, `""` adds one quote. For example, `"a""b",c` gives `a"b`
                        // and `c`.
                        if (pos + 1 < n && text.at(pos + 1) == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    if (q == QLatin1Char('\n'))
                        ++line;
                    // A CR directly before LF is dropped, so a CRLF inside a quoted field reads as
                    // a single LF.
                    if (!(q == QLatin1Char('\r') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n')))
                        field += q;
                    ++pos;
                }
                if (!closed) {
                    if (error)
                        *error = QStringLiteral("line %1: a quoted field is not closed").arg(startLine);
                    return false;
                }
                continue;
            }
            // The quoted flag is reset here; it only has to tell a record that is a single quoted
            // field apart from a blank line.
            if (c == delimiter) {
                rec.fields << field;
                field.clear();
                quotedField = false;
                ++pos;
                continue;
            }
            // CR, LF and CRLF each end a record and count as one line.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n'))
                    ++pos;
                ++pos;
                ++line;
                endOfRecord = true;
                break;
            }
            field += c; // text after a closing quote is kept as typed
            ++pos;
        }
        rec.fields << field;
        // A line holding `""` is kept as one empty field, while a line of spaces is skipped.
        const bool blank = rec.fields.size() == 1 && rec.fields.constFirst().trimmed().isEmpty() && !quotedField;
        if (!blank)
            records->append(rec);
    }
    return true;
}

} // namespace exchange
