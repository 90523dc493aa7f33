/*
 * Runs each signing call of the signature engine on a thread of its own and hands the result back
 * in the owner's thread through the relay object. start() builds a Job (engine, cancellation
 * token, thread), adds it to m_jobs and starts the cancel-poll timer. The thread's finished
 * signal, delivered to the relay, removes the job and stops the timer once none are left. It calls
 * `done` only when the context is still alive and the token is not cancelled. The container search
 * instead keeps its caller waiting in a nested event loop, and m_listing gives AbortContainerList
 * an engine to abort meanwhile.
 */
#include "DefaultCertificateSource.h"

#include "CryptoError.h"
#include "SigningEntry.h"
#include "IdCardSigner.h"
#include "SignatureEngine.h"
#include "service/NetworkWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace terminal {

namespace {

// Interval of the cancel-poll timer and of the password wait's abort check, so a cancel or abort
// takes effect within about this many milliseconds.
constexpr int kCancelPollMs = 100;

// Runs `f` on a fresh SignResult and turns a CryptoError, or any other std::exception, into a
// default-constructed result that carries only the message. Because the result is reset before the
// message is set, nothing `f` had already written goes out with the error.
template<typename F>
SignResult guarded(F &&f)
{
    SignResult r;
    try {
        f(r);
    } catch (const CryptoError &e) {
        r = SignResult();
        r.error = e.message();
    } catch (const std::exception &e) {
        r = SignResult();
        r.error = QString::fromLocal8Bit(e.what());
    }
    return r;
}

} // namespace

// One signing call. It is shared between m_jobs and the finished slot, so it stays alive until
// that slot has removed it.
struct DefaultCertificateSource::Job
{
    std::shared_ptr<SignatureEngine> engine;
    PendingPost token;
    QThread *thread = nullptr;
};

// The timer is parented to the relay, so it fires in the relay's thread and is deleted with it.
// Each timeout aborts the jobs whose tokens were cancelled.
DefaultCertificateSource::DefaultCertificateSource(NetworkWorker &worker, const SignatureSettings &settings)
    : m_worker(worker), m_settings(settings), m_relay(std::make_unique<QObject>())
{
    m_cancelPoll = new QTimer(m_relay.get());
    m_cancelPoll->setInterval(kCancelPollMs);
    QObject::connect(m_cancelPoll, &QTimer::timeout, m_relay.get(), [this] { abortCancelled(); });
}

// The lambda builds default settings, puts the given address in them and passes them to the main
// constructor.
DefaultCertificateSource::DefaultCertificateSource(NetworkWorker &worker, const QString &idCardReaderUrl)
    : DefaultCertificateSource(worker, [&idCardReaderUrl] {
          SignatureSettings s;
          s.IdCardReaderURL = idCardReaderUrl;
          return s;
      }())
{
}

// Every engine is aborted before any thread is joined. Joining first could block on a thread that
// is still waiting for a service or a PIN. The threads are deleted directly here, not through
// deleteLater.
DefaultCertificateSource::~DefaultCertificateSource()
{
    AbortContainerList();
    for (const auto &job : qAsConst(m_jobs))
        job->engine->Abort();
    for (const auto &job : qAsConst(m_jobs)) {
        job->thread->wait();
        delete job->thread;
    }
    m_jobs.clear();
}

bool DefaultCertificateSource::GetContainerList(ContainerList *list, QString *error)
{
    // The list is cleared first, so every false return leaves it empty.
    list->clear();
    // m_listing is only set while a search waits in the nested loop below. A request made from
    // inside that loop returns false with an empty error instead of nesting a second search.
    if (m_listing) { // asked again from inside its own wait
        if (error)
            *error = QString();
        return false;
    }
    // Each search gets a fresh engine. The lambda captures `found`, `failure` and `ok` by
    // reference; this holds only because the thread is joined before they go out of scope.
    auto engine = std::make_shared<SignatureEngine>(m_settings);
    ContainerList found;
    QString failure;
    bool ok = true;
    const auto search = [&] {
        try {
            engine->GetContainerList(&found, coListWithCert);
        } catch (const std::exception &e) {
            ok = false;
            // A CryptoError's own message is preferred over what().
            const auto *crypto = dynamic_cast<const CryptoError *>(&e);
            failure = crypto ? crypto->message() : QString::fromLocal8Bit(e.what());
        }
    };
    // Without an application object there is no event loop to keep running, so the search runs
    // inline and blocks.
    if (!QCoreApplication::instance()) {
        search();
    } else {
        // m_listing is set before the thread starts, so an AbortContainerList call made from
        // within the loop reaches this engine.
        m_listing = engine;
        QThread *thread = QThread::create(search);
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        // Events, including the user's cancel, keep flowing here until the thread's finished
        // signal quits the loop.
        loop.exec();
        // wait() makes sure the thread has fully ended before it is deleted and its captured
        // locals are read.
        thread->wait();
        delete thread;
        m_listing.reset();
    }
    if (!ok) {
        if (error)
            *error = failure;
        return false;
    }
    *list = found;
    return true;
}

