#pragma once
// One attempt of the path loader: GetDllPathAndMenu against each address in turn
// until one answers True. Runs asynchronously on a NetworkWorker; abort() cancels the
// request in flight and no signal comes after it. An address that keeps silent is
// left after a short bound while others remain to be tried; the next attempt starts
// at the address that answered last.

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
        int timeoutMs = 60000;        // the last address of the round
        int nextAddressAfterMs = 8000; // any other address: move on after this
        int connectTimeoutMs = 15000;
    };

    explicit PathLoaderAttempt(NetworkWorker &worker, QObject *parent = nullptr);
    ~PathLoaderAttempt() override;

    void start(const Input &input); // aborts an attempt still running
    void abort();
    bool isRunning() const { return m_running; }

    // The address that gave an answer (any HTTP answer) most recently; empty: none yet.
    QString lastAnswered() const { return m_lastAnswered; }
    void setLastAnswered(const QString &address) { m_lastAnswered = address; }
    // The order a round tries `addresses` in: from the last answered one on, wrapping.
    static QStringList roundOrder(const QStringList &addresses, const QString &lastAnswered);

signals:
    void trying(const QString &address);
    void dataReady(const QString &menu, const QString &paths);
    // code: −1 the service refused, > 0 HTTP status, 0 otherwise; message not yet prefixed.
    void failed(const QString &message, int code, wire::HttpFailure transport);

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
    wire::HttpFailure m_lastTransport = wire::HttpFailure::None;
    QString m_current;
    QString m_lastAnswered;
    std::unique_ptr<Pending> m_pending;
};

} // namespace terminal
