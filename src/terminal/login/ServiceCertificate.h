#pragma once
// A certificate as the local crypto service describes it (a "Certificate" element of
// its answers). Dates are taken as they stand, without zone conversion; an absent
// date is an invalid value.

#include <QDateTime>
#include <QString>

namespace terminal {

class CryptoXmlElement;

class ServiceCertificate
{
public:
    QString IDCertificate;
    QString CertSubjectName; // the display text, see DisplayText()
    QDateTime ValidFrom;
    QDateTime ValidTo;
    QString SubjectCommonName;
    QString SubjectOrganizationName;
    QString SubjectCountryName;
    QString SubjectRegion;
    QString SubjectDistrict;
    QString SubjectCity;
    QString SubjectStreet;
    QString SubjectZip;
    QString SubjectTitle;
    QString SubjectOrganizationUnit;
    QString SubjectSurName;
    QString SubjectSubjectName;
    QString UNP;
    QString PassportSerial;
    QString PassportInfo;
    QString SubjectCredentialDocum;
    QString SubjectCredentialNum;
    QDateTime SubjectCredentialDate;
    QDateTime SubjectCredentialDateBegin;
    QDateTime SubjectCredentialDateEnd;
    QString IssuerCommonName;
    QString IssuerOrganizationName;
    QString IssuerCountryName;
    QString IssuerRegion;
    QString IssuerCity;
    QString IssuerStreet;
    QString IssuerMail;
    QString IssuerKeyldentifier;
    QString SubjectType;
    QString KeyUsage;
    QString Keyldentifier;
    QString ExtendedKeyUsage;
    QString PublicKey;
    QString IncorporationForm;
    bool IsCanBeVisitor = false;

    // Fills every field from a "Certificate" element; missing parts stay empty.
    static ServiceCertificate fromXml(const CryptoXmlElement &certificate);

    // Common name, " (" + organisation + ")" when there is one, " на период с " +
    // valid-from + " по " + valid-to + " " + issuer common name (dates "dd.MM.yyyy").
    QString DisplayText() const;
};

} // namespace terminal
