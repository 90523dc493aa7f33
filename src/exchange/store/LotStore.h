#pragma once
// One lot as its card, bid panel and price model read it: its head (session, seller,
// currency, VAT, the session's price step), its full row, sort slots, delivery bases
// and their prices, shippers, the caller's latest bid; the currencies and courses its
// prices are shown in; the traders' observed lots.

#include "Currency.h"
#include "Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "LotShipper.h"
#include "LotSlots.h"

namespace exchange {

class Database;

struct LotHead
{
    qint64 id = 0;
    int sessionId = 0;
    qint64 sellerFirmId = 0;
    CurrencyInfo currency;
    QString vatRate;
    double stepPercent = 0;
    bool isAddress = false;         // offered in period 5 to one named buyer
    qint64 addressBuyerFirmId = 0;
};

// The currencies a session's lots may be in, each with its course to one display
// currency (unknown when the session has none).
struct DisplayCourses
{
    QHash<int, CurrencyInfo> info;
    QHash<int, Course> toDisplay;
};

struct LotBasis
{
    qint64 id = 0;
    QString name;
    bool basic = false;
};

// A sort slot with the basis' difference added, and its threshold price.
struct BasisSlotPrice
{
    int slot = 0;
    double quantity = 0;
    wire::Money startPrice;
    wire::Money curPrice;
    wire::Money priceDiff;
    wire::Money limitPrice;
};

struct LotSortRow
{
    int slot = 0;
    qint64 goodId = 0;
    double quantity = 0;
    wire::Money startPrice;
    wire::Money curPrice;
};

// Payment terms of a lot in the order the card lists them; none: not set.
enum PaymentTerm {
    DeliveriesCur,
    PrepaymentCur,
    PrepaymentTermCur,
    PrepaymentMomentCur,
    PrepaymentDayCur,
    Deferred1Cur,
    DeferredTerm1Cur,
    DeferredMomentCur,
    DeferredDayCur,
    kPaymentTerms
};

struct LotCardRow
{
    int numLot = 0;
    QString nameGood, wood, diameter, sizeGood, sort, location, standart, addInformation, unit;
    int hasCertificate = 0;
    int pcc = 0;
    int templateId = 0;
    int demandKind = 0;
    QString marketType;
    int mayCorrect = 0;
    int corrected = 0;
    QString termIds;
    int truncDeliveryMethod = 0;
    std::optional<int> statTerm;
    std::optional<int> deliveryMethod;
    QDate deliveryBegin, deliveryEnd; // invalid: not set
    std::array<std::optional<int>, kPaymentTerms> payment;
    QString uslOpl;
    double lotValue = 0;
    wire::Money startCost;
    wire::Money curCost;
    std::optional<qint64> timeLifeEndMs;
    std::optional<qint64> leaderFirmId;
    int bidCount = 0;
    qint64 updatedMs = 0;
    qint64 createdMs = 0;
    QString seller, sellerClient, sellerBranch;
    qint64 sellerClientId = 0;
    std::optional<qint64> sellerBranchId;
    QString periodTerm;               // of the statistical delivery term
    std::optional<int> methodId;      // the delivery method, when the lot has a known one
    QString methodName;
    std::optional<qint64> leaderBasisId;
    int callerSide = 0;               // of the caller's firm; 0 without one
};

// What the caller's firm last bid with on the lot.
struct OwnBidChoice
{
    qint64 clientId = 0;
    std::optional<qint64> branchId;
    std::optional<int> financeId;
};

struct LotCardData
{
    LotCardRow row;
    QVector<LotSortRow> sorts;
    QVector<LotBasis> bases; // the base basis first
    QVector<LotShipper> shippers; // in the lot's order
    std::optional<OwnBidChoice> ownBid; // none: no live bid of the caller's firm
};

class LotStore
{
public:
    explicit LotStore(Database &db) : m_db(db) {}

    std::optional<LotHead> head(qint64 lotId);
    std::optional<CurrencyInfo> currency(int code);
    // The session's course between two currencies; unknown for the same one or none.
    Course course(int sessionId, int from, int to);
    // Every currency with its course to `display` in the session; nullopt on a storage error.
    std::optional<DisplayCourses> displayCourses(int sessionId, int display);

    // The base basis first.
    std::optional<QVector<LotBasis>> bases(qint64 lotId);
    std::optional<QVector<BasisSlotPrice>> basisPrices(qint64 lotId, qint64 basisId);

    // Everything the card shows, as seen by the caller's firm; nullopt on a storage
    // error or when the lot is gone.
    std::optional<LotCardData> card(qint64 lotId, qint64 callerFirmId);

    // Adding twice keeps the first time it was added.
    bool observe(qint64 traderId, qint64 lotId, qint64 nowMs);
    bool forget(qint64 traderId, qint64 lotId);

private:
    Database &m_db;
};

} // namespace exchange
