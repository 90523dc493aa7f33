/*
 * Fills CertificateDetails either by parsing a DER certificate with OpenSSL or by copying the
 * fields of a crypto-service certificate. Both paths start with Clear and produce the same shape:
 * subject, issuer and extension lists of "OID=value" lines, their newline-joined strings, and a
 * display name. The field getters then search those lines with valueOf. The DER path also fills
 * the X.500-named lists, the serial, the key and its hash. It moves listed string extensions, and
 * extensions under "1.3.6.1.4.1.12", into the subject list under the OIDs ReplacedSubjectOid maps
 * them to.
 */
#include "CertificateDetails.h"

#include "ServiceCertificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>

#include <memory>

namespace terminal {

namespace {

// Wraps an OpenSSL free function as a unique_ptr deleter, so the certificate and BIO are freed on
// every return path.
template<typename T, void (*F)(T *)>
struct Deleter
{
    void operator()(T *p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Extensions whose value is a string to be read as such.
const char *const kStringExtensions[] = {
    "1.3.6.1.4.1.12656.104.3", "1.2.112.1.2.1.1.1.1.2", "1.3.6.1.4.1.12656.106.101", "1.3.6.1.4.1.12656.5.3",
    "1.2.112.1.2.1.1.1.1.1",   "1.3.6.1.4.1.12656.5.1", "1.2.112.1.2.1.1.5.1",
};

// Always the dotted numeric form, because no_name is 1. OBJ_obj2txt returns the full length, so
// text longer than the buffer is cut to 127 characters.
QString oidText(const ASN1_OBJECT *obj)
{
    char buf[128];
    const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return n > 0 ? QString::fromLatin1(buf, qMin(n, int(sizeof buf) - 1)) : QString();
}

// Unknown OIDs keep their dotted form. The five attributes listed get the short names given here,
// for example stateOrProvinceName becomes "S". All others take OpenSSL's short name, such as "CN".
QString x500Name(const ASN1_OBJECT *obj)
{
    const int nid = OBJ_obj2nid(obj);
    if (nid == NID_undef)
        return oidText(obj);
    switch (nid) {
    case NID_stateOrProvinceName:
        return QStringLiteral("S");
    case NID_streetAddress:
        return QStringLiteral("STREET");
    case NID_title:
        return QStringLiteral("T");
    case NID_pkcs9_emailAddress:
        return QStringLiteral("E");
    case NID_givenName:
        return QStringLiteral("G");
    default:
        break;
    }
    const char *sn = OBJ_nid2sn(nid);
    return sn ? QString::fromLatin1(sn) : oidText(obj);
}

// Converts any ASN.1 string type to UTF-8 and frees OpenSSL's buffer afterwards. A failed
// conversion gives an empty string.
QString utf8Of(const ASN1_STRING *s)
{
    unsigned char *out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(out), n);
    OPENSSL_free(out);
    return text;
}

// Each entry goes to both lists with the same value, in certificate order, so the two lists stay
// index-aligned. Repeated attributes give repeated lines, and valueOf returns the first of them.
void readName(const X509_NAME *name, QStringList *oids, QStringList *x500)
{
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT *obj = X509_NAME_ENTRY_get_object(e);
        const QString value = utf8Of(X509_NAME_ENTRY_get_data(e));
        oids->append(oidText(obj) + QLatin1Char('=') + value);
        x500->append(x500Name(obj) + QLatin1Char('=') + value);
    }
}

// For example, bytes 0x0A 0xFF give "0AFF".
QString hexUpper(const unsigned char *data, int size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), size).toHex().toUpper());
}

// Content octets of a DER element (the bytes after its tag and length).
QByteArray derContent(const QByteArray &der)
{
    // Skips the tag byte, then reads a short or long-form length. For example, 02 03 01 00 01 has
    // length 3 and content 01 00 01. A long form 82 01 00 reads a length of 256 from the next two
    // bytes. mid() returns no more than the bytes that are present.
    if (der.size() < 2)
        return {};
    int pos = 1;
    int length = quint8(der.at(pos++));
    if (length & 0x80) {
        const int bytes = length & 0x7F;
        length = 0;
        for (int i = 0; i < bytes && pos < der.size(); ++i)
            length = (length << 8) | quint8(der.at(pos++));
    }
    return der.mid(pos, length);
}

