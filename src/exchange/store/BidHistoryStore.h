#pragma once
// Every accepted bid of one lot in the order it was placed (the bids' ids, as the index
// (lot_id, id) keeps them), a page at a time, with who placed it and its sort prices;
// and the lot's start figures the history is drawn from.

#include "LotSlots.h"
#include "Money.h"

#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace exchange {

class Database;

struct BidHistoryStart
{
    int numLot = 0;
    wire::Money startCost; // at the base basis
    int bidCount = 0;      // every bid of the lot, whatever its status
    std::array<qint64, kLotSlots> goodIds{};   // 0: the slot is not offered
    std::array<double, kLotSlots> quantities{};
    std::array<wire::Money, kLotSlots> startPrices{};
};

struct BidHistoryRow
{
    int number = 0; // 1-based, in the lot
    qint64 createdMs = 0;
    wire::Money cost; // the bid's own total, at its basis
    int status = 0;
    qint64 firmId = 0;
    QString firmName, clientName, traderName;
    QString basisName; // the lot's basis the bid named; empty when the lot has none by its id
    std::array<bool, kLotSlots> priced{};
    std::array<wire::Money, kLotSlots> prices{}; // at the bid's basis
    std::array<double, kLotSlots> quantities{};
};

class BidHistoryStore
{
public:
    explicit BidHistoryStore(Database &db) : m_db(db) {}

    // Nullopt on a storage error or when the lot is gone; amounts at `decimals`.
    std::optional<BidHistoryStart> start(qint64 lotId, int decimals);
    // Bids `first` (1-based) to first + count - 1; nullopt on a storage error.
    std::optional<QVector<BidHistoryRow>> page(qint64 lotId, int decimals, int first, int count);

private:
    Database &m_db;
};

} // namespace exchange
