#pragma once
// A certificate described for the login: serial, public key and its SHA-1, validity,
// subject and issuer as lines of "name=value" (numeric OIDs and X.500 short names),
// the extensions, and the display name "<holder> на период с <from> по <to> выдан
// <issuer>". Times are UTC as stored in the certificate.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace terminal {

class ServiceCertificate;

class CertificateDetails
{
public:
    QByteArray FCertRawData;
    QString FSubjectString;
    QStringList FSubjectOID;
    QStringList FSubjectX500;
    QString FIssuerString;
    QStringList FIssuerOID;
    QStringList FIssuerX500;
    QStringList FExtensionsOID;
    QString FCertName;
    QString FSerialNumber;
    QString FPublicKey;
    int FPublicKeyLength = 0;
    QString FPublicKeySHA1;
    QDateTime FSigningTime;
    QDateTime FValidFrom;
    QDateTime FValidTo;
    quint32 FProviderType = 0;

    // From a DER certificate; false (and cleared) when it is none.
    bool LoadCertFromStream(const QByteArray &der);
    // From a certificate of the local crypto service.
    void LoadFromCryptoService(const ServiceCertificate &certificate);
    void Clear();

    QString GetSubjectFieldByOIDName(const QString &name) const { return valueOf(FSubjectOID, name); }
    QString GetSubjectFieldByX500Name(const QString &name) const { return valueOf(FSubjectX500, name); }
    QString GetIssuerFieldByOIDName(const QString &name) const { return valueOf(FIssuerOID, name); }
    QString GetIssuerFieldByX500Name(const QString &name) const { return valueOf(FIssuerX500, name); }
    QString GetExtensionFieldByOIDName(const QString &name) const { return valueOf(FExtensionsOID, name); }

    // The certificate's short name as certificate lists show it: the subject's common
    // name, else its organisation, else its first attribute.
    QString SimpleDisplayName() const;

    // The value of the first line "name=..." of `lines`.
    static QString valueOf(const QStringList &lines, const QString &name);
    // OIDs of private extensions as the subject list stores them.
    static QString ReplacedSubjectOid(const QString &oid);

private:
    void makeDisplayName();
};

} // namespace terminal
