#pragma once
// One SOAP call to one of the exchange's services, over a NetworkWorker.

#include "HttpClient.h"
#include "Operations.h"
#include "ServiceErrors.h"

#include <functional>

class QObject;

namespace terminal {

class NetworkWorker;
class PendingPost;

struct SoapCallOutcome
{
    bool ok = false;           // an answer (not a fault) was read
    wire::SoapMessage answer;  // its parts, "return" first when the operation has one
    QString failure;           // otherwise the failure text (see failureMessage)
    ServiceFailure cause;      // and what it was, as codes
    int httpStatus = 0;        // 0 when no HTTP answer arrived
    bool isFault = false;
    bool aborted = false;

    const wire::SoapValue *part(const QString &name) const { return answer.part(name); }
    bool returnBool() const;
};

struct SoapEndpoint
{
    QString url; // the service's full address (base + "/soap/...")
    wire::HttpProxy proxy;
    QString caFile;
    int timeoutMs = 60000;
    int connectTimeoutMs = 15000;
};

// Builds the envelope for `op` of `iface` (in-out parts the caller does not give are
// sent empty), posts it and reads the answer.
wire::HttpRequest buildSoapRequest(const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                                   const wire::OperationInfo &op, const QVector<wire::SoapValue> &inputs,
                                   const QVector<wire::SoapValue> &headers, QString *error);
SoapCallOutcome readSoapAnswer(const wire::HttpResponse &http);

SoapCallOutcome callSoap(NetworkWorker &worker, const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                         const QString &operation, const QVector<wire::SoapValue> &inputs,
                         const QVector<wire::SoapValue> &headers = {});

// Asynchronous form for the start-up workers: `done` runs in `context`'s thread
// unless the returned post was cancelled.
PendingPost callSoapAsync(NetworkWorker &worker, const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                          const QString &operation, const QVector<wire::SoapValue> &inputs, QObject *context,
                          std::function<void(const SoapCallOutcome &)> done);

} // namespace terminal
