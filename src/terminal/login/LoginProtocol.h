#pragma once
// Requests to the login service and the reading of its answers, shared by the three
// login modes.

#include "LoginTypes.h"
#include "service/SoapClient.h"

namespace terminal {

struct LoginResult
{
    QString SessionKey;
    int TraderID = 0;
    int FirmID = 0;
    int Role = 0;
};

struct LoginFailure
{
    QString message;
    int code = 0; // HTTP status, kRefusedByService, or 0
};

// MD5 of the password in Windows-1251, as 32 upper-case hexadecimal digits.
QString PasswordHash(const QString &password);

// The login service at the trimmed login URL, through the proxy.
SoapEndpoint LoginEndpoint(const LoginConnection &connection);

// TAuthorisationData for LoginByPassword (the login is trimmed).
wire::SoapValue AuthorisationData(const QString &login, const QString &passwordHash,
                                  const LoginConnection &connection);
// TAuthorisationDataEDS for LoginByElectronicSignature.
wire::SoapValue AuthorisationDataEDS(const QString &tempKey, const QString &tempKeySignature,
                                     const LoginConnection &connection);

// The one-time key as the bytes that are signed (Windows-1251, no terminator).
QByteArray TempKeyBytes(const QString &tempKey);
// provider type + "!!!" + Base64 of the signature.
QString ContainerTempKeySignature(quint32 providerType, const QByteArray &signature);
// "424!!!" + the card service's signature text as it came.
QString IdCardTempKeySignature(const QString &encodedSignature);

// What send-error carries for a failed call: the service's own fault text without a
// code, HTTP failures as the status text with the status.
LoginFailure loginFailureOf(const SoapCallOutcome &outcome);

// The AuthorizedUserData of a login answer. An answer without a session key is
// refused: entering the exchange without one would fail at every later call.
bool readLoginResult(const SoapCallOutcome &outcome, LoginResult *result, LoginFailure *failure);

} // namespace terminal
