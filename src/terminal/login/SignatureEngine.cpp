/*
 * Lists signing containers and signs data with them. Entries come from two sources. One is the
 * PKCS#12 files of the key folder, filled by fillContainer and matched with personal-store
 * certificates by public key. The other is certificates listed by the local crypto service, marked
 * with kCryptoServiceProvider. SignByCont routes by provider type: service entries are signed by
 * the service, folder entries by signByCryptoApiRoad. signByCryptoApiRoad opens the key, asking
 * once through m_prompt when needed, checks it against the entry's certificate and builds a
 * detached CMS signature. m_abort goes to each network client so another thread can end a blocked
 * call.
 */
#include "SignatureEngine.h"

#include "CryptoError.h"
#include "LoginTexts.h"
#include "Pkcs12KeyFolder.h"
#include "SoapValue.h"
#include "CertificateDetails.h"
#include "ServiceCertificate.h"
#include "SigningEntry.h"
#include "CryptoServiceClient.h"
#include "IdCardSigner.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

namespace terminal {

namespace {

// Binds an OpenSSL free function to unique_ptr so every throw below still releases what was
// allocated.
template<typename T, void (*F)(T *)>
struct Deleter
{
    void operator()(T *p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using TimePtr = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME, ASN1_TIME_free>>;

// The library's last error as a provider failure.
[[noreturn]] void throwLibraryError()
{
    // ERR_get_error takes the earliest queued error. Its code and text become the exception, and
    // the rest of the queue is dropped. With an empty queue the code is 0.
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw CryptoError(quint32(code), QString::fromLatin1(text));
}

// A date-time in days since 30.12.1899 as its wall-clock reading, marked UTC: the
// value is used without zone conversion.
QDateTime wallTime(double days)
{
    const QDateTime local = wire::fromDelphiDateTime(days);
    // Rebuilds the value from the date and time it shows, so no zone offset is applied when
    // marking it UTC.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QString certificateName(const QByteArray &der)
{
    CertificateDetails info;
    // Empty when the DER does not load as a certificate.
    return info.LoadCertFromStream(der) ? info.SimpleDisplayName() : QString();
}

} // namespace

SignatureEngine::SignatureEngine(const SignatureSettings &settings) : m_settings(settings) {}

QVector<quint32> SignatureEngine::GetCryptoProvidersType()
{
    // Sets the flag SignByCont checks. The only type returned is the PKCS#12 folder provider.
    FIsProvidersChecked = true;
    return {Pkcs12KeyFolder::kProviderType};
}

bool SignatureEngine::fillContainer(const QString &file, SigningEntry *info, quint32 providerType,
                                      QByteArray *publicKey)
{
    // FFQCN and the provider type are written even when false is returned, so a rejected entry
    // still shows what was tried.
    info->FFQCN = file;
    info->FProviderType = providerType;
    if (providerType != Pkcs12KeyFolder::kProviderType)
        return false;
    Pkcs12KeyFolder::PublicPart part;
    // A file that is not readable PKCS#12 gives false and is left out of the list.
    if (!Pkcs12KeyFolder::readPublic(file, &part))
        return false;
    info->FContainerName = Pkcs12KeyFolder::containerName(file);
    info->FProviderName = Pkcs12KeyFolder::providerName();
    info->FKeySpecification = 2;
    info->FIsPasswordSet = part.passwordProtected;
    // A certificate kept in the clear in the container becomes the entry's container certificate.
    if (!part.certificate.isEmpty()) {
        info->LoadCertAsCertCont(part.certificate);
        info->FIsCertOnContainer = true;
        info->FCertContName = certificateName(part.certificate);
    }
    // Summarises whatever certificate the entry now holds; this is empty when none was loaded.
    info->FCertSummary = certificateSummary(info->CertEncodedData().CertEncodedData, QDateTime::currentDateTimeUtc());
    if (publicKey)
        *publicKey = part.publicKey;
    return true;
}

bool SignatureEngine::GetContainerInfo(const QString &sContainerNameUnique, SigningEntry *containerInfo,
                                         quint32 iProviderType)
{
    return fillContainer(sContainerNameUnique, containerInfo, iProviderType, nullptr);
}

void SignatureEngine::GetContainerList(ContainerList *list, SignContainerList mode)
{
    list->clear();
    // Kept in step with list, so publicKeys[i] belongs to list entry i. This holds because entries
    // are removed only after the matching below.
    QVector<QByteArray> publicKeys; // per entry
    const QVector<quint32> types = GetCryptoProvidersType();
    for (quint32 type : types) {
        // A broken container is left out; the others of its provider still count.
        const QStringList files = Pkcs12KeyFolder::containers(m_settings.KeyFolder);
        for (const QString &file : files) {
            auto entry = std::make_shared<SigningEntry>();
            QByteArray publicKey;
            if (!fillContainer(file, entry.get(), type, &publicKey))
                continue;
            list->append(entry);
            publicKeys.append(publicKey);
        }
    }

    // Certificates of the personal store belong to the container holding their key.
    if (mode != coListOnlyContainerCert && !list->isEmpty()) {
        const QVector<QByteArray> store = Pkcs12KeyFolder::storeCertificates(m_settings.CertificateFolder);
        for (const QByteArray &der : store) {
            const QByteArray publicKey = Pkcs12KeyFolder::publicKeyOf(der);
            // An empty key is skipped, so containers whose key is unknown never match through
            // empty values.
            if (publicKey.isEmpty())
                continue;
            // indexOf gives the first container whose key equals the certificate's, so with
            // duplicate keys only that one receives the certificate.
            const int i = publicKeys.indexOf(publicKey);
            if (i < 0 || list->at(i)->FProviderType != Pkcs12KeyFolder::kProviderType)
                continue;
            SigningEntry &entry = *list->at(i);
            entry.LoadCertAsCertStor(der);
            entry.FCertStorName = certificateName(der);
            entry.FCertSummary = certificateSummary(entry.CertEncodedData().CertEncodedData,
                                                    QDateTime::currentDateTimeUtc());
        }
    }

    // Walks backwards so each removal leaves the indices still to be visited unchanged.
    for (int i = list->size() - 1; i >= 0; --i) {
        const SigningEntry &entry = *list->at(i);
        bool remove = false;
        switch (mode) {
        case coListWithCert:
        case coListOnlyContainerCert:
            // Both certificate modes keep only entries whose certificate data is available.
            remove = !entry.CertEncodedData().IsAvailable;
            break;
        case coListWithoutCert:
            // Keeps only entries without container certificate data; coListAll keeps everything.
            remove = !entry.FCertContData.isEmpty();
            break;
        case coListAll:
            break;
        }
        if (remove)
            list->remove(i);
    }

    // The list call bounds both timeouts. With send 30, receive 20 and list 5, both become 5, and
    // a list timeout of 0 is raised to 1.
    const int listBound = qMax(1, m_settings.CryptoListTimeOut);
    CryptoServiceClient service(m_settings.CryptoServer, m_settings.CryptoPort,
                             qMin(m_settings.CryptoSendTimeOut, listBound),
                             qMin(m_settings.CryptoReciveTimeOut, listBound), &m_abort);
    QVector<ServiceCertificate> certificates;
    QString error;
    if (!service.GetCertificateList(&certificates, &error))
        return; // the service is optional: no entries, no error
    for (const ServiceCertificate &c : certificates) {
        if (c.IDCertificate.isEmpty())
            continue; // an entry the answer announced but did not describe
        auto entry = std::make_shared<SigningEntry>();
        entry->FContainerName = c.CertSubjectName;
        entry->FProviderType = kCryptoServiceProvider;
        entry->FProviderName = cryptoServiceProviderName();
        // Service entries are always marked as asking for a password. FFQCN holds the certificate
        // id that SignStream is later given.
        entry->FIsPasswordSet = true;
        entry->FFQCN = c.IDCertificate;
        list->append(entry);
    }
}

void SignatureEngine::SignByCont(const SigningEntry &containerInfo, const QString &password,
                                   const QByteArray &text, QByteArray *signature, CertificateDetails *certificateInfo,
                                   double signingTime)
{
    signature->clear();
    // Empty data is refused before any provider is touched.
    if (text.isEmpty())
        throw CryptoError(logintext::emptyData());
    if (!FIsProvidersChecked)
        GetCryptoProvidersType();
    // Service entries never reach the folder path; the service does the signing and only its
    // certificate description comes back.
    if (containerInfo.FProviderType == kCryptoServiceProvider) {
        CryptoServiceClient service(m_settings.CryptoServer, m_settings.CryptoPort, m_settings.CryptoSendTimeOut,
                                 m_settings.CryptoReciveTimeOut, &m_abort);
        ServiceCertificate certificate;
        QString error;
        // The signing time is sent as its wall-clock reading, the same way the folder path stamps
        // it.
        if (!service.SignStream(containerInfo.FFQCN, password, wallTime(signingTime), text, signature, &certificate,
                                &error))
            throw CryptoError(error);
        if (certificateInfo)
            certificateInfo->LoadFromCryptoService(certificate);
        return;
    }
    // Every container here belongs to the PKCS#12 provider: there is no vendor
    // library to hand containers to.
    signByCryptoApiRoad(containerInfo, password, text, signature, certificateInfo, signingTime);
}

void SignatureEngine::signByCryptoApiRoad(const SigningEntry &entry, const QString &password,
                                            const QByteArray &text, QByteArray *signature, CertificateDetails *certificateInfo,
                                            double signingTime)
{
    // Set before anything can throw, so a caller still sees which provider failed.
    if (certificateInfo)
        certificateInfo->FProviderType = entry.FProviderType;
    if (entry.FProviderType != Pkcs12KeyFolder::kProviderType)
        throw CryptoError(CryptoError::NTE_BAD_KEYSET);
    // A container that does not open with the password given asks for its own, once:
    // a wrong answer is said as such, and nothing typed is kept.
    Pkcs12KeyFolder::Key key;
    try {
        key = Pkcs12KeyFolder::openKey(entry.FFQCN, password);
    } catch (const CryptoError &e) {
        if (e.ErrorCode() != CryptoError::SCARD_W_WRONG_CHV)
            throw;
        const QString name = entry.FContainerName.isEmpty() ? Pkcs12KeyFolder::containerName(entry.FFQCN)
                                                            : entry.FContainerName;
        // A password that was given and turned out wrong is reported at once, without a prompt.
        if (!password.isEmpty())
            throw CryptoError(logintext::containerWrongPassword(name));
        // With no prompt set, an empty password for a protected container cannot be completed.
        if (!m_prompt)
            throw CryptoError(logintext::containerNeedsPassword(name));
        const std::optional<QString> typed = m_prompt(name);
        // A declined prompt, or an abort raised while it was open, ends signing as a user cancel.
        if (!typed || m_abort.isAborted())
            throw CryptoError(CryptoError::SCARD_W_CANCELLED_BY_USER);
        try {
            key = Pkcs12KeyFolder::openKey(entry.FFQCN, *typed);
        } catch (const CryptoError &again) {
            if (again.ErrorCode() != CryptoError::SCARD_W_WRONG_CHV)
                throw;
            // On the second failure an empty answer is reported as a missing password, and any
            // other answer as a wrong one.
            throw CryptoError(typed->isEmpty() ? logintext::containerNeedsPassword(name)
                                                : logintext::containerWrongPassword(name));
        }
    }

    const CertificateEncoding certData = entry.CertEncodedData();
    // A key without a certificate cannot sign, since the certificate names the signer.
    if (!certData.IsAvailable)
        throw CryptoError(CryptoError::CRYPT_E_NOT_FOUND);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(certData.CertEncodedData.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, certData.CertEncodedData.size()));
    if (!cert)
        throwLibraryError();
    // Refuses a certificate that does not belong to the opened key before any signature is made.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        throw CryptoError(CryptoError::NTE_BAD_KEY);
    }

