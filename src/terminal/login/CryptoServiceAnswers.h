#pragma once
// Reads the crypto service's response documents: the common check of the root, the
// certificate list and the signature with its certificate.

#include "CryptoXmlElement.h"

#include <QByteArray>
#include <QVector>

namespace terminal {

class ServiceCertificate;

class CryptoServiceAnswers
{
public:
    CryptoXmlElement::ParseResult Load(const QByteArray &xml, QString *parserError);
    const CryptoXmlElement *Root() const { return m_root.get(); }

    // The root must be "OperationResponse" with a "Type" other than "errorReport";
    // an error report yields the text of the root's first child.
    bool CheckResponse(QString *error) const;

    // The root's first child with "ValidAmount" entries, filled from its "Certificate"
    // children in order; entries beyond the certificates given stay empty.
    bool ReadCertificateList(QVector<ServiceCertificate> *list, QString *error) const;
    // The "Signature" text as bytes (Windows ANSI code page) and the "Certificate".
    bool ReadSignature(QByteArray *signature, ServiceCertificate *certificate, QString *error) const;

private:
    std::unique_ptr<CryptoXmlElement> m_root;
};

} // namespace terminal
