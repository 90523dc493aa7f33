#pragma once
// The one way the trading window reaches the exchange's trading service: endpoint
// and proxy from the path loader, the session key in the TAuthHeader of every call,
// the text request, and failures reported through ShowStatus / ShowException.
// Only one call is in flight at a time: a second call is refused silently while one
// runs. isBusy() is also true while a user action holds the window (BusyScope):
// timer ticks check it and skip.

#include "SoapClient.h"
#include "WireText.h"

namespace terminal {

class ErrorReporter;
class NetworkWorker;
struct SessionContext;

struct ServiceConnection
{
    QString BasePath;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    QString CaFile;
    int TimeoutMs = 60000;
};

enum class ContextGuard { None, Section, Session };
enum class OnRefusal { ShowStatus, Silent }; // Silent: the caller looks at ErrCode itself
enum class OnFailure { ShowException, Silent }; // Silent: transport/SOAP failures are left to the caller

struct TradeCall
{
    bool called = false;  // the service answered with its Boolean result
    bool blocked = false; // not sent: another call was in flight
    bool result = false;
    QString Response;
    int AllCount = 0;
    int FindCount = 0;
    QString ErrMsg;
    int ErrCode = 0;
    QString failure;      // the user's text of the failure when the call did not get an answer
    ServiceFailure cause; // and the failure itself
    wire::SoapMessage answer;

    bool ok() const { return called && result; }
};

class ServiceGateway
{
public:
    ServiceGateway(SessionContext &ctx, ErrorReporter &reporter, NetworkWorker &worker);

    void setConnection(const ServiceConnection &connection) { m_connection = connection; }
    const ServiceConnection &connection() const { return m_connection; }
    // GetServ: the endpoint as it is at the moment of the call.
    SoapEndpoint GetServ() const;

    // A call is in flight, or a user action holds the window.
    bool isBusy() const { return m_inFlight || m_actionHeld; }

    // Text-request operations (shapes QA, Q, QAC), the request ended as the operation
    // table says. `afterTerminator` is an item a few requests carry after their closing
    // '#' (checked like any other item).
    TradeCall call(const QString &operation, const wire::RequestWriter &request,
                   ContextGuard guard = ContextGuard::Session,
                   OnRefusal onRefusal = OnRefusal::ShowStatus, OnFailure onFailure = OnFailure::ShowException,
                   const QString &afterTerminator = {});
    // Operations without a request (shape A).
    TradeCall callWithoutRequest(const QString &operation, ContextGuard guard = ContextGuard::Session,
                                 OnRefusal onRefusal = OnRefusal::ShowStatus,
                                 OnFailure onFailure = OnFailure::ShowException);
    // The exchange clock; false when the call failed (already reported).
    bool GetTime(QDateTime *serverTime);
    // Tells the service this terminal leaves; every failure is swallowed.
    void ResetInterface();

private:
    friend class BusyScope;

    bool passGuard(ContextGuard guard);
    TradeCall invoke(const QString &operation, const QVector<wire::SoapValue> &inputs, OnRefusal onRefusal,
                     bool reportFailures);

    SessionContext &m_ctx;
    ErrorReporter &m_reporter;
    NetworkWorker &m_worker;
    ServiceConnection m_connection;
    bool m_inFlight = false;
    bool m_actionHeld = false; // by a BusyScope
};

} // namespace terminal
