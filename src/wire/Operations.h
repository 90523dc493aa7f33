#pragma once
// Contracts of the exchange's SOAP services: interfaces, namespaces, operations
// with their parts in order, and the record types that travel in them.

#include "SoapCodec.h"
#include "WireText.h"

#include <QString>
#include <QVector>

namespace wire {

enum class PartType { String, Int, Bool, Double, DateTime, Record, Array, None };
enum class PartDir { In, InOut, Out };

// The text-request shapes of the trading service.
enum class Shape { QA, Q, A, QAC, Reset, Time, Special };

struct PartInfo
{
    QString name;
    PartType type = PartType::String;
    PartDir dir = PartDir::In;
    QString typeNs;   // records and arrays
    QString typeName; // record type, or the item type of an array
};

struct OperationInfo
{
    int index = 0;
    QString name;
    Shape shape = Shape::Special;
    QVector<PartInfo> parts;    // in declaration order
    PartInfo result;            // "return"; type None for procedures
    bool usedByTerminal = false; // operations the terminal calls
    Terminator terminator = Terminator::Hash; // how the text request ends (shapes QA, Q, QAC)
};

struct FieldInfo
{
    QString name;
    PartType type = PartType::String;
    QString typeNs;
    QString typeName;
};

struct RecordInfo
{
    QString name;
    QString ns;
    QVector<FieldInfo> fields;
};

struct InterfaceInfo
{
    QString name; // "IENGL_SERV"
    QString ns;   // "urn:ENGL_SERVIntf-IENGL_SERV"
    QString path; // served at "/soap/..."
    QVector<OperationInfo> operations;

    const OperationInfo *find(const QString &operation) const; // letter case ignored
    QString soapActionOf(const QString &operation) const { return soapAction(ns, operation); }
};

namespace contracts {
inline const QString EnglServNs = QStringLiteral("urn:ENGL_SERVIntf-IENGL_SERV");
inline const QString AuthHeaderNs = QStringLiteral("urn:ENGL_SERVIntf");
inline const QString TimberClassesNs = QStringLiteral("urn:TimberServerClasses");
inline const QString LoginNs = QStringLiteral("urn:LoginIntf-ILogin");
inline const QString LoginSrvNs = QStringLiteral("urn:uLoginSrvIntf-ILoginSrv");
inline const QString LoginDsNs = QStringLiteral("urn:nrvDSLServerIntf-IDSLogin");
inline const QString LoginClassesNs = QStringLiteral("urn:LoginClasses");
inline const QString DslClassesNs = QStringLiteral("urn:nrvDSLServerIntf");
inline const QString CryptoClassesNs = QStringLiteral("urn:CryptoClasses");
inline const QString PathLoaderNs = QStringLiteral("urn:uPathLoaderIntf-IPathLoaderSrv");
inline const QString PathLoaderTypesNs = QStringLiteral("urn:uPathLoaderIntf");
inline const QString UpdateNs = QStringLiteral("urn:UpdateSrvIntf-IUpdateSrv");
inline const QString NoticeNs = QStringLiteral("urn:NRVXInfoIntf-INRVXInfo");
} // namespace contracts

// The trading service, all 96 operations in interface order.
const InterfaceInfo &englServ();
// The login service the terminal calls (served at /soap/ILoginSRV).
const InterfaceInfo &loginService();
// Declared siblings of the login service that the terminal does not call.
const InterfaceInfo &loginSrvService();
const InterfaceInfo &loginDsService();
const InterfaceInfo &pathLoaderService();
const InterfaceInfo &updateService();
const InterfaceInfo &noticeService();
QVector<const InterfaceInfo *> allServices();

// Record types of the services, by type name (letter case ignored); nullptr if unknown.
const RecordInfo *findRecord(const QString &typeName);

// The TAuthHeader header entry carrying the session key.
SoapValue authHeader(const QString &sessionKey);

// A request for `op`: the given inputs by name, every in-out part the caller did
// not give sent empty (as the historical clients do); out parts are not sent.
SoapMessage makeRequest(const InterfaceInfo &iface, const OperationInfo &op, const QVector<SoapValue> &inputs,
                        const QVector<SoapValue> &headers = {});

// An answer for `op`: "return" first (when the operation has a result), then every
// in-out and out part, taken from `outputs` by name or empty.
SoapMessage makeResponse(const InterfaceInfo &iface, const OperationInfo &op, const SoapValue &result,
                         const QVector<SoapValue> &outputs);

// An empty value of a part or field type (for parts sent empty).
SoapValue emptyValue(const QString &name, PartType type, const QString &typeNs = {}, const QString &typeName = {});

} // namespace wire
