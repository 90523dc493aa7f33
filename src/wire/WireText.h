#pragma once
// The exchange's text wire format: requests are items "KEY=value" joined by DEL,
// answers are '#'-separated records of DEL-separated "NAME=value" fields.

#include <QString>
#include <QStringList>
#include <QVector>

namespace wire {

class Money;

inline constexpr char16_t kDel = 0x7F;
inline constexpr char16_t kRecordSep = u'#';
// Separator of list values inside one answer field.
inline constexpr const char *kListSep = "~a7d@";

// How a request text ends after its last item.
enum class Terminator {
    Hash,        // "...LAST=1#"        (most requests)
    None,        // "...LAST=1"
    TrailingDel, // "...LAST=1<DEL>"
    DelHash      // "...LAST=1<DEL>#"
};

// Plain decimal with '.', no thousands separator and no exponent; at most 15
// significant digits, trailing zeros dropped.
QString formatDecimal(double value);

// Reads a decimal written with '.' (blanks around allowed); `ok` false when malformed.
double parseDecimal(const QString &text, bool *ok = nullptr);

// Characters that would add or cut items of a request.
bool hasForbiddenChar(const QString &value);

// Makes user-typed text safe for a request value: '#' and DEL are dropped,
// CR/LF become blanks (a CRLF pair becomes one blank).
QString sanitizeUserValue(const QString &value);

// Builds a request text. A value with '#', DEL, CR or LF (or a key that is not
// an upper-case ASCII word) is refused: the writer remembers the first error and
// the request must not be sent (the gateway checks `isValid()`).
class RequestWriter
{
public:
    RequestWriter &add(const QString &key, const QString &value);
    RequestWriter &add(const QString &key, const char *value) { return add(key, QString::fromUtf8(value)); }
    RequestWriter &add(const QString &key, int value);
    RequestWriter &add(const QString &key, qint64 value);
    RequestWriter &add(const QString &key, double value);
    // The amount's shortest exact text ("185.4", "-3").
    RequestWriter &add(const QString &key, const Money &value);
    // A ready fragment of items, each already followed by DEL (e.g. delivery terms).
    RequestWriter &addFragment(const QString &fragment);

    // Every item closed by '#' ("A=1#B=2#"), whatever the operation's end: the form of
    // the basis-price request the lot panels send.
    RequestWriter &closeEachItem()
    {
        m_closeEach = true;
        return *this;
    }

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool isEmpty() const { return m_items.isEmpty(); }

    QString text(Terminator terminator = Terminator::Hash) const;

private:
    QStringList m_items;
    QString m_error;
    bool m_closeEach = false;
};

// The text of a request to `operation` of the trading service, ended as the operation
// table says that operation's requests end.
QString requestText(const QString &operation, const RequestWriter &request);

// Builds an answer text on the exchange's side: records of "NAME=value" fields
// joined by DEL, each record closed by '#'. The format cannot carry '#' or DEL in a
// value: they are dropped (stored data are validated on the way in; this is the
// last line of defence). Line breaks stay (the reader keeps them).
class AnswerWriter
{
public:
    AnswerWriter &field(const QString &name, const QString &value);
    AnswerWriter &field(const QString &name, const char *value) { return field(name, QString::fromUtf8(value)); }
    AnswerWriter &field(const QString &name, int value) { return field(name, QString::number(value)); }
    AnswerWriter &field(const QString &name, qint64 value) { return field(name, QString::number(value)); }
    AnswerWriter &field(const QString &name, double value) { return field(name, formatDecimal(value)); }
    AnswerWriter &endRecord();
    int recordCount() const { return m_records; }
    QString text() const; // closes an open record

private:
    QString m_text;
    bool m_open = false;
    int m_records = 0;
};

// One record of an answer: lookup by field name, letter case ignored, first match wins.
class ResponseRecord
{
public:
    ResponseRecord() = default;
    explicit ResponseRecord(QStringList fields) : m_fields(std::move(fields)) {}

    bool has(const QString &name) const;
    QString value(const QString &name) const; // empty when absent
    int intValue(const QString &name, int defaultValue) const;
    double doubleValue(const QString &name, double defaultValue) const;
    const QStringList &fields() const { return m_fields; }

private:
    int indexOf(const QString &name) const;
    QStringList m_fields;
};

// Splits an answer into its records ('#'); an empty trailing record is dropped.
QVector<ResponseRecord> readRecords(const QString &response);

// The "one list" reading of single-record answers: the fields of all records
// form one list, the first occurrence of a name wins.
ResponseRecord readOneList(const QString &response);

// Splits a list value at "~a7d@" and removes surrounding double quotes of each part.
QStringList SplitListValue(const QString &value);

// Integer parse with default, as the readers use it (blanks around allowed).
int toIntDef(const QString &text, int defaultValue);

// The lots a WaitForChange answer's LOTS names ("12,15"), each once; empty when absent or
// not read whole (an id that is no whole number above 0, more than 256): any lot may then
// have changed.
QVector<qint64> namedLots(const QString &text);

} // namespace wire
