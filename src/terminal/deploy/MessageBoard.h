#pragma once
// Shows the exchange's notice board to traders after login: a waiting window while
// the notices are fetched, then the board when there is something to show. Execute
// always returns false; settings problems are left in ErrorMessage().

#include <QObject>
#include <QString>

#include <memory>

namespace terminal {

class NetworkWorker;

class MessageBoard : public QObject
{
    Q_OBJECT
public:
    explicit MessageBoard(QObject *parent = nullptr);
    ~MessageBoard() override;

    static QString About();

    QString Caption;
    QString SoftwareID;
    QString URL; // path list entry 3
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    QString CaFile;

    // The request runs on this worker; without one, Execute makes its own.
    void setNetworkWorker(NetworkWorker *worker) { m_worker = worker; }

    bool Execute();
    QString ErrorMessage() const { return FErrorMessage; }

private:
    NetworkWorker *m_worker = nullptr;
    std::unique_ptr<NetworkWorker> m_ownWorker;
    QString FErrorMessage;
};

} // namespace terminal
