/*
 * Checks a terminal's login signature with OpenSSL. decode takes the integer before "!!!" and then
 * removes Base64 and PEM layers until a complete DER CMS structure remains. verify checks that
 * signature over the given text and reads the signer certificate and the signing time. It then
 * tests that time against a window around the server clock, and only after that builds the
 * certificate chain against the trust store the constructor loaded, evaluated at the signing time.
 * Each failing step sets its own verdict, and the OpenSSL error queue is cleared after calls that
 * can leave entries on it.
 */
#include "LoginSignature.h"

#include "OpenSslHandles.h"

#include <QList>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

namespace exchange {

// Holds the X509 store behind the class's unique_ptr, so the header needs no OpenSSL types.
struct LoginSignature::Trust
{
    ossl::Store store;
};

namespace {

// Enough for the deepest form the terminals send (Base64 of PEM of a CMS, in Base64).
constexpr int kMaxLayers = 4;

// The 0x30 test is only a cheap pre-filter, because Base64 text starting with the character '0'
// passes it too. Such text then fails the full parse and is decoded as one more layer.
bool isDerCms(const QByteArray &data)
{
    if (data.isEmpty() || data.at(0) != 0x30)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const auto *end = p + data.size();
    ossl::Cms cms(d2i_CMS_ContentInfo(nullptr, &p, long(data.size())));
    // p == end requires the parser to have used every byte, so a CMS followed by trailing bytes is
    // not taken as the final layer.
    return cms && p == end;
}

// Trailing NULs are chopped by hand because QByteArray::trimmed removes only whitespace. The final
// trimmed also strips leading whitespace.
QByteArray withoutPadding(QByteArray data)
{
    while (!data.isEmpty() && (data.endsWith('\0') || data.endsWith('\n') || data.endsWith('\r')
                               || data.endsWith(' ') || data.endsWith('\t')))
        data.chop(1);
    return data.trimmed();
}

// The Base64 body of a PEM block: every line that is no "-----" boundary or header.
QByteArray pemBody(const QByteArray &pem)
{
    QByteArray body;
    for (const QByteArray &raw : pem.split('\n')) {
        const QByteArray line = raw.trimmed();
        // A line with ':' is taken as a PEM header and skipped. Base64 text never contains ':'.
        if (line.startsWith("-----") || line.contains(':'))
            continue;
        body += line;
    }
    return body;
}

// Whitespace is removed first because the strict decoding mode rejects any character outside the
// alphabet. Empty input or an empty result counts as failure, which ends decode's loop.
bool fromBase64(const QByteArray &text, QByteArray *bytes)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            compact += c;
    }
    if (compact.isEmpty())
        return false;
    const QByteArray::FromBase64Result r
        = QByteArray::fromBase64Encoding(compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.isEmpty())
        return false;
    *bytes = r.decoded;
    return true;
}

// Takes the first signed signingTime attribute. Any type other than UTCTime or GeneralizedTime, or
// a missing attribute, gives an invalid QDateTime, which verify reports as NoSigningTime.
QDateTime signingTimeOf(CMS_SignerInfo *si)
{
    const int index = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    X509_ATTRIBUTE *attr = index >= 0 ? CMS_signed_get_attr(si, index) : nullptr;
    ASN1_TYPE *value = attr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return {};
    return ossl::utcOf(value->value.asn1_string);
}

// The terminal puts the server's wall time into the attribute without converting it
// from the server's zone, so that reading counts as well as the true time.
bool withinWindow(const QDateTime &signingTime, const QDateTime &now, int windowSeconds)
{
    // There are two tests: against true UTC, and against wallAsUtc, which is the server's local
    // clock reading relabelled as UTC. Example: the server is at UTC+3 and now is 09:00Z, so
    // wallAsUtc is 12:00Z. A signing time of 12:00:30Z with a 60 s window fails the first test (3
    // h off) but passes the second.
    const qint64 window = qint64(windowSeconds) * 1000;
    const QDateTime local = now.toLocalTime();
    const QDateTime wallAsUtc(local.date(), local.time(), Qt::UTC);
    return qAbs(now.msecsTo(signingTime)) <= window || qAbs(wallAsUtc.msecsTo(signingTime)) <= window;
}

} // namespace

// The authority count stays 0 when the store or BIO cannot be made or the text is empty, and
// Logins treats a count of 0 as not configured. Only certificates the store accepts are counted.
LoginSignature::LoginSignature(const QByteArray &trustedPem) : m_trust(std::make_unique<Trust>())
{
    m_trust->store.reset(X509_STORE_new());
    ossl::Bio in = ossl::readBio(trustedPem);
    if (!m_trust->store || !in || trustedPem.isEmpty())
        return;
    while (X509 *raw = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        ossl::X509Ptr cert(raw);
        if (X509_STORE_add_cert(m_trust->store.get(), cert.get()) == 1)
            ++m_authorities;
    }
    ERR_clear_error(); // the end of the text reads as an error
}

