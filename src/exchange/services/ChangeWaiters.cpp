#include "ChangeWaiters.h"

#include "WireText.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace exchange {

namespace {

constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();
// Batches kept for waits that come back: at a few hundred commits a second, the last
// second or two; an older version is answered "all kinds".
constexpr int kKeptBatches = 512;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lots and counter demands changes, which a page of lots shows for its own lots.
constexpr int kOfLots = change::Lots | change::Counters;

// Whether a change of lots or counter demands may touch what `who` shows: it names no
// lot, or one he shows.
bool shows(const DataChange &c, const ChangeWaiters::Caller &who)
{
    if (!(c.kinds & kOfLots) || !who.shows || c.lots.isEmpty())
        return true;
    for (const qint64 lot : c.lots)
        if (lot <= 0 || who.shows->contains(lot))
            return true;
    return false;
}

// The kinds of `c` that `who` may see.
int visibleKinds(const DataChange &c, const ChangeWaiters::Caller &who)
{
    if (c.sessionId != who.sessionId)
        return 0;
    if (c.kinds != change::Messages)
        return shows(c, who) ? c.kinds : c.kinds & ~kOfLots;
    const bool reads = who.staff || c.toId == -1 || c.toId == who.traderId || c.senderId == who.traderId
        || (c.toId == -3 && c.toFirmId == who.firmId);
    return reads ? change::Messages : 0;
}

// Gathers the lots named by the lots and counter-demand changes a waiter sees; `unnamed`
// once any is not named.
struct NamedLots
{
    QVector<qint64> lots;
    bool unnamed = false;

    void add(const DataChange &c, int visible)
    {
        if (!(visible & kOfLots) || unnamed)
            return;
        for (const qint64 lot : c.lots) {
            if (lot <= 0) {
                unnamed = true;
                return;
            }
            if (!lots.contains(lot))
                lots << lot;
        }
        if (c.lots.isEmpty() || lots.size() > ChangeWaiters::kMaxNamedLots)
            unnamed = true;
    }
    ChangeWaiters::Answer answer(qint64 version, int kinds) const
    {
        ChangeWaiters::Answer a = ChangeWaiters::Answer::of(version, kinds);
        if ((kinds & kOfLots) && !unnamed)
            a.lots = lots;
        return a;
    }
};

} // namespace

struct ChangeWaiters::State
{
    struct Waiter
    {
        Caller caller;
        qint64 since = 0;
        qint64 deadlineMs = 0;
        Deliver deliver;
    };
    using Ready = std::vector<std::pair<Deliver, Answer>>;

