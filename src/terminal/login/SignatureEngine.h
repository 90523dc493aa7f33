#pragma once
// The terminal's signature engine: lists the entries the user can sign with (key
// containers with their certificates, certificates of the personal store that belong
// to them, certificates of the local crypto service), signs bytes with an entry (a
// detached CMS signature, or the crypto service's signature), and has bytes signed by
// an ID card through the local card-reader service. Blocking; one thread at a time
// per instance, but Abort() may come from any thread.

#include "CertificateSource.h"
#include "OperationAbort.h"
#include "SignatureSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace terminal {

class CertificateDetails;
class SigningEntry;

enum SignContainerList { coListWithCert, coListWithoutCert, coListAll, coListOnlyContainerCert };

class SignatureEngine
{
public:
    explicit SignatureEngine(const SignatureSettings &settings = SignatureSettings());

    static QString About() { return QStringLiteral("NRVX ClientDSLogin v0.8"); }
    static QString cryptoServiceProviderName() { return QStringLiteral("Vaduzod"); }
    const SignatureSettings &settings() const { return m_settings; }

    // The installed provider types above the standard ones (1 to 24).
    QVector<quint32> GetCryptoProvidersType();

    // Key containers filtered by `mode`, then the crypto service's certificates. A
    // broken container or certificate is left out; an unreachable crypto service adds
    // nothing.
    void GetContainerList(ContainerList *list, SignContainerList mode);
    // One container entry; a missing key or certificate leaves those fields empty.
    bool GetContainerInfo(const QString &sContainerNameUnique, SigningEntry *containerInfo, quint32 iProviderType);

    // Signs `text` with the entry: the crypto service's signature for its certificates,
    // a detached CMS signature (signer certificate, signing time) for containers.
    // `signingTime` is days since 30.12.1899, taken without zone conversion; 0 means the
    // local time now. `certificateInfo` (may be null) describes the signer. Throws
    // CryptoError.
    void SignByCont(const SigningEntry &containerInfo, const QString &password, const QByteArray &text,
                    QByteArray *signature, CertificateDetails *certificateInfo, double signingTime);
    // The ID card's signature of `text` as the card service returns it; the provider
    // type is 424. The signing time is not used. Throws CryptoError.
    void SignByIDCard(const QByteArray &text, QString *encodedSignature, int *providerType, double signingTime);

    // Base64 (RFC 4648 alphabet, "=" fill, no line breaks) and back; false on error.
    static bool EncodeMIME(const QByteArray &in, QString *str64);
    static bool DecodeMIME(const QString &str64, QByteArray *out);

    // Ends a running crypto-service or card-service exchange as a failure.
    void Abort() { m_abort.abort(); }
    bool isAborted() const { return m_abort.isAborted(); }

    // Asks the user for a key container's password, as a key provider's own prompt
    // does, and blocks until answered; nullopt when the user declined. Called on the
    // signing thread when a container does not open with the password given.
    using PasswordPrompt = std::function<std::optional<QString>(const QString &containerName)>;
    void setPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    // What a container entry shows beside its name: the certificate's holder and
    // validity, marked when it has expired (by `now`). Empty without a certificate.
    static QString certificateSummary(const QByteArray &certificateDer, const QDateTime &now);

private:
    bool fillContainer(const QString &file, SigningEntry *info, quint32 providerType, QByteArray *publicKey);
    void signByCryptoApiRoad(const SigningEntry &entry, const QString &password, const QByteArray &text,
                             QByteArray *signature, CertificateDetails *certificateInfo, double signingTime);

    SignatureSettings m_settings;
    OperationAbort m_abort;
    PasswordPrompt m_prompt;
    bool FIsProvidersChecked = false;
};

} // namespace terminal
