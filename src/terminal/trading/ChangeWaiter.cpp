#include "ChangeWaiter.h"

#include "common/WindowPatch.h"

#include "app/SessionContext.h"
#include "service/NetworkWorker.h"

#include "ChangeEvents.h"
#include "Operations.h"
#include "WireText.h"

#include <QRandomGenerator>

#include <limits>

namespace terminal {

namespace {

const QStringList kKinds{QStringLiteral("lots"),     QStringLiteral("period"),   QStringLiteral("messages"),
                         QStringLiteral("deals"),    QStringLiteral("counters"), QStringLiteral("deposits")};

} // namespace

ChangeWaiter::ChangeWaiter(const SessionContext &ctx, std::function<SoapEndpoint()> endpoint, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_endpoint(std::move(endpoint)), m_worker(std::make_unique<NetworkWorker>())
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ChangeWaiter::waitNext);
    m_held.setSingleShot(true);
    m_held.setInterval(5000);
    connect(&m_held, &QTimer::timeout, this, &ChangeWaiter::read);
}

ChangeWaiter::~ChangeWaiter()
{
    stop();
}

QStringList ChangeWaiter::kindsOf(const QString &changed)
{
    QStringList out;
    for (const QString &k : changed.split(u',', Qt::SkipEmptyParts)) {
        const QString kind = k.trimmed();
        if (kKinds.contains(kind) && !out.contains(kind))
            out << kind;
    }
    return out;
}

void ChangeWaiter::start()
{
    if (m_running || !m_supported)
        return;
    m_running = true;
    m_version = 0;
    m_failures = 0;
    waitNext();
}

void ChangeWaiter::stop()
{
    m_running = false;
    m_retry.stop();
    m_held.stop();
    m_holdNext = false;
    if (m_post)
        m_post->cancel();
    m_post.reset();
    m_events.reset();
    setActive(false);
}

void ChangeWaiter::setShows(const std::optional<QSet<int>> &lots, const QString &listOperation,
                            const QString &listRequest)
{
    m_shows = lots;
    m_list = listOperation.isEmpty() ? QString() : listOperation + u'\n' + listRequest;
    if (!m_post)
        return;
    if (m_events) {
        // The stream sends the rows of the page it was opened for.
        const bool kept = m_heldList == m_list
            && (!m_heldShows ? !lots : (lots && m_heldShows->contains(*lots)));
        if (kept)
            return;
    } else if (!m_heldShows || (lots && m_heldShows->contains(*lots))) {
        return;
    }
    // The exchange ends the wait or stream it held for us when the new one comes.
    m_post->cancel();
    m_post.reset();
    m_events.reset();
    waitNext();
}

void ChangeWaiter::waitNext()
{
    if (!m_running || m_ctx.iSessionID <= 0 || m_ctx.strSessionKey.isEmpty())
        return;
    if (m_streams) {
        openStream();
        return;
    }
    SoapEndpoint endpoint = m_endpoint();
    endpoint.timeoutMs = (kMaxWaitSec + 10) * 1000;
    const wire::RequestWriter w = waitItems();
    const wire::OperationInfo *op = wire::englServ().find(QStringLiteral("WaitForChange"));
    QString error;
    const wire::HttpRequest request =
        op ? buildSoapRequest(endpoint, wire::englServ(), *op,
                              {wire::SoapValue::string(QStringLiteral("Request"), wire::requestText(op->name, w))},
                              {wire::authHeader(m_ctx.strSessionKey)}, &error)
           : wire::HttpRequest{};
    if (!op || !error.isEmpty()) {
        m_supported = false;
        stop();
        return;
    }
    m_post = std::make_unique<PendingPost>(m_worker->postAsync(
        request, this, [this](const wire::HttpResponse &http) { answered(readSoapAnswer(http)); }));
}

