#pragma once
// A SOAP endpoint of the exchange: one contract (interface) and a handler per operation.
// The HTTP layer parses the envelope, finds the service by path and the operation by
// SOAPAction (or element name), and calls handle() on one of its worker threads.

#include "Operations.h"

#include <QString>

#include <functional>

namespace exchange {

class Clock;
class Database;
struct CallContext;
struct CallResult;

// Answers a held call, once, from any thread: the result and the context as they stand then.
using HeldCall = std::function<void(const CallResult &, const CallContext &)>;

struct CallContext
{
    QString peer;       // remote address, for the log
    QString sessionKey; // Account of the TAuthHeader header, empty when none came
    Clock *clock = nullptr;
    Database *db = nullptr; // this worker thread's connection
    // Filled by the handler for the request log line (never secrets).
    int traderId = 0;
    QString login;   // the trader behind the key, once known
    QString outcome; // short: "ok", "refused: <text>", "fault: <text>"
    bool refused = false; // answered false: a rule's refusal with `errCode`
    int errCode = 0;
    // Where the call may be answered later: gives the function that answers it, or
    // null when it cannot be held. The handler then returns CallResult::heldOver().
    std::function<HeldCall()> hold;
};

struct CallResult
{
    bool isFault = false;
    wire::SoapFault fault;     // when isFault
    wire::SoapMessage message; // the answer otherwise (built with wire::makeResponse)
    bool held = false;         // answered later through the context's hold

    static CallResult heldOver()
    {
        CallResult r;
        r.held = true;
        return r;
    }

    static CallResult faultOf(const QString &text, bool client = false)
    {
        CallResult r;
        r.isFault = true;
        r.fault.code = client ? QStringLiteral("SOAP-ENV:Client") : QStringLiteral("SOAP-ENV:Server");
        r.fault.string = text;
        return r;
    }
};

class SoapService
{
public:
    virtual ~SoapService() = default;
    virtual const wire::InterfaceInfo &contract() const = 0;
    // Called concurrently from several worker threads; `op` is from contract().
    virtual CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) = 0;
};

} // namespace exchange
