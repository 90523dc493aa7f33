#pragma once
// Logging in: the server clock, one-time keys, password login with slowed-down
// repeats. A failed login is a SOAP fault whose text does not tell whether the login
// or the password was wrong.

#include "ServiceConfig.h"
#include "SoapService.h"

namespace exchange {

class LoginService : public SoapService
{
public:
    LoginService(const ServiceConfig &config, Clock &clock) : m_config(config), m_clock(clock) {}
    const wire::InterfaceInfo &contract() const override { return wire::loginService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    static QString wrongCredentialsText() { return QStringLiteral("Неверное имя пользователя или пароль"); }

    // Failures in a row before attempts are held back, and the longest hold.
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kMaxHoldMs = 300000;

private:
    CallResult loginByPassword(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx);

    ServiceConfig m_config;
    Clock &m_clock;
};

} // namespace exchange
