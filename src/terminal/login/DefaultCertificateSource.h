#pragma once
// The certificate source until key containers are supported: it offers no entries,
// and hands ID-card signing to the local card-reader service (HTTP POST with JSON).

#include "CertificateSource.h"

namespace terminal {

class NetworkWorker;

class DefaultCertificateSource : public CertificateSource
{
public:
    static QString defaultIdCardReaderUrl() { return QStringLiteral("http://127.0.0.1:8084/sign_kta_cms"); }

    explicit DefaultCertificateSource(NetworkWorker &worker, const QString &idCardReaderUrl = defaultIdCardReaderUrl());

    bool GetContainerList(ContainerList *list, QString *error) override;
    PendingPost SignByCont(const TContainerInfo &entry, const QString &password, const QByteArray &text,
                           double signingTime, QObject *context, SignDone done) override;
    PendingPost SignByIDCard(const QByteArray &text, double signingTime, QObject *context, SignDone done) override;

    // The card service's answer: {"error": 36864, "sig": "..."} on success.
    static SignResult readIdCardAnswer(const QByteArray &body);

private:
    NetworkWorker &m_worker;
    QString m_idCardReaderUrl;
};

} // namespace terminal