    // The digest of the certificate's own signature algorithm; none for algorithms
    // that hash inside the signature (the key's default then applies).
    int digestNid = NID_undef;
    // Fails for a signature algorithm OpenSSL cannot map to a digest and key algorithm.
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(cert.get()), &digestNid, nullptr))
        throw CryptoError(CryptoError::NTE_BAD_ALGID);
    // A null digest lets CMS_add1_signer use the key's default digest; a known digest id that
    // cannot be loaded is refused.
    const EVP_MD *digest = digestNid == NID_undef ? nullptr : EVP_get_digestbynid(digestNid);
    if (digestNid != NID_undef && !digest)
        throw CryptoError(CryptoError::NTE_BAD_ALGID);

    // Zero means now, stamped as the current local wall time marked UTC, matching wallTime for
    // given times.
    const QDateTime time = signingTime == 0 ? QDateTime(QDateTime::currentDateTime().date(),
                                                        QDateTime::currentDateTime().time(), Qt::UTC)
                                            : wallTime(signingTime);
    // CMS_DETACHED leaves the data out of the signature, and CMS_BINARY signs the bytes without
    // text canonicalisation.
    const int flags = CMS_DETACHED | CMS_BINARY;
    // CMS_PARTIAL keeps the structure open so the signer and its signing-time attribute can be
    // added before CMS_final.
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    if (!cms)
        throwLibraryError();
    CMS_SignerInfo *signer = CMS_add1_signer(cms.get(), cert.get(), key.get(), digest,
                                             CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP);
    if (!signer)
        throwLibraryError();
    // ASN1_TIME_set picks the time encoding from the year, and at->type passes that choice on to
    // the attribute.
    TimePtr at(ASN1_TIME_set(nullptr, time_t(time.toSecsSinceEpoch())));
    // The attribute gets its own copy of the time, so at is still freed here.
    if (!at || CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, at->type, at.get(), -1) != 1)
        throwLibraryError();
    BioPtr data(BIO_new_mem_buf(text.constData(), text.size()));
    // CMS_final reads the data, digests it and computes the signature over the signed attributes.
    if (!data || CMS_final(cms.get(), data.get(), nullptr, flags) != 1)
        throwLibraryError();
    unsigned char *der = nullptr;
    // i2d allocates der; it is copied into signature and then freed.
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    if (size <= 0)
        throwLibraryError();
    *signature = QByteArray(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);

    // The certificate info is filled only after a signature was produced.
    if (certificateInfo) {
        certificateInfo->LoadCertFromStream(certData.CertEncodedData);
        certificateInfo->FProviderType = entry.FProviderType;
        certificateInfo->FSigningTime = time;
    }
}

