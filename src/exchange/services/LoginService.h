#pragma once
// Logging in: the server clock, one-time keys, password login with slowed-down
// repeats, and signature login (a CMS signature over a one-time key by a certificate
// bound to a trader). A failed password login is a SOAP fault whose text does not tell
// whether the login or the password was wrong; a refused signature login says why.

#include "ServiceConfig.h"
#include "SoapService.h"
#include "engine/Logins.h"

#include <memory>

namespace exchange {

class LoginService : public SoapService
{
public:
    LoginService(const ServiceConfig &config, Clock &clock);
    ~LoginService() override;
    const wire::InterfaceInfo &contract() const override { return wire::loginService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    static QString wrongCredentialsText() { return Logins::wrongCredentialsText(); }
    static constexpr int kFreeFailures = Logins::kFreeFailures;
    static constexpr qint64 kMaxHoldMs = Logins::kMaxHoldMs;

private:
    CallResult loginByPassword(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx);
    CallResult loginBySignature(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx);
    CallResult answer(const wire::OperationInfo &op, CallContext &ctx, const LoginOutcome &outcome);

    ServiceConfig m_config;
    Clock &m_clock;
    std::unique_ptr<LoginSignature> m_signature;
    std::unique_ptr<Logins> m_logins;
};

} // namespace exchange
