#include "ChangeStreams.h"

#include "ChangeWaiters.h"
#include "LotPages.h"
#include "TradingEngine.h"
#include "TradingService.h"

#include "engine/PeerAddress.h"
#include "engine/Principal.h"
#include "store/LotListQuery.h"

#include <QHash>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace exchange {

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Streams whose events are sent together.
constexpr size_t kSentTogether = 32;

// What a page's rows show: the lots, and whether they have counter demands.
constexpr int kOfRows = change::Lots | change::Counters;

const QString kOpenList = QStringLiteral("GetSaleDemands");
const QString kCorrectedList = QStringLiteral("GetCorrectedDemands");

QByteArray eventOf(const QString &payload)
{
    const QByteArray bytes = payload.toUtf8();
    return QByteArray::number(bytes.size()) + '\n' + bytes;
}

// The event's first record; `rows` < 0: no rows follow.
QString headOf(const ChangeWaiters::Answer &a, int rows)
{
    wire::AnswerWriter w;
    writeChangeAnswer(w, a);
    if (rows >= 0)
        w.field(QStringLiteral("ROWS"), rows);
    return w.text();
}

ChangeStreams::Answer refused(int status, const QString &text)
{
    return {status, text, QStringLiteral("changes refused: ") + text};
}

struct Stream
{
    ChangeWaiters::Caller caller;
    Principal who;
    bool corrected = false;
    QString listRaw; // the page's list request
    wire::ResponseRecord listArgs;
    QByteArray pageKey; // empty: the page's rows are not sent
    std::shared_ptr<ChangeSink> out;
    qint64 version = 0;
    qint64 endsMs = 0;
    int quietSec = ChangeWaiters::kLongestWaitSec; // the longest without an event
    bool checkVersion = false; // renew against the database's version, not the last event's
    std::atomic<bool> ended{false};
};
using StreamPtr = std::shared_ptr<Stream>;
using Arrived = std::vector<std::pair<StreamPtr, ChangeWaiters::Answer>>;

// What the waits' deliveries and the pump share; outlives the pump for late deliveries.
struct Inbox
{
    std::mutex mutex;
    std::condition_variable wake;
    Arrived arrived;
    std::multimap<qint64, StreamPtr> renew; // by when
    bool closed = false;

    void put(const StreamPtr &s, const ChangeWaiters::Answer &a)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed)
                return;
            arrived.emplace_back(s, a);
        }
        wake.notify_one();
    }
};

} // namespace

struct ChangeStreams::State
{
    TradingEngine &engine;
    ChangeWaiters *waiters = nullptr;
    std::function<Database *()> database;
    Authenticate authenticate;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();

    int eventsPerSecond = kEventsPerSecond;
    std::mutex streamsMutex;
    QHash<QString, std::weak_ptr<Stream>> byKey;
    std::atomic<int> count{0};
    std::thread pump;

    State(TradingEngine &e) : engine(e) {}

    void finish(const StreamPtr &s)
    {
        if (s->ended.exchange(true))
            return;
        s->out->close();
        std::lock_guard<std::mutex> lock(streamsMutex);
        --count;
        const auto it = byKey.find(s->who.sessionKey);
        if (it != byKey.end() && it->lock() == s)
            byKey.erase(it);
    }

    // Waits again from the stream's version: answered now (the answer queued) or later.
    void renew(const StreamPtr &s, qint64 current)
    {
        if (s->ended)
            return;
        const std::shared_ptr<Inbox> box = inbox;
        const auto take = [box, s]() -> ChangeWaiters::Deliver {
            return [box, s](const ChangeWaiters::Answer &a) { box->put(s, a); };
        };
        if (const auto now = waiters->wait(s->caller, s->version, current, s->quietSec, take))
            box->put(s, *now);
    }

    void later(const StreamPtr &s, qint64 atMs)
    {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->renew.emplace(atMs, s);
    }

    // The lots whose rows come with the answer (empty: none of them is on the page);
    // none when rows cannot come: lots or their counter demands changed, each named, on a
    // page whose rows are the same for everyone and that changes of other lots keep.
    static std::optional<QVector<qint64>> rowsWanted(const Stream &s, const ChangeWaiters::Answer &a)
    {
        if (s.pageKey.isEmpty() || !s.caller.shows || !(a.kinds & kOfRows) || a.lots.isEmpty())
            return std::nullopt;
        QVector<qint64> lots;
        for (const qint64 lot : a.lots)
            if (s.caller.shows->contains(lot))
                lots << lot;
        return lots;
    }