void ChangeWaiter::answered(const SoapCallOutcome &outcome)
{
    m_post.reset();
    m_holdNext = false;
    if (!m_running)
        return;
    if (outcome.isFault) {
        // An exchange without the operation (or one that refuses our key): polls alone.
        m_supported = false;
        stop();
        return;
    }
    const wire::SoapValue *response = outcome.ok ? outcome.part(QStringLiteral("Response")) : nullptr;
    const bool accepted = outcome.ok && outcome.returnBool() && response;
    if (!accepted) {
        setActive(false);
        retryLater();
        return;
    }
    const bool first = m_version == 0;
    if (!told(wire::readOneList(response->text), first)) {
        setActive(false);
        retryLater();
        return;
    }
    if (!m_active) {
        // Not held: the polls carry on, the wait is tried again later.
        m_holdNext = false;
        retryLater();
        return;
    }
    if (std::exchange(m_holdNext, false) && m_running)
        m_held.start();
    else
        waitNext();
}

bool ChangeWaiter::told(const wire::ResponseRecord &r, bool first)
{
    bool versionOk = false;
    const qint64 version = r.value(QStringLiteral("VERSION")).trimmed().toLongLong(&versionOk);
    if (!versionOk || version < 0)
        return false;
    m_version = version;
    const QStringList kinds = kindsOf(r.value(QStringLiteral("CHANGED")));
    const QSet<int> lots = lotsOf(r.value(QStringLiteral("LOTS")));
    if (r.intValue(QStringLiteral("BUSY"), 0) == 1) {
        setActive(false);
        if (!kinds.isEmpty() && !first)
            emit changed(kinds, lots);
        return true;
    }
    m_failures = 0;
    setActive(true);
    if (!first) {
        if (kinds.isEmpty())
            emit unchanged();
        else
            emit changed(kinds, lots);
    }
    return true;
}

wire::RequestWriter ChangeWaiter::waitItems()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("VERSION"), m_version)
        .add(QStringLiteral("MAX_WAIT"), kMaxWaitSec);
    m_heldShows = m_shows;
    if (m_shows) {
        QStringList ids;
        for (const int lot : std::as_const(*m_shows))
            ids << QString::number(lot);
        w.add(QStringLiteral("SHOWS"), ids.join(u','));
    }
    return w;
}

void ChangeWaiter::openStream()
{
    const SoapEndpoint endpoint = m_endpoint();
    wire::HttpRequest request;
    request.url = endpoint.url + QStringLiteral("/changes");
    request.proxy = endpoint.proxy;
    request.caFile = endpoint.caFile;
    request.connectTimeoutMs = endpoint.connectTimeoutMs;
    request.timeoutMs = 0;
    // The exchange sends an event at least every 25 s: a stream silent for a minute is lost.
    request.silentSec = 60;
    request.contentType = "text/plain; charset=utf-8";
    request.authorization = "Bearer " + m_ctx.strSessionKey.toUtf8();
    // Quiet as long as a wait: the lists' "refreshed" time is stamped as often.
    const wire::RequestWriter w = waitItems();
    m_heldList = m_list;
    // The page's list request goes first (its items are read first): its rows come along.
    QString body = w.text();
    const int cut = m_list.indexOf(u'\n');
    if (cut > 0) {
        QString list = m_list.mid(cut + 1);
        if (list.endsWith(QChar(wire::kRecordSep)))
            list.chop(1);
        body = list + QChar(wire::kDel) + QStringLiteral("LIST=") + m_list.left(cut) + QChar(wire::kDel) + body;
    }
    request.body = body.toUtf8();
    m_events = std::make_unique<wire::ChangeEventReader>();
    m_streamFresh = m_version == 0;
    m_streamBusy = false;
    m_streamOpened.start();
    m_post = std::make_unique<PendingPost>(m_worker->streamAsync(
        request, this, [this](const QByteArray &bytes) { streamPart(bytes); },
        [this](const wire::HttpResponse &http) { streamEnded(http); }));
}

void ChangeWaiter::streamPart(const QByteArray &bytes)
{
    if (!m_events)
        return;
    m_events->feed(bytes);
    while (m_events) {
        const std::optional<wire::ChangeEvent> e = m_events->next();
        if (!e)
            break;
        streamEvent(*e);
    }
    if (m_events && m_events->failed()) {
        // No stream of ours: as a failed one.
        m_post->cancel();
        m_post.reset();
        m_events.reset();
        setActive(false);
        retryLater();
    }
}

