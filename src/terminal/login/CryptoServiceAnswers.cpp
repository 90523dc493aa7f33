/*
 * Wraps the parsed tree of one crypto-service answer and reads it in steps. Load parses the bytes,
 * CheckResponse validates the envelope, and then ReadCertificateList or ReadSignature extracts the
 * payload. Each reader checks the root itself, so calling one before a successful Load yields an
 * error text instead of a null access. All failures go through failWith, which leaves the error
 * untouched when its pointer is null.
 */
#include "CryptoServiceAnswers.h"

#include "LoginTexts.h"
#include "ServiceCertificate.h"

#include <QTextCodec>

namespace terminal {

namespace {

// More certificates than anyone keeps: a larger count is a broken answer.
constexpr int kMaxCertificates = 10000;

// Returns false so that a check can end with a single return of this call.
bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

CryptoXmlElement::ParseResult CryptoServiceAnswers::Load(const QByteArray &xml, QString *parserError)
{
    return CryptoXmlElement::parse(xml, &m_root, parserError);
}

bool CryptoServiceAnswers::CheckResponse(QString *error) const
{
    if (!m_root)
        return failWith(error, logintext::csNoRootInXml());
    if (m_root->name() != QLatin1String("OperationResponse"))
        return failWith(error, logintext::csNoOperationResponse());
    if (!m_root->hasAttribute(QStringLiteral("Type")))
        return failWith(error, logintext::csNoResponseType());
    // An error report is still a well-formed answer. Its first child holds the service's text, and
    // a report without children gets the fixed text instead.
    if (m_root->attribute(QStringLiteral("Type")) == QLatin1String("errorReport")) {
        const CryptoXmlElement *report = m_root->firstChildElement();
        return failWith(error, report ? report->text() : logintext::csNoErrorText());
    }
    return true;
}

bool CryptoServiceAnswers::ReadCertificateList(QVector<ServiceCertificate> *list, QString *error) const
{
    list->clear();
    if (!m_root)
        return failWith(error, logintext::csNoTreeRoot());
    const CryptoXmlElement *certificates = m_root->firstChildElement();
    if (!certificates)
        return failWith(error, logintext::csNoCertificatesTag());
    if (!certificates->hasAttribute(QStringLiteral("ValidAmount")))
        return failWith(error, logintext::csNoValidAmount());
    bool ok = false;
    // Blanks around the number are allowed. Text such as "abc", "-1" or "10001" fails the whole
    // list instead of sizing it.
    const int amount = certificates->attribute(QStringLiteral("ValidAmount")).trimmed().toInt(&ok);
    if (!ok || amount < 0 || amount > kMaxCertificates)
        return failWith(error, logintext::csFillingListFailed());
    // The list is sized by the declared count, not by the children. With ValidAmount 3 and two
    // Certificate children, two entries are filled and one stays default-constructed.
    list->resize(amount);
    int i = 0;
    for (const auto &c : certificates->children()) {
        // Certificates beyond the declared count are ignored. Children with other names are
        // skipped without using a slot.
        if (i >= amount)
            break;
        if (c->name() == QLatin1String("Certificate"))
            (*list)[i++] = ServiceCertificate::fromXml(*c);
    }
    return true;
}

bool CryptoServiceAnswers::ReadSignature(QByteArray *signature, ServiceCertificate *certificate, QString *error) const
{
    if (!m_root)
        return failWith(error, logintext::csNoRoot());
    const CryptoXmlElement *cert = m_root->child(QStringLiteral("Certificate"));
    if (!cert)
        return failWith(error, logintext::csNoCertificateTag());
    // Signature and Certificate are looked up by name among the root's direct children, not under
    // its first child as the list is.
    const QString text = m_root->childText(QStringLiteral("Signature"));
    if (text.isEmpty())
        return failWith(error, logintext::csNoSignature());
    if (certificate)
        *certificate = ServiceCertificate::fromXml(*cert);
    // The text is turned back into bytes in code page 1251. Without that codec toLatin1 is used,
    // which replaces characters outside Latin-1 with '?'.
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    *signature = codec ? codec->fromUnicode(text) : text.toLatin1();
    return true;
}

} // namespace terminal