// The signing time is not used on this path. The data goes to the card reader as Base64 text.
void SignatureEngine::SignByIDCard(const QByteArray &text, QString *encodedSignature, int *providerType, double)
{
    encodedSignature->clear();
    if (text.isEmpty())
        throw CryptoError(logintext::emptyData());
    *providerType = int(kIdCardProviderType);
    QString data;
    EncodeMIME(text, &data);
    IdCardSigner card(m_settings.IdCardReaderURL, &m_abort);
    QString error;
    if (!card.SignStringIdCard(data, encodedSignature, &error))
        throw CryptoError(error);
}

QString SignatureEngine::certificateSummary(const QByteArray &certificateDer, const QDateTime &now)
{
    CertificateDetails info;
    if (certificateDer.isEmpty() || !info.LoadCertFromStream(certificateDer))
        return {};
    // With common name "A" and organisation "B" the holder is "A (B)". An empty name gives "B"
    // alone, and a name equal to the organisation gives "A" alone.
    const QString cn = info.GetSubjectFieldByOIDName(QStringLiteral("2.5.4.3")).trimmed();
    const QString organisation = info.GetSubjectFieldByOIDName(QStringLiteral("2.5.4.10")).trimmed();
    QString holder = cn.isEmpty() ? organisation : cn;
    if (!cn.isEmpty() && !organisation.isEmpty() && organisation != cn)
        holder += QStringLiteral(" (%1)").arg(organisation);
    const QString format = QStringLiteral("dd.MM.yyyy");
    const QString text = logintext::certificateValidity(holder, info.FValidFrom.date().toString(format),
                                                        info.FValidTo.date().toString(format));
    // The expired prefix is added only when the validity end lies before now.
    return info.FValidTo < now ? logintext::certificateExpired() + text : text;
}

// Always succeeds; QByteArray::toBase64 writes no line breaks.
bool SignatureEngine::EncodeMIME(const QByteArray &in, QString *str64)
{
    *str64 = QString::fromLatin1(in.toBase64());
    return true;
}

// Any character above 127 is refused before toLatin1, which would otherwise turn it into bytes the
// decoder might accept.
bool SignatureEngine::DecodeMIME(const QString &str64, QByteArray *out)
{
    out->clear();
    for (QChar c : str64) {
        if (c.unicode() > 127)
            return false;
    }
    const QByteArray::FromBase64Result r =
        QByteArray::fromBase64Encoding(str64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    *out = r.decoded;
    return true;
}

} // namespace terminal
