#pragma once
// Turning transport and SOAP failures into the fixed Russian texts, and the
// status-line / message-box reporting shared by every exchange call.

#include "HttpClient.h"

#include <QObject>
#include <QString>

namespace wire {
struct SoapReadResult;
} // namespace wire

namespace terminal {

struct SessionContext;

// What went wrong with one call, as codes: the texts shown are chosen from these,
// never from a transport's message (it names hosts and ports).
struct ServiceFailure
{
    enum class Kind {
        None,
        Transport,   // no HTTP answer: see `transport`
        HttpStatus,  // an HTTP answer other than 200 that is no SOAP fault
        ContentType, // 200, but not XML
        Fault,       // a SOAP fault: `message` is its faultstring
        BadAnswer,   // an XML answer that cannot be read
        Local,       // the call was not sent (unknown operation, request not written)
    };
    Kind kind = Kind::None;
    wire::HttpFailure transport = wire::HttpFailure::None;
    int httpStatus = 0;
    QString message; // the fault's text, or a diagnostic

    bool isNone() const { return kind == Kind::None; }
    // The exchange could not be reached: retrying later is all there is to do.
    bool isUnreachable() const;
};

ServiceFailure failureOf(const wire::HttpResponse &http, const wire::SoapReadResult *soap);

// The text of a failed call for start-up callers that map it themselves: the
// transport's diagnostic, a fault's faultstring, or a short Russian description.
QString failureMessage(const wire::HttpResponse &http, const wire::SoapReadResult *soap);

struct ExceptionText
{
    QString text;
    bool statusOnly = false;  // shown in the status line only, no box
    bool stopPolling = false; // the session is gone: stop the timers for good
};

ExceptionText MapServiceFailure(const ServiceFailure &failure, int curSessionStage, int curRole);

namespace texts {
inline QString ServiceRetrying() { return QStringLiteral("Нет связи с биржей, повторная попытка…"); }
inline QString ServiceBack() { return QStringLiteral("Связь с биржей восстановлена"); }
} // namespace texts

// ShowStatus / ShowException as the trading window uses them; the window shows what
// the signals carry (the status line, the message box) and stops its timers.
// While the exchange stays unreachable only the first failure opens a box; later
// ones keep the status line at "retrying" until a call gets through again.
class ErrorReporter : public QObject
{
    Q_OBJECT
public:
    explicit ErrorReporter(SessionContext &ctx, QObject *parent = nullptr) : QObject(parent), m_ctx(ctx) {}

    void ShowStatus(const QString &text);
    void ShowException(const ServiceFailure &failure);
    // A call reached the exchange (whatever it answered).
    void ServiceReached();
    bool isOffline() const { return m_offline; }

    bool bShowing = false; // an error box is open: later errors only reach the status line

signals:
    void statusShown(const QString &text);
    // A failure the user must acknowledge; the box is open until the slot returns.
    void boxShown(const QString &text);
    // The session is gone: polling stops for good.
    void pollingStopped();

private:
    void show(const ExceptionText &t);

    SessionContext &m_ctx;
    bool m_offline = false; // the last call found the exchange unreachable, and said so
};

} // namespace terminal
