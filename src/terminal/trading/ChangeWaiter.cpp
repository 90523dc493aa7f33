#include "ChangeWaiter.h"

#include "common/WindowPatch.h"

#include "app/SessionContext.h"
#include "service/NetworkWorker.h"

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
    setActive(false);
}

void ChangeWaiter::setShows(const std::optional<QSet<int>> &lots)
{
    m_shows = lots;
    if (!m_post || !m_heldShows)
        return;
    if (lots && m_heldShows->contains(*lots))
        return;
    // The exchange ends the wait it held for us when the new one comes.
    m_post->cancel();
    m_post.reset();
    waitNext();
}

void ChangeWaiter::waitNext()
{
    if (!m_running || m_ctx.iSessionID <= 0 || m_ctx.strSessionKey.isEmpty())
        return;
    SoapEndpoint endpoint = m_endpoint();
    endpoint.timeoutMs = (kMaxWaitSec + 10) * 1000;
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
    const wire::ResponseRecord r = wire::readOneList(response->text);
    bool versionOk = false;
    const qint64 version = r.value(QStringLiteral("VERSION")).trimmed().toLongLong(&versionOk);
    if (!versionOk || version < 0) {
        setActive(false);
        retryLater();
        return;
    }
    const bool first = m_version == 0;
    m_version = version;
    const QStringList kinds = kindsOf(r.value(QStringLiteral("CHANGED")));
    const QSet<int> lots = lotsOf(r.value(QStringLiteral("LOTS")));
    if (r.intValue(QStringLiteral("BUSY"), 0) == 1) {
        // Not held: the polls carry on, the wait is tried again later.
        setActive(false);
        if (!kinds.isEmpty() && !first)
            emit changed(kinds, lots);
        m_holdNext = false;
        retryLater();
        return;
    }
    m_failures = 0;
    setActive(true);
    if (!first) {
        if (kinds.isEmpty())
            emit unchanged();
        else
            emit changed(kinds, lots);
    }
    if (std::exchange(m_holdNext, false) && m_running)
        m_held.start();
    else
        waitNext();
}

void ChangeWaiter::holdUntilRead()
{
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
