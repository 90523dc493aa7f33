#pragma once
// A value of a SOAP 1.1 RPC/encoded message: a scalar (xsd type), a record of
// named fields, or an array. Used for parts, header entries and record fields.

#include <QDateTime>
#include <QString>
#include <QVector>

namespace wire {

namespace soapns {
inline const QString Envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString Encoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
inline const QString Xsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString Xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
} // namespace soapns

class SoapValue
{
public:
    enum class Kind { Scalar, Record, Array };

    SoapValue() = default;

    static SoapValue string(const QString &name, const QString &text);
    static SoapValue integer(const QString &name, qint64 value);
    static SoapValue boolean(const QString &name, bool value);
    static SoapValue decimal(const QString &name, double value);
    static SoapValue dateTime(const QString &name, const QDateTime &value);
    // A record of type `typeName` in namespace `typeNs`.
    static SoapValue record(const QString &name, const QString &typeNs, const QString &typeName,
                            QVector<SoapValue> fields = {});
    // An array of `itemTypeName` (in `typeNs`; xsd types when typeNs is the XSD namespace).
    static SoapValue array(const QString &name, const QString &typeNs, const QString &itemTypeName,
                           QVector<SoapValue> items = {});

    Kind kind = Kind::Scalar;
    QString name;     // element local name (part, field or item name)
    QString typeNs;   // xsi:type namespace; empty when the sender gave none
    QString typeName; // xsi:type local name ("string", "int", "TAuthHeader", ...); for arrays the item type
    QString text;     // scalar text
    bool nil = false;
    QVector<SoapValue> children; // record fields or array items

    bool isRecord() const { return kind == Kind::Record; }
    bool isArray() const { return kind == Kind::Array; }

    // Field lookup by name, letter case ignored; nullptr when absent.
    const SoapValue *field(const QString &fieldName) const;
    SoapValue &add(SoapValue v)
    {
        children.append(std::move(v));
        return children.last();
    }

    QString toString() const { return text; }
    qint64 toInt(qint64 defaultValue = 0, bool *ok = nullptr) const;
    bool toBool(bool defaultValue = false, bool *ok = nullptr) const;
    double toDouble(double defaultValue = 0, bool *ok = nullptr) const;
    QDateTime toDateTime() const; // invalid when the text is no xsd:dateTime

    // Convenience on fields: default when the field is absent or malformed.
    QString fieldText(const QString &fieldName) const;
    qint64 fieldInt(const QString &fieldName, qint64 defaultValue = 0) const;
    double fieldDouble(const QString &fieldName, double defaultValue = 0) const;
};

// xsd:dateTime with or without milliseconds and zone ("Z" or "+hh:mm").
QDateTime parseXsdDateTime(const QString &text);
QString formatXsdDateTime(const QDateTime &value); // with milliseconds and the zone offset

// TDateTime: days since 30 December 1899, time of day as the fraction (local wall time).
double toDelphiDateTime(const QDateTime &value);
QDateTime fromDelphiDateTime(double days);

} // namespace wire
