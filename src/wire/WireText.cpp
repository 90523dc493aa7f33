/*
 * Reads and writes the exchange's text wire format. formatDecimal and parseDecimal fix the number
 * text. RequestWriter gathers KEY=value items, checks each one, keeps the first error and joins
 * the items with DEL plus the chosen ending. AnswerWriter builds the answer side: DEL-joined
 * fields in records closed by '#'. readRecords and readOneList split an answer into
 * ResponseRecords that look fields up without regard to letter case, and SplitListValue and
 * namedLots take apart single field values.
 */
#include "WireText.h"

#include "Money.h"

#include <cmath>

namespace wire {

QString formatDecimal(double value)
{
    // NaN and infinities have no text in this format and become "0"; the zero test also turns -0.0
    // into "0" rather than "-0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits, as the exchange's historical clients write them: enough
    // for any amount and free of binary noise (0.1 + 0.2 gives "0.3").
    // QString::number ignores the C library's locale (which could write a comma).
    QString sci = QString::number(value, 'e', 14);
    // Decompose the scientific form into digits and exponent, then place the point.
    const bool negative = sci.startsWith(u'-');
    if (negative)
        sci.remove(0, 1);
    const int ePos = sci.indexOf(u'e');
    const int exponent = sci.mid(ePos + 1).toInt();
    QString mantissa = sci.left(ePos);
    mantissa.remove(u'.');
    // The 15 digits lose their trailing zeros, but at least one digit is always kept.
    while (mantissa.size() > 1 && mantissa.endsWith(u'0'))
        mantissa.chop(1);
    QString out;
    // Examples: 1234.5 gives mantissa "12345" and exponent 3, so "1234.5"; 1200 gives "12" and 3,
    // so zeros pad to "1200"; 0.05 gives "5" and -2, so pointPos -1 yields "0.05".
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos <= 0) {
        out = QStringLiteral("0.") + QString(-pointPos, u'0') + mantissa;
    } else if (pointPos >= mantissa.size()) {
        out = mantissa + QString(pointPos - mantissa.size(), u'0');
    } else {
        out = mantissa.left(pointPos) + u'.' + mantissa.mid(pointPos);
    }
    return negative ? u'-' + out : out;
}

double parseDecimal(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    // Empty text fails, and any character outside digits, '.', signs and e/E fails before
    // conversion, so words such as "inf" or "nan" and comma decimals are rejected.
    bool good = !t.isEmpty();
    for (const QChar c : t) {
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) {
            good = false;
            break;
        }
    }
    double v = 0;
    if (good)
        v = t.toDouble(&good); // C locale: '.' only
    // An overflowing exponent such as "1e999" ends here as well: the result is 0 and ok is false.
    if (!good || !std::isfinite(v)) {
        good = false;
        v = 0;
    }
    if (ok)
        *ok = good;
    return v;
}

int toIntDef(const QString &text, int defaultValue)
{
    bool ok = false;
    // Base 10 after trimming; empty, malformed or out-of-int-range text gives the default.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : defaultValue;
}

