#pragma once
// The lot list's statements: filters, sort and page of one session's lots with the
// flags each row has for the caller, and the sort slots of the rows that need them.
// Request values only ever become bound parameters: a statement is put together from
// fixed fragments, one per filter in use, and the sort order picks one of a fixed set
// of ORDER BY texts.

#include "Money.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace exchange {

class Database;

struct LotListFilter
{
    // Text the trader typed for NAME_GOOD, WOOD, DIAMETER, SIZE_GOOD, SORT, LOCATION;
    // found anywhere in the lot's text, letters in either case. Empty: any.
    std::array<QString, 6> text;
    std::optional<int> numLot;
    std::optional<double> value;
    std::optional<wire::Decimal> price; // matched by the lot market against the shown unit price
    int certificate = 0; // 0 all, 1 with, 2 without
    QString marketType;  // empty: every market
    bool corrected = false;
    bool traded = false;
    bool ownForSale = false;
    bool ownBids = false;
    bool observed = false;
    bool multiBasis = false;
    bool priceCorrection = false;
    bool counterDemands = false;
    // The address lots of period 5 in place of the lots on offer; `addressStatus` one
    // approval status (address::…), -1 any.
    bool address = false;
    int addressStatus = -1;
    int sortBy = 0; // 0..kSortCount-1
    // The page and the currency are the lot market's: the statement gets a limit and
    // an offset.
    int first = 1;  // 1-based number of the page's first lot
    int count = 30;
    int displayCurrency = 0; // 0: each lot in its own

    static constexpr int kSortCount = 8;
    static constexpr int kMaxPage = 100;
};

// Whom the rows' flags are for.
struct LotViewer
{
    qint64 firmId = 0;
    qint64 traderId = 0;
    bool staff = false; // sees every lot's counter demands
    bool allAddressLots = false; // else only those its firm sells or is offered
};

// One offered sort of a listed lot (which slot it is does not matter to the list).
struct LotListSlot
{
    double quantity = 0;
    wire::Money curPrice;
};

struct LotListRow
{
    // What a row is to the caller.
    enum Flag {
        Own = 1,            // the caller's firm sells it
        HasLeader = 2,      // someone bid on it
        OwnLead = 4,        // the caller's firm leads it
        Corrected = 8,
        Observed = 16,      // by the caller
        CounterDemands = 32, // queued ones the caller may know of
        PriceCorrection = 64 // PCC
    };

    qint64 id = 0;
    int numLot = 0;
    QString nameGood, sizeGood, wood, sort, diameter, location, vatRate, unit;
    double lotValue = 0;
    wire::Money curCost; // lot currency, without VAT
    int bidCount = 0;
    std::optional<qint64> timeLifeEndMs; // none: no countdown
    int currencyCode = 0;
    int decimals = 2; // of the lot's currency
    int flags = 0;
    int sortCount = 0;
    int addressStatus = -1; // of an address lot
    QVector<LotListSlot> sorts; // only after LotListQuery::loadSorts
    // What the caller's flags are made of, for a page read once for every caller.
    qint64 sellerFirmId = 0;
    qint64 leaderFirmId = 0;          // 0: nobody bid
    QVector<qint64> counterFirms;     // of its queued counter demands; only after loadCounterFirms

    bool has(Flag f) const { return (flags & f) != 0; }
};

struct LotListPage
{
    QVector<LotListRow> rows;
    int found = 0; // every lot that matches; 0 when the page is empty
    bool sessionKnown = false;
    double stepPercent = 0; // the session's price step
};

class LotListQuery
{
public:
    explicit LotListQuery(Database &db) : m_db(db) {}

    // One page (`limit` lots from `offset`) of the session's open lots in the filter's
    // order, without their sort slots. False on a storage error.
    bool fetch(int sessionId, const LotListFilter &filter, const LotViewer &viewer, int limit, int offset,
               LotListPage *page);
    // The data version: it differs from any read before once a change that a list may
    // show has committed (on any instance). Nullopt on a storage error.
    std::optional<qint64> dataVersion();
    // The sort slots of the rows at the indexes `which`.
    bool loadSorts(QVector<LotListRow> *rows, const QVector<int> &which);
    // The firms with queued counter demands on each row's lot.
    bool loadCounterFirms(QVector<LotListRow> *rows);
    // Which of `lots` the trader observes; nullopt on a storage error.
    std::optional<QSet<qint64>> observedAmong(qint64 traderId, const QVector<qint64> &lots);
    // Who observes which of `lots`: trader → lots; nullopt on a storage error.
    std::optional<QHash<qint64, QSet<qint64>>> observersOf(const QVector<qint64> &lots);

private:
    Database &m_db;
};

} // namespace exchange