LoginSignature::~LoginSignature() = default;

// Outputs are written only on success. The prefix must be non-empty, so "!!!..." is refused, and
// it must parse as an integer after trimming. Layer 0 tests the raw text. Each later pass strips
// padding, unwraps a PEM body and decodes Base64. So at most kMaxLayers (4) decodings are tried,
// and after the fourth the result is tested once more before giving up.
bool LoginSignature::decode(const QString &tempKeySignature, int *providerType, QByteArray *cmsDer)
{
    const int separator = tempKeySignature.indexOf(QLatin1String("!!!"));
    if (separator <= 0)
        return false;
    bool ok = false;
    const int type = tempKeySignature.left(separator).trimmed().toInt(&ok);
    if (!ok)
        return false;
    QByteArray data = tempKeySignature.mid(separator + 3).toUtf8();
    for (int layer = 0; layer <= kMaxLayers; ++layer) {
        if (isDerCms(data)) {
            *providerType = type;
            *cmsDer = data;
            return true;
        }
        data = withoutPadding(data);
        if (data.startsWith("-----BEGIN"))
            data = pemBody(data);
        QByteArray inner;
        if (layer == kMaxLayers || !fromBase64(data, &inner))
            return false;
        data = inner;
    }
    return false;
}

// Result defaults to Unreadable, so decode failures and CMS types other than signedData keep that
// verdict. From the next step on, failures are WrongSignature until the signing-time checks.
// Exactly one signer is required.
LoginSignature::Result LoginSignature::verify(const QString &tempKeySignature, const QByteArray &signedText,
                                              const QDateTime &now, int windowSeconds) const
{
    Result result;
    QByteArray der;
    if (!decode(tempKeySignature, &result.providerType, &der))
        return result;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    ossl::Cms cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return result;

    result.verdict = Verdict::WrongSignature;
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    if (sk_CMS_SignerInfo_num(signers) != 1)
        return result;
    // Signature over the text only here: the chain is checked below at the signing time.
    const bool detached = CMS_is_detached(cms.get()) == 1;
    ossl::Bio content = ossl::readBio(signedText);
    ossl::Bio out(BIO_new(BIO_s_mem()));
    if (!content || !out)
        return result;
    // CMS_BINARY stops MIME line-ending translation, so the bytes are compared exactly as given.
    // If the content is embedded, it is written to out and must equal signedText byte for byte.
    const int verified = CMS_verify(cms.get(), nullptr, nullptr, detached ? content.get() : nullptr, out.get(),
                                    CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    ERR_clear_error();
    if (verified != 1 || (!detached && ossl::bioContents(out.get()) != signedText))
        return result;
    CMS_SignerInfo *si = sk_CMS_SignerInfo_value(signers, 0);
    X509 *signer = nullptr;
    // Reads the signer certificate that CMS_verify attached to the SignerInfo. If it is missing,
    // or its facts cannot be read, the verdict stays WrongSignature.
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer || !CertificateFacts::read(ossl::derOf(signer), &result.signer, nullptr))
        return result;

    result.signingTime = signingTimeOf(si);
    if (!result.signingTime.isValid()) {
        result.verdict = Verdict::NoSigningTime;
        return result;
    }
    if (!withinWindow(result.signingTime, now, windowSeconds)) {
        result.verdict = Verdict::OutsideWindow;
        return result;
    }

    // Certificates carried in the CMS serve only as intermediates. Anchors come from the trust
    // store alone.
    ossl::X509Stack untrusted(CMS_get1_certs(cms.get()));
    ossl::StoreContext ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), m_trust->store.get(), signer, untrusted.get()) != 1) {
        result.verdict = Verdict::UnknownAuthority;
        return result;
    }
    // The chain is checked at the signing time. A certificate that expired after signing still
    // passes, while one not valid at that moment gives CertificateExpired. Any other chain failure
    // is reported as UnknownAuthority.
    X509_STORE_CTX_set_time(ctx.get(), 0, time_t(result.signingTime.toSecsSinceEpoch()));
    const int chained = X509_verify_cert(ctx.get());
    const int error = X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    if (chained == 1) {
        result.verdict = Verdict::Valid;
    } else if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID) {
        result.verdict = Verdict::CertificateExpired;
    } else {
        result.verdict = Verdict::UnknownAuthority;
    }
    return result;
}

} // namespace exchange