// tm_year counts from 1900 and tm_mon from 0, and the fields are taken as UTC. A null or
// unparsable time gives an invalid QDateTime.
QDateTime timeOf(const ASN1_TIME *t)
{
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

// The system's one-line text of an extension; bytes in hexadecimal when it has none.
QString formattedExtension(X509_EXTENSION *ext)
{
    // X509V3_EXT_print can write several lines. They are trimmed, empty ones are dropped, and the
    // rest are joined with ", " into a single value.
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio && X509V3_EXT_print(bio.get(), ext, X509V3_EXT_DEFAULT, 0) == 1) {
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        const QStringList lines = QString::fromUtf8(data, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList parts;
        for (const QString &l : lines) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                parts << t;
        }
        return parts.join(QStringLiteral(", "));
    }
    // Fallback: the raw extension octets as lowercase hex separated by blanks, for example "04 02
    // ab cd".
    const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(ext);
    const QByteArray bytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
    return QString::fromLatin1(bytes.toHex(' '));
}

// The extension's value read as a string of any ASN.1 string type.
bool stringExtension(X509_EXTENSION *ext, QString *text)
{
    const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(ext);
    const unsigned char *p = ASN1_STRING_get0_data(value);
    // The extension's octets are themselves DER. A parse failure or a non-string type returns
    // false, and the caller then formats the extension generically.
    ASN1_TYPE *any = d2i_ASN1_TYPE(nullptr, &p, ASN1_STRING_length(value));
    if (!any)
        return false;
    bool ok = false;
    switch (any->type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_VISIBLESTRING:
        *text = utf8Of(any->value.asn1_string);
        ok = true;
        break;
    default:
        break;
    }
    ASN1_TYPE_free(any);
    return ok;
}

} // namespace

QString CertificateDetails::valueOf(const QStringList &lines, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &l : lines) {
        if (l.startsWith(prefix))
            return l.mid(prefix.size());
    }
    return {};
}

QString CertificateDetails::ReplacedSubjectOid(const QString &oid)
{
    // Private OIDs are mapped to the ones the subject list uses. LoadFromCryptoService writes the
    // same target OIDs, so both loading paths yield the same names. OIDs not in the table come
    // back unchanged.
    static const QPair<const char *, const char *> kTable[] = {
        {"1.3.6.1.4.1.12656.113.1", "1.3.6.1.4.1.12156.2.2.2.1"},
        {"1.3.6.1.4.1.12656.113.2", "1.3.6.1.4.1.12156.2.2.2.2"},
        {"1.3.6.1.4.1.12656.113.3", "1.3.6.1.4.1.12156.2.2.2.3"},
        {"1.3.6.1.4.1.12656.113.4.1", "1.3.6.1.4.1.12156.2.2.2.4"},
        {"1.3.6.1.4.1.12656.113.4.2", "1.3.6.1.4.1.12156.2.2.2.5"},
        {"1.3.6.1.4.1.12656.113.6", "1.3.6.1.4.1.12156.2.2.17"},
        {"1.3.6.1.4.1.12656.113.5", "1.3.6.1.4.1.12156.2.2.5"},
        {"1.2.643.6.3.1.2.2", "1.2.643.6.3.1.2.1"},
        {"1.2.643.6.3.1.2.3", "1.2.643.6.3.1.2.1"},
    };
    for (const auto &r : kTable) {
        if (oid == QLatin1String(r.first))
            return QString::fromLatin1(r.second);
    }
    return oid;
}

// Replaces every field with a default-constructed object's, which also resets FProviderType and
// FPublicKeyLength to 0.
void CertificateDetails::Clear()
{
    *this = CertificateDetails();
}

