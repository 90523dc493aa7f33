#pragma once
// Logging in: the server clock, one-time keys, password login with slowed-down
// repeats, and signature login (a CMS signature over a one-time key by a certificate
// bound to a trader). A failed password login is a SOAP fault whose text does not tell
// whether the login or the password was wrong; a refused signature login says why.

#include "ServiceConfig.h"
#include "SoapService.h"

#include <memory>

namespace exchange {

class LoginSignature;

class LoginService : public SoapService
{
public:
    LoginService(const ServiceConfig &config, Clock &clock);
    ~LoginService() override;
    const wire::InterfaceInfo &contract() const override { return wire::loginService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    static QString wrongCredentialsText() { return QStringLiteral("Неверное имя пользователя или пароль"); }

    // Failures in a row before attempts are held back, and the longest hold.
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kMaxHoldMs = 300000;

private:
    CallResult loginByPassword(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx);
    CallResult loginBySignature(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx);
    // A session for the trader and the answer carrying it (plus `more` parts).
    CallResult openSession(const wire::OperationInfo &op, CallContext &ctx, qint64 traderId, qint64 firmId, int role,
                           const QString &login, const QVector<wire::SoapValue> &more);

    ServiceConfig m_config;
    Clock &m_clock;
    std::unique_ptr<LoginSignature> m_signature;
};

} // namespace exchange
