/*
 * Runs one blocking HTTP POST at a time on a reused libcurl easy handle, driven through a multi
 * handle. post resets the easy handle, then sets TLS, time-outs, headers, proxy and callbacks. It
 * then loops over perform and poll until the transfer is done, abort() sets the shared atomic flag
 * and wakes the poll, or a multi call fails. onBody either streams a 200 answer to bodyParts or
 * collects it into Private::body. Afterwards the result code, proxy connect status and
 * pre-transfer time pick which HttpResponse fields are filled. Private also caches a combined CA
 * bundle, keyed on the extra file's path and modification time.
 */
#include "HttpClient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <mutex>

#if LIBCURL_VERSION_NUM < 0x075500
#error "libcurl 7.85 or newer is required"
#endif

namespace wire {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run once per process before handles are made; call_once gives that
    // across every client and thread.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    // ok reports only whether the file opened; on failure the result is empty.
    return *ok ? file.readAll() : QByteArray();
}

// Header values go out verbatim: a line break would start a header of its own.
QByteArray headerValue(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

QByteArray quoted(const QByteArray &action)
{
    // A value already wrapped in double quotes is kept as is, and anything else gets quotes added.
    // For example, urn:Act becomes "urn:Act". A lone quote character has size 1, so it is wrapped
    // too.
    if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"'))
        return action;
    return '"' + action + '"';
}

// Maps curl result codes to failure kinds, and any code not listed becomes Other. A time-out is
// split by whether connecting had finished, because the same code covers both the connect limit
// and the whole-call or low-speed limit.
HttpFailure failureOf(CURLcode code, bool connected)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::ConnectRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return HttpFailure::ProxyFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return connected ? HttpFailure::AnswerTimeout : HttpFailure::ConnectTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
        return HttpFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return HttpFailure::Tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpFailure::ConnectionLost;
    default:
        return HttpFailure::Other;
    }
}

} // namespace

struct HttpClient::Private
{
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    std::atomic_bool abortRequested{false};
    QByteArray body; // of the current answer
    std::function<void(const QByteArray &)> parts; // the current request's bodyParts

    // Trusted CAs when an extra CA file is set: the default bundle plus that file.
    // CURLOPT_CAINFO would replace the default bundle instead of adding to it.
    QString caFile;
    // caFile, caModified and caBundle together form the cache key and value for loadCaBundle;
    // caBundle is what gets handed to curl.
    QDateTime caModified;
    QByteArray caBundle;

    // The status is checked per chunk; it is known once the headers are parsed. With parts set, a
    // non-200 answer is still collected into body. Returning n tells curl every byte was taken,
    // and any other value would make curl end the transfer.
    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        const size_t n = size * count;
        auto *d = static_cast<Private *>(user);
        long status = 0;
        if (d->parts && curl_easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200)
            d->parts(QByteArray(data, qsizetype(n)));
        else
            d->body.append(data, qsizetype(n));
        return n;
    }

    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A non-zero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK. curl calls
        // this periodically only because post turns progress reporting on.
        return static_cast<Private *>(user)->abortRequested.load() ? 1 : 0;
    }

    // Returns an error text, empty on success.
    QString loadCaBundle(const QString &path)
    {
        const QFileInfo info(path);
        // A cache hit needs the same path, an unchanged modification time and a bundle that was
        // built before.
        if (path == caFile && info.lastModified() == caModified && !caBundle.isEmpty())
            return QString();
        // Cleared before reading, so a failed load leaves no stale bundle behind and the next call
        // tries again.
        caFile.clear();
        caBundle.clear();

        bool ok = false;
        const QByteArray extra = readFile(path, &ok);
        if (!ok)
            return QStringLiteral("Cannot read CA file %1").arg(path);
        // Only the PEM marker text is checked here; curl parses the certificates themselves.
        if (!extra.contains("-----BEGIN CERTIFICATE-----"))
            return QStringLiteral("No PEM certificate in CA file %1").arg(path);

        char *defaultBundle = nullptr;
        // CURLINFO_CAINFO names curl's built-in default CA file. When there is none, or it cannot
        // be read, the bundle holds only the extra file.
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &defaultBundle);
        QByteArray bundle;
        if (defaultBundle && *defaultBundle)
            bundle = readFile(QString::fromLocal8Bit(defaultBundle), &ok);
        // The line feed keeps the last certificate of the default bundle from running into the
        // first one of the extra file.
        bundle += '\n';
        bundle += extra;

        caFile = path;
        caModified = info.lastModified();
        caBundle = bundle;
        return QString();
    }
};

