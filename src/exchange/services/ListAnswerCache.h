#pragma once
// Lot list answers already given, by who asked, what he asked and the data version they
// were read at. An answer is given again only while the version it was read at is
// still the database's: every committed change a list may show, on any instance,
// raises it. Countdowns follow the clock, not the data: an answer is kept with a gap
// for each, filled when it is served. Bounded: the least recently served goes first.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

namespace exchange {

struct LotListFilter;
struct Principal;

struct CachedListAnswer
{
    bool result = true;
    QString errMsg;
    int errCode = 0;
    int allCount = 0;
    int findCount = 0;
    // The answer text around its gaps: text[0], gap 0, text[1], …. A row's gaps are its
    // countdown, and when read for every caller (`forEveryone`) before and after it the
    // caller's own flags (see LotOperations). One countdown end time (ms) per row, none
    // where the row has no countdown.
    QStringList text;
    QVector<std::optional<qint64>> countdownEnds;
    // What each row's flags for a caller are made of, when read for every caller.
    struct RowFacts
    {
        qint64 lotId = 0;
        qint64 sellerFirmId = 0;
        qint64 leaderFirmId = 0; // 0: nobody bid
        QVector<qint64> counterFirms;
    };
    bool forEveryone = false;
    QVector<RowFacts> facts;
};

class ListAnswerCache
{
public:
    explicit ListAnswerCache(int capacity = 256);
    ~ListAnswerCache();
    ListAnswerCache(const ListAnswerCache &) = delete;
    ListAnswerCache &operator=(const ListAnswerCache &) = delete;

    // Everything an answer depends on besides the data: which list, the session, every
    // filter field and whose flags the rows carry (firm, trader and role; a default
    // Principal for an answer read for every caller).
    static QByteArray keyOf(int list, int sessionId, const LotListFilter &filter, const Principal &who);

    // The answer read at `version`, if kept.
    std::optional<CachedListAnswer> find(const QByteArray &key, qint64 version);
    void store(const QByteArray &key, qint64 version, const CachedListAnswer &answer);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace exchange
