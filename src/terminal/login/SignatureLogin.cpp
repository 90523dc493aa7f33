/*
 * Runs the signature login as a chain of callbacks: GetTempKey gives the one-time key,
 * GetServerDateTime the signing time, the certificate source signs the key's bytes with the chosen
 * entry, and LoginByElectronicSignature sends the key with the signature. The server's last answer
 * goes to finish(), while a missing entry or a failed signing goes to fail() with code 0.
 */
#include "SignatureLogin.h"

#include "CertificateSource.h"
#include "LoginProtocol.h"
#include "LoginTexts.h"
#include "SigningEntry.h"

namespace terminal {

SignatureLogin::SignatureLogin(NetworkWorker &worker, CertificateSource &source,
                                         LoginErrorSink sendError, LoginSuccessSink sendData,
                                         LoginInputSource getData, QObject *parent)
    : LoginAttempt(worker, std::move(sendError), std::move(sendData), std::move(getData), parent), m_source(source)
{
}

void SignatureLogin::run(const LoginInput &in)
{
    // Without a chosen entry, no request is sent to the server.
    if (!in.Container) {
        fail(logintext::noCertificateChosen(), 0);
        return;
    }
    call(QStringLiteral("GetTempKey"), {}, [this](const SoapCallOutcome &keyAnswer) {
        const wire::SoapValue *key = keyAnswer.part(QStringLiteral("TempKey"));
        // A missing TempKey part leaves an empty key, which is still signed and sent.
        FTempKey = key ? key->toString() : QString();
        call(QStringLiteral("GetServerDateTime"), {}, [this](const SoapCallOutcome &timeAnswer) {
            const wire::SoapValue *time = timeAnswer.part(QStringLiteral("return"));
            // A missing return part gives a signing time of 0.
            FSigningTime = time ? time->toDouble() : 0;
            // The callbacks capture only this and read input() rather than the parameter in,
            // because they run later, as each answer arrives.
            const SigningEntry &entry = *input().Container;
            track(m_source.SignByCont(entry, input().Password.trimmed(), TempKeyBytes(FTempKey), FSigningTime, this,
                                      [this](const SignResult &signed_) {
                                          if (!signed_.ok) {
                                              fail(signed_.error, 0);
                                              return;
                                          }
                                          // The signature sent to the server is built from the
                                          // entry's provider type and the raw signature bytes.
                                          const QString signature = ContainerTempKeySignature(
                                              input().Container->ProviderType(), signed_.signature);
                                          call(QStringLiteral("LoginByElectronicSignature"),
                                               {AuthorisationDataEDS(FTempKey, signature, input().connection)},
                                               [this](const SoapCallOutcome &answer) { finish(answer); });
                                      }));
        });
    });
}

} // namespace terminal
