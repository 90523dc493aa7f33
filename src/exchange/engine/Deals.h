#pragma once
// Deals of traded lots: a lot whose countdown ran out with a leader has a due deal;
// the auctioneer's terminal creates due deals and, at the end of a period, deals for
// every traded lot. Creation runs once per lot however many terminals ask at once.

#include "Guard.h"
#include "store/DealQuery.h"
#include "store/DealStore.h"
#include "store/ProtocolStore.h"

namespace exchange {

class Clock;
class Database;

// What one creation run did: lots that could not be settled are skipped (and named),
// the run fails only when the database itself is out of reach.
struct DealRun
{
    int made = 0;
    QVector<qint64> skippedLots;
    bool failed = false;
};

// A deal's amounts in the lot's currency.
struct DealSums
{
    wire::Money cost; // the lines' rounded amounts, no VAT
    wire::Money vatSum;
    wire::Money sum; // the lines' costs with VAT
};

// Which lots of a session's protocol: a page in lot-number order.
struct ProtocolQuery
{
    static constexpr int kMaxPage = 500;
    static constexpr int kMaxFirst = 1000000; // far above the lots any session holds
    int first = 1; // 1-based position of the first lot of the page
    int count = kMaxPage;
};

// The results of a session lot by lot, read at `madeMs` (the exchange's clock).
struct SessionProtocol
{
    ProtocolSessionRow session;
    qint64 madeMs = 0;
    QVector<ProtocolLotRow> lots;
};

// How a cancelled deal's lot returns to trading.
enum class ReopenAt { StartPrice = 1, ReachedPrice = 2 };

class Deals
{
public:
    explicit Deals(const Clock &clock) : m_clock(clock) {}

    // Traded lots of the session still without a deal.
    Outcome<int> awaiting(Guard &g, const SessionRef &ref);
    // Deals for every traded lot of the session.
    Outcome<Done> fixAll(Guard &g, const SessionRef &ref);
    // Deals for the lots whose countdown ended.
    Outcome<Done> createDue(Guard &g, const SessionRef &ref);

    // The deals page: deals in force the caller may see (staff: all, a firm: its own).
    // Amounts go into f.displayCurrency by the session's course where there is one; a
    // row without a course keeps its own currency (its VALUTA says which).
    Outcome<DealListPage> list(Guard &g, const SessionRef &ref, const DealListFilter &f);
    Outcome<QVector<DealUnit>> units(Guard &g, const SessionRef &ref, int show);
    // The same for the card's prices and sums (`displayCurrency` 0: its own).
    Outcome<DealCard> card(Guard &g, const SessionRef &ref, qint64 dealId, int displayCurrency = 0);
    // The auctioneer cancels a deal: it stays on record as cancelled and its lot trades
    // again without a leader, at its start prices or at the prices it reached.
    Outcome<Done> cancel(Guard &g, const SessionRef &ref, qint64 dealId, ReopenAt at);
    // The protocol of the session for the staff (the auctioneers and the regulator): every
    // lot with its figures, its deal and what became of it, a page at a time.
    Outcome<SessionProtocol> protocol(Guard &g, const SessionRef &ref, const ProtocolQuery &q);

    // Creates the deal of a lot with a leading bid in its own transaction; `created`
    // false when the lot has no leader or already has its deal. False on a storage error.
    // With `actor` (a staff member's request) the deal is put on the audit trail in the
    // same transaction; the exchange's own scheduled deals have none.
    static bool createDeal(Database &db, qint64 lotId, qint64 nowMs, bool *created, QString *regNumber = nullptr,
                           Guard *actor = nullptr);
    // Deals for the session's lots whose countdown ended by `nowMs` (all traded lots
    // with `all`). A lot that cannot be settled is logged and skipped.
    static DealRun createDeals(Database &db, int sessionId, qint64 nowMs, bool all, Guard *actor = nullptr);
    // The sums of a deal of these lines; refused when they do not fit.
    static std::optional<DealSums> sums(const QString &vatRate, const QVector<DealLine> &lines, int decimals);
    // "02/ddmmyyyy-nnn".
    static QString registrationNumber(const QString &sectionCode, const QString &isoDate, int seq);

private:
    const Clock &m_clock;
};

} // namespace exchange
