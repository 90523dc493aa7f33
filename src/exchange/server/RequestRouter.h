#pragma once
// What the exchange answers on each path: SOAP calls on service paths, WSDL on
// GET (service path or /wsdl/<Interface>), published versions under /updates/ when a
// folder is set, health, readiness and metrics when set, the test clock when enabled,
// 404/405 otherwise.

#include "HttpMessages.h"

#include <QMutex>

#include <memory>

namespace wire {
struct InterfaceInfo;
}

namespace exchange {

class ChangeStreams;
class Clock;
class OperationsEndpoints;
class SoapDispatcher;
class UpdateFolder;

class RequestRouter
{
public:
    // `testClock`: the clock POST /test/clock moves; null keeps that path unknown (404).
    RequestRouter(const SoapDispatcher &dispatcher, Clock *testClock = nullptr);
    ~RequestRouter();

    // Serves the files of this folder under /updates/ (set before the server starts).
    void setUpdateFolder(const QString &dir);
    // /healthz and /readyz, and /metrics unless `withMetrics` is false (they are served
    // on a port of their own then). Set before the server starts.
    void setOperations(const OperationsEndpoints *endpoints, bool withMetrics);

    // POST <trading service path>/changes opens one of `streams` (set before the server
    // starts; null: 404).
    void setChangeStreams(ChangeStreams *streams);
    static QString changeStreamsPath();

    // Base of the addresses written into WSDL ("https://exchange.example:8450").
    // May be set once the server knows its port; thread-safe.
    void setPublicUrl(const QString &url);
    QString publicUrl() const;

    // Thread-safe.
    ServerReply route(const ServerRequest &request) const;

private:
    ServerReply wsdl(const wire::InterfaceInfo &contract) const;
    ServerReply moveTestClock(const ServerRequest &request) const;
    ServerReply openStream(const ServerRequest &request) const;

    const SoapDispatcher &m_dispatcher;
    Clock *m_testClock;
    std::unique_ptr<UpdateFolder> m_updates;
    const OperationsEndpoints *m_operations = nullptr;
    bool m_withMetrics = false;
    ChangeStreams *m_streams = nullptr;
    mutable QMutex m_mutex;
    QString m_publicUrl;
};

} // namespace exchange
