/*
 * Serves HTTP or HTTPS through libmicrohttpd. access() gathers each request's headers and a
 * size-bounded body into a RequestState, then runs the handler inline, hands it to a rate-limited
 * slow lane of worker threads, or suspends the connection until a held answer or a stream's bytes
 * wake it. A sweeper thread shuts down connections whose request head does not arrive in time.
 * start() loads TLS credentials, binds the socket, starts the daemon, then the lane and the
 * sweeper. stop() first answers held requests, ends streams and empties the lane, because
 * suspended connections must be resumed before the daemon stops.
 */
#include "HttpServer.h"

#include "AddressRateLimit.h"
#include "Logger.h"
#include "engine/PeerAddress.h"
#include "ServerTexts.h"
#include "SoapDispatcher.h"
#include "metrics/ExchangeMetrics.h"

#include <QElapsedTimer>
#include <QFile>

#include <microhttpd.h>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <cstdio>
#include <cstring>
#include <vector>

namespace exchange {

namespace {

// Sent both for a declared Content-Length over the limit and for an undeclared body that outgrew
// it.
constexpr unsigned HttpTooLarge = 413;

// The access handler closes a connection by answering MHD_NO, which the library logs
// at once, on the same thread, as an application failure. When it is a close on purpose
// (a line of ours says why) that line is left out.
thread_local bool closingOnPurpose = false;
// onLibraryLog compares this as a prefix of the formatted library message. It checks only the
// first message after a deliberate MHD_NO, since it clears the flag there.
constexpr const char *ClosedOnPurpose = "Application reported internal error";

// The connection limit the process's descriptors allow: the soft limit is raised to
// the hard one first; some descriptors stay for the database, logs and the listener.
int usableConnectionLimit(int wanted)
{
#ifdef _WIN32
    // On Windows the wanted count is used as given.
    return wanted;
#else
    rlimit limit{};
    // If the limits cannot be read, the wanted count is returned unchanged.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    // The soft limit is raised to the hard one. If setrlimit fails, the old soft limit is what the
    // arithmetic below uses.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const rlim_t reserve = 128;
    // With no limit, or room for the wanted count plus the reserve, the wanted count stands.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(wanted) + reserve)
        return wanted;
    // Example: wanted 10000 with the soft limit raised to 4096. 4096 is below 10128, so 4096 - 128
    // = 3968 are usable. A limit at or under the reserve, such as 100, gives the floor of 16.
    const int usable = limit.rlim_cur > reserve ? int(limit.rlim_cur - reserve) : 16;
    Logger::warn(QStringLiteral("only %1 connections: the descriptor limit is %2 (raise it, e.g. LimitNOFILE)")
                     .arg(usable)
                     .arg(qulonglong(limit.rlim_cur)));
    return usable;
#endif
}

// Reads errno or WSAGetLastError, so it must run before any other system call. listen() takes the
// reason before closing the socket for that reason.
QString lastSocketError()
{
#ifdef _WIN32
    return QStringLiteral("socket error %1").arg(WSAGetLastError());
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

// Makes the socket non-blocking and, on POSIX, close-on-exec. Returns false as soon as any of the
// calls fails.
bool setNonBlocking(MHD_socket fd)
{
#ifdef _WIN32
    u_long on = 1;
    return ioctlsocket(fd, FIONBIO, &on) == 0;
#else
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
#endif
}

void closeSocket(MHD_socket fd)
{
#ifdef _WIN32
    closesocket(fd);
#else
    ::close(fd);
#endif
}

// Declared ahead because RequestState holds a shared_ptr to it while it points back at the
// RequestState.
struct HeldConnection;

// One request in progress on a connection (libmicrohttpd's per-request pointer).
struct RequestState
{
    ServerRequest request;
    // Starts at the first access() call, when the headers are in. Log durations and the body
    // timeout both count from here.
    QElapsedTimer started;
    bool answered = false; // a response went out before the body was read
    // A body without a declared length that outgrew the limit. The library takes no answer
    // while a body arrives, only before it or after its end: the rest is read and dropped
    // (`received` counts the bytes read in all) and the 413 goes out at its end.
    bool overLimit = false;
    qint64 received = 0;
    bool deferred = false; // handed to the slow lane, its connection suspended
    bool ready = false;    // the slow lane's reply is in `reply`
    ServerReply reply;
    std::shared_ptr<HeldConnection> held; // a held request's answer, when the handler took one
};

// A held request: its connection is suspended until complete() gives the answer, from
// whichever thread. Completed once; later calls (a stop that answered it already) do
// nothing.
struct HeldConnection : HeldReply
{
    // Guards done and suspended, and the state's reply and ready once a hold exists. access() and
    // suspendHeld lock it to read them.
    std::mutex mutex;
    MHD_Connection *connection = nullptr;
    RequestState *state = nullptr;
    std::function<void(HeldConnection *)> forget; // the server's list of open ones
    // Set by suspendHeld only after it suspended the connection. complete() resumes only then,
    // because an answer given earlier is queued by suspendHeld itself.
    bool suspended = false;
    bool done = false;

    // Stores the reply and marks it ready under the lock. Outside the lock it then resumes the
    // connection, so the library calls access() again and that call queues the reply. Last, it
    // removes this hold from the server's open set.
    void complete(const ServerReply &reply) override
    {
        std::function<void(HeldConnection *)> drop;
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done)
                return;
            done = true;
            state->reply = reply;
            state->ready = true;
            resume = suspended;
            // Moved out, so a second complete() that slips past done could not call it again.
            drop = std::move(forget);
        }
        // Not under our lock: the library takes its own, and the worker takes ours.
        if (resume)
            MHD_resume_connection(connection);
        // Erases this hold from the server's heldOpen, through the callback holdRequest installed.
        if (drop)
            drop(this);
    }
};

QString peerOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QStringLiteral("?");
    const sockaddr *sa = info->client_addr;
    // getnameinfo wants the size of the family's structure. Any family other than IPv6 is treated
    // as IPv4.
    const socklen_t len = sa->sa_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6)) : socklen_t(sizeof(sockaddr_in));
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    // The numeric flags keep a DNS or service lookup off the request's path.
    if (getnameinfo(sa, len, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return QStringLiteral("?");
    const QString h = QString::fromLatin1(host);
    return (sa->sa_family == AF_INET6 ? u'[' + h + u']' : h) + u':' + QString::fromLatin1(service);
}

// An empty result means either a missing header or one present but empty. `present` tells them
// apart, which the Content-Length check needs.
QByteArray headerValue(MHD_Connection *connection, const char *name, bool *present = nullptr)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    if (present)
        *present = value != nullptr;
    return value ? QByteArray(value) : QByteArray();
}

