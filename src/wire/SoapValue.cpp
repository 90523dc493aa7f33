/*
 * Builds and reads SoapValue trees. The factory methods turn typed C++ values into xsd-typed
 * scalar text or into typed records and arrays that hold child values. The accessors parse that
 * text back, falling back to a caller default, and field lookups scan the children without regard
 * to letter case. The file also parses and writes xsd:dateTime text and converts between QDateTime
 * and the day-count TDateTime form counted from kDelphiEpoch.
 */
#include "SoapValue.h"

#include "WireText.h"

#include <QTimeZone>
#include <cmath>

namespace wire {

// Every scalar factory goes through here: the type namespace is set to XSD and the value is kept
// only as text, so each typed accessor below parses it again on every call.
static SoapValue scalar(const QString &name, const QString &type, const QString &text)
{
    SoapValue v;
    v.name = name;
    v.typeNs = soapns::Xsd;
    v.typeName = type;
    v.text = text;
    return v;
}

SoapValue SoapValue::string(const QString &name, const QString &text)
{
    return scalar(name, QStringLiteral("string"), text);
}

SoapValue SoapValue::integer(const QString &name, qint64 value)
{
    return scalar(name, QStringLiteral("int"), QString::number(value));
}

SoapValue SoapValue::boolean(const QString &name, bool value)
{
    return scalar(name, QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

// The text comes from formatDecimal: plain digits with '.', no exponent, at most 15 significant
// digits, and "0" for NaN or infinity.
SoapValue SoapValue::decimal(const QString &name, double value)
{
    return scalar(name, QStringLiteral("double"), formatDecimal(value));
}

SoapValue SoapValue::dateTime(const QString &name, const QDateTime &value)
{
    return scalar(name, QStringLiteral("dateTime"), formatXsdDateTime(value));
}

// Records and arrays both keep their members in children and differ only in kind; for an array,
// typeName names the item type, not the array type.
SoapValue SoapValue::record(const QString &name, const QString &typeNs, const QString &typeName,
                            QVector<SoapValue> fields)
{
    SoapValue v;
    v.kind = Kind::Record;
    v.name = name;
    v.typeNs = typeNs;
    v.typeName = typeName;
    v.children = std::move(fields);
    return v;
}

SoapValue SoapValue::array(const QString &name, const QString &typeNs, const QString &itemTypeName,
                           QVector<SoapValue> items)
{
    SoapValue v;
    v.kind = Kind::Array;
    v.name = name;
    v.typeNs = typeNs;
    v.typeName = itemTypeName;
    v.children = std::move(items);
    return v;
}

// Linear scan, so when two children share a name that differs only in letter case, the first one
// wins.
const SoapValue *SoapValue::field(const QString &fieldName) const
{
    for (const SoapValue &c : children) {
        if (c.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// The text is trimmed, then read as a base-10 64-bit integer; empty, malformed or out-of-range
// text returns the default and sets ok to false.
qint64 SoapValue::toInt(qint64 defaultValue, bool *ok) const
{
    bool good = false;
    const qint64 v = text.trimmed().toLongLong(&good);
    if (ok)
        *ok = good;
    return good ? v : defaultValue;
}

bool SoapValue::toBool(bool defaultValue, bool *ok) const
{
    // Only true, false, 1 and 0 are accepted, in any letter case; anything else, including empty
    // text, keeps the default and clears ok.
    const QString t = text.trimmed().toLower();
    bool good = true;
    bool v = defaultValue;
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        v = true;
    else if (t == QLatin1String("false") || t == QLatin1String("0"))
        v = false;
    else
        good = false;
    if (ok)
        *ok = good;
    return v;
}

double SoapValue::toDouble(double defaultValue, bool *ok) const
{
    bool good = false;
    const double v = parseDecimal(text, &good);
    if (ok)
        *ok = good;
    return good ? v : defaultValue;
}

QDateTime SoapValue::toDateTime() const
{
    return parseXsdDateTime(text);
}

QString SoapValue::fieldText(const QString &fieldName) const
{
    const SoapValue *f = field(fieldName);
    return f ? f->text : QString();
}

qint64 SoapValue::fieldInt(const QString &fieldName, qint64 defaultValue) const
{
    // A field that exists but does not parse also yields the default, because toInt passes the
    // same default through.
    const SoapValue *f = field(fieldName);
    return f ? f->toInt(defaultValue) : defaultValue;
}

double SoapValue::fieldDouble(const QString &fieldName, double defaultValue) const
{
    const SoapValue *f = field(fieldName);
    return f ? f->toDouble(defaultValue) : defaultValue;
}

QDateTime parseXsdDateTime(const QString &input)
{
    const QString t = input.trimmed();
    // yyyy-MM-ddThh:mm:ss[.fff...][Z|(+|-)hh:mm]
    if (t.size() < 19 || t.at(4) != u'-' || t.at(7) != u'-' || (t.at(10) != u'T' && t.at(10) != u't')
        || t.at(13) != u':' || t.at(16) != u':')
        return {};
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime hms = QTime::fromString(t.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !hms.isValid())
        return {};
    // Fraction digits after the third are skipped, not rounded: ".5" is padded to 500 ms and
    // ".123456" gives 123 ms; a '.' with no digit after it rejects the whole value.
    int pos = 19;
    int msec = 0;
    if (pos < t.size() && t.at(pos) == u'.') {
        ++pos;
        int digits = 0;
        int frac = 0;
        while (pos < t.size() && t.at(pos).isDigit()) {
            if (digits < 3) {
                frac = frac * 10 + t.at(pos).digitValue();
                ++digits;
            }
            ++pos;
        }
        if (digits == 0)
            return {};
        while (digits++ < 3)
            frac *= 10;
        msec = frac;
    }
    const QTime time(hms.hour(), hms.minute(), hms.second(), msec);
    // Text without a zone suffix is taken as local wall time.
    if (pos == t.size())
        return QDateTime(date, time, Qt::LocalTime);
    const QString zone = t.mid(pos);
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return QDateTime(date, time, Qt::UTC);
    if (zone.size() == 6 && (zone.at(0) == u'+' || zone.at(0) == u'-') && zone.at(3) == u':') {
        bool okH = false, okM = false;
        const int h = zone.mid(1, 2).toInt(&okH);
        const int m = zone.mid(4, 2).toInt(&okM);
        if (!okH || !okM || h > 14 || m > 59)
            return {};
        // Example: "-05:30" gives (5*3600 + 30*60) * -1 = -19800 seconds; hours up to 14 pass the
        // check above.
        const int offset = (h * 3600 + m * 60) * (zone.at(0) == u'-' ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return {};
}

QString formatXsdDateTime(const QDateTime &value)
{
    // The offset is always appended, so a UTC value is written as "+00:00" and not "Z"; an offset
    // of -19800 s becomes "-05:30".
    QString s = value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = value.offsetFromUtc();
    const int a = std::abs(offset);
    s += QStringLiteral("%1%2:%3")
             .arg(QChar(offset < 0 ? u'-' : u'+'))
             .arg(a / 3600, 2, 10, QChar(u'0'))
             .arg((a % 3600) / 60, 2, 10, QChar(u'0'));
    return s;
}

static const QDate kDelphiEpoch(1899, 12, 30);

double toDelphiDateTime(const QDateTime &value)
{
    // The value is converted to local time first, so the number describes the local wall clock;
    // noon one day after the epoch gives 1 + 0.5 = 1.5.
    const QDateTime local = value.toLocalTime();
    const double days = static_cast<double>(kDelphiEpoch.daysTo(local.date()));
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDelphiDateTime(double value)
{
    // The whole part picks the day and the absolute fraction picks the time of day, matching
    // toDelphiDateTime: -1.25 is 06:00 on the day before the epoch.
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    QDate date = kDelphiEpoch.addDays(static_cast<qint64>(whole));
    // Rounding can reach a full day, for example with a fraction of 0.9999999999; that day is
    // carried into the date so the QTime stays in range.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

} // namespace wire
