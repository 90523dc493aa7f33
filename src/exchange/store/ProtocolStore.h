#pragma once
// The results of a trading session lot by lot, as the protocol of the session lists
// them: each lot's start and final figures, its bids, its deal (in force, or the last
// cancelled one with who cancelled it and how the lot came back), the counter demands
// met in period 3 and the approved address deal. A page of lots in lot-number order.

#include "Money.h"

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct ProtocolSessionRow
{
    int id = 0;
    QString name;
    QString tradingDate; // ISO
    int lotCount = 0;
};

struct ProtocolLotRow
{
    qint64 lotId = 0;
    int numLot = 0;
    QString sellerFirm;
    int currencyCode = 0;
    QString currencyName;
    int decimals = 2;
    int unitCode = 0;
    QString unitName;
    double quantity = 0;
    wire::Money startCost;
    wire::Money curCost;
    int lotStatus = 0; // 0 on offer, 1 sold, 2 withdrawn
    int bidCount = 0;  // every accepted bid, whatever became of it
    // The deal in force, else the last cancelled one; dealId 0 when the lot never had one.
    qint64 dealId = 0;
    bool dealCancelled = false;
    QString regNumber;
    wire::Money dealCost; // no VAT
    QString buyerFirm;
    QString cancelledBy; // the auctioneer's name
    qint64 cancelledMs = 0;
    int reopenedAt = 0; // 1 start price, 2 reached price, 0 not on record
    int cancelledDeals = 0;
    int counterCount = 0; // counter demands met by a correction in period 3
    wire::Money counterCost;
    int addressCount = 0; // address deals approved
    wire::Money addressCost;
    wire::Money finalCost; // set by the rule: the deal's cost in force, else the lot's price now
};

class ProtocolStore
{
public:
    explicit ProtocolStore(Database &db) : m_db(db) {}

    // Nullopt on a storage error; a session that does not exist reads as id 0.
    std::optional<ProtocolSessionRow> session(int sessionId);
    // Lots `first` (1-based, in lot-number order) to first + count - 1.
    std::optional<QVector<ProtocolLotRow>> page(int sessionId, int first, int count);

private:
    Database &m_db;
};

} // namespace exchange
