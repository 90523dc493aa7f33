/*
 * Wraps OpenSSL objects in std::unique_ptr aliases whose deleters call the matching free function.
 * It also adds helpers that move bytes between QByteArray and memory BIOs, convert certificates to
 * and from DER, and read ASN.1 times. The helpers that create an object return an owning handle,
 * which is null when OpenSSL fails.
 */
#pragma once
// Owning handles for OpenSSL objects, for the exchange's certificate code only (include
// from .cpp files: it pulls in the OpenSSL headers).

#include <QByteArray>
#include <QDateTime>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace exchange::ossl {

// The free function is a template argument, so the deleter carries no state and one type serves
// every handle.
template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};

// BIO_free returns int, so it cannot be the void(T *) function that Deleter expects; this wrapper
// drops the result.
inline void freeBio(BIO *b) { BIO_free(b); }
// Frees every certificate on the stack as well as the stack itself.
inline void freeX509Stack(STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); }

using Bio = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using X509Stack = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeX509Stack>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;

// Reads `data` in place: it must outlive the BIO.
inline Bio readBio(const QByteArray &data)
{
    return Bio(BIO_new_mem_buf(data.constData(), int(data.size())));
}

inline QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    // The pointer refers to the BIO's own buffer; the copy made below lets the result outlive the
    // BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

inline QByteArray derOf(X509 *cert)
{
    // i2d_X509 with a null output only measures the encoding. The second call writes and advances
    // the pointer it is given, which is why a copy of the buffer pointer is passed.
    const int length = i2d_X509(cert, nullptr);
    if (length <= 0)
        return {};
    QByteArray der(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(cert, &out);
    return der;
}

inline X509Ptr certOfDer(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_X509 moves `p` past what it read; a malformed buffer gives a null handle.
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

// An ASN.1 time (UTCTime or GeneralizedTime) as a UTC date-time; invalid when unreadable.
inline QDateTime utcOf(const ASN1_TIME *time)
{
    struct tm t = {};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec), Qt::UTC);
}

} // namespace exchange::ossl
