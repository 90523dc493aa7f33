#pragma once
// Checks the signature a terminal sends with a signature login ("TYPE!!!TEXT"): the
// text, with its Base64 or PEM layers removed, is a CMS signature over the one-time
// key, made within a window around the server's time by a certificate that chains to
// one of the trusted authorities and was valid when it signed. Binding the signer to a
// trader is the caller's part.

#include "CertificateFacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace exchange {

class LoginSignature
{
public:
    enum class Verdict {
        Valid,
        Unreadable,        // not "TYPE!!!" and a CMS signature
        WrongSignature,    // does not verify over the text, or no signer certificate
        NoSigningTime,
        OutsideWindow,
        UnknownAuthority,
        CertificateExpired, // or not yet valid at the signing time
    };

    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        int providerType = 0;
        QDateTime signingTime; // UTC, as the signature says
        CertificateFacts signer;
    };

    // `trustedPem`: the authorities' certificates (PEM, one or more).
    explicit LoginSignature(const QByteArray &trustedPem);
    ~LoginSignature();
    LoginSignature(const LoginSignature &) = delete;
    LoginSignature &operator=(const LoginSignature &) = delete;

    int authorityCount() const { return m_authorities; }

    // `now` is the server's time; the signing time may differ from it by `windowSeconds`.
    Result verify(const QString &tempKeySignature, const QByteArray &signedText, const QDateTime &now,
                  int windowSeconds) const;

    // Splits "TYPE!!!TEXT" and removes Base64 and PEM layers until DER CMS remains (one
    // layer for key containers, two for the crypto service, one for ID cards).
    static bool decode(const QString &tempKeySignature, int *providerType, QByteArray *cmsDer);

private:
    struct Trust;
    std::unique_ptr<Trust> m_trust;
    int m_authorities = 0;
};

} // namespace exchange