bool CertificateDetails::LoadCertFromStream(const QByteArray &der)
{
    // Clearing first means a failed parse leaves an empty object. FCertRawData is set only after
    // the parse succeeds.
    Clear();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, der.size()));
    if (!cert)
        return false;
    FCertRawData = der;

    unsigned char *serial = nullptr;
    // i2d gives the whole DER INTEGER, and derContent strips its tag and length, so content bytes
    // 01 00 give "0100". A positive serial with its high bit set keeps its leading 00 byte.
    const int serialSize = i2d_ASN1_INTEGER(X509_get_serialNumber(cert.get()), &serial);
    if (serialSize > 0) {
        FSerialNumber = QString::fromLatin1(
            derContent(QByteArray(reinterpret_cast<const char *>(serial), serialSize)).toHex().toUpper());
        OPENSSL_free(serial);
    }
    // The key is the bit string's bytes in uppercase hex. FPublicKeyLength is the byte count, not
    // the hex length.
    if (const ASN1_BIT_STRING *key = X509_get0_pubkey_bitstr(cert.get())) {
        FPublicKey = hexUpper(ASN1_STRING_get0_data(key), ASN1_STRING_length(key));
        FPublicKeyLength = ASN1_STRING_length(key);
    }
    unsigned char *spki = nullptr;
    // The SHA-1 is taken over the whole SubjectPublicKeyInfo DER, algorithm included, not over the
    // key bits alone.
    const int spkiSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &spki);
    if (spkiSize > 0) {
        FPublicKeySHA1 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(spki), spkiSize), QCryptographicHash::Sha1)
                .toHex()
                .toUpper());
        OPENSSL_free(spki);
    }
    FValidFrom = timeOf(X509_get0_notBefore(cert.get()));
    FValidTo = timeOf(X509_get0_notAfter(cert.get()));

    readName(X509_get_subject_name(cert.get()), &FSubjectOID, &FSubjectX500);
    readName(X509_get_issuer_name(cert.get()), &FIssuerOID, &FIssuerX500);
    // The issuer string is joined from the OID form, not the X.500 form.
    FIssuerString = FIssuerOID.join(QLatin1Char('\n'));

    const int extensions = X509_get_ext_count(cert.get());
    for (int i = 0; i < extensions; ++i) {
        X509_EXTENSION *ext = X509_get_ext(cert.get(), i);
        const QString oid = oidText(X509_EXTENSION_get_object(ext));
        QString text;
        bool isString = false;
        // Listed OIDs are read as plain strings. If the value is not a string type, isString stays
        // false and the extension falls through to the generic text.
        for (const char *s : kStringExtensions) {
            if (oid == QLatin1String(s)) {
                isString = stringExtension(ext, &text);
                break;
            }
        }
        if (isString) {
            FSubjectOID.append(ReplacedSubjectOid(oid) + QLatin1Char('=') + text);
            continue;
        }
        text = formattedExtension(ext);
        // Remaining extensions under "1.3.6.1.4.1.12" also join the subject list. Every other
        // extension, including the standard 2.5.29 ones, goes to FExtensionsOID with its OID
        // unmapped.
        if (oid.startsWith(QLatin1String("1.3.6.1.4.1.12")))
            FSubjectOID.append(ReplacedSubjectOid(oid) + QLatin1Char('=') + text);
        else
            FExtensionsOID.append(oid + QLatin1Char('=') + text);
    }
    // Joined after the loop, so the string includes the extension lines added to the subject list.
    FSubjectString = FSubjectOID.join(QLatin1Char('\n'));
    makeDisplayName();
    return true;
}

void CertificateDetails::makeDisplayName()
{
    const QString cn = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.3"));
    const QString surname = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.4")).trimmed();
    const QString name = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.41")).trimmed();
    QString holder = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.10"));
    if (holder.isEmpty())
        holder = cn;
    // When the holder equals "surname name" ignoring case, it is expanded. For example, surname
    // "X", name "Y" and holder "x y" give "X Y (x y)".
    if (holder.trimmed().toUpper() == (surname + QLatin1Char(' ') + name).toUpper())
        holder = QStringLiteral("%1 %2 (%3)").arg(surname.isEmpty() ? cn.trimmed() : surname, name, holder);
    // The issuer is its organisation, or its common name when the organisation is empty.
    QString issuer = GetIssuerFieldByOIDName(QStringLiteral("2.5.4.10"));
    if (issuer.isEmpty())
        issuer = GetIssuerFieldByOIDName(QStringLiteral("2.5.4.3"));
    // Only the dates are shown. Invalid validity times give empty date text.
    const QString format = QStringLiteral("dd.MM.yyyy");
    FCertName = QStringLiteral("%1 на период с %2 по %3 выдан %4")
                    .arg(holder, FValidFrom.date().toString(format), FValidTo.date().toString(format), issuer);
}

