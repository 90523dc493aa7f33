/*
 * Keeps recently read lot list pages in a least-recently-served cache guarded by one mutex.
 * Entries live in a hash keyed by the bytes keyOf produces, and each entry holds an iterator to
 * its key in a list whose front is the most recently served. find and store both move an entry to
 * the front, and store evicts from the back when the cache is full. A page is served only at
 * exactly the data version it was stored with.
 */
#include "LotListCache.h"

#include "LotMarket.h"

#include <QDataStream>
#include <QHash>

#include <list>
#include <mutex>

namespace exchange {

struct LotListCache::State
{
    struct Entry
    {
        qint64 version = 0;
        LotListView view;
        bool sessionKnown = false;
        // List splices and inserts do not invalidate other iterators, so this iterator stays valid
        // for the entry's whole life.
        std::list<QByteArray>::iterator use;
    };
    std::mutex lock;
    int capacity = 0;
    QHash<QByteArray, Entry> entries;
    std::list<QByteArray> uses; // most recently served first
};

LotListCache::LotListCache(int capacity) : m_state(std::make_unique<State>())
{
    // The capacity is at least 1, so evicting one entry always makes room for the new one.
    m_state->capacity = qMax(1, capacity);
}

LotListCache::~LotListCache() = default;

// The field order is part of the key: reordering changes every key. A filter field left out would
// let different filters share a page. Each optional is written as a presence flag followed by its
// value, so an absent value differs from any present one.
QByteArray LotListCache::keyOf(int sessionId, const LotListFilter &f, const LotViewer &v)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << sessionId << v.firmId << v.traderId << v.staff << v.allAddressLots;
    for (const QString &t : f.text)
        out << t;
    const auto optional = [&out](const auto &value) {
        out << value.has_value();
        if (value)
            out << *value;
    };
    optional(f.numLot);
    optional(f.value);
    optional(f.price);
    out << f.certificate << f.marketType << f.corrected << f.traded << f.ownForSale << f.ownBids << f.observed
        << f.multiBasis << f.priceCorrection << f.counterDemands << f.address << f.addressStatus << f.sortBy
        << f.first << f.count << f.displayCurrency;
    return key;
}

bool LotListCache::find(const QByteArray &key, qint64 version, LotListView *view, bool *sessionKnown)
{
    State &s = *m_state;
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.entries.find(key);
    // A version mismatch only misses. The stale entry stays until the next store replaces it or
    // eviction removes it.
    if (it == s.entries.end() || it->version != version)
        return false;
    s.uses.splice(s.uses.begin(), s.uses, it->use);
    *view = it->view;
    *sessionKnown = it->sessionKnown;
    return true;
}

void LotListCache::store(const QByteArray &key, qint64 version, const LotListView &view, bool sessionKnown)
{
    State &s = *m_state;
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.entries.find(key);
    if (it == s.entries.end()) {
        if (s.entries.size() >= s.capacity) {
            s.entries.remove(s.uses.back());
            s.uses.pop_back();
        }
        s.uses.push_front(key);
        it = s.entries.insert(key, State::Entry{});
        it->use = s.uses.begin();
    } else {
        // Recency is refreshed even when the page is not replaced. Example: a reader at version 5
        // storing after one at version 6 leaves the version 6 page in place.
        s.uses.splice(s.uses.begin(), s.uses, it->use);
        // A slower reader must not put an older page back over a newer one.
        if (it->version > version)
            return;
    }
    it->version = version;
    it->view = view;
    it->sessionKnown = sessionKnown;
}

} // namespace exchange
