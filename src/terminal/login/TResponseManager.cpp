/*
 * Parses an XML reply into the tree held in m_root and reads it. CheckResponse checks the
 * OperationResponse envelope and turns an errorReport into an error text, ReadCertificateList
 * fills a list, and ReadSignature takes the Certificate and Signature children. Load must run
 * first; each reader fails with a text when no root exists.
 */
#include "TResponseManager.h"

#include "LoginTexts.h"
#include "TCertificateInfo.h"

#include <QTextCodec>

namespace terminal {

namespace {

// More certificates than anyone keeps: a larger count is a broken answer.
constexpr int kMaxCertificates = 10000;

// Stores the text only when the caller passed a place for it and always returns false, so each
// check can return its result directly.
bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

CryptoXmlElement::ParseResult TResponseManager::Load(const QByteArray &xml, QString *parserError)
{
    return CryptoXmlElement::parse(xml, &m_root, parserError);
}

bool TResponseManager::CheckResponse(QString *error) const
{
    if (!m_root)
        return failWith(error, logintext::csNoRootInXml());
    if (m_root->name() != QLatin1String("OperationResponse"))
        return failWith(error, logintext::csNoOperationResponse());
    if (!m_root->hasAttribute(QStringLiteral("Type")))
        return failWith(error, logintext::csNoResponseType());
    if (m_root->attribute(QStringLiteral("Type")) == QLatin1String("errorReport")) {
        const CryptoXmlElement *report = m_root->firstChildElement();
        // An error report with no child element still fails, with a fixed text.
        return failWith(error, report ? report->text() : logintext::csNoErrorText());
    }
    return true;
}

bool TResponseManager::ReadCertificateList(QVector<TCertificateInfo> *list, QString *error) const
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
    const int amount = certificates->attribute(QStringLiteral("ValidAmount")).trimmed().toInt(&ok);
    // A count that is not a number, is negative or is above 10000 fails; 0 gives an empty list and
    // succeeds.
    if (!ok || amount < 0 || amount > kMaxCertificates)
        return failWith(error, logintext::csFillingListFailed());
    list->resize(amount);
    int i = 0;
    // Only Certificate children fill slots, in order. With ValidAmount 3 and two Certificate
    // children, the list has three entries and the third stays default-constructed; children
    // beyond the count are skipped.
    for (const auto &c : certificates->children()) {
        if (i >= amount)
            break;
        if (c->name() == QLatin1String("Certificate"))
            (*list)[i++] = TCertificateInfo::fromXml(*c);
    }
    return true;
}

bool TResponseManager::ReadSignature(QByteArray *signature, TCertificateInfo *certificate, QString *error) const
{
    if (!m_root)
        return failWith(error, logintext::csNoRoot());
    const CryptoXmlElement *cert = m_root->child(QStringLiteral("Certificate"));
    if (!cert)
        return failWith(error, logintext::csNoCertificateTag());
    const QString text = m_root->childText(QStringLiteral("Signature"));
    if (text.isEmpty())
        return failWith(error, logintext::csNoSignature());
    if (certificate)
        *certificate = TCertificateInfo::fromXml(*cert);
    // The signature text becomes bytes in Windows-1251 when Qt has that codec, otherwise in
    // Latin-1.
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    *signature = codec ? codec->fromUnicode(text) : text.toLatin1();
    return true;
}

} // namespace terminal