    void send(Arrived &batch)
    {
        Database *db = database ? database() : nullptr;
        // The pages' rows, read once for every stream that shows them.
        std::vector<std::optional<QVector<qint64>>> rowsOf;
        rowsOf.reserve(batch.size());
        QVector<qint64> wanted;
        QHash<QByteArray, const Stream *> pageAsker;
        for (const auto &[s, a] : batch) {
            rowsOf.push_back(rowsWanted(*s, a));
            if (!rowsOf.back() || rowsOf.back()->isEmpty())
                continue;
            for (const qint64 lot : std::as_const(*rowsOf.back()))
                if (!wanted.contains(lot))
                    wanted << lot;
            pageAsker.insert(s->pageKey, s.get());
        }
        QHash<QByteArray, std::optional<CachedListAnswer>> pages;
        std::optional<QHash<qint64, QSet<qint64>>> observers;
        std::optional<qint64> version;
        if (!wanted.isEmpty() && db) {
            LotListQuery query(*db);
            version = query.dataVersion();
            observers = query.observersOf(wanted);
        }
        if (version && observers) {
            for (auto it = pageAsker.cbegin(); it != pageAsker.cend(); ++it) {
                const Stream &s = *it.value();
                CallContext ctx;
                const TradeRequest r{s.who, s.listArgs, s.listRaw, *db, ctx};
                auto page = sharedPage(engine, r, s.corrected, *version);
                if (page)
                    pages.insert(it.key(), std::move(*page));
            }
        }

        // Written first, sent a few dozen together: the server wakes their connections in
        // one go (it walks every sleeping connection for those woken), and the first go
        // out without waiting for the last.
        std::vector<std::shared_ptr<ChangeSink>> written;
        written.reserve(batch.size());
        const auto sendAll = qScopeGuard([&written] {
            for (const auto &sink : written)
                sink->send();
        });
        const qint64 now = steadyMs();
        // With many streams each gathers longer: the instance sends about
        // `eventsPerSecond` events at most, however many terminals it serves.
        const qint64 gather = std::max<qint64>(kGatherMs, 1000LL * count.load() / std::max(1, eventsPerSecond));
        for (size_t i = 0; i < batch.size(); ++i) {
            const StreamPtr &s = batch[i].first;
            const ChangeWaiters::Answer &a = batch[i].second;
            if (s->ended)
                continue;
            const std::optional<QVector<qint64>> &lots = rowsOf[i];
            std::optional<QString> rows;
            if (lots && lots->isEmpty()) {
                rows = QString(); // lots changed, none of them on the page
            } else if (lots) {
                const auto page = pages.constFind(s->pageKey);
                if (page != pages.constEnd() && page.value())
                    rows = pageRows(engine, *page.value(), *lots, s->who, observers->value(s->who.traderId));
            }
            // One row for each lot, or none at all.
            const int rowCount = rows ? int(lots->size()) : -1;
            if (!s->out->write(eventOf(headOf(a, rowCount) + rows.value_or(QString())))) {
                finish(s);
                continue;
            }
            written.push_back(s->out);
            if (written.size() >= kSentTogether) {
                for (const auto &sink : written)
                    sink->send();
                written.clear();
            }
            const bool nothingNew = a.kinds == 0 && !a.busy;
            // A key that went (logged out, idle) ends its stream; checked as often as
            // nothing changes, about twice a minute.
            Principal still;
            if (a.busy || now >= s->endsMs || (nothingNew && (!db || !authenticate(*db, s->who.sessionKey, &still)))) {
                finish(s);
                continue;
            }
            s->version = std::max(s->version, a.version);
            s->checkVersion = nothingNew;
            // On a common beat: the streams woken by one change wait again together, so
            // that the next change wakes them in one round.
            later(s, nothingNew ? now : (now / gather + 1) * gather);
        }
    }