// A file answer streamed from its descriptor (MHD closes it), so that large downloads
// are not held in memory once per client. Null when the file cannot be opened.
MHD_Response *fileResponse(const QString &path)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    // Only regular files are served. A directory or device gives null, and the caller answers 404.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // On success the response owns fd. On failure it is closed here so the descriptor is not left
    // open.
    MHD_Response *response = MHD_create_response_from_fd64(uint64_t(st.st_size), fd);
    if (!response)
        ::close(fd);
    return response;
}

// Builds a response from a whole body or a file and queues it; `close` adds "Connection: close".
// Destroying the response right after queuing only drops this reference, and the library keeps its
// own until the answer is sent.
MHD_Result queueReply(MHD_Connection *connection, const ServerReply &reply, bool close = false)
{
    if (!reply.file.isEmpty()) {
        MHD_Response *response = fileResponse(reply.file);
        if (!response)
            return queueReply(connection, ServerReply::text(404, "Not found\n"), close);
        if (!reply.contentType.isEmpty())
            MHD_add_response_header(response, "Content-Type", reply.contentType.constData());
        if (close)
            MHD_add_response_header(response, "Connection", "close");
        const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
        MHD_destroy_response(response);
        return result;
    }
    // MUST_COPY makes the library copy the body, so `reply` may go away as soon as this returns.
    MHD_Response *response = MHD_create_response_from_buffer(
        size_t(reply.body.size()), const_cast<char *>(reply.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!reply.contentType.isEmpty())
        MHD_add_response_header(response, "Content-Type", reply.contentType.constData());
    for (const auto &h : reply.headers)
        MHD_add_response_header(response, h.first.constData(), h.second.constData());
    if (close)
        MHD_add_response_header(response, "Connection", "close");
    const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    return result;
}

// "peer METHOD path", the start of every log line about a request.
QString describe(const RequestState &state)
{
    return state.request.peer + u' ' + QString::fromLatin1(state.request.method) + u' ' + state.request.path;
}

// Writes "peer METHOD path status Nms" plus the reply's detail, at debug level for quiet replies
// and info otherwise.
void logRequest(const RequestState &state, const ServerReply &reply)
{
    // Busy servers log at warn: the line is not even built then.
    const Logger::Level level = reply.quiet ? Logger::Level::Debug : Logger::Level::Info;
    if (!Logger::isEnabled(level))
        return;
    QString line = QStringLiteral("%1 %2 %3ms")
                       .arg(describe(state), QString::number(reply.status), QString::number(state.started.elapsed()));
    if (!reply.logDetail.isEmpty())
        line += u' ' + reply.logDetail;
    Logger::write(level, line);
}

// A certificate chain and its key as GnuTLS hands them to a handshake. GnuTLS keeps no
// copy: a set stays alive until the server goes, also after a newer one replaced it.
struct TlsCredentials
{
    // PCert entries imported from the PEM. The destructor deinits each one.
    std::vector<gnutls_pcert_st> chain;
    gnutls_privkey_t key = nullptr;
    // Expiry of the first certificate in the chain, in seconds since the epoch. It is 0 when that
    // certificate could not be parsed.
    qint64 notAfter = 0;

    TlsCredentials() = default;
    // Not copyable: a copy would deinit the same GnuTLS objects twice.
    TlsCredentials(const TlsCredentials &) = delete;
    TlsCredentials &operator=(const TlsCredentials &) = delete;
    ~TlsCredentials()
    {
        for (gnutls_pcert_st &c : chain)
            gnutls_pcert_deinit(&c);
        if (key)
            gnutls_privkey_deinit(key);
    }

    // First checks that the certificate and key belong together, then imports the chain and key in
    // the form a handshake takes. Returns null with *error set on any failure, and the destructor
    // frees a partly filled set.
    static std::unique_ptr<TlsCredentials> load(const QByteArray &certPem, const QByteArray &keyPem, QString *error)
    {
        const auto fail = [error](int rc, const char *what) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(gnutls_strerror(rc)));
            return nullptr;
        };
        QByteArray cert = certPem, key = keyPem; // GnuTLS takes non-const data
        gnutls_datum_t certData{reinterpret_cast<unsigned char *>(cert.data()), unsigned(cert.size())};
        gnutls_datum_t keyData{reinterpret_cast<unsigned char *>(key.data()), unsigned(key.size())};
        // The pair must belong together: this refuses a key of another certificate.
        gnutls_certificate_credentials_t check = nullptr;
        int rc = gnutls_certificate_allocate_credentials(&check);
        if (rc < 0)
            return fail(rc, "TLS");
        rc = gnutls_certificate_set_x509_key_mem(check, &certData, &keyData, GNUTLS_X509_FMT_PEM);
        // The check credentials are freed at once: only the return code is kept.
        gnutls_certificate_free_credentials(check);
        if (rc < 0)
            return fail(rc, "certificate and key");

        auto out = std::make_unique<TlsCredentials>();
        // There is room for 16 certificates, and a longer chain fails the import. count comes back
        // as the number imported, and the vector is cut to it so the destructor deinits only
        // those.
        std::vector<gnutls_pcert_st> chain(16);
        unsigned count = unsigned(chain.size());
        rc = gnutls_pcert_list_import_x509_raw(chain.data(), &count, &certData, GNUTLS_X509_FMT_PEM, 0);
        if (rc < 0)
            return fail(rc, "certificate");
        chain.resize(count);
        out->chain = std::move(chain);
        rc = gnutls_privkey_init(&out->key);
        if (rc < 0)
            return fail(rc, "key");
        rc = gnutls_privkey_import_x509_raw(out->key, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0);
        if (rc < 0)
            return fail(rc, "key");
        // The expiry is best effort. If the first certificate cannot be parsed, notAfter stays 0
        // and the load still succeeds.
        gnutls_x509_crt_t first = nullptr;
        if (gnutls_x509_crt_init(&first) >= 0) {
            if (gnutls_x509_crt_import(first, &out->chain.front().cert, GNUTLS_X509_FMT_DER) >= 0)
                out->notAfter = qint64(gnutls_x509_crt_get_expiration_time(first));
            gnutls_x509_crt_deinit(first);
        }
        return out;
    }
};

} // namespace

