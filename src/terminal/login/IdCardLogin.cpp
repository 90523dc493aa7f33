/*
 * Logs in with the ID card as a chain of steps. GetTempKey gives the temporary key and
 * GetServerDateTime the signing time. The card then signs the key's bytes through the certificate
 * source, and LoginByElectronicSignature sends the key with that signature and ends the attempt.
 * Each step runs in the previous step's callback. A failed service call ends the attempt inside
 * call(), and a failed signing ends it through fail().
 */
#include "IdCardLogin.h"

#include "CertificateSource.h"
#include "LoginProtocol.h"

namespace terminal {

IdCardLogin::IdCardLogin(NetworkWorker &worker, CertificateSource &source,
                                                 LoginErrorSink sendError,
                                                 LoginSuccessSink sendData,
                                                 LoginInputSource getData, QObject *parent)
    : LoginAttempt(worker, std::move(sendError), std::move(sendData), std::move(getData), parent), m_source(source)
{
}

// The input is not used; the connection is read later through input(). A missing TempKey part
// gives an empty key and a missing time gives 0, and the chain still goes on to signing.
void IdCardLogin::run(const LoginInput &)
{
    call(QStringLiteral("GetTempKey"), {}, [this](const SoapCallOutcome &keyAnswer) {
        const wire::SoapValue *key = keyAnswer.part(QStringLiteral("TempKey"));
        FTempKey = key ? key->toString() : QString();
        call(QStringLiteral("GetServerDateTime"), {}, [this](const SoapCallOutcome &timeAnswer) {
            const wire::SoapValue *time = timeAnswer.part(QStringLiteral("return"));
            FSigningTime = time ? time->toDouble() : 0;
            // track() lets cancel() reach the signing. Passing `this` as the context means no
            // result arrives once the attempt is gone.
            track(m_source.SignByIDCard(TempKeyBytes(FTempKey), FSigningTime, this, [this](const SignResult &signed_) {
                if (!signed_.ok) {
                    // A signing failure carries only a message, so it is reported with code 0.
                    fail(signed_.error, 0);
                    return;
                }
                call(QStringLiteral("LoginByElectronicSignature"),
                     {AuthorisationDataEDS(FTempKey, IdCardTempKeySignature(signed_.encoded), input().connection)},
                     [this](const SoapCallOutcome &answer) { finish(answer); });
            }));
        });
    });
}

} // namespace terminal
