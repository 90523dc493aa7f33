/*
 * Sends LoginByPassword with the login, the connection and the hash of the trimmed password, then
 * passes the answer to finish().
 */
#include "PasswordLogin.h"

#include "LoginProtocol.h"

namespace terminal {

void PasswordLogin::run(const LoginInput &input)
{
    const QString hash = PasswordHash(input.Password.trimmed());
    call(QStringLiteral("LoginByPassword"), {AuthorisationData(input.Login, hash, input.connection)},
         [this](const SoapCallOutcome &answer) { finish(answer); });
}

} // namespace terminal