// Appends under the lock. The wake and close callbacks run only after the lock is released, so
// neither can re-enter this stream's mutex, which is not recursive.
bool ReplyStream::write(const QByteArray &bytes, bool sendNow)
{
    std::function<void()> wake, closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
        // Example: 900 KiB unread plus a 200 KiB write goes past 1048576 bytes, so the stream
        // closes instead of growing.
        if (qint64(m_buffer.size()) + bytes.size() > kMostBuffered) {
            // The reader keeps no pace: what it has not read is dropped with it.
            m_buffer.clear();
            m_closed = true;
            closed = std::move(m_closedCallback);
        } else {
            m_buffer += bytes;
        }
        // A sleeping connection is woken for sendNow, or when this write closed the stream so that
        // take() can report the end. Otherwise the bytes wait for send().
        if (m_sleeping && (sendNow || closed)) {
            m_sleeping = false;
            wake = m_wake;
        }
    }
    if (wake)
        wake();
    if (closed)
        closed();
    // False when this write closed the stream, and earlier when it was already closed.
    return !closed;
}

// Wakes a sleeping connection only when there is something to send. With an empty buffer,
// m_sleeping stays set so that a later write can still wake it.
void ReplyStream::send()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_sleeping || m_buffer.isEmpty())
            return;
        m_sleeping = false;
        wake = m_wake;
    }
    if (wake)
        wake();
}

// Only the first call wakes the connection and fires the callback. The buffer is kept, so take()
// still hands out what is left before it reports the end.
void ReplyStream::close()
{
    std::function<void()> wake, closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        if (m_sleeping) {
            m_sleeping = false;
            wake = m_wake;
        }
        closed = std::move(m_closedCallback);
    }
    if (wake)
        wake();
    if (closed)
        closed();
}

bool ReplyStream::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_closed;
}

// A callback registered after the close runs at once on the caller's thread, so it is not lost. A
// later registration replaces an earlier, still-stored one.
void ReplyStream::onClosed(std::function<void()> closed)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) {
            m_closedCallback = std::move(closed);
            return;
        }
    }
    if (closed)
        closed();
}

// Hands out buffered bytes first, even after a close, and reports `ended` only when the stream is
// both empty and closed. sleep(), which suspends the connection, runs under the lock. A writer
// therefore cannot slip in between the setting of m_sleeping and the suspend and have its wake
// lost.
qint64 ReplyStream::take(char *to, qint64 max, bool *ended, const std::function<void()> &sleep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *ended = false;
    if (!m_buffer.isEmpty()) {
        const qint64 n = qMin<qint64>(max, m_buffer.size());
        std::memcpy(to, m_buffer.constData(), size_t(n));
        m_buffer.remove(0, int(n));
        return n;
    }
    if (m_closed) {
        *ended = true;
        return 0;
    }
    m_sleeping = true;
    sleep();
    return 0;
}

void ReplyStream::setWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(wake);
}

// Called when the server frees the response. It drops unsent bytes and fires the close callback if
// no one closed the stream before, and writes after it return false.
void ReplyStream::gone()
{
    std::function<void()> closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Its connection is no more: nothing may wake it again.
        m_wake = nullptr;
        m_sleeping = false;
        m_buffer.clear();
        if (!m_closed) {
            m_closed = true;
            closed = std::move(m_closedCallback);
        }
    }
    if (closed)
        closed();
}

// Everything the server owns behind its public class. The static members are the C callbacks given
// to libmicrohttpd, and each gets this object back from its closure pointer.
struct HttpServer::Private
{
    Options options;
    Handler handler;
    MHD_Daemon *daemon = nullptr;
    quint16 port = 0;
    MHD_socket listener = MHD_INVALID_SOCKET;
    MHD_socket quiesced = MHD_INVALID_SOCKET; // the listener, ours again once draining
    // queue() reads it on the library's threads to add "Connection: close". beginDrain's
    // exchange() makes draining start only once.
    std::atomic<bool> draining{false};
    // Incremented when a request's headers reach access() and decremented in onCompleted.
    std::atomic<int> inFlight{0};
    std::atomic<int> connections{0};

    // What new TLS handshakes are given; every set loaded stays until the server goes.
    mutable std::mutex tlsMutex;
    // Points into tlsLoaded. onCertificateWanted reads it under tlsMutex.
    TlsCredentials *tlsCurrent = nullptr;
    std::vector<std::unique_ptr<TlsCredentials>> tlsLoaded;

