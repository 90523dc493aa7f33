#pragma once
// What the deals page reads: one session's deals in force as a filtered, sorted page
// with totals, and one deal with everything its card and information document show.

#include "LotShipper.h"
#include "Money.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace exchange {

class Database;

// Who may see a deal: its two firms, and the exchange staff.
struct DealHead
{
    qint64 id = 0; // 0: no such deal
    int sessionId = 0;
    qint64 lotId = 0;
    qint64 bidId = 0;
    qint64 sellerFirmId = 0;
    qint64 buyerFirmId = 0;
    int status = 0;
};

struct DealListFilter
{
    enum Show { All = 0, Own = 1, Unreliable = 3 };
    // The sort keys the terminal sends, in the column order of the page.
    static constexpr int kOrderCount = 11;
    static constexpr int kMaxPage = 500;

    int show = All;
    std::optional<int> numLot;
    QString regNumber; // part of the registration number
    QString marketType;
    int order = 0; // 0..kOrderCount-1
    int first = 1;
    int count = 30;
    int sumCurrency = 0; // totals: SUM_DEALS over deals in this currency
    int displayCurrency = 0; // rows' amounts shown in this currency (0: their own)
    int volumeUnit = 0;  // VOL_DEALS over deals in this unit
};

struct DealListRow
{
    qint64 id = 0;
    QString regNumber;
    int numLot = 0;
    QString nameGood, wood, sizeGood, diameter, sort, location;
    double lotValue = 0;
    wire::Money cost; // no VAT
    wire::Money sum;  // with VAT
    int pcc = 0;
    QString currency;
    int currencyCode = 0;
    int decimals = 2;
    bool own = false;
};

struct DealListPage
{
    int found = 0;
    QVector<DealListRow> rows;
    wire::Money sumDeals; // at the sum currency's decimals
    double volumeDeals = 0;
};

struct DealUnit
{
    int code = 0;
    QString shortName;
};

struct DealSortLine
{
    int slot = 0;
    qint64 goodId = 0;
    wire::Money price;
    double quantity = 0;
};

// A party of the document: firm types 1 seller, 2 buyer, 4 seller's client, 3 buyer's
// client, 6 seller's branch, 5 buyer's branch.
struct DealParty
{
    int type = 0;
    QString name;
    QString regNumber;
};

struct DealCard
{
    DealHead head;
    QString regNumber;
    int seq = 0;
    int numLot = 0;
    QString nameGood, wood, diameter, sizeGood, sort, location, standart, addInformation;
    QString unitShort, unitName;
    QString currency;
    int currencyCode = 0;
    int decimals = 2;
    QString vatRate;
    int pcc = 0;
    int templateId = 0;
    QString basisName;
    double lotValue = 0;
    wire::Money cost, vatSum, sum;
    QString periodTerm, methodName;
    std::optional<int> methodId;
    QDate deliveryBegin, deliveryEnd;
    QString uslOpl;
    QVector<DealSortLine> sorts;
    QVector<LotShipper> shippers;
    QVector<DealParty> parties; // seller, buyer, then clients and branches that are set
    QString sellerTrader, sellerTraderReg, buyerTrader, buyerTraderReg;
};

class DealQuery
{
public:
    explicit DealQuery(Database &db) : m_db(db) {}

    // nullopt on a storage error; id 0 when there is no such deal (or it was cancelled).
    std::optional<DealHead> head(qint64 dealId);
    // `viewerFirm` 0: the exchange staff, who see every deal.
    std::optional<DealListPage> page(int sessionId, qint64 viewerFirm, const DealListFilter &f);
    std::optional<QVector<DealUnit>> units(int sessionId, qint64 viewerFirm, int show);
    std::optional<DealCard> card(qint64 dealId);

private:
    Database &m_db;
};

} // namespace exchange
