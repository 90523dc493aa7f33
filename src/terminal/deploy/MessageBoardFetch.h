#pragma once
// Fetches the notices (GetNotices of the notice service) asynchronously. Reports
// through send-data (the notices text) or send-error (message and code: the HTTP
// status, −1 when the service answered False, 0 otherwise). cancel() aborts the
// request and nothing is reported after it; destroying the object cancels it.

#include "service/NetworkWorker.h"

#include <QObject>
#include <QString>
#include <functional>

namespace terminal {

struct SoapCallOutcome;

struct MessageBoardInput
{
    QString SoftwareID;
    QString URL;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    QString CaFile;
    int TimeoutMs = 60000;
};

class MessageBoardFetch : public QObject
{
    Q_OBJECT
public:
    using GetData = std::function<MessageBoardInput()>;
    using SendData = std::function<void(const QString &response)>;
    using SendError = std::function<void(const QString &message, int errorCode)>;

    MessageBoardFetch(NetworkWorker &worker, SendError sendError, SendData sendData, GetData getData,
                        QObject *parent = nullptr);
    ~MessageBoardFetch() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }

private:
    void onAnswer(const SoapCallOutcome &outcome);

    NetworkWorker &m_worker;
    SendError m_sendError;
    SendData m_sendData;
    GetData m_getData;
    PendingPost m_pending;
    bool m_running = false;
};

} // namespace terminal
