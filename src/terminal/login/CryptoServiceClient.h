#pragma once
// The two operations the terminal asks of the local crypto service: its signing
// certificates, and a signature with one of them. Each call is one connection; every
// failure is a false result with a Russian text.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace terminal {

class OperationAbort;
class ServiceCertificate;

class CryptoServiceClient
{
public:
    CryptoServiceClient(const QString &hostCriptoservise, int portCryptoservise, int sendTimeout, int reciveTimeout,
                     const OperationAbort *abort = nullptr);

    bool GetCertificateList(QVector<ServiceCertificate> *certificateList, QString *errorMessage);
    // The signature is the "Signature" text of the answer, byte for byte.
    bool SignStream(const QString &idCertificate, const QString &password, const QDateTime &now,
                    const QByteArray &content, QByteArray *signature, ServiceCertificate *certificateInfo,
                    QString *errorMessage);

private:
    bool exchange(quint8 type, const QByteArray &xml, QByteArray *answer, QString *errorMessage);

    QString m_host;
    int m_port;
    int m_sendTimeout;
    int m_reciveTimeout;
    const OperationAbort *m_abort;
};

} // namespace terminal
