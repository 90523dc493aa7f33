#pragma once
// Password login: LoginByPassword with the MD5 of the password.

#include "LoginAttempt.h"

namespace terminal {

class PasswordLogin : public LoginAttempt
{
    Q_OBJECT
public:
    using LoginAttempt::LoginAttempt;

protected:
    void run(const LoginInput &input) override;
};

} // namespace terminal
