/*
 * Fetches one URL with libcurl into a QIODevice. Before anything is sent it checks the scheme and
 * reads any extra PEM authorities. It then applies the proxy and timeout settings and maps curl's
 * code to a single DownloadResult. A stack Transfer holds the device, the size cap and the failure
 * flags, and curl passes a pointer to it to each static callback. When a callback stops a
 * transfer, curl reports only a generic write or abort error. The flags the callbacks set are
 * therefore checked before curl's code when the outcome is chosen.
 */
#include "PackageDownload.h"

#include <QFile>
#include <QHostAddress>
#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace updater {

namespace {

struct Transfer
{
    QIODevice *out = nullptr;
    // 0 means no cap.
    qint64 maxBytes = 0;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const DownloadProgress *progress = nullptr;
    // Whole text of the CA file; when non-empty, onSslContext is installed to load it.
    QByteArray extraCa;
    // Set by onSslContext when the text yielded no certificate the store accepted.
    bool caUnusable = false;

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        const qint64 n = qint64(size * count);
        // The chunk that would cross the cap is refused before it is written, so the device holds
        // at most maxBytes. Returning a count other than the one curl passed makes curl end the
        // transfer with a write error.
        if (t->maxBytes > 0 && t->written + n > t->maxBytes) {
            t->tooLarge = true;
            return 0;
        }
        if (t->out->write(data, n) != n) {
            t->writeFailed = true;
            return 0;
        }
        t->written += n;
        return size_t(n);
    }

    static int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto *t = static_cast<Transfer *>(user);
        // A declared total over the cap ends the transfer before the body arrives. An unknown
        // total is 0 and never trips this check.
        if (t->maxBytes > 0 && total > t->maxBytes) {
            t->tooLarge = true;
            return 1;
        }
        // A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. The caller's callback
        // is consulted only when one was given.
        return t->progress && *t->progress && !(*t->progress)(now, total) ? 1 : 0;
    }

    // The extra authorities join the system's in the TLS context's store.
    static CURLcode onSslContext(CURL *, void *context, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(context));
        BIO *bio = BIO_new_mem_buf(t->extraCa.constData(), int(t->extraCa.size()));
        STACK_OF(X509_INFO) *infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
        int added = 0;
        for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO *info = sk_X509_INFO_value(infos, i);
            if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1)
                ++added;
        }
        if (infos)
            sk_X509_INFO_pop_free(infos, X509_INFO_free);
        BIO_free(bio);
        // Failing the context with CURLE_SSL_CACERT_BADFILE stops the handshake. The flag lets
        // download report CaFile whatever code curl ends with.
        t->caUnusable = added == 0;
        return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
    }
};

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

DownloadResult::Outcome outcomeOf(CURLcode code)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
        return DownloadResult::Certificate;
    case CURLE_SSL_CACERT_BADFILE:
        return DownloadResult::CaFile;
    case CURLE_ABORTED_BY_CALLBACK:
        return DownloadResult::Aborted;
    default:
        return DownloadResult::Network;
    }
}

} // namespace

bool isAllowedAddress(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(u.host()));
}

DownloadResult download(const DownloadRequest &request, QIODevice *out, const DownloadProgress &progress)
{
    DownloadResult result;
    if (!isAllowedAddress(request.url)) {
        result.outcome = DownloadResult::BadAddress;
        return result;
    }
    Transfer t;
    t.out = out;
    t.maxBytes = request.maxBytes;
    t.progress = &progress;
    // The file is read whole, capped at 4 MiB, and must contain a PEM certificate header.
    // Otherwise nothing is fetched.
    if (!request.caFile.isEmpty()) {
        QFile ca(request.caFile);
        if (!ca.open(QIODevice::ReadOnly) || ca.size() > 4 * 1024 * 1024
            || !(t.extraCa = ca.readAll()).contains("-----BEGIN CERTIFICATE-----")) {
            result.outcome = DownloadResult::CaFile;
            return result;
        }
    }

    // The function-local static runs curl_global_init once per process. If it fails, every call
    // returns the default Network outcome with "libcurl" as the detail.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL *e = initialised ? curl_easy_init() : nullptr;
    if (!e) {
        result.detail = QStringLiteral("libcurl");
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Re-encoding through QUrl hands curl percent-encoded bytes.
    const QByteArray url = QUrl(request.url).toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    // Limiting protocols and not following redirects means only the checked address is ever
    // fetched.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals, which matters because downloads run on a worker thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    // Less than 1 byte per second for stallTimeoutSec seconds ends the transfer.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(request.stallTimeoutSec));
    if (!t.extraCa.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
    }
    const QByteArray proxy = request.proxy.trimmed().toUtf8();
    const QByteArray proxyUser = request.proxyUser.toUtf8();
    const QByteArray proxyPassword = request.proxyPassword.toUtf8();
    if (!proxy.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            // Lets curl pick whichever authentication scheme the proxy offers.
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        }
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Error answers are not written out as if they were the file.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);

    const CURLcode code = curl_easy_perform(e);
    long status = 0;
    // Read before cleanup, which frees the handle.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(e);

    // curl's specific message is preferred; the generic text for the code is used only when the
    // buffer stayed empty.
    result.detail = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    // Callback flags come first because their stops surface as write or abort codes. A success
    // without status 200 is still an HttpError. For example, a 301 is not followed and yields
    // HttpError with status 301. Statuses of 400 and above arrive as CURLE_HTTP_RETURNED_ERROR.
    if (t.tooLarge)
        result.outcome = DownloadResult::TooLarge;
    else if (t.writeFailed)
        result.outcome = DownloadResult::WriteFailed;
    else if (t.caUnusable)
        result.outcome = DownloadResult::CaFile;
    else if (code == CURLE_OK && status == 200)
        result.outcome = DownloadResult::Ok;
    else if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status != 200)) {
        result.outcome = DownloadResult::HttpError;
        result.status = int(status);
    } else
        result.outcome = outcomeOf(code);
    return result;
}

} // namespace updater
