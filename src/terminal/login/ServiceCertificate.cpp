/*
 * Builds a ServiceCertificate from the crypto service's XML description of a certificate. fromXml
 * looks up the Subject, Issuer, Extensions, CertificateValidity and SubjectPublicKeyInfo children
 * once. It then reads each field by OID through helpers that return an empty value when a part is
 * missing. Credential fields go through a three-step lookup: the extension, then
 * contact-Procuration, then a named Procuration child. For dates, the step that matched decides
 * the date order. The display text is built last, from fields already filled.
 */
#include "ServiceCertificate.h"

#include "CryptoXmlElement.h"
#include "CryptoServiceTime.h"

namespace terminal {

namespace {

// A null part gives an empty string, so a certificate without Subject, Issuer or Extensions just
// leaves those fields empty.
QString oidOf(const CryptoXmlElement *part, const char *oid)
{
    return part ? part->oidText(QLatin1String(oid)) : QString();
}

// Returns the first non-empty value in the order the OIDs are listed. Later OIDs are read only
// when earlier ones have no text.
QString firstNonEmpty(const CryptoXmlElement *part, std::initializer_list<const char *> oids)
{
    for (const char *oid : oids) {
        const QString v = oidOf(part, oid);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// A credential value: the extension itself, else the same OID inside
// "contact-Procuration", else the named child of "Procuration".
const CryptoXmlElement *credentialSource(const CryptoXmlElement *extensions, const char *oid, const char *procurationChild)
{
    // Without Extensions no credential can be found at any step.
    if (!extensions)
        return nullptr;
    if (const CryptoXmlElement *e = extensions->childWithOid(QLatin1String(oid)))
        return e;
    // Only reached when the OID is not a direct child of Extensions.
    if (const CryptoXmlElement *contact = extensions->child(QStringLiteral("contact-Procuration"))) {
        if (const CryptoXmlElement *e = contact->childWithOid(QLatin1String(oid)))
            return e;
    }
    // The last step returns the named child or null, with no further fallback.
    if (const CryptoXmlElement *procuration = extensions->child(QStringLiteral("Procuration")))
        return procuration->child(QLatin1String(procurationChild));
    return nullptr;
}

QString credentialText(const CryptoXmlElement *extensions, const char *oid, const char *procurationChild)
{
    // Empty text both when nothing is found and when the element found is empty.
    const CryptoXmlElement *e = credentialSource(extensions, oid, procurationChild);
    return e ? e->text() : QString();
}

// Dates given by OID are written day first, those of "Procuration" year first.
QDateTime credentialDate(const CryptoXmlElement *extensions, const char *oid, const char *procurationChild)
{
    const CryptoXmlElement *e = credentialSource(extensions, oid, procurationChild);
    if (!e)
        return {};
    // An element whose name equals procurationChild is taken as the Procuration child and read
    // year first; any other name means it was found by OID and is read day first.
    const bool byOid = e->name() != QLatin1String(procurationChild);
    return CryptoServiceTime::ParseDateText(e->text(), byOid ? CryptoServiceTime::DayFirst : CryptoServiceTime::YearFirst);
}

// The OID value wins when present. Otherwise the status comes from LegalStatus, or from
// ExtKeyUsage when LegalStatus is absent, and the form is the Description of the first child with
// one of the three listed names.
QString incorporationForm(const CryptoXmlElement *extensions)
{
    if (!extensions)
        return {};
    const QString byOid = extensions->oidText(QStringLiteral("1.2.643.6.3.1.2.1"));
    if (!byOid.isEmpty())
        return byOid;
    const CryptoXmlElement *status = extensions->child(QStringLiteral("LegalStatus"));
    if (!status)
        status = extensions->child(QStringLiteral("ExtKeyUsage"));
    if (!status)
        return {};
    // Children are checked in document order, so when several listed names occur the first one
    // decides.
    for (const auto &c : status->children()) {
        const QString n = c->name();
        if (n == QLatin1String("ArtificalPerson") || n == QLatin1String("PrivatePerson")
            || n == QLatin1String("SmallUndertaker"))
            return c->attribute(QStringLiteral("Description"));
    }
    return {};
}

} // namespace

// Each field reads from the part it names, so a missing part affects only its own fields.
ServiceCertificate ServiceCertificate::fromXml(const CryptoXmlElement &certificate)
{
    ServiceCertificate c;
    const CryptoXmlElement *subject = certificate.child(QStringLiteral("Subject"));
    const CryptoXmlElement *issuer = certificate.child(QStringLiteral("Issuer"));
    const CryptoXmlElement *extensions = certificate.child(QStringLiteral("Extensions"));
    const CryptoXmlElement *validity = certificate.child(QStringLiteral("CertificateValidity"));
    const CryptoXmlElement *publicKeyInfo = certificate.child(QStringLiteral("SubjectPublicKeyInfo"));

    // IDCertificate and Keyldentifier are read from the same OID and so always hold the same text.
    c.IDCertificate = oidOf(extensions, "2.5.29.14");
    // Without CertificateValidity both dates stay invalid, which DisplayText prints as empty
    // dates.
    if (validity) {
        c.ValidFrom = CryptoServiceTime::ParseDateText(validity->childText(QStringLiteral("NotBefore")), CryptoServiceTime::YearFirst);
        c.ValidTo = CryptoServiceTime::ParseDateText(validity->childText(QStringLiteral("NotAfter")), CryptoServiceTime::YearFirst);
    }
    c.SubjectCommonName = oidOf(subject, "2.5.4.3");
    c.SubjectOrganizationName = oidOf(subject, "2.5.4.10");
    c.SubjectCountryName = oidOf(subject, "2.5.4.6");
    c.SubjectRegion = oidOf(subject, "2.5.4.8");
    c.SubjectDistrict = oidOf(subject, "1.3.6.1.4.1.12156.2.2.5");
    c.SubjectCity = oidOf(subject, "2.5.4.7");
    c.SubjectStreet = oidOf(subject, "2.5.4.9");
    c.SubjectZip = oidOf(subject, "2.5.4.17");
    c.SubjectTitle = oidOf(subject, "2.5.4.12");
    c.SubjectOrganizationUnit = oidOf(subject, "2.5.4.11");
    c.SubjectSurName = oidOf(subject, "2.5.4.4");
    c.SubjectSubjectName = oidOf(subject, "2.5.4.41");
    // UNP and PassportSerial take the first OID in these lists that has text, so the list order
    // sets the priority.
    c.UNP = firstNonEmpty(extensions, {"1.3.6.1.4.1.12156.2.2.18", "1.3.6.1.4.1.12656.104.3", "1.2.112.1.3.1.1.1.4.1",
                                       "1.2.112.1.2.1.1.1.1.2"});
    c.PassportSerial = firstNonEmpty(extensions, {"1.3.6.1.4.1.12656.5.3", "1.2.112.1.2.1.1.1.1.1"});
    c.PassportInfo = oidOf(subject, "1.3.6.1.4.1.12156.2.2.17");
    // Each credential field passes both its OID and the Procuration child name to the same
    // three-step lookup.
    c.SubjectCredentialDocum = credentialText(extensions, "1.3.6.1.4.1.12156.2.2.2.1", "ProcurationType");
    c.SubjectCredentialNum = credentialText(extensions, "1.3.6.1.4.1.12156.2.2.2.2", "ProcurationNumber");
    c.SubjectCredentialDate = credentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.3", "ProcurationIssueDate");
    c.SubjectCredentialDateBegin = credentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.4", "PrivilegesStartTime");
    c.SubjectCredentialDateEnd = credentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.5", "PrivilegesEndTime");
    c.IssuerCommonName = oidOf(issuer, "2.5.4.3");
    c.IssuerOrganizationName = oidOf(issuer, "2.5.4.10");
    c.IssuerCountryName = oidOf(issuer, "2.5.4.6");
    c.IssuerRegion = oidOf(issuer, "2.5.4.8");
    c.IssuerCity = oidOf(issuer, "2.5.4.7");
    c.IssuerStreet = oidOf(issuer, "2.5.4.9");
    c.IssuerMail = oidOf(issuer, "1.2.840.113549.1.9.1");
    c.IssuerKeyldentifier = oidOf(extensions, "2.5.29.35");
    c.SubjectType = oidOf(extensions, "2.5.29.19");
    c.KeyUsage = oidOf(extensions, "2.5.29.15");
    c.Keyldentifier = oidOf(extensions, "2.5.29.14");
    c.ExtendedKeyUsage = oidOf(extensions, "2.5.29.37");
    if (publicKeyInfo) {
        // PublicKey is preferred, and SignPublicKey is read only when PublicKey is missing or
        // empty.
        c.PublicKey = publicKeyInfo->childText(QStringLiteral("PublicKey"));
        if (c.PublicKey.isEmpty())
            c.PublicKey = publicKeyInfo->childText(QStringLiteral("SignPublicKey"));
    }
    c.IncorporationForm = incorporationForm(extensions);
    if (extensions) {
        const CryptoXmlElement *permissions = extensions->child(QStringLiteral("NRVX-TradePermissions"));
        // True only when both the permissions element and its visitor child exist.
        c.IsCanBeVisitor = permissions && permissions->child(QStringLiteral("NRVX-VisitorPermission"));
    }
    // Must come after every field DisplayText reads is set, or the name would be built from empty
    // values.
    c.CertSubjectName = c.DisplayText();
    return c;
}

QString ServiceCertificate::DisplayText() const
{
    // With a common name "A", an organisation "B" and an issuer "C", the result reads "A (B) на
    // период с " + from + " по " + to + " C". Without an organisation, the " (B)" part is left
    // out.
    QString s = SubjectCommonName;
    if (!SubjectOrganizationName.isEmpty())
        s += QStringLiteral(" (") + SubjectOrganizationName + QLatin1Char(')');
    const QString format = QStringLiteral("dd.MM.yyyy");
    // An invalid date's toString gives an empty string, so missing dates leave gaps instead of
    // failing.
    s += QStringLiteral(" на период с ") + ValidFrom.date().toString(format) + QStringLiteral(" по ")
         + ValidTo.date().toString(format) + QLatin1Char(' ') + IssuerCommonName;
    return s;
}

} // namespace terminal