void CertificateDetails::LoadFromCryptoService(const ServiceCertificate &c)
{
    Clear();
    FValidFrom = c.ValidFrom;
    FValidTo = c.ValidTo;
    FProviderType = 99999;
    FPublicKey = c.PublicKey;
    // Here the length counts the characters of the service's PublicKey string, unlike the byte
    // count of the DER path.
    FPublicKeyLength = c.PublicKey.size();
    FSerialNumber = c.IDCertificate;
    const auto line = [](const char *oid, const QString &value) { return QLatin1String(oid) + QLatin1Char('=') + value; };
    // Every attribute gets a line even when its value is empty, so the getters return "" for it,
    // just as for a missing one.
    FSubjectOID = QStringList{
        line("2.5.4.3", c.SubjectCommonName),
        line("2.5.4.10", c.SubjectOrganizationName),
        line("2.5.4.6", c.SubjectCountryName),
        line("2.5.4.8", c.SubjectRegion),
        line("2.5.4.7", c.SubjectCity),
        line("2.5.4.9", c.SubjectStreet),
        line("2.5.4.4", c.SubjectSurName),
        line("2.5.4.11", c.SubjectOrganizationUnit),
        line("2.5.4.12", c.SubjectTitle),
        line("2.5.4.41", c.SubjectSubjectName),
        line("2.5.4.17", c.SubjectZip),
        line("1.3.6.1.4.1.12156.2.2.5", c.SubjectDistrict),
        line("1.2.840.113549.1.9.1", c.IssuerMail),
        line("1.3.6.1.4.1.12656.104.3", c.UNP),
        line("1.3.6.1.4.1.12656.5.3", c.PassportSerial),
        line("1.3.6.1.4.1.12156.2.2.17", c.PassportInfo),
        line("1.3.6.1.4.1.12156.2.2.2.1", c.SubjectCredentialDocum),
        line("1.3.6.1.4.1.12156.2.2.2.2", c.SubjectCredentialNum),
        line("1.2.643.6.3.1.2.1", c.IncorporationForm),
    };
    // Dates as the day count since 30.12.1899 with the time as its fraction.
    const auto dayNumber = [](const QDateTime &t) {
        // For example, 31.12.1899 12:00 gives 1 + 0.5, written "1.5"; up to 15 significant digits
        // are kept.
        static const QDate epoch(1899, 12, 30);
        return QString::number(double(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0, 'g', 15);
    };
    const QPair<const char *, QDateTime> dates[] = {
        {"1.3.6.1.4.1.12156.2.2.2.3", c.SubjectCredentialDate},
        {"1.3.6.1.4.1.12156.2.2.2.4", c.SubjectCredentialDateBegin},
        {"1.3.6.1.4.1.12156.2.2.2.5", c.SubjectCredentialDateEnd},
    };
    for (const auto &d : dates) {
        // A date is added only when it is valid, so absent dates leave no line.
        if (d.second.isValid())
            FSubjectOID.append(line(d.first, dayNumber(d.second)));
    }
    FSubjectOID.append(line("1.3.6.1.4.1.40346.1", c.IsCanBeVisitor ? QStringLiteral("99") : QStringLiteral("11")));
    FSubjectString = FSubjectOID.join(QLatin1Char('\n'));
    FIssuerOID = QStringList{
        line("2.5.4.3", c.IssuerCommonName),   line("2.5.4.10", c.IssuerOrganizationName),
        line("2.5.4.6", c.IssuerCountryName),  line("2.5.4.8", c.IssuerRegion),
        line("2.5.4.7", c.IssuerCity),         line("2.5.4.9", c.IssuerStreet),
        line("1.2.840.113549.1.9.1", c.IssuerMail),
    };
    FIssuerString = FIssuerOID.join(QLatin1Char('\n'));
    // The values are the service's texts for authority key identifier, basic constraints, key
    // usage, subject key identifier and extended key usage.
    FExtensionsOID = QStringList{
        line("2.5.29.35", c.IssuerKeyldentifier), line("2.5.29.19", c.SubjectType), line("2.5.29.15", c.KeyUsage),
        line("2.5.29.14", c.Keyldentifier),       line("2.5.29.37", c.ExtendedKeyUsage),
    };
    // The display name comes from the service, not from makeDisplayName.
    FCertName = c.DisplayText();
}

QString CertificateDetails::SimpleDisplayName() const
{
    QString name = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.3"));
    if (name.isEmpty())
        name = GetSubjectFieldByOIDName(QStringLiteral("2.5.4.10"));
    // The last fallback is everything after the first '=' of the first subject line.
    if (name.isEmpty() && !FSubjectOID.isEmpty())
        name = FSubjectOID.first().section(QLatin1Char('='), 1);
    return name;
}

} // namespace terminal
