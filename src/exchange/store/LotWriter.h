#pragma once
// Puts a new lot (sale demand) with its sort slots, delivery bases and shippers into
// the database. Used by the demo data and the operators' lot import; runs inside the
// caller's transaction.

#include "Money.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <array>

namespace exchange {

class Database;

struct NewLotBasis
{
    QString name;
    int conditionId = 0;                       // delivery_conditions.id, 0 when none
    // Per unit, rounded to the lot currency by its rule; the difference is added to the
    // lot's slot price.
    std::array<wire::Decimal, 6> priceDiff{};
    std::array<wire::Decimal, 6> limitPrice{};
};

struct NewLotShipper
{
    QString name;
    QString location;
    std::array<double, 6> quantities{};        // per slot; the volume is their sum
};

struct NewLot
{
    int sessionId = 0;
    int numLot = 0;                            // 0: the next free number of the session
    qint64 sellerFirmId = 0;
    qint64 sellerClientId = 0;
    qint64 sellerBranchId = 0;                 // 0: none
    qint64 sellerTraderId = 0;                 // 0: none
    QString nameGood, wood, diameter, sizeGood, sort, location, standart, addInformation;
    int unitCode = 0;
    bool hasCertificate = false;
    int currencyCode = 0;
    QString vatRate;
    int pcc = 0;
    int templateId = 1;
    int demandKind = 0;
    QString marketType;                        // empty: none
    bool mayCorrect = true;
    QString termIds;                           // delivery periods a buyer may choose, "1,2,32"
    int statTerm = 0;                          // 0: none
    int deliveryMethod = 0;
    int truncDeliveryMethod = 0;
    QDate deliveryDateBegin, deliveryDateEnd;
    // Payment terms; -1 where none.
    int deliveriesCur = -1, prepaymentCur = -1, prepaymentTermCur = -1, prepaymentMomentCur = -1,
        prepaymentDayCur = -1, deferred1Cur = -1, deferredTerm1Cur = -1, deferredMomentCur = -1,
        deferredDayCur = -1;
    QString uslOpl;
    std::array<double, 6> quantity{};          // a slot with quantity 0 is not offered
    std::array<wire::Decimal, 6> startPrice{}; // in whole units of the currency: finer is refused
    QVector<NewLotBasis> bases;                // the first one is the lot's base basis
    QVector<NewLotShipper> shippers;
    // An address lot (period 5) is offered to one buyer firm's client; `addressAccepted`
    // says whether that buyer accepted the offer.
    bool isAddress = false;
    qint64 addressBuyerFirmId = 0;
    qint64 addressBuyerClientId = 0;
    qint64 addressBuyerBranchId = 0;           // 0: none
    bool addressAccepted = true;
    qint64 createdMs = 0;                      // 0: now
};

class LotWriter
{
public:
    explicit LotWriter(Database &db) : m_db(db) {}

    // The new lot's id, or 0 with `error`.
    qint64 insert(const NewLot &lot, QString *error);

    // One slot's price step: start price × percentage / 100 rounded by the currency
    // rule, at least one smallest unit; refused when it does not fit.
    static std::optional<wire::Money> priceStep(const wire::Money &startPrice, double stepPercent);

private:
    Database &m_db;
};

} // namespace exchange
