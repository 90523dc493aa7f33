#pragma once
// The lot list's statements: filters, sort and page of one session's lots with the
// flags each row has for the caller, and the sort slots of the rows that need them.
// Request values only ever become bound parameters: a statement is put together from
// fixed fragments, one per filter in use, and the sort order picks one of a fixed set
// of ORDER BY texts.

#include <QString>
#include <QVariant>
#include <QVector>

#include <array>

namespace wire {
class ResponseRecord;
}

namespace exchange {

class Database;
struct Principal;

struct LotListFilter
{
    int sessionId = -1;
    // GLOB patterns of NAME_GOOD, WOOD, DIAMETER, SIZE_GOOD, SORT, LOCATION; empty: any.
    std::array<QString, 6> text;
    bool hasNumLot = false;
    int numLot = 0;
    bool hasValue = false;
    double value = 0;
    bool hasPrice = false; // PRICE: matched by the caller against the shown unit price
    double price = 0;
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
    int sortBy = 0; // 0..7, see LotQuery::kSortCount
    int first = 1;  // 1-based number of the page's first lot
    int count = 30;
    int displayCurrency = 0; // CODE_VAL_OUT; 0 = the lot's own
};

// One offered sort of a listed lot (which slot it is does not matter to the list).
struct LotListSlot
{
    double quantity = 0;
    double curPrice = 0;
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
    double curCost = 0; // lot currency, without VAT
    int bidCount = 0;
    QVariant timeLifeEndMs; // null: no countdown
    int currencyCode = 0;
    int flags = 0;
    int sortCount = 0;
    QVector<LotListSlot> sorts; // only after LotQuery::loadSorts

    bool has(Flag f) const { return (flags & f) != 0; }
};

struct LotListPage
{
    QVector<LotListRow> rows;
    int found = 0; // every lot that matches; 0 when the page is empty
    bool sessionKnown = false;
    double stepPercent = 0; // the session's price step
};

class LotQuery
{
public:
    static constexpr int kSortCount = 8;
    static constexpr int kMaxPage = 100;

    enum class Refusal { None, BadNumber, BadLotNumber };

    // Reads the list request; the first value that cannot be a number of its kind is
    // reported (`field` names it).
    static Refusal parse(const wire::ResponseRecord &args, LotListFilter *filter, QString *field);

    // A GLOB pattern that finds `typed` anywhere, letters in either case (Cyrillic
    // too; е and ё alike), every other character literally.
    static QString containsPattern(const QString &typed);
    // Traders act for a firm; everyone else (auctioneers, observers, the regulator)
    // sees the market as a whole.
    static bool isStaff(const Principal &who);
    // A number as traders type it: blanks as thousands separators, ',' or '.'.
    static bool parseNumber(const QString &typed, double *value);

    explicit LotQuery(Database &db) : m_db(db) {}

    // One page (`limit` lots from `offset`) in the filter's order, without their sort
    // slots. False on a storage error.
    bool fetch(const LotListFilter &filter, const Principal &who, int limit, int offset, LotListPage *page,
               QString *error);
    // The sort slots of the rows at the indexes `which`.
    bool loadSorts(QVector<LotListRow> *rows, const QVector<int> &which, QString *error);

private:
    Database &m_db;
};

} // namespace exchange
