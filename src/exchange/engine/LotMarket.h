#pragma once
// The lot market as the terminal's lot page sees it: the paged, filtered and sorted lot
// list (in the caller's display currency, with the caller's row flags), a lot's full
// information for the card, the bid panel and the price model, its delivery bases and
// basis prices, the trader's observed lots and the finance sources of a lot.

#include "Guard.h"
#include "store/BidHistoryStore.h"
#include "store/LotListQuery.h"
#include "store/LotStore.h"
#include "store/ReferenceStore.h"

namespace exchange {

class Clock;

// A list row as the caller sees it, in the display currency.
struct LotListItem
{
    LotListRow lot;
    QString currency; // its name_eng
    int decimals = 2;
    QString vat;           // the rate counted
    wire::Money goodPrice; // per unit without VAT
    wire::Money cost;      // with VAT, as the card sums it slot by slot
    std::optional<qint64> remainingSec; // of its countdown; none without one
};

struct LotListView
{
    QVector<LotListItem> rows;
    int found = 0; // every lot that matches
    double stepPercent = 0;
};

// A sort slot at the base basis, in the lot's currency, without VAT; all 0 for a slot
// the lot does not offer.
struct LotCardSlot
{
    qint64 goodId = 0;
    double quantity = 0;
    wire::Money startPrice;
    wire::Money curPrice;
    wire::Money step;
};

struct LotCard
{
    LotHead head;
    LotCardRow lot; // the seller's names are empty when the caller may not see them
    std::array<LotCardSlot, kLotSlots> slots;
    QVector<LotBasis> bases; // the base basis first
    qint64 baseBasisId = 0;  // 0: no base basis
    QString baseBasisName;
    qint64 leaderBasisId = 0; // of the leading bid, else the base basis
    bool hasLeader = false;
    bool ownLead = false; // the caller's firm leads
    std::optional<qint64> remainingSec;
    QVector<LotShipper> shippers;
    std::optional<OwnBidChoice> ownBid;
};

// A basis by id, else by its name (letter case ignored), else the base one.
struct BasisChoice
{
    qint64 id = 0;
    QString name;
};

struct BasisSlot
{
    wire::Money startPrice;
    wire::Money curPrice;
    wire::Money step;
    wire::Money limitPrice;
};

// A basis' prices per slot in the lot's currency, and the lot's cost at them with VAT
// in the display currency.
struct BasisPrices
{
    LotBasis basis;
    CurrencyInfo currency;
    CurrencyInfo shownIn;
    std::array<BasisSlot, kLotSlots> slots;
    bool withLimits = false; // threshold prices are shown to the seller and the staff only
    wire::Money cost;
};

enum class ObservedChange { Add, Remove, Unknown };

// Which page of a lot's bid history, in which currency.
struct BidHistoryQuery
{
    static constexpr int kMaxPage = 500;
    static constexpr int kMaxFirst = 1000000; // far above the bids any lot gets
    qint64 lotId = 0;
    int first = 1; // 1-based number of the first bid of the page
    int count = 200;
    int displayCurrency = 0; // 0: the lot's own
};

// One bid as the caller may see it: another firm's bid without names unless the caller
// is staff.
struct BidHistoryItem
{
    int number = 0;
    qint64 createdMs = 0;
    wire::Money cost; // the bid's total at its basis, without VAT, in `shownIn`
    int status = 0;   // 0 leading, 1 outbid, 2 removed by the auctioneer, 3 won
    bool own = false; // the caller's firm placed it
    QString firm, client, trader, basis;
    std::array<wire::Money, kLotSlots> prices{}; // per unit at its basis; 0 for a slot it has none
};

struct BidHistory
{
    qint64 lotId = 0;
    int numLot = 0;
    CurrencyInfo shownIn;
    wire::Money startCost;
    std::array<qint64, kLotSlots> goodIds{};
    std::array<wire::Money, kLotSlots> startPrices{};
    int total = 0; // every bid of the lot
    QVector<BidHistoryItem> bids;
};

class LotMarket
{
public:
    // ErrCode of a list that cannot be read just now: the terminal keeps the page it
    // shows, silently, and asks again at its next refresh.
    static constexpr int kListUnavailable = 101;

    explicit LotMarket(Clock &clock) : m_clock(clock) {}

    // `forEveryone`: the rows carry no caller's flags, but what they are made of
    // (LotListRow::sellerFirmId …) for any caller; only for filters that do not depend
    // on the caller.
    Outcome<LotListView> list(Guard &g, const SessionRef &ref, const LotListFilter &filter, bool forEveryone = false);
    // Which of `lots` the caller observes (the flag a page read for everyone lacks).
    Outcome<QSet<qint64>> observedAmong(Guard &g, const QVector<qint64> &lots);
    // What the lists are read at: it differs from any version read before once a change
    // a list may show has committed, on any instance. Read it before the list: a list
    // read after may be newer than its version says, never older.
    Outcome<qint64> dataVersion(Guard &g);
    // Whole seconds left of a countdown ending at `endMs`; none without one.
    std::optional<qint64> remainingSec(const std::optional<qint64> &endMs) const;
    Outcome<LotCard> card(Guard &g, const SessionRef &ref, qint64 lotId);
    // The lot as it was published, before its first correction (as it is when it was
    // never corrected); dated when it was published.
    Outcome<LotCard> original(Guard &g, const SessionRef &ref, qint64 lotId);
    Outcome<QVector<LotBasis>> bases(Guard &g, const SessionRef &ref, qint64 lotId);
    // `displayCurrency` 0: the lot's own; `askLimits`: threshold prices too, if the
    // caller may see them.
    Outcome<BasisPrices> basisPrices(Guard &g, const SessionRef &ref, qint64 lotId, const BasisChoice &which,
                                     int displayCurrency, bool askLimits);
    // The lot's accepted bids in order, a page at a time, and its start figures.
    Outcome<BidHistory> bidHistory(Guard &g, const SessionRef &ref, const BidHistoryQuery &q);
    Outcome<Done> changeObserved(Guard &g, const SessionRef &ref, qint64 lotId, ObservedChange change);
    // The exchange's finance sources; asked for a lot (`lotId` > 0), the lot must exist.
    Outcome<QVector<NamedId>> financeSources(Guard &g, const SessionRef &ref, qint64 lotId);

private:
    Clock &m_clock;
};

} // namespace exchange