void DefaultCertificateSource::AbortContainerList()
{
    if (m_listing)
        m_listing->Abort();
}

PendingPost DefaultCertificateSource::start(QObject *context, Work work, SignDone done)
{
    // The token only carries the caller's cancellation; its own delivery does nothing.
    PendingPost token = m_worker.deliverLater(context, [] {});
    auto job = std::make_shared<Job>();
    job->engine = std::make_shared<SignatureEngine>(m_settings);
    job->token = token;
    auto result = std::make_shared<SignResult>();
    std::shared_ptr<SignatureEngine> engine = job->engine;
    if (m_prompt) {
        // The prompt runs in the owner's thread; the signing thread waits for it, or for
        // an abort. A late answer lands in the shared state only. The relay outlives
        // every signing thread (the destructor joins them).
        QObject *relay = m_relay.get();
        PasswordPrompt prompt = m_prompt;
        SignatureEngine *raw = engine.get();
        // This lambda runs in the signing thread. The prompt is queued to the relay, so it runs in
        // the owner's thread. The wait checks `done` in slices of kCancelPollMs, so a spurious
        // wake just loops again. An abort returns no password even if the prompt never returns.
        // `raw` stays valid because the thread's own lambda holds the engine.
        engine->setPasswordPrompt([relay, prompt, raw](const QString &name) -> std::optional<QString> {
            struct Answer
            {
                std::mutex mutex;
                std::condition_variable ready;
                bool done = false;
                std::optional<QString> text;
            };
            auto answer = std::make_shared<Answer>();
            QMetaObject::invokeMethod(
                relay,
                [answer, prompt, name] {
                    std::optional<QString> typed = prompt(name);
                    std::lock_guard<std::mutex> lock(answer->mutex);
                    answer->text = std::move(typed);
                    answer->done = true;
                    answer->ready.notify_all();
                },
                Qt::QueuedConnection);
            std::unique_lock<std::mutex> lock(answer->mutex);
            while (!answer->done) {
                if (raw->isAborted())
                    return std::nullopt;
                answer->ready.wait_for(lock, std::chrono::milliseconds(kCancelPollMs));
            }
            return answer->text;
        });
    }
    // The thread holds its own shared copies of the engine and the result. The finished slot reads
    // the result only after the thread has ended.
    job->thread = QThread::create([engine, work, result] { *result = work(*engine); });
    QPointer<QObject> target(context);
    // Runs in the relay's thread. `target` catches a destroyed context and the token check drops
    // the result of a cancelled call; in both cases the job is still removed.
    QObject::connect(job->thread, &QThread::finished, m_relay.get(), [this, job, result, target, done] {
        m_jobs.removeOne(job);
        job->thread->deleteLater();
        if (m_jobs.isEmpty())
            m_cancelPoll->stop();
        if (target && !job->token.isCancelled() && done)
            done(*result);
    });
    // The job is registered before the thread starts, so the poll and the destructor see it even
    // if the thread ends at once.
    m_jobs.append(job);
    m_cancelPoll->start();
    job->thread->start();
    return token;
}

void DefaultCertificateSource::abortCancelled()
{
    // Only aborts. Each job stays in m_jobs until its thread ends; the finished slot then removes
    // it and drops the result because the token is cancelled.
    for (const auto &job : qAsConst(m_jobs)) {
        if (job->token.isCancelled())
            job->engine->Abort();
    }
}

PendingPost DefaultCertificateSource::SignByCont(const SigningEntry &entry, const QString &password,
                                                 const QByteArray &text, double signingTime, QObject *context,
                                                 SignDone done)
{
    // The entry is copied so that the thread holds no reference to the caller's object; the
    // password, text and time are captured by value.
    const SigningEntry copy = entry;
    return start(
        context,
        [copy, password, text, signingTime](SignatureEngine &engine) {
            return guarded([&](SignResult &r) {
                engine.SignByCont(copy, password, text, &r.signature, nullptr, signingTime);
                // ok is set only when SignByCont returned without throwing.
                r.ok = true;
            });
        },
        std::move(done));
}

PendingPost DefaultCertificateSource::SignByIDCard(const QByteArray &text, double signingTime, QObject *context,
                                                   SignDone done)
{
    return start(
        context,
        [text, signingTime](SignatureEngine &engine) {
            return guarded([&](SignResult &r) {
                int providerType = 0;
                // The provider type is read out and then ignored.
                engine.SignByIDCard(text, &r.encoded, &providerType, signingTime);
                r.ok = true;
            });
        },
        std::move(done));
}

SignResult DefaultCertificateSource::readIdCardAnswer(const QByteArray &body)
{
    SignResult r;
    // The body is read as UTF-8. ok is ReadAnswer's verdict, and ReadAnswer fills either the
    // encoded signature or the error text.
    r.ok = IdCardSigner::ReadAnswer(QString::fromUtf8(body), &r.encoded, &r.error);
    return r;
}

} // namespace terminal