    // GnuTLS asks during each handshake; the session's pointer is the connection, whose
    // socket context onConnection set to this server.
    static int onCertificateWanted(gnutls_session_t session, const gnutls_datum_t *, int,
                                   const gnutls_pk_algorithm_t *, int, gnutls_pcert_st **chain,
                                   unsigned int *chainLength, gnutls_privkey_t *key)
    {
        auto *connection = static_cast<MHD_Connection *>(gnutls_session_get_ptr(session));
        const MHD_ConnectionInfo *info =
            connection ? MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT) : nullptr;
        auto *d = info ? static_cast<Private *>(info->socket_context) : nullptr;
        // Without the server or a loaded set, -1 tells GnuTLS there is no certificate, and the
        // handshake fails.
        if (!d)
            return -1;
        // The pointers handed out stay valid after the lock is released, because no loaded set is
        // freed before the server goes.
        std::lock_guard<std::mutex> lock(d->tlsMutex);
        if (!d->tlsCurrent)
            return -1;
        *chain = d->tlsCurrent->chain.data();
        *chainLength = unsigned(d->tlsCurrent->chain.size());
        *key = d->tlsCurrent->key;
        return 0;
    }

    // Answers close their connection while draining, so that kept-alive clients go
    // elsewhere for their next request.
    MHD_Result queue(MHD_Connection *connection, const ServerReply &reply)
    {
        if (reply.stream)
            return queueStream(connection, reply);
        return queueReply(connection, reply, draining.load(std::memory_order_relaxed));
    }

    // --- streamed answers ---------------------------------------------------------------
    struct StreamHold
    {
        // The closure given to the content callback. freeStream frees it when the library drops
        // the response, or queueStream frees it when the response cannot be made.
        Private *server = nullptr;
        MHD_Connection *connection = nullptr;
        std::shared_ptr<ReplyStream> stream;
    };
    std::mutex streamsMutex;
    // Keeps each stream alive while its response exists, and lets closeStreams find every open
    // one.
    std::unordered_map<ReplyStream *, std::shared_ptr<ReplyStream>> streamsOpen;
    bool streamsClosed = false; // stopping or draining: a stream ends as it starts

    // Returns the number of bytes copied, or end-of-stream. When nothing is ready, take() suspends
    // the connection, and a later write or close resumes it so the library calls again.
    static ssize_t readStream(void *cls, uint64_t, char *buf, size_t max)
    {
        auto *hold = static_cast<StreamHold *>(cls);
        bool ended = false;
        MHD_Connection *connection = hold->connection;
        const qint64 n = hold->stream->take(buf, qint64(max), &ended,
                                            [connection] { MHD_suspend_connection(connection); });
        return ended ? MHD_CONTENT_READER_END_OF_STREAM : ssize_t(n);
    }

    // Runs once the library destroys the response, whether it was sent or the connection ended. It
    // ends the stream and drops the server's reference.
    static void freeStream(void *cls)
    {
        auto *hold = static_cast<StreamHold *>(cls);
        hold->stream->gone();
        {
            std::lock_guard<std::mutex> lock(hold->server->streamsMutex);
            hold->server->streamsOpen.erase(hold->stream.get());
        }
        delete hold;
    }

    MHD_Result queueStream(MHD_Connection *connection, const ServerReply &reply)
    {
        // MHD_SIZE_UNKNOWN leaves the length open, so on HTTP/1.1 the body goes out chunked. The
        // callback is given blocks of up to 16 KiB.
        auto *hold = new StreamHold{this, connection, reply.stream};
        MHD_Response *response
            = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &readStream, hold, &freeStream);
        // No response: the stream is ended so its writer sees false, and the hold is freed here
        // because no free callback will run.
        if (!response) {
            reply.stream->gone();
            delete hold;
            return MHD_NO;
        }
        bool closeNow = false;
        {
            std::lock_guard<std::mutex> lock(streamsMutex);
            // Checked and inserted under the same lock that closeStreams takes. Either
            // closeStreams finds this stream, or this check sees its flag or draining, which
            // beginDrain sets before it calls closeStreams.
            closeNow = streamsClosed || draining.load(std::memory_order_relaxed);
            streamsOpen.emplace(reply.stream.get(), reply.stream);
        }
        // Set after the stream is registered. Until take() first runs the stream is not sleeping,
        // so an earlier write only buffers.
        reply.stream->setWake([connection] { MHD_resume_connection(connection); });
        if (!reply.contentType.isEmpty())
            MHD_add_response_header(response, "Content-Type", reply.contentType.constData());
        for (const auto &h : reply.headers)
            MHD_add_response_header(response, h.first.constData(), h.second.constData());
        const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
        MHD_destroy_response(response);
        // A stream that starts while stopping or draining is closed at once. What was already
        // written still goes out, then the body ends.
        if (closeNow)
            reply.stream->close();
        return result;
    }

    // Open streams end (what was written still goes out): before the daemon stops, and
    // while draining, so that their clients come back elsewhere.
    void closeStreams(bool forGood)
    {
        std::vector<std::shared_ptr<ReplyStream>> open;
        {
            std::lock_guard<std::mutex> lock(streamsMutex);
            // Only a stop makes later streams close as they start. While draining, queueStream
            // checks draining for the same effect.
            if (forGood)
                streamsClosed = true;
            for (auto &s : streamsOpen)
                open.push_back(s.second);
        }
        // Closed outside streamsMutex, so that no stream callback runs while it is held.
        for (const auto &s : open)
            s->close();
    }

    // Answers 413 as a SOAP fault with "Connection: close". Setting answered first means later
    // upload calls only discard data.
    MHD_Result rejectTooLarge(MHD_Connection *connection, RequestState *state)
    {
        state->answered = true;
        ServerReply reply
            = SoapDispatcher::faultReply(int(HttpTooLarge), true, texts::RequestTooLarge.arg(options.maxBodyBytes));
        if (state->overLimit) {
            reply.logDetail += QStringLiteral(" (a body of %1 bytes without a declared length, read to its end and "
                                              "dropped)")
                                   .arg(state->received);
        }
        // The connection is closed afterwards: a declared body refused before it was read is still
        // on the wire and cannot be parsed as the next request.
        const MHD_Result queued = queueReply(connection, reply, true);
        if (queued == MHD_YES) {
            logRequest(*state, reply);
        } else {
            // A failed queue leaves the library to drop the connection, so the line records the
            // drop instead of a status.
            Logger::info(QStringLiteral("%1 dropped: body over %2 bytes")
                             .arg(describe(*state), QString::number(options.maxBodyBytes)));
        }
        return queued;
    }

    // The library calls this first with the headers only, when the state is still null. It then
    // calls once per body chunk with *uploadSize above 0, then with *uploadSize 0 once the body is
    // complete, and again after each resume of a suspended connection. MHD_YES without a queued
    // response means "call again".
    MHD_Result access(MHD_Connection *connection, const char *url, const char *method, const char *uploadData,
                      size_t *uploadSize, void **requestState)
    {
        // Reset on every call, so that only a MHD_NO returned by this call on this thread can hide
        // the library's log line.
        closingOnPurpose = false;
        auto *state = static_cast<RequestState *>(*requestState);
        // First call for this request: the head has arrived, so the sweeper stops timing the
        // connection until onCompleted restarts it.
        if (!state) {
            // Headers are in; the body (if any) follows in later calls.
            awaitHead(connection, false);
            state = new RequestState;
            *requestState = state;
            inFlight.fetch_add(1, std::memory_order_relaxed);
            state->started.start();
            state->request.method = QByteArray(method);
            state->request.path = QString::fromUtf8(url);
            state->request.peer = peerOf(connection);
            state->request.contentType = headerValue(connection, "Content-Type");
            state->request.soapAction = headerValue(connection, "SOAPAction");
            state->request.authorization = headerValue(connection, "Authorization");
            bool hasLength = false;
            const QByteArray length = headerValue(connection, "Content-Length", &hasLength);
            bool ok = false;
            // Example: "abc" fails to parse and is refused as too large. " 500 " parses as 500
            // after trimming.
            const qint64 declared = length.trimmed().toLongLong(&ok);
            // A declared length over the limit is refused before any body byte is read. A body
            // without one is measured as it arrives.
            if (hasLength && (!ok || declared > options.maxBodyBytes))
                return rejectTooLarge(connection, state);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // Setting *uploadSize to 0 tells the library the whole chunk was used. After an answer
            // or a drop, the chunks that follow are consumed unread.
            const size_t size = *uploadSize;
            *uploadSize = 0;
            if (state->answered)
                return MHD_YES;
            // Also what bounds a body past the limit that keeps coming: it is read (and
            // dropped) this long, whatever its size; requests under the limit could make
            // the server read as much in that time.
            if (state->started.elapsed() > qint64(options.connectionTimeoutSec) * 1000) {
                // Example: with a 30 s timeout, a chunk still arriving 31 s after the headers
                // drops the connection, whether or not the body is over the limit.
                const QString seconds = QString::number(options.connectionTimeoutSec);
                const QString why = state->overLimit
                    ? QStringLiteral("body over %1 bytes (%2 read and dropped) still coming after %3 s")
                          .arg(QString::number(options.maxBodyBytes), QString::number(state->received + qint64(size)),
                               seconds)
                    : QStringLiteral("body not received in %1 s").arg(seconds);
                Logger::info(describe(*state) + QStringLiteral(" dropped: ") + why);
                state->answered = true;
                closingOnPurpose = true;
                // MHD_NO closes the connection. The flag hides the library's own line about it,
                // because the line above already says why.
                return MHD_NO;
            }
            if (state->overLimit) {
                state->received += qint64(size);
                return MHD_YES;
            }
            // Example: limit 1000, 900 buffered, and a 200-byte chunk makes 1100. The body is
            // dropped, received becomes 1100, and the rest is only counted.
            if (qint64(state->request.body.size()) + qint64(size) > options.maxBodyBytes) {
                state->overLimit = true;
                state->received = qint64(state->request.body.size()) + qint64(size);
                // The buffered part is released at once, so no request holds more than the limit
                // in memory.
                state->request.body = QByteArray();
                return MHD_YES;
            }
            state->request.body.append(uploadData, int(size));
            return MHD_YES;
        }
        // The final call for an over-limit body: only now may the 413 be queued.
        if (state->overLimit)
            return rejectTooLarge(connection, state);
        // A deferred request comes back here after its connection is resumed. Until its reply is
        // ready there is nothing to queue.
        if (state->deferred) {
            if (state->held) {
                // complete() writes a held reply on another thread under the held mutex, so ready
                // is read under that mutex too.
                std::lock_guard<std::mutex> lock(state->held->mutex);
                if (!state->ready)
                    return MHD_YES;
            } else if (!state->ready) {
                return MHD_YES;
            }
            logRequest(*state, state->reply);
            return queue(connection, state->reply);
        }
        // The handler already ran for this request, so further calls have nothing to do.
        if (state->answered)
            return MHD_YES;
        state->answered = true;
        // Slow requests run on the lane's threads, not on the library's thread.
        if (options.isSlow && options.isSlow(state->request))
            return deferToSlowLane(connection, state);
        // Offered only while the handler runs, and taken away right after.
        state->request.hold = [this, connection, state] { return holdRequest(connection, state); };
        const ServerReply reply = run(state->request);
        state->request.hold = nullptr;
        // The handler took a hold and will answer through it. The connection is suspended, or
        // answered now if complete() came first.
        if (reply.isHeld)
            return suspendHeld(connection, state);
        logRequest(*state, reply);
        return queue(connection, reply);
    }

    // --- held requests ----------------------------------------------------------------
    std::mutex heldMutex;
    std::unordered_map<HeldConnection *, std::shared_ptr<HeldConnection>> heldOpen;
    bool heldClosed = false; // stopping: nothing is held any more

    // Gives one HeldConnection per request and returns the same one on repeated calls. After
    // releaseHeld has begun it returns null, so the handler gets no hold to keep.
    std::shared_ptr<HeldReply> holdRequest(MHD_Connection *connection, RequestState *state)
    {
        if (state->held)
            return state->held;
        auto held = std::make_shared<HeldConnection>();
        held->connection = connection;
        held->state = state;
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            if (heldClosed)
                return nullptr;
            heldOpen.emplace(held.get(), held);
        }
        // Erases this hold from heldOpen; complete() calls it once.
        held->forget = [this](HeldConnection *h) {
            std::lock_guard<std::mutex> lock(heldMutex);
            heldOpen.erase(h);
        };
        state->held = held;
        return held;
    }

    // The handler said "later": the connection sleeps (no thread, no timeout) until its
    // answer comes, unless it came already.
    MHD_Result suspendHeld(MHD_Connection *connection, RequestState *state)
    {
        // A reply marked held when no hold was taken is answered at once with a 500 fault.
        if (!state->held) {
            Logger::error(QStringLiteral("%1: a held answer without a hold").arg(describe(*state)));
            const ServerReply reply = SoapDispatcher::faultReply(500, false, texts::InternalError);
            logRequest(*state, reply);
            return queue(connection, reply);
        }
        // The held mutex orders this against complete(). Either the reply is ready and is queued
        // now, or `suspended` is set before complete() can look, and complete() will then resume.
        std::unique_lock<std::mutex> lock(state->held->mutex);
        // deferred sends the call that follows the resume to the held-reply branch of access().
        state->deferred = true;
        if (state->ready) {
            lock.unlock();
            logRequest(*state, state->reply);
            return queue(connection, state->reply);
        }
        // Suspended while the held mutex is still held. complete() resumes only after it has taken
        // and released that mutex.
        MHD_suspend_connection(connection);
        state->held->suspended = true;
        return MHD_YES;
    }

    // Every held request gets an answer before the daemon may stop (a suspended
    // connection must be resumed first).
    void releaseHeld()
    {
        std::vector<std::shared_ptr<HeldConnection>> open;
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            // Set first, so holdRequest refuses new holds while the open ones are answered with
            // 503.
            heldClosed = true;
            for (auto &h : heldOpen)
                open.push_back(h.second);
        }
        // Completed outside heldMutex, because complete() calls forget, and forget takes
        // heldMutex.
        for (const auto &h : open)
            h->complete(SoapDispatcher::faultReply(503, false, texts::ServerBusy));
    }

    // Any exception from the handler becomes a logged 500 fault, so nothing is thrown into the
    // library's C callback.
    ServerReply run(const ServerRequest &request)
    {
        try {
            return handler(request);
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("request handler failed: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Logger::error(QStringLiteral("request handler failed"));
        }
        return SoapDispatcher::faultReply(500, false, texts::InternalError);
    }

    // --- the slow lane ------------------------------------------------------------
    struct SlowJob
    {
        MHD_Connection *connection;
        RequestState *state;
    };
    // Created only when the lane is on. Its buckets are keyed by client address, not by
    // connection.
    std::unique_ptr<AddressRateLimit> slowRate;
    std::mutex slowMutex;
    std::condition_variable slowWake;
    std::deque<SlowJob> slowQueue;
    std::vector<std::thread> slowWorkers;
    bool slowStopping = false;

    // Counts the refusal under its reason in loginLaneRejections, then answers 503 with
    // "Retry-After: 2" without suspending the connection.
    MHD_Result refuse(MHD_Connection *connection, RequestState *state, const QString &text, const QString &why)
    {
        metrics::exchangeMetrics().loginLaneRejections.with({why}).inc();
        ServerReply reply = SoapDispatcher::faultReply(503, false, text);
        reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("2")));
        logRequest(*state, reply);
        return queue(connection, reply);
    }

    MHD_Result deferToSlowLane(MHD_Connection *connection, RequestState *state)
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        // The rate is checked before the queue, so a request refused as queue_full has still spent
        // a token.
        if (!slowRate->take(peerAddress(state->request.peer), now))
            return refuse(connection, state, texts::TooManyAttempts, QStringLiteral("rate_limited"));
        {
            std::lock_guard<std::mutex> lock(slowMutex);
            // Example: with slowQueueLimit 100 and 100 jobs waiting, the 101st request is refused
            // as queue_full.
            if (slowStopping || int(slowQueue.size()) >= options.slowQueueLimit)
                return refuse(connection, state, texts::ServerBusy, QStringLiteral("queue_full"));
            // Suspended and queued under slowMutex, so a worker cannot pop the job and resume the
            // connection before it is suspended.
            state->deferred = true;
            MHD_suspend_connection(connection);
            slowQueue.push_back({connection, state});
        }
        slowWake.notify_one();
        return MHD_YES;
    }

    // Runs jobs until stopping and the queue is empty. Jobs still queued at the stop are popped
    // and answered 503, so each suspended connection is resumed.
    void slowWorker()
    {
        for (;;) {
            SlowJob job{};
            bool stopping = false;
            {
                std::unique_lock<std::mutex> lock(slowMutex);
                slowWake.wait(lock, [this] { return slowStopping || !slowQueue.empty(); });
                // An empty queue after the wait means the lane is stopping: the worker exits.
                if (slowQueue.empty())
                    return;
                job = slowQueue.front();
                slowQueue.pop_front();
                stopping = slowStopping;
            }
            // Waiting ones are answered, not run, once the server stops.
            job.state->reply = stopping ? SoapDispatcher::faultReply(503, false, texts::ServerBusy)
                                        : run(job.state->request);
            // ready is set before the resume, so the access() call that follows finds the reply.
            job.state->ready = true;
            MHD_resume_connection(job.connection);
        }
    }

    // No-op unless options.isSlow is set. Otherwise it makes the rate limiter and starts the
    // workers.
    void startSlowLane()
    {
        if (!options.isSlow)
            return;
        slowRate = std::make_unique<AddressRateLimit>(options.slowPerSecond, options.slowBurst);
        slowStopping = false;
        // At least one worker, even when slowThreads is 0 or negative.
        for (int i = 0; i < qMax(1, options.slowThreads); ++i)
            slowWorkers.emplace_back([this] { slowWorker(); });
    }

    // Every suspended connection is resumed (answered) before the daemon may stop.
    void stopSlowLane()
    {
        {
            std::lock_guard<std::mutex> lock(slowMutex);
            slowStopping = true;
        }
        slowWake.notify_all();
        // The joins return only after every queued job was answered, because workers leave only on
        // an empty queue.
        for (std::thread &t : slowWorkers)
            t.join();
        slowWorkers.clear();
    }

    // --- requests whose headers never end ---------------------------------------------
    // The library's timeout counts silence only: a peer sending a header byte now and then
    // would keep its connection for ever, and enough of them fill the connection limit. A
    // connection gets the connection timeout to bring a request's headers, from its
    // opening or from the end of its last request; a sweep shuts the late ones down (the
    // library then closes them as closed by the peer).
    struct AwaitedHead
    {
        MHD_socket fd = MHD_INVALID_SOCKET;
        qint64 deadlineMs = 0; // 0: inside a request
        // Set once the socket is shut down, so the sweeper neither shuts it again nor counts it
        // twice in its warning.
        bool shut = false;
    };
    std::mutex headMutex;
    std::condition_variable headWake;
    std::unordered_map<MHD_Connection *, AwaitedHead> heads;
    std::thread headSweeper;
    bool headStopping = false;

    static qint64 steadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // `awaiting` starts a fresh deadline: with a 30 s timeout it is now + 30000 ms. Otherwise 0
    // pauses the sweep while a request is in progress. A connection not in the table is left
    // alone.
    void awaitHead(MHD_Connection *connection, bool awaiting)
    {
        std::lock_guard<std::mutex> lock(headMutex);
        const auto it = heads.find(connection);
        if (it != heads.end())
            it->second.deadlineMs = awaiting ? steadyMs() + qint64(options.connectionTimeoutSec) * 1000 : 0;
    }

    // On start, stores this server as the socket context, which onCertificateWanted reads, and
    // registers a first deadline. On close, forgets the connection. Both run under headMutex, so
    // the sweeper cannot shut a socket that has already been removed from the table.
    static void onConnection(void *cls, MHD_Connection *connection, void **socketContext,
                             MHD_ConnectionNotificationCode code)
    {
        auto *d = static_cast<Private *>(cls);
        std::lock_guard<std::mutex> lock(d->headMutex);
        if (code != MHD_CONNECTION_NOTIFY_STARTED) {
            // Still open here: the library closes the socket after telling.
            d->heads.erase(connection);
            d->connections.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        *socketContext = d;
        d->connections.fetch_add(1, std::memory_order_relaxed);
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        // Without the descriptor the connection is counted but never swept.
        if (info)
            d->heads[connection] = {info->connect_fd, steadyMs() + qint64(d->options.connectionTimeoutSec) * 1000};
    }

    // Wakes every 500 ms, or when stopped, and shuts down sockets past their deadline. headMutex
    // is released only while waiting.
    void sweepHeads()
    {
        std::unique_lock<std::mutex> lock(headMutex);
        while (!headStopping) {
            headWake.wait_for(lock, std::chrono::milliseconds(500));
            const qint64 now = steadyMs();
            int late = 0;
            for (auto &h : heads) {
                // Deadline 0 means a request is in progress. Those connections are bounded in
                // access() and by the library's own timeout.
                if (h.second.shut || h.second.deadlineMs == 0 || h.second.deadlineMs > now)
                    continue;
                // The descriptor is only shut down here, because it still belongs to the library.
                h.second.shut = true;
                ++late;
#ifdef _WIN32
                ::shutdown(h.second.fd, SD_BOTH);
#else
                ::shutdown(h.second.fd, SHUT_RDWR);
#endif
            }
            if (late > 0)
                Logger::warn(QStringLiteral("closed %1 connection(s) that sent no whole request head within %2 s")
                                 .arg(late)
                                 .arg(options.connectionTimeoutSec));
        }
    }

    void startHeadSweeper()
    {
        headStopping = false;
        headSweeper = std::thread([this] { sweepHeads(); });
    }

    void stopHeadSweeper()
    {
        {
            std::lock_guard<std::mutex> lock(headMutex);
            headStopping = true;
        }
        headWake.notify_all();
        if (headSweeper.joinable())
            headSweeper.join();
    }

    static MHD_Result onAccess(void *cls, MHD_Connection *connection, const char *url, const char *method,
                               const char * /*version*/, const char *uploadData, size_t *uploadSize,
                               void **requestState)
    {
        return static_cast<Private *>(cls)->access(connection, url, method, uploadData, uploadSize, requestState);
    }

    // Called when a request ends, however it ended. It restarts the head deadline, frees the
    // RequestState, and logs a drop only for requests that were never answered.
    static void onCompleted(void *cls, MHD_Connection *connection, void **requestState,
                            MHD_RequestTerminationCode code)
    {
        // A kept-alive connection has the timeout again for its next request's head.
        static_cast<Private *>(cls)->awaitHead(connection, true);
        // The pointer is cleared before the state is freed, so the library is not handed the freed
        // state again.
        auto *state = static_cast<RequestState *>(*requestState);
        *requestState = nullptr;
        if (!state)
            return;
        static_cast<Private *>(cls)->inFlight.fetch_sub(1, std::memory_order_relaxed);
        // Example: a client that disconnects mid-body logs "peer POST path dropped: closed by the
        // client after Nms".
        if (!state->answered && code != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
            const char *why = code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? "timed out"
                : code == MHD_REQUEST_TERMINATED_CLIENT_ABORT                ? "closed by the client"
                : code == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN             ? "server stopping"
                                                                             : "failed";
            Logger::info(QStringLiteral("%1 dropped: %2 after %3ms")
                             .arg(describe(*state), QLatin1String(why), QString::number(state->started.elapsed())));
        }
        delete state;
    }

    // Formats into 512 bytes, cutting longer messages, and forwards at warn level. The expected
    // line after a deliberate close is skipped.
    static void onLibraryLog(void * /*cls*/, const char *format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        // This works because the library logs the failure on the thread whose access() call
        // returned MHD_NO.
        if (closingOnPurpose) {
            closingOnPurpose = false;
            if (std::strncmp(text, ClosedOnPurpose, std::strlen(ClosedOnPurpose)) == 0)
                return;
        }
        Logger::warn(QString::fromLocal8Bit(text).trimmed());
    }
};

