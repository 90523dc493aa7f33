#pragma once
// Turning transport and SOAP failures into the fixed Russian texts, and the
// status-line / message-box reporting shared by every exchange call.

#include <QString>
#include <functional>

namespace wire {
struct HttpResponse;
struct SoapReadResult;
} // namespace wire

namespace terminal {

struct SessionContext;

// The text of a failed call ("exception message"): carries what the reporting rules
// look for — the HTTP status number, "time-out", or "text/xml" for an answer of
// another content type; a SOAP fault gives its faultstring.
QString failureMessage(const wire::HttpResponse &http, const wire::SoapReadResult *soap);

struct ExceptionText
{
    QString text;
    bool statusOnly = false;  // shown in the status line only, no box
    bool stopPolling = false; // the session is gone: stop the timers for good
};

ExceptionText MapExceptionMessage(const QString &message, int curSessionStage, int curRole);

// ShowStatus / ShowException as the trading window uses them. The sinks are set by
// the window: the status line, the message box, StopTimers(true).
class ErrorReporter
{
public:
    explicit ErrorReporter(SessionContext &ctx) : m_ctx(ctx) {}

    std::function<void(const QString &)> statusSink;
    std::function<void(const QString &)> boxSink;
    std::function<void()> stopTimers;

    void ShowStatus(const QString &text);
    void ShowException(const QString &strExMessage);

    bool bShowing = false; // an error box is open: later errors only reach the status line

private:
    SessionContext &m_ctx;
};

} // namespace terminal