    void renewDue(const std::vector<StreamPtr> &due)
    {
        std::optional<qint64> current;
        for (const StreamPtr &s : due) {
            qint64 at = s->version;
            // After a wait that ran out: a writer this instance does not hear shows here.
            if (s->checkVersion) {
                if (!current) {
                    Database *db = database ? database() : nullptr;
                    current = db ? LotListQuery(*db).dataVersion() : std::nullopt;
                    if (!current)
                        current = 0;
                }
                if (*current > 0)
                    at = *current;
            }
            renew(s, at);
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(inbox->mutex);
        while (!inbox->closed) {
            const qint64 now = steadyMs();
            const bool dueNow = !inbox->renew.empty() && inbox->renew.begin()->first <= now;
            if (inbox->arrived.empty() && !dueNow) {
                if (inbox->renew.empty())
                    inbox->wake.wait(lock);
                else
                    inbox->wake.wait_for(lock, std::chrono::milliseconds(inbox->renew.begin()->first - now));
                continue;
            }
            Arrived batch;
            batch.swap(inbox->arrived);
            std::vector<StreamPtr> due;
            while (!inbox->renew.empty() && inbox->renew.begin()->first <= now) {
                due.push_back(std::move(inbox->renew.begin()->second));
                inbox->renew.erase(inbox->renew.begin());
            }
            lock.unlock();
            if (!batch.empty())
                send(batch);
            renewDue(due);
            lock.lock();
        }
    }
};

ChangeStreams::ChangeStreams(TradingEngine &engine, ChangeWaiters *waiters, std::function<Database *()> database,
                             Authenticate authenticate, int eventsPerSecond)
    : d(new State(engine))
{
    d->eventsPerSecond = eventsPerSecond;
    d->waiters = waiters;
    d->database = std::move(database);
    d->authenticate = std::move(authenticate);
    d->pump = std::thread([this] { d->run(); });
}

ChangeStreams::~ChangeStreams()
{
    {
        std::lock_guard<std::mutex> lock(d->inbox->mutex);
        d->inbox->closed = true;
        d->inbox->arrived.clear();
        d->inbox->renew.clear();
    }
    d->inbox->wake.notify_all();
    d->pump.join();
    std::vector<StreamPtr> open;
    {
        std::lock_guard<std::mutex> lock(d->streamsMutex);
        for (const std::weak_ptr<Stream> &w : std::as_const(d->byKey))
            if (StreamPtr s = w.lock())
                open.push_back(s);
    }
    for (const StreamPtr &s : open)
        d->finish(s);
}

int ChangeStreams::streaming() const
{
    return d->count.load();
}

ChangeStreams::Answer ChangeStreams::open(const Request &request, const std::shared_ptr<ChangeSink> &sink)
{
    const QByteArray auth = request.authorization.trimmed();
    const QByteArray scheme("Bearer ");
    const QString key = auth.size() > scheme.size() && auth.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0
        ? QString::fromUtf8(auth.mid(scheme.size())).trimmed()
        : QString();
    if (key.isEmpty() || key.size() > 200)
        return refused(401, QStringLiteral("Нет ключа сессии"));
    Database *db = d->database ? d->database() : nullptr;
    if (!db || !d->waiters)
        return refused(503, QStringLiteral("Поток изменений сейчас недоступен"));
    Principal who;
    if (!d->authenticate(*db, key, &who))
        return refused(401, QStringLiteral("Ключ сессии недействителен"));
    who.sessionKey = key;
    who.address = peerAddress(request.peer);

    auto s = std::make_shared<Stream>();
    s->listRaw = QString::fromUtf8(request.body);
    s->listArgs = wire::readOneList(s->listRaw);
    const wire::ResponseRecord &a = s->listArgs;
    bool ok = false;
    const int session = a.value(QStringLiteral("ID_SESSION")).trimmed().toInt(&ok);
    if (!ok || session <= 0)
        return refused(400, QStringLiteral("Не указана торговая сессия"));
    const qint64 since = a.value(QStringLiteral("VERSION")).trimmed().toLongLong(&ok);
    if (!ok || since < 0)
        return refused(400, QStringLiteral("Версия данных должна быть целым числом не меньше 0"));
    const QString maxWait = a.value(QStringLiteral("MAX_WAIT")).trimmed();
    if (!maxWait.isEmpty()) {
        s->quietSec = maxWait.toInt(&ok);
        if (!ok || s->quietSec < 1 || s->quietSec > ChangeWaiters::kLongestWaitSec)
            return refused(400, QStringLiteral("Время ожидания: от 1 до %1 секунд").arg(ChangeWaiters::kLongestWaitSec));
    }
    if (a.has(QStringLiteral("SHOWS"))) {
        s->caller.shows = ChangeWaiters::readShows(a.value(QStringLiteral("SHOWS")));
        if (!s->caller.shows)
            return refused(400, ChangeWaiters::badShowsText());
    }
    const QString list = a.value(QStringLiteral("LIST")).trimmed();
    if (!list.isEmpty()) {
        if (list != kOpenList && list != kCorrectedList)
            return refused(400, QStringLiteral("Список: %1 или %2").arg(kOpenList, kCorrectedList));
        s->corrected = list == kCorrectedList;
        CallContext ctx;
        const TradeRequest r{who, s->listArgs, s->listRaw, *db, ctx};
        const auto pageKey = sharedPageKey(d->engine, r, s->corrected);
        if (!pageKey)
            return refused(400, pageKey.refusal().text);
        s->pageKey = *pageKey;
    }
    const std::optional<qint64> current = who.dataVersion ? who.dataVersion : LotListQuery(*db).dataVersion();
    if (!current)
        return refused(503, QStringLiteral("Хранилище недоступно"));

    s->who = who;
    s->caller.sessionId = session;
    s->caller.traderId = who.traderId;
    s->caller.firmId = who.firmId;
    s->caller.staff = who.isStaff();
    s->caller.address = who.address;
    // Not the key's own: the stream's waits and a WaitForChange of the key do not end
    // each other; a newer stream of the key ends this one.
    s->caller.key = QStringLiteral("stream/") + key;
    s->version = since;
    s->endsMs = steadyMs() + qint64(kLongestStreamSec) * 1000;
    s->out = sink;
    // The first event says the stream is on, before anything changes.
    s->out->write(eventOf(headOf(ChangeWaiters::Answer::of(since, 0), -1)));

    StreamPtr older;
    {
        std::lock_guard<std::mutex> lock(d->streamsMutex);
        older = d->byKey.value(key).lock();
        d->byKey.insert(key, s);
        ++d->count;
    }
    if (older)
        d->finish(older);
    State *state = d.get();
    const std::weak_ptr<Stream> weak = s;
    s->out->onClosed([state, weak] {
        if (StreamPtr gone = weak.lock())
            state->finish(gone);
    });
    d->renew(s, *current);

    return {200, QString(), QStringLiteral("changes trader=%1 stream").arg(who.traderId)};
}

} // namespace exchange
