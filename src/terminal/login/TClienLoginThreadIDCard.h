#pragma once
// ID-card login: like the signature login, with the key signed by the card through
// the local card-reader service.

#include "LoginAttempt.h"

namespace terminal {

class CertificateSource;

class TClienLoginThreadIDCard : public LoginAttempt
{
    Q_OBJECT
public:
    TClienLoginThreadIDCard(NetworkWorker &worker, CertificateSource &source, TSendErrorToLoginComponent sendError,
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