HttpServer::HttpServer(const Options &options, Handler handler) : d(new Private)
{
    d->options = options;
    d->handler = std::move(handler);
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::isTlsSupported()
{
    return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES;
}

// Binds the socket itself so that the real port is known before the daemon starts. Only the first
// resolved address is tried, and a call with a socket already open does nothing.
bool HttpServer::listen(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (d->listener != MHD_INVALID_SOCKET)
        return true;
    const Options &o = d->options;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE asks for addresses to bind to. AI_NUMERICSERV skips a service-name lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray host = o.address.toUtf8();
    const QByteArray service = QByteArray::number(o.port);
    const int rc = getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (rc != 0 || !found)
        return fail(QStringLiteral("cannot resolve %1: %2").arg(o.address, QString::fromLocal8Bit(gai_strerror(rc))));
    const QString where = QStringLiteral("%1:%2").arg(o.address, QString::number(o.port));
    // Only the first result of getaddrinfo is used.
    const MHD_socket fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd == MHD_INVALID_SOCKET) {
        freeaddrinfo(found);
        return fail(QStringLiteral("cannot listen on %1: %2").arg(where, lastSocketError()));
    }
#ifndef _WIN32
    // A restarted server must not wait for the old connections' TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    const bool bound = ::bind(fd, found->ai_addr, socklen_t(found->ai_addrlen)) == 0 && ::listen(fd, SOMAXCONN) == 0
        && setNonBlocking(fd);
    freeaddrinfo(found);
    if (!bound) {
        const QString reason = lastSocketError();
        closeSocket(fd);
        return fail(QStringLiteral("cannot listen on %1: %2").arg(where, reason));
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // With port 0 the system picks a port. getsockname reads it back for port() and url().
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
        d->port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port)
                                              : ntohs(reinterpret_cast<sockaddr_in *>(&local)->sin_port);
    } else {
        d->port = o.port;
    }
    d->listener = fd;
    return true;
}