void ChangeWaiter::streamEvent(const wire::ChangeEvent &e)
{
    // Opened without a version, its first change is everything: nothing to reload for it.
    const bool first = m_streamFresh;
    if (!e.head.value(QStringLiteral("CHANGED")).isEmpty())
        m_streamFresh = false;
    m_streamBusy = e.head.intValue(QStringLiteral("BUSY"), 0) == 1;
    if (first || !e.carriesRows()) {
        told(e.head, first);
        return;
    }
    // The page's changed rows (their lots and counter demands) came with it: what else
    // changed still reloads.
    if (!e.rows.isEmpty())
        emit rowsChanged(e.rows);
    told(e.headBesideRows(), false);
}

void ChangeWaiter::streamEnded(const wire::HttpResponse &http)
{
    m_post.reset();
    m_events.reset();
    if (!m_running)
        return;
    if (http.transportOk && (http.status == 404 || http.status == 405 || http.status == 401)) {
        // An exchange without streams (or one that refuses the key there): its waits.
        m_streams = false;
        waitNext();
        return;
    }
    // Ended by the exchange (its time was up, a newer stream of ours): on at once, unless
    // it ended as soon as it began or said it is busy.
    if (http.transportOk && http.status == 200 && !m_streamBusy && m_streamOpened.elapsed() > 2000) {
        waitNext();
        return;
    }
    setActive(false);
    retryLater();
}

void ChangeWaiter::holdUntilRead()
{
    // A stream goes on by itself.
    if (!m_events)
        m_holdNext = true;
}

void ChangeWaiter::read()
{
    m_holdNext = false;
    if (!m_held.isActive())
        return;
    m_held.stop();
    waitNext();
}

QSet<int> ChangeWaiter::lotsOf(const QString &text)
{
    QSet<int> out;
    for (const qint64 lot : wire::namedLots(text)) {
        // Beyond the window's lot ids: not read whole, as before.
        if (lot > std::numeric_limits<int>::max())
            return {};
        out.insert(int(lot));
    }
    return out;
}

bool ChangeWaiter::reloads(int page, const QStringList &kinds, const QSet<int> &lots, const QSet<int> &pageLots,
                           bool keptByOthers)
{
    if (!pageShows(page, kinds))
        return false;
    if (lots.isEmpty() || !keptByOthers || page != PageDemands)
        return true;
    for (const QString &k : kinds)
        if (k != QLatin1String("lots") && pageShows(page, {k}))
            return true;
    return lots.intersects(pageLots);
}

std::optional<QSet<int>> ChangeWaiter::shows(int page, bool keptByOthers, const QVector<int> &pageLots)
{
    if (!pageShows(page, {QStringLiteral("lots")}))
        return QSet<int>();
    if (page == PageDemands && keptByOthers)
        return QSet<int>(pageLots.cbegin(), pageLots.cend());
    return std::nullopt;
}

bool ChangeWaiter::pageShows(int page, const QStringList &kinds)
{
    QStringList shown;
    switch (page) {
    case PageDemands:
    case PageDemands3:
    case PageDemandsAdress:
        // A deal takes its lot off the list.
        shown = QStringList{QStringLiteral("lots"), QStringLiteral("counters"), QStringLiteral("deals")};
        break;
    case PageDeals:
        shown = QStringList{QStringLiteral("deals")};
        break;
    case PageDeposit:
        shown = QStringList{QStringLiteral("deposits")};
        break;
    case PageMessages:
        shown = QStringList{QStringLiteral("messages")};
        break;
    default:
        break;
    }
    for (const QString &k : kinds)
        if (shown.contains(k))
            return true;
    return false;
}

int ChangeWaiter::gatherMs(double reloadMs)
{
    // A share drawn at random spreads the reloads a change wakes at once.
    const double spread = 1 + QRandomGenerator::global()->bounded(0.5);
    return int(qMin(2000.0, qMax(150.0, 4 * reloadMs) * spread));
}

void ChangeWaiter::retryLater()
{
    // 2, 4, 8 … 60 s: a restarting exchange is not hammered.
    const int seconds = qMin(60, 2 << qMin(m_failures, 5));
    ++m_failures;
    m_retry.start(seconds * 1000);
}

void ChangeWaiter::setActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    emit activeChanged(on);
}

} // namespace terminal
