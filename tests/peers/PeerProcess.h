#pragma once
// A test peer program (crypto-service or ID-card service simulator) run for a test:
// started with a free port, waited for until it listens, its request log collected,
// killed at the end.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class PeerProcess
{
public:
    enum Kind { CryptoService, IdCardService };

    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts the peer with `args` (a port is chosen by the peer); false with
    // errorText() when it does not come up.
    bool start(Kind kind, const QStringList &args);
    void stop();

    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }
    // Requests the peer logged so far, oldest first: for the crypto service the XML of
    // each request, for the ID-card service each request body.
    QList<QByteArray> requests();
    // The last request's extra field: the ID-card service logs the Content-Type there.
    QByteArray lastRequestInfo();

    static QString binaryPath(Kind kind);

private:
    void readOutput();

    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_buffer;
    QList<QByteArray> m_requests;
    QByteArray m_lastInfo;
};