bool hasForbiddenChar(const QString &value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // DEL and '#' are the item and record separators; CR and LF are refused as well.
        if (u == kDel || u == kRecordSep || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

QString sanitizeUserValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const char16_t u = value.at(i).unicode();
        if (u == kDel || u == kRecordSep)
            continue;
        if (u == u'\r' || u == u'\n') {
            // A CRLF pair counts as one break: "a\r\nb#c" becomes "a bc".
            if (u == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            out += u' ';
            continue;
        }
        out += value.at(i);
    }
    return out;
}

static bool isKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // Only upper-case ASCII letters, digits and '_' are allowed, so "id" or "ID-1" is refused
        // as a key.
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

RequestWriter &RequestWriter::add(const QString &key, const QString &value)
{
    // The first error is sticky: after it, every later add is ignored, so error() reports the
    // first cause and isValid stays false.
    if (!m_error.isEmpty())
        return *this;
    if (!isKey(key)) {
        m_error = QStringLiteral("Недопустимый ключ запроса \"%1\"").arg(key);
        return *this;
    }
    if (hasForbiddenChar(value)) {
        m_error = QStringLiteral("Значение поля %1 содержит недопустимые символы (#, перевод строки)").arg(key);
        return *this;
    }
    m_items << key + u'=' + value;
    return *this;
}

RequestWriter &RequestWriter::add(const QString &key, int value)
{
    return add(key, QString::number(value));
}

RequestWriter &RequestWriter::add(const QString &key, qint64 value)
{
    return add(key, QString::number(value));
}

RequestWriter &RequestWriter::add(const QString &key, double value)
{
    return add(key, formatDecimal(value));
}

RequestWriter &RequestWriter::add(const QString &key, const Money &value)
{
    return add(key, value.toDecimal().toText());
}

RequestWriter &RequestWriter::addFragment(const QString &fragment)
{
    if (!m_error.isEmpty())
        return *this;
    // A fragment is "K=v<DEL>K=v<DEL>": re-add item by item so every value is checked.
    const QStringList items = fragment.split(QChar(kDel), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // SkipEmptyParts absorbs the DEL after the last item; the value runs from the first '='
        // onward, so it may itself contain '='.
        const int eq = item.indexOf(u'=');
        if (eq < 0) {
            m_error = QStringLiteral("Недопустимый фрагмент запроса");
            return *this;
        }
        // Going through add checks the key as well as the value; once an item fails, add ignores
        // the remaining items.
        add(item.left(eq), item.mid(eq + 1));
    }
    return *this;
}

QString RequestWriter::text(Terminator terminator) const
{
    // In this form the terminator argument is ignored: items "A=1" and "B=2" give "A=1#B=2#", and
    // no items give an empty text.
    if (m_closeEach)
        return m_items.isEmpty() ? QString() : m_items.join(u'#') + u'#';
    // With no items, the Hash ending still yields "#" on its own.
    QString t = m_items.join(QChar(kDel));
    switch (terminator) {
    case Terminator::Hash:
        t += u'#';
        break;
    case Terminator::None:
        break;
    case Terminator::TrailingDel:
        t += QChar(kDel);
        break;
    case Terminator::DelHash:
        t += QChar(kDel);
        t += u'#';
        break;
    }
    return t;
}

AnswerWriter &AnswerWriter::field(const QString &name, const QString &value)
{
    // m_open tells whether the current record already has a field, so the first field of a record
    // gets no DEL in front of it.
    if (m_open)
        m_text += QChar(kDel);
    m_open = true;
    m_text += name;
    m_text += u'=';
    // Only the value is filtered; the name is written as given.
    for (const QChar c : value) {
        if (c.unicode() != kDel && c.unicode() != kRecordSep)
            m_text += c;
    }
    return *this;
}

AnswerWriter &AnswerWriter::endRecord()
{
    // Does nothing when no field has been written since the last close, so empty records are never
    // written or counted.
    if (m_open) {
        m_text += QChar(kRecordSep);
        m_open = false;
        ++m_records;
    }
    return *this;
}

QString AnswerWriter::text() const
{
    // The open record is closed only in the returned copy: m_records is not increased and later
    // fields still join that record.
    return m_open ? m_text + QChar(kRecordSep) : m_text;
}

int ResponseRecord::indexOf(const QString &name) const
{
    // A name holds no '=': a field is it when its '=' stands right after as many
    // characters (looked at first: most fields differ there or in length).
    const int n = name.size();
    if (name.contains(u'='))
        return -1;
    // Example: for name "ID", field "ID=5" matches because its third character is '='; "IDX=1" is
    // rejected by that one character before any text compare.
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString &f = m_fields.at(i);
        if (f.size() > n && f.at(n) == u'=' && QStringView(f).left(n).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ResponseRecord::has(const QString &name) const
{
    return indexOf(name) >= 0;
}

QString ResponseRecord::value(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return {};
    const QString &f = m_fields.at(i);
    // The name holds no '=', so the first '=' is the one right after it, and the value keeps any
    // later '='.
    return f.mid(f.indexOf(u'=') + 1);
}

int ResponseRecord::intValue(const QString &name, int defaultValue) const
{
    return toIntDef(value(name), defaultValue);
}

double ResponseRecord::doubleValue(const QString &name, double defaultValue) const
{
    bool ok = false;
    // An absent field gives empty text, which parseDecimal rejects, so absent and malformed fields
    // both give the default.
    const double v = parseDecimal(value(name), &ok);
    return ok ? v : defaultValue;
}

// Records end at '#', fields at DEL. Line breaks inside a value stay part of it,
// so multi-line texts (messages, memos) arrive whole.
static QStringList splitDropTrailing(const QString &text, QChar sep)
{
    if (text.isEmpty())
        return {};
    // Only one trailing empty part is dropped: "A=1#B=2#" gives two records, while "a##" keeps an
    // empty second record.
    QStringList parts = text.split(sep);
    if (parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QVector<ResponseRecord> readRecords(const QString &response)
{
    QVector<ResponseRecord> out;
    // Each record is then split at DEL into its "NAME=value" fields.
    const QStringList records = splitDropTrailing(response, QChar(kRecordSep));
    out.reserve(records.size());
    for (const QString &r : records)
        out.append(ResponseRecord(splitDropTrailing(r, QChar(kDel))));
    return out;
}

ResponseRecord readOneList(const QString &response)
{
    QStringList all;
    const QStringList records = splitDropTrailing(response, QChar(kRecordSep));
    // The fields are concatenated in order, so the lookup's first-match rule makes the earliest
    // record win when names repeat.
    for (const QString &r : records)
        all += splitDropTrailing(r, QChar(kDel));
    return ResponseRecord(all);
}

QStringList SplitListValue(const QString &value)
{
    if (value.isEmpty())
        return {};
    QStringList parts = value.split(QLatin1String(kListSep));
    for (QString &p : parts) {
        // Quotes are removed only when they wrap the whole part; a single '"' is kept as it is.
        if (p.size() >= 2 && p.startsWith(u'"') && p.endsWith(u'"'))
            p = p.mid(1, p.size() - 2);
    }
    return parts;
}

QVector<qint64> namedLots(const QString &text)
{
    // The exchange names at most 64; more is no answer to trust.
    constexpr int kMaxLots = 256;
    // Empty entries are skipped: "12,,15" reads as two ids.
    const QStringList ids = text.split(u',', Qt::SkipEmptyParts);
    if (ids.size() > kMaxLots)
        return {};
    QVector<qint64> out;
    for (const QString &id : ids) {
        bool ok = false;
        const qint64 lot = id.trimmed().toLongLong(&ok);
        // One bad id empties the whole result, as does a count above kMaxLots: "12,x" gives no
        // lots.
        if (!ok || lot <= 0)
            return {};
        // Repeats are kept once, in first-seen order: "12,15,12" gives 12 and 15.
        if (!out.contains(lot))
            out << lot;
    }
    return out;
}

} // namespace wire