// Order: TLS credentials, then the socket, then the daemon, then the lane and sweeper threads. A
// failure returns before any thread starts, and a call while running does nothing.
bool HttpServer::start(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (d->daemon)
        return true;
    const Options &o = d->options;
    // TLS is on when either PEM is given; having only one of the two is an error.
    const bool tls = !o.tlsCertPem.isEmpty() || !o.tlsKeyPem.isEmpty();
    if (tls && (o.tlsCertPem.isEmpty() || o.tlsKeyPem.isEmpty()))
        return fail(QStringLiteral("TLS needs both a certificate and a key"));
    if (tls && !isTlsSupported())
        return fail(QStringLiteral("the HTTP library was built without TLS"));
    // The first set goes through reloadTls, the same path a later reload takes.
    if (tls && !reloadTls(o.tlsCertPem, o.tlsKeyPem, error))
        return false;
    if (!listen(error))
        return false;

    // Suspend and resume serve held requests, the slow lane and streams. ITC lets a resume from
    // another thread wake the polling thread.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
    if (o.errorLog)
        flags |= MHD_USE_ERROR_LOG;
    if (tls)
        flags |= MHD_USE_TLS;

    std::vector<MHD_OptionItem> items;
    const auto add = [&items](MHD_OPTION option, intptr_t value, void *pointer = nullptr) {
        items.push_back(MHD_OptionItem{option, value, pointer});
    };
    // The logger first: the library reports problems with the options after it.
    add(MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Private::onLibraryLog), d.get());
    add(MHD_OPTION_LISTEN_SOCKET, intptr_t(d->listener));
    add(MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Private::onCompleted), d.get());
    add(MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Private::onConnection), d.get());
    // Clamped to what the descriptor limit allows, and never below 1.
    add(MHD_OPTION_CONNECTION_LIMIT, qMax(1, usableConnectionLimit(o.connectionLimit)));
    if (o.connectionsPerAddress > 0)
        add(MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.connectionsPerAddress);
    add(MHD_OPTION_CONNECTION_TIMEOUT, qMax(1, o.connectionTimeoutSec));
    // At least 8 KiB of memory per connection.
    add(MHD_OPTION_CONNECTION_MEMORY_LIMIT, qMax(8 * 1024, o.connectionMemoryLimit));
    // A pool is asked for only above one thread. Otherwise the internal polling thread serves
    // every connection.
    if (o.threads > 1)
        add(MHD_OPTION_THREAD_POOL_SIZE, o.threads);
    add(MHD_OPTION_END, 0);

    // HTTPS: the certificate comes from a callback at each handshake, so that a reload
    // (SIGHUP) changes it for new connections without touching open ones.
    d->draining = false;
    // The flags are reset before the daemon exists, so a server started again after stop() accepts
    // holds and streams.
    d->heldClosed = false;
    d->streamsClosed = false;
    // The certificate callback is passed only with TLS. MHD_OPTION_ARRAY carries the common items.
    d->daemon = tls ? MHD_start_daemon(flags, 0, nullptr, nullptr, &Private::onAccess, d.get(), MHD_OPTION_ARRAY,
                                       items.data(), MHD_OPTION_HTTPS_CERT_CALLBACK, &Private::onCertificateWanted,
                                       MHD_OPTION_END)
                    : MHD_start_daemon(flags, 0, nullptr, nullptr, &Private::onAccess, d.get(), MHD_OPTION_ARRAY,
                                       items.data(), MHD_OPTION_END);
    if (!d->daemon) {
        d->listener = MHD_INVALID_SOCKET; // the library closed it
        return fail(QStringLiteral("cannot start the HTTP server on %1:%2%3")
                        .arg(o.address, QString::number(d->port),
                             tls ? QStringLiteral(" (unusable certificate or key?)") : QString()));
    }
    d->startSlowLane();
    d->startHeadSweeper();
    return true;
}

