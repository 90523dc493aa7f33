#pragma once
// Logs the user in: Execute shows the login dialog and, on success, holds the
// session key, trader, firm and role.

#include "SignatureSettings.h"

#include <QObject>
#include <QString>

#include <memory>

namespace terminal {

class CertificateSource;
class NetworkWorker;

class UserLogin : public QObject
{
    Q_OBJECT
public:
    explicit UserLogin(QObject *parent = nullptr);
    ~UserLogin() override;

    QString Caption;
    QString SoftwareID;
    QString LoginURL; // path list entry 2
    QString Proxy;    // "host:port", empty for none
    QString ProxyUserName;
    QString ProxyPassword;
    QString CaFile; // extra trusted CAs for TLS; empty: the system's only
    // Key and certificate folders, crypto and ID-card services; initially section
    // "Signature" of the program's settings file.
    SignatureSettings Signature;

    // The requests run on this worker; without one, Execute makes its own.
    void setNetworkWorker(NetworkWorker *worker) { m_worker = worker; }
    // Where signing entries come from; without one, the platform's source with the
    // settings in `Signature`.
    void setCertificateSource(CertificateSource *source) { m_certificates = source; }

    // True when the user logged in; the results below are filled only then.
    bool Execute();

    QString SessionKey() const { return FSessionKey; }
    int TraderID() const { return FTraderID; }
    int FirmID() const { return FFirmID; }
    int Role() const { return FRole; }

private:
    NetworkWorker *m_worker = nullptr;
    CertificateSource *m_certificates = nullptr;
    std::unique_ptr<NetworkWorker> m_ownWorker;
    std::unique_ptr<CertificateSource> m_ownCertificates;

    QString FSessionKey;
    int FTraderID = 0;
    int FFirmID = 0;
    int FRole = 0;
};

} // namespace terminal
