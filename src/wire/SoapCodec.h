#pragma once
// SOAP 1.1 RPC/encoded envelopes for both programs: requests in the shape the
// exchange's historical clients send, answers and faults, and a tolerant reader
// (any prefixes, any element order, multi-reference values, faults).

#include "SoapValue.h"

#include <QByteArray>
#include <QStringList>

namespace wire {

struct SoapMessage
{
    QString ns;   // namespace of the operation element
    QString name; // operation ("GetPeriods") or answer ("GetPeriodsResponse") element
    QVector<SoapValue> headers;
    QVector<SoapValue> parts;

    const SoapValue *part(const QString &partName) const; // letter case ignored
    SoapValue *part(const QString &partName);
};

struct SoapFault
{
    QString code;   // "SOAP-ENV:Server" or "SOAP-ENV:Client" as written; the reader keeps the text
    QString string; // faultstring
    QString actor;
    QString detail;
};

struct SoapLimits
{
    int maxDepth = 32;        // element nesting
    int maxElements = 200000; // guards against floods of tiny elements
};

struct SoapReadResult
{
    bool ok = false;   // a well-formed envelope was read (message or fault)
    QString error;     // why not
    bool isFault = false;
    SoapFault fault;
    SoapMessage message;
    QStringList mustUnderstand; // local names of the header entries the receiver must understand
};

// SOAPAction of an operation: namespace + "#" + operation.
QString soapAction(const QString &ns, const QString &operation);

// The writers refuse texts XML cannot carry (control characters other than tab,
// CR and LF, lone surrogates): they return an empty array and set `error`.
QByteArray writeSoapRequest(const SoapMessage &message, QString *error = nullptr);
QByteArray writeSoapResponse(const SoapMessage &message, QString *error = nullptr);
QByteArray writeSoapFault(const SoapFault &fault);

SoapReadResult readSoapEnvelope(const QByteArray &xml, const SoapLimits &limits = {});

} // namespace wire
