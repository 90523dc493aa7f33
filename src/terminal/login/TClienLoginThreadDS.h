#pragma once
// Signature login: the one-time key and the server time, the key signed with the
// chosen entry, then LoginByElectronicSignature.

#include "LoginAttempt.h"

namespace terminal {

class CertificateSource;

class TClienLoginThreadDS : public LoginAttempt
{
    Q_OBJECT
public:
    TClienLoginThreadDS(NetworkWorker &worker, CertificateSource &source, TSendErrorToLoginComponent sendError,
                        TSendDataToLoginComponenent sendData, TGetDataFromLoginComponent getData,
                        QObject *parent = nullptr);

protected:
    void run(const LoginInput &input) override;

private:
    CertificateSource &m_source;
    QString FTempKey;
    double FSigningTime = 0;
};

} // namespace terminal
