#pragma once
// The certificate source of this platform: the signature engine (key containers,
// personal store, local crypto service, ID-card service) run on a thread of its own
// per call, so that the window keeps painting while a service or the card holder is
// waited for. A cancelled call is aborted and its result dropped.

#include "CertificateSource.h"
#include "SignatureSettings.h"

#include <QVector>

#include <optional>

class QTimer;

namespace terminal {

class NetworkWorker;
class SignatureEngine;

class DefaultCertificateSource : public CertificateSource
{
public:
    static QString defaultIdCardReaderUrl() { return SignatureSettings().IdCardReaderURL; }

    explicit DefaultCertificateSource(NetworkWorker &worker, const SignatureSettings &settings = SignatureSettings());
    // The default settings with another ID-card service address.
    DefaultCertificateSource(NetworkWorker &worker, const QString &idCardReaderUrl);
    ~DefaultCertificateSource() override;
    DefaultCertificateSource(const DefaultCertificateSource &) = delete;
    DefaultCertificateSource &operator=(const DefaultCertificateSource &) = delete;

    const SignatureSettings &settings() const { return m_settings; }

    // How a key container asks for its password: called in the owner's thread while the
    // signing thread waits (the source's abort ends the wait). Without one a protected
    // container is refused as having no password.
    using PasswordPrompt = std::function<std::optional<QString>(const QString &containerName)>;
    void setPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    // The entries with a certificate. Waits for the search while the caller's event
    // loop goes on, so that the user can cancel (AbortContainerList) or change mode.
    bool GetContainerList(ContainerList *list, QString *error) override;
    void AbortContainerList() override;
    PendingPost SignByCont(const SigningEntry &entry, const QString &password, const QByteArray &text,
                           double signingTime, QObject *context, SignDone done) override;
    PendingPost SignByIDCard(const QByteArray &text, double signingTime, QObject *context, SignDone done) override;

    // The card service's answer: {"error": 36864, "sig": "..."} on success.
    static SignResult readIdCardAnswer(const QByteArray &body);

private:
    struct Job;
    using Work = std::function<SignResult(SignatureEngine &)>;
    PendingPost start(QObject *context, Work work, SignDone done);
    void abortCancelled();

    NetworkWorker &m_worker;
    SignatureSettings m_settings;
    PasswordPrompt m_prompt;
    std::unique_ptr<QObject> m_relay; // receives the jobs' ends in the owner's thread
    QTimer *m_cancelPoll = nullptr;   // owned by m_relay
    QVector<std::shared_ptr<Job>> m_jobs;
    std::shared_ptr<SignatureEngine> m_listing; // the running search, for its abort
};

} // namespace terminal
