#pragma once
// Lot list pages already read, by who asked, what he asked and the data version they
// were read at. A page is served again only while the version it was read at is still
// the database's: every committed change a list may show (on any instance) raises it.
// Bounded: the least recently served page goes first.

#include <QByteArray>

#include <memory>
#include <optional>

namespace exchange {

struct LotListFilter;
struct LotViewer;
struct LotListView;

class LotListCache
{
public:
    explicit LotListCache(int capacity = 256);
    ~LotListCache();
    LotListCache(const LotListCache &) = delete;
    LotListCache &operator=(const LotListCache &) = delete;

    // Everything a page depends on besides the data: the session, every filter field
    // and whose flags the rows carry.
    static QByteArray keyOf(int sessionId, const LotListFilter &filter, const LotViewer &viewer);

    // The page read at `version`, if kept, and whether its session exists (an empty
    // page is refused by that). Countdowns are the caller's to count.
    bool find(const QByteArray &key, qint64 version, LotListView *view, bool *sessionKnown);
    void store(const QByteArray &key, qint64 version, const LotListView &view, bool sessionKnown);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace exchange
