/*
 * Keeps lot list answers in a map from key to entry, alongside a list of keys ordered by when each
 * was last served, so the least recently served key can be evicted. Each entry holds the list
 * iterator of its own key, so a hit or an overwrite moves that key to the front by splicing, with
 * no search. keyOf turns everything an answer depends on into the key bytes. find and store each
 * hold the state's mutex for their whole run.
 */
#include "ListAnswerCache.h"

#include "engine/Principal.h"
#include "metrics/ExchangeMetrics.h"
#include "store/LotListQuery.h"

#include <QDataStream>
#include <QHash>

#include <list>
#include <mutex>

namespace exchange {

struct ListAnswerCache::State
{
    struct Entry
    {
        qint64 version = 0;
        CachedListAnswer answer;
        // Stays valid while the key is in uses, because splicing a std::list moves nodes without
        // invalidating iterators.
        std::list<QByteArray>::iterator use;
    };
    std::mutex lock;
    int capacity = 0;
    QHash<QByteArray, Entry> entries;
    std::list<QByteArray> uses; // most recently served first
};

ListAnswerCache::ListAnswerCache(int capacity) : m_state(std::make_unique<State>())
{
    // A capacity of zero or less becomes 1, so a full cache always has a key to evict.
    m_state->capacity = qMax(1, capacity);
}

ListAnswerCache::~ListAnswerCache() = default;

QByteArray ListAnswerCache::keyOf(int list, int sessionId, const LotListFilter &f, const Principal &who)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // QDataStream writes each string with its length, so neighbouring fields cannot run into each
    // other in the key.
    out << list << sessionId << who.firmId << who.traderId << who.role;
    for (const QString &t : f.text)
        out << t;
    // Each optional writes a presence flag first, so an absent value and a present one never give
    // the same bytes.
    const auto optional = [&out](const auto &value) {
        out << value.has_value();
        if (value)
            out << *value;
    };
    optional(f.numLot);
    optional(f.value);
    // "185.4" and "185.40" ask for the same list.
    const auto price = f.price ? std::optional<wire::Decimal>(f.price->normalized()) : std::nullopt;
    // The normalized price goes in as units and scale, two optionals that are both absent when no
    // price is asked.
    optional(price ? std::optional<qint64>(price->units()) : std::nullopt);
    optional(price ? std::optional<int>(price->scale()) : std::nullopt);
    out << f.certificate << f.marketType << f.corrected << f.traded << f.ownForSale << f.ownBids << f.observed
        << f.multiBasis << f.priceCorrection << f.counterDemands << f.address << f.addressStatus << f.sortBy
        << f.first << f.count << f.displayCurrency;
    return key;
}

std::optional<CachedListAnswer> ListAnswerCache::find(const QByteArray &key, qint64 version)
{
    static metrics::Counter &hits = metrics::exchangeMetrics().listCacheHits.plain();
    static metrics::Counter &misses = metrics::exchangeMetrics().listCacheMisses.plain();
    State &s = *m_state;
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.entries.find(key);
    // An entry read at another version counts as a miss but stays kept until it is evicted or
    // overwritten by store.
    if (it == s.entries.end() || it->version != version) {
        misses.inc();
        return std::nullopt;
    }
    hits.inc();
    s.uses.splice(s.uses.begin(), s.uses, it->use);
    return it->answer;
}

void ListAnswerCache::store(const QByteArray &key, qint64 version, const CachedListAnswer &answer)
{
    State &s = *m_state;
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.entries.find(key);
    if (it == s.entries.end()) {
        // Evicts the back of uses, the least recently served key; capacity is at least 1, so uses
        // is not empty here.
        if (s.entries.size() >= s.capacity) {
            s.entries.remove(s.uses.back());
            s.uses.pop_back();
        }
        s.uses.push_front(key);
        it = s.entries.insert(key, State::Entry{});
        it->use = s.uses.begin();
    } else {
        // The key counts as served even when the older answer is turned away below.
        s.uses.splice(s.uses.begin(), s.uses, it->use);
        // A slower reader must not put an older answer back over a newer one.
        if (it->version > version)
            return;
    }
    it->version = version;
    it->answer = answer;
}

} // namespace exchange