HttpClient::HttpClient()
    : d(std::make_unique<Private>())
{
    initCurlOnce();
    d->multi = curl_multi_init();
    d->easy = curl_easy_init();
}

HttpClient::~HttpClient()
{
    // post always removes the easy handle from the multi handle before returning, so the two are
    // cleaned up separately here.
    curl_easy_cleanup(d->easy);
    curl_multi_cleanup(d->multi);
}

void HttpClient::abort()
{
    // The flag is set before the wake-up, so the woken loop in post sees it when it checks after
    // polling.
    d->abortRequested = true;
    curl_multi_wakeup(d->multi);
}

HttpResponse HttpClient::post(const HttpRequest &request)
{
    HttpResponse response;
    // A flag left by an earlier abort() is cleared here, which is why an abort before the post
    // starts does not cancel it.
    d->abortRequested = false;
    d->body.clear();

    const QUrl url(request.url);
    const QString host = url.host();
    CURL *e = d->easy;
    if (!d->multi || !e) {
        response.error = QStringLiteral("HTTP client could not be initialised");
        response.failure = HttpFailure::Other;
        return response;
    }

    // Options persist on a reused handle: start from the defaults every call.
    // The connection cache lives in the multi handle and survives the reset.
    curl_easy_reset(e);

    if (!request.caFile.isEmpty()) {
        const QString caError = d->loadCaBundle(request.caFile);
        if (!caError.isEmpty()) {
            response.error = caError;
            response.failure = HttpFailure::CaFile;
            return response;
        }
        // CURL_BLOB_COPY makes curl keep its own copy, so a later reload of caBundle does not
        // change what this handle uses.
        curl_blob blob{d->caBundle.data(), size_t(d->caBundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }

    // curl writes a detailed error text into this buffer. It is read after the transfer, while the
    // buffer is still in scope.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, urlText.constData());
    // Only http and https URLs are accepted, including on redirects or other schemes in the URL.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Negative time-outs are clamped to 0 before being passed to curl.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(0, request.connectTimeoutMs)));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(qMax(0, request.timeoutMs)));
    // Fewer than 1 byte per second for silentSec seconds makes curl end with
    // CURLE_OPERATION_TIMEDOUT. That is reported as AnswerTimeout once connected.
    if (request.silentSec > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(request.silentSec));
    }
    d->parts = request.bodyParts;

    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    // curl uses this pointer without copying, and request.body outlives the transfer because post
    // blocks. The explicit size lets a body contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + headerValue(request.contentType)).constData());
    if (!request.soapAction.isEmpty())
        headers = curl_slist_append(headers, ("SOAPAction: " + quoted(headerValue(request.soapAction))).constData());
    if (!request.authorization.isEmpty())
        headers = curl_slist_append(headers, ("Authorization: " + headerValue(request.authorization)).constData());
    // An empty Expect header stops curl from sending Expect: 100-continue, so the body goes out
    // without waiting for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    // An empty proxy string turns off the environment's proxies too.
    const QByteArray proxy = request.proxy.isEmpty() ? QByteArray() : request.proxy.hostPort.trimmed().toUtf8();
    const QByteArray proxyUser = request.proxy.user.toUtf8();
    const QByteArray proxyPassword = request.proxy.password.toUtf8();
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    // Credentials are set only when a proxy and a user are both given. CURLAUTH_ANY lets curl pick
    // whichever scheme the proxy offers.
    if (!proxy.isEmpty() && !proxyUser.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }

    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Private::onBody);
    // Both callbacks get Private through these data pointers; the write callback needs easy, body
    // and parts, and the progress callback needs abortRequested.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, d.get());

    // The multi interface lets abort() wake the wait at once (curl_multi_wakeup).
    CURLcode result = CURLE_OK;
    // If adding fails, the loop never runs, done stays false, and the multi error is reported.
    CURLMcode multiResult = curl_multi_add_handle(d->multi, e);
    bool done = false;
    while (multiResult == CURLM_OK) {
        int running = 0;
        multiResult = curl_multi_perform(d->multi, &running);
        int queued = 0;
        // Every queued message is drained, but only a DONE message for this handle ends the
        // transfer.
        while (CURLMsg *message = curl_multi_info_read(d->multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
                result = message->data.result;
                done = true;
            }
        }
        // running reaching 0 without a DONE message also leaves the loop, with done still false.
        if (done || running == 0 || multiResult != CURLM_OK || d->abortRequested)
            break;
        // Waits up to 1000 ms for socket activity or a wake-up from abort().
        multiResult = curl_multi_poll(d->multi, nullptr, 0, 1000, nullptr);
        if (d->abortRequested)
            break;
    }

    long status = 0;
    long connectStatus = 0;
    char *contentType = nullptr;
    curl_off_t readyTime = 0;
    // These values are read before the handle leaves the multi handle.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType);
    // Set once connecting (proxy tunnel and TLS handshake included) is over, also on a
    // reused connection, whose connect time stays 0.
    curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &readyTime);
    const bool connected = readyTime > 0;
    const QByteArray contentTypeValue(contentType);

    // Removing an unfinished transfer drops its connection, so no half-read answer
    // is left on a kept-alive connection.
    curl_multi_remove_handle(d->multi, e);
    curl_slist_free_all(headers);

    // curl's buffer text, with its details, is preferred over the generic text for the result
    // code.
    const QString curlText = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
    // The transfer did not finish, or the progress callback stopped it. With the abort flag set,
    // this is reported as Aborted; otherwise the multi interface's own code is reported.
    if (!done || result == CURLE_ABORTED_BY_CALLBACK) {
        if (d->abortRequested) {
            response.aborted = true;
            response.failure = HttpFailure::Aborted;
            response.error = QStringLiteral("Request to %1 aborted").arg(host);
        } else {
            response.failure = HttpFailure::Other;
            response.transportCode = int(multiResult);
            response.error = QStringLiteral("%1: %2").arg(host, QString::fromLatin1(curl_multi_strerror(multiResult)));
        }
    } else if (result == CURLE_OK) {
        response.transportOk = true;
        response.status = int(status);
        response.contentType = contentTypeValue;
        response.body = d->body;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        response.failure = failureOf(result, connected);
        response.transportCode = int(result);
        response.error = connected ? QStringLiteral("Answer time-out: %1: %2").arg(host, curlText)
                                   : QStringLiteral("Connection time-out: %1: %2").arg(host, curlText);
    } else if (connectStatus >= 300) {
        // The proxy refused the tunnel (e.g. 407): an HTTP answer like any other.
        response.transportOk = true;
        // transportOk is true with the proxy's CONNECT status, yet error still carries curl's text
        // and no body is copied.
        response.status = int(connectStatus);
        response.error = curlText;
    } else {
        response.failure = failureOf(result, connected);
        response.transportCode = int(result);
        // The host is put in front only when curl's text does not already name it.
        response.error = curlText.contains(host) ? curlText : QStringLiteral("%1: %2").arg(host, curlText);
    }
    d->body.clear();
    // Dropping the callback after the call releases whatever it holds and keeps it from being used
    // by a later post.
    d->parts = nullptr;
    return response;
}

} // namespace wire
