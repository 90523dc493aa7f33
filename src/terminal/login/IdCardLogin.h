#pragma once
// ID-card login: like the signature login, with the key signed by the card through
// the local card-reader service.

#include "LoginAttempt.h"

namespace terminal {

class CertificateSource;

class IdCardLogin : public LoginAttempt
{
    Q_OBJECT
public:
    IdCardLogin(NetworkWorker &worker, CertificateSource &source, LoginErrorSink sendError,
                            LoginSuccessSink sendData, LoginInputSource getData,
                            QObject *parent = nullptr);

protected:
    void run(const LoginInput &input) override;

private:
    CertificateSource &m_source;
    QString FTempKey;
    double FSigningTime = 0;
};

} // namespace terminal
