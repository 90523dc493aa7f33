#pragma once
// Signature login: the one-time key and the server time, the key signed with the
// chosen entry, then LoginByElectronicSignature.

#include "LoginAttempt.h"

namespace terminal {

class CertificateSource;

class SignatureLogin : public LoginAttempt
{
    Q_OBJECT
public:
    SignatureLogin(NetworkWorker &worker, CertificateSource &source, LoginErrorSink sendError,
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