    static void append(Ready &to, Ready &&more)
    {
        to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    Limits limits;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<int, std::vector<Waiter>> bySession;
    QHash<QString, int> byAddress;
    QSet<QString> keys; // of the waits held
    int total = 0;
    std::deque<ChangeBatch> kept;
    qint64 floor = kUnknown; // every change after it is in `kept`
    qint64 latest = 0;       // the newest batch's version
    bool heard = false;      // listening; false: changes may go unseen
    bool hearsEveryWriter = true;
    bool stopping = false;
    bool ending = false;
    // Woken waits, answered by the timer's thread: a commit that wakes hundreds does not
    // write their answers while it holds the database's writer turn.
    Ready outbox;
    std::deque<ChangeBatch> toWake; // published, their waiters not woken yet
    bool delivering = false; // the timer's thread is answering (outside the lock)
    std::thread timer;

    void forget(const Waiter &w)
    {
        --total;
        keys.remove(w.caller.key);
        auto it = byAddress.find(w.caller.address);
        if (it != byAddress.end() && --*it <= 0)
            byAddress.erase(it);
    }

    // Takes every waiter `pick` answers (a non-null answer) out of the registry; `pick`
    // may move the others on.
    template<typename Pick>
    Ready takeOut(std::vector<Waiter> &list, Pick pick)
    {
        Ready out;
        for (size_t i = 0; i < list.size();) {
            if (std::optional<Answer> a = pick(list[i])) {
                out.emplace_back(std::move(list[i].deliver), *a);
                forget(list[i]);
                list[i] = std::move(list.back());
                list.pop_back();
            } else {
                ++i;
            }
        }
        return out;
    }

    Ready takeAll(const std::function<std::optional<Answer>(Waiter &)> &pick)
    {
        Ready out;
        for (auto it = bySession.begin(); it != bySession.end();) {
            Ready some = takeOut(it->second, pick);
            append(out, std::move(some));
            it = it->second.empty() ? bySession.erase(it) : std::next(it);
        }
        return out;
    }

    // Every waiter `batch` wakes, out of the registry; the others it moves past it.
    Ready wakeFor(const ChangeBatch &batch)
    {
        Ready out;
        QVector<int> sessions;
        for (const DataChange &c : batch.changes) {
            if (!sessions.contains(c.sessionId))
                sessions << c.sessionId;
        }
        for (const int s : std::as_const(sessions)) {
            const auto it = bySession.find(s);
            if (it == bySession.end())
                continue;
            Ready some = takeOut(it->second, [&batch](Waiter &w) -> std::optional<Answer> {
                if (batch.version <= w.since)
                    return std::nullopt;
                int kinds = 0;
                NamedLots named;
                for (const DataChange &c : batch.changes) {
                    const int visible = visibleKinds(c, w.caller);
                    kinds |= visible;
                    named.add(c, visible);
                }
                if (kinds == 0) {
                    w.since = batch.version;
                    return std::nullopt;
                }
                return named.answer(batch.version, kinds);
            });
            if (it->second.empty())
                bySession.erase(it);
            append(out, std::move(some));
        }
        return out;
    }

    // The waiters the published batches wake go to the outbox; true when there were any
    // batches.
    bool wakePublished()
    {
        const bool any = !toWake.empty();
        for (; !toWake.empty(); toWake.pop_front())
            append(outbox, wakeFor(toWake.front()));
        return any;
    }

    static void deliver(Ready &ready)
    {
        for (auto &r : ready)
            r.first(r.second);
    }

    void runTimer()
    {
        std::unique_lock<std::mutex> lock(mutex);
        qint64 nextSweep = 0;
        while (!ending) {
            if (outbox.empty() && toWake.empty())
                wake.wait_for(lock, std::chrono::milliseconds(200));
            Ready due;
            wakePublished();
            due.swap(outbox);
            const qint64 now = steadyMs();
            if (now >= nextSweep) {
                nextSweep = now + 200;
                // Every batch of its session since `since` was nothing it may see: it goes
                // on from the newest heard (a batch yet to come is in `kept` when it asks).
                const qint64 seen = heard ? latest : 0;
                Ready expired = takeAll([now, seen](const Waiter &w) -> std::optional<Answer> {
                    if (w.deadlineMs > now)
                        return std::nullopt;
                    return Answer::of(std::max(w.since, seen), 0, false);
                });
                append(due, std::move(expired));
            }
            if (due.empty())
                continue;
            delivering = true;
            lock.unlock();
            deliver(due);
            lock.lock();
            delivering = false;
            wake.notify_all();
        }
    }
};

ChangeWaiters::ChangeWaiters(Limits limits) : d(new State)
{
    d->limits = limits;
    d->timer = std::thread([this] { d->runTimer(); });
}

ChangeWaiters::~ChangeWaiters()
{
    releaseAll();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->ending = true;
    }
    d->wake.notify_all();
    d->timer.join();
}

void ChangeWaiters::setHearsEveryWriter(bool hears)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->hearsEveryWriter = hears;
}

void ChangeWaiters::listening(qint64 version)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->floor = version;
    d->latest = std::max(d->latest, version);
    d->heard = true;
}

void ChangeWaiters::lost()
{
    State::Ready ready;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->heard = false;
        d->floor = kUnknown;
        d->kept.clear();
        // What they missed is unknown: everything may have changed.
        const qint64 latest = d->latest;
        ready = d->takeAll([latest](State::Waiter &w) -> std::optional<Answer> {
            return Answer::of(std::max(w.since, latest), change::All, false);
        });
    }
    State::deliver(ready);
}

void ChangeWaiters::publish(const ChangeBatch &batch)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->latest = std::max(d->latest, batch.version);
        // In the order of their versions (a batch whose version was read late goes in place).
        d->kept.insert(std::upper_bound(d->kept.cbegin(), d->kept.cend(), batch.version,
                                        [](qint64 v, const ChangeBatch &b) { return v < b.version; }),
                       batch);
        while (int(d->kept.size()) > kKeptBatches) {
            if (d->floor != kUnknown)
                d->floor = std::max(d->floor, d->kept.front().version);
            d->kept.pop_front();
        }
        // Woken by the timer's thread: the committing thread (on SQLite still holding the
        // writer's turn) does not walk every waiter of the session. A wait that comes
        // meanwhile finds the batch kept.
        d->toWake.push_back(batch);
    }
    d->wake.notify_all();
}

