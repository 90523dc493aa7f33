#pragma once
// One attempt of the path loader: GetDllPathAndMenu against each address in turn
// until one answers True. Runs asynchronously on a NetworkWorker; abort() cancels the
// request in flight and no signal comes after it.

#include "HttpClient.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace terminal {

class NetworkWorker;
struct SoapCallOutcome;

class PathLoaderAttempt : public QObject
{
    Q_OBJECT
public:
    struct Input
    {
        QStringList addresses; // blank lines are skipped
        wire::HttpProxy proxy; // what the transport uses (the system proxy already resolved)
        QString SoftwareID;
        QString MenuID;
        QString caFile;
        int timeoutMs = 60000;
        int connectTimeoutMs = 15000;
    };

    explicit PathLoaderAttempt(NetworkWorker &worker, QObject *parent = nullptr);
    ~PathLoaderAttempt() override;

    void start(const Input &input); // aborts an attempt still running
    void abort();
    bool isRunning() const { return m_running; }

signals:
    void dataReady(const QString &menu, const QString &paths);
    // code: −1 the service refused, > 0 HTTP status, 0 otherwise; message not yet prefixed.
    void failed(const QString &message, int code);

private:
    void callNext();
    void onAnswer(const SoapCallOutcome &outcome);

    struct Pending;
    NetworkWorker &m_worker;
    Input m_input;
    int m_next = 0;
    bool m_running = false;
    bool m_haveFailure = false;
    QString m_lastMessage;
    int m_lastCode = 0;
    std::unique_ptr<Pending> m_pending;
};

} // namespace terminal
