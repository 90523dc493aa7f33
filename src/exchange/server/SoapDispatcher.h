#pragma once
// Routes a SOAP call to its service and operation: the service by the request path
// (several contracts may share one path, told apart by namespace), the operation by
// SOAPAction or, when that is empty, by the body's element. Every malformed call gets
// a SOAP fault; a throwing handler gets a server fault, never a crash.

#include "HttpMessages.h"

#include <QHash>

#include <exception>
#include <functional>

namespace wire {
struct InterfaceInfo;
struct OperationInfo;
}

namespace exchange {

class Clock;
class Database;
class SoapService;
struct CallContext;
struct CallResult;

class SoapDispatcher
{
public:
    // Returns the calling worker thread's connection (may be null in tests).
    using DatabaseProvider = std::function<Database *()>;

    SoapDispatcher(Clock *clock, DatabaseProvider database);

    // Not owned. Register every service before the server starts: dispatch() reads
    // the registry from several threads without locking.
    void addService(SoapService *service);

    bool servesPath(const QString &path) const; // letter case ignored
    // Contracts of the registered services, in registration order.
    QVector<const wire::InterfaceInfo *> contracts() const;
    // The first contract registered at `path`; nullptr when none.
    const wire::InterfaceInfo *contractAt(const QString &path) const;

    // Answers a POST to a service path. Thread-safe.
    ServerReply dispatch(const ServerRequest &request) const;

    // A SOAP fault as an HTTP answer ("SOAP-ENV:Client" or "SOAP-ENV:Server").
    static ServerReply faultReply(int httpStatus, bool client, const QString &text, const QString &detail = {});

private:
    ServerReply answer(const ServerRequest &request, const QString &requestId) const;
    // The HTTP answer of a handled call, logged and counted.
    ServerReply finish(const wire::InterfaceInfo &contract, const wire::OperationInfo &op, CallResult result,
                       const CallContext &ctx, std::exception_ptr failure, const QString &requestId,
                       qint64 startNs) const;

    Clock *m_clock;
    DatabaseProvider m_database;
    QVector<SoapService *> m_services;
    QHash<QString, QVector<SoapService *>> m_byPath; // lower-case path
};

} // namespace exchange