std::optional<ChangeWaiters::Answer> ChangeWaiters::wait(const Caller &caller, qint64 since, qint64 current,
                                                         int seconds, const std::function<Deliver()> &take)
{
    // Whoever knows no version, or one the database never had, learns the current one.
    if (since <= 0 || since > current)
        return Answer::of(current, change::All, false);
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->stopping)
        return Answer::of(since, 0, true);
    // The caller no longer waits for what his older wait named.
    if (!caller.key.isEmpty() && d->keys.contains(caller.key)) {
        const QString key = caller.key;
        State::Ready ended = d->takeAll([&key](State::Waiter &w) -> std::optional<Answer> {
            if (w.caller.key != key)
                return std::nullopt;
            return Answer::of(w.since, 0, false);
        });
        if (!ended.empty()) {
            State::append(d->outbox, std::move(ended));
            d->wake.notify_all();
        }
    }
    if (!d->heard)
        return Answer::of(current, change::All, true);
    if (since < d->floor)
        return Answer::of(current, change::All, false);
    // Moved by a writer this instance does not hear (or one a moment from its batch):
    // what changed is unknown. Back with `current`, the caller waits.
    if (!d->hearsEveryWriter && since < current && current > d->latest)
        return Answer::of(current, change::All, false);
    int kinds = 0;
    NamedLots named;
    // Kept in the order of their versions: only those after `since` are read.
    const auto after = std::upper_bound(d->kept.cbegin(), d->kept.cend(), since,
                                        [](qint64 v, const ChangeBatch &b) { return v < b.version; });
    for (auto b = after; b != d->kept.cend(); ++b) {
        for (const DataChange &c : b->changes) {
            const int visible = visibleKinds(c, caller);
            kinds |= visible;
            named.add(c, visible);
        }
    }
    if (kinds != 0)
        return named.answer(d->latest, kinds);
    // Nothing it may see after `since` (other sessions' changes aside): it may wait
    // on from the newest version.
    const qint64 seen = std::max(since, d->latest);
    if (d->total >= d->limits.perInstance || d->byAddress.value(caller.address) >= d->limits.perAddress)
        return Answer::of(seen, 0, true);
    Deliver deliver = take ? take() : Deliver();
    if (!deliver)
        return Answer::of(seen, 0, true);
    State::Waiter w;
    w.caller = caller;
    w.since = since;
    w.deadlineMs = steadyMs() + qint64(seconds) * 1000;
    w.deliver = std::move(deliver);
    d->bySession[caller.sessionId].push_back(std::move(w));
    ++d->byAddress[caller.address];
    ++d->total;
    if (!caller.key.isEmpty())
        d->keys.insert(caller.key);
    return std::nullopt;
}

void ChangeWaiters::releaseAll()
{
    State::Ready ready;
    {
        // Answers under way finish first: whoever stops next (the services, the server)
        // is not called by them afterwards.
        std::unique_lock<std::mutex> lock(d->mutex);
        d->wake.wait(lock, [this] { return !d->delivering; });
        d->stopping = true;
        ready.swap(d->outbox); // woken already: their answers stand
        State::Ready rest
            = d->takeAll([](State::Waiter &w) -> std::optional<Answer> { return Answer::of(w.since, 0, false); });
        State::append(ready, std::move(rest));
    }
    State::deliver(ready);
}

std::optional<QSet<qint64>> ChangeWaiters::readShows(const QString &text)
{
    QSet<qint64> lots;
    const QStringList ids = text.split(u',', Qt::SkipEmptyParts);
    if (ids.size() > kMostShown)
        return std::nullopt;
    for (const QString &id : ids) {
        bool ok = false;
        const qint64 lot = id.trimmed().toLongLong(&ok);
        if (!ok || lot <= 0)
            return std::nullopt;
        lots.insert(lot);
    }
    return lots;
}

QString ChangeWaiters::badShowsText()
{
    return QStringLiteral("Показываемые лоты: не более %1 номеров больше 0 через запятую").arg(kMostShown);
}

int ChangeWaiters::waiting() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counted after the published batches woke theirs.
    if (d->wakePublished())
        d->wake.notify_all();
    return d->total;
}

void writeChangeAnswer(wire::AnswerWriter &w, const ChangeWaiters::Answer &a)
{
    w.field(QStringLiteral("VERSION"), a.version)
        .field(QStringLiteral("CHANGED"), change::kindNames(a.kinds))
        .field(QStringLiteral("BUSY"), a.busy ? 1 : 0);
    // The lots changed, when known: a terminal whose page shows none of them need not
    // reload it. Absent: any lot may have changed.
    if (!a.lots.isEmpty()) {
        QStringList ids;
        for (const qint64 lot : a.lots)
            ids << QString::number(lot);
        w.field(QStringLiteral("LOTS"), ids.join(u','));
    }
}

} // namespace exchange