// Held requests, streams and slow-lane jobs are ended first, while the daemon still runs and can
// send their answers. Then the sweeper stops and the daemon goes. Without a daemon, only a socket
// from listen() is closed.
void HttpServer::stop()
{
    if (d->daemon) {
        d->releaseHeld();
        d->closeStreams(true);
        d->stopSlowLane();
        d->stopHeadSweeper();
        MHD_stop_daemon(d->daemon); // closes the listening socket too, unless quiesced
        d->daemon = nullptr;
        if (d->quiesced != MHD_INVALID_SOCKET)
            closeSocket(d->quiesced);
        d->quiesced = MHD_INVALID_SOCKET;
    } else if (d->listener != MHD_INVALID_SOCKET) {
        closeSocket(d->listener);
    }
    d->listener = MHD_INVALID_SOCKET;
}

// Runs only once, through exchange(). It ends open streams, takes the listener back from the
// library so no new connection is accepted, and leaves queue() to add "Connection: close" to the
// answers that follow.
void HttpServer::beginDrain()
{
    if (!d->daemon || d->draining.exchange(true))
        return;
    d->closeStreams(false);
    const MHD_socket fd = MHD_quiesce_daemon(d->daemon);
    // If quiescing fails the daemon keeps its listener, but answers still carry "Connection:
    // close".
    if (fd == MHD_INVALID_SOCKET)
        return;
    // Shut, not just left unpolled: connections would wait in its backlog for nothing.
    // It is closed only after the daemon stops (the library's rule).
#ifdef _WIN32
    ::shutdown(fd, SD_BOTH);
#else
    ::shutdown(fd, SHUT_RDWR);
#endif
    d->quiesced = fd;
}

