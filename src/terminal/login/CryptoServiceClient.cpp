/*
 * Runs the two requests of the local crypto service as blocking calls. Each call builds its XML
 * request, frames it as a packet, exchanges it over a fresh connection, then parses and checks the
 * answer before extracting the payload. The stored host, port, time-outs and abort flag are passed
 * unchanged to every connection, so one client can serve several calls. The certificate list and
 * the signature output are cleared first, so a failed call does not leave an earlier result in
 * them.
 */
#include "CryptoServiceClient.h"

#include "LoginTexts.h"
#include "ServiceCertificate.h"
#include "CryptoServicePackets.h"
#include "CryptoServiceAnswers.h"
#include "CryptoServiceConnection.h"

namespace terminal {

namespace {

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

CryptoServiceClient::CryptoServiceClient(const QString &hostCriptoservise, int portCryptoservise, int sendTimeout,
                                   int reciveTimeout, const OperationAbort *abort)
    : m_host(hostCriptoservise),
      m_port(portCryptoservise),
      m_sendTimeout(sendTimeout),
      m_reciveTimeout(reciveTimeout),
      m_abort(abort)
{
}

// Negative time-outs are clamped to 0 before the unsigned conversion; without that, -1 would
// become about four billion seconds.
bool CryptoServiceClient::exchange(quint8 type, const QByteArray &xml, QByteArray *answer, QString *errorMessage)
{
    CryptoServiceConnection net(m_host, m_port, unsigned(qMax(0, m_sendTimeout)), unsigned(qMax(0, m_reciveTimeout)),
                               m_abort);
    if (!net.SendRequstAndReciveResponse(type, CryptoServicePackets::Packet(type, xml), errorMessage))
        return false;
    *answer = net.XmlBufferFromCS();
    return true;
}

bool CryptoServiceClient::GetCertificateList(QVector<ServiceCertificate> *certificateList, QString *errorMessage)
{
    certificateList->clear();
    QByteArray answer;
    if (!exchange(CryptoServicePackets::kCertificateList, CryptoServicePackets::CertificateListRequest(), &answer,
                  errorMessage))
        return false;
    CryptoServiceAnswers response;
    QString parserError;
    switch (response.Load(answer, &parserError)) {
    case CryptoXmlElement::ParseResult::NotWellFormed:
        // Only the list path appends the parser's message to the error text; the sign path below
        // drops it.
        return failWith(errorMessage, logintext::csListXmlFailed() + parserError);
    case CryptoXmlElement::ParseResult::NoRoot:
        return failWith(errorMessage, logintext::csNoRootInXml());
    case CryptoXmlElement::ParseResult::Ok:
        break;
    }
    if (!response.CheckResponse(errorMessage))
        return false;
    return response.ReadCertificateList(certificateList, errorMessage);
}

bool CryptoServiceClient::SignStream(const QString &idCertificate, const QString &password, const QDateTime &now,
                                  const QByteArray &content, QByteArray *signature, ServiceCertificate *certificateInfo,
                                  QString *errorMessage)
{
    signature->clear();
    // Empty content fails here, before any connection is made.
    if (content.isEmpty())
        return failWith(errorMessage, logintext::csStreamReadFailed());
    QByteArray answer;
    if (!exchange(CryptoServicePackets::kSign,
                  CryptoServicePackets::SignRequest(idCertificate, password, now, content), &answer, errorMessage))
        return false;
    CryptoServiceAnswers response;
    QString parserError;
    switch (response.Load(answer, &parserError)) {
    case CryptoXmlElement::ParseResult::NotWellFormed:
        return failWith(errorMessage, logintext::csSignXmlFailed());
    case CryptoXmlElement::ParseResult::NoRoot:
        return failWith(errorMessage, logintext::csNoRootInXml());
    case CryptoXmlElement::ParseResult::Ok:
        break;
    }
    // An error report from the service ends here with the service's own text in errorMessage.
    if (!response.CheckResponse(errorMessage))
        return false;
    return response.ReadSignature(signature, certificateInfo, errorMessage);
}

} // namespace terminal