bool HttpServer::isDraining() const
{
    return d->draining.load();
}

// A momentary count, read without ordering against the library's threads.
int HttpServer::requestsInFlight() const
{
    return d->inFlight.load();
}

int HttpServer::openConnections() const
{
    return d->connections.load();
}

// A failed load leaves the current set in use. A new set affects only handshakes that start after
// this, which is why older sets are kept until the server goes.
bool HttpServer::reloadTls(const QByteArray &certPem, const QByteArray &keyPem, QString *error)
{
    std::unique_ptr<TlsCredentials> loaded = TlsCredentials::load(certPem, keyPem, error);
    if (!loaded)
        return false;
    std::lock_guard<std::mutex> lock(d->tlsMutex);
    d->tlsCurrent = loaded.get();
    d->tlsLoaded.push_back(std::move(loaded));
    return true;
}

qint64 HttpServer::tlsNotAfter() const
{
    std::lock_guard<std::mutex> lock(d->tlsMutex);
    // 0 without TLS, and also when the certificate's expiry could not be read.
    return d->tlsCurrent ? d->tlsCurrent->notAfter : 0;
}

bool HttpServer::isRunning() const
{
    return d->daemon != nullptr;
}

quint16 HttpServer::port() const
{
    return d->port;
}

bool HttpServer::isTls() const
{
    // Judged by the certificate option alone.
    return !d->options.tlsCertPem.isEmpty();
}

QString HttpServer::url() const
{
    const QString host = d->options.address.contains(u':') ? u'[' + d->options.address + u']' : d->options.address;
    return QStringLiteral("%1://%2:%3")
        .arg(isTls() ? QStringLiteral("https") : QStringLiteral("http"), host, QString::number(d->port));
}

// Splits "host:port" or "[v6]:port": "[::1]:8080" gives "::1" and 8080. "::1:8080" is refused
// because it has more than one colon without brackets.
bool HttpServer::parseListenAddress(const QString &text, QString *host, quint16 *port, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QString s = text.trimmed();
    QString h;
    QString p;
    if (s.startsWith(u'[')) {
        const int close = s.indexOf(u']');
        // The closing bracket must be followed directly by ':'.
        if (close < 0 || s.mid(close + 1, 1) != QLatin1String(":"))
            return fail(QStringLiteral("expected [address]:port, got \"%1\"").arg(text));
        h = s.mid(1, close - 1);
        p = s.mid(close + 2);
    } else {
        const int colon = s.lastIndexOf(u':');
        if (colon < 0 || s.indexOf(u':') != colon)
            return fail(QStringLiteral("expected address:port, got \"%1\"").arg(text));
        h = s.left(colon);
        p = s.mid(colon + 1);
    }
    bool ok = false;
    const uint number = p.toUInt(&ok);
    // A leading '+' is refused explicitly, as are an empty host, a port that is missing or not a
    // number, and a port over 65535. Port 0 passes, and listen() then reports the port the system
    // chose.
    if (h.isEmpty() || !ok || number > 65535 || p.startsWith(u'+'))
        return fail(QStringLiteral("expected address:port, got \"%1\"").arg(text));
    *host = h;
    *port = quint16(number);
    return true;
}

} // namespace exchange
