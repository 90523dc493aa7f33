#pragma once
// The protocol of a trading session ("Протокол торгов"): the answer of GetDealsProtocol
// read with every value checked, pages joined, and written as one XLSX workbook that
// prints on A4 landscape.
//
// A caller asks for CUR_RECORD=1, reads the answer, and while the protocol is not
// complete asks again from first + lots.size() and appends that page; then writes it.

#include "Money.h"

#include <QString>
#include <QVector>

namespace report {

struct ProtocolLot
{
    int numLot = 0;
    qint64 lotId = 0;
    QString seller;
    int currencyCode = 0;
    QString currency;
    int decimals = 0; // of the currency: every amount of the lot has exactly these
    int unitCode = 0;
    QString unit;
    wire::Decimal quantity;
    wire::Money startCost, finalCost;
    int bids = 0;
    int lotState = 0;  // 0 on offer, 1 sold, 2 withdrawn
    int dealState = 0; // 0 no deal, 1 made, 2 cancelled
    qint64 dealId = 0;
    QString regNumber, buyer, cancelledBy, cancelledTime;
    int reopenedAt = 0; // a cancelled deal's lot came back at 1 its start, 2 its reached price
    int cancelledDeals = 0;
    int counterCount = 0;
    wire::Money counterCost;
    int addressCount = 0;
    wire::Money addressCost;
};

struct ResultsProtocol
{
    int sessionId = 0;
    QString sessionName;
    QString tradeDate; // dd.MM.yyyy
    QString madeAt;    // dd.MM.yyyy hh:mm:ss, the exchange's clock
    int lotCount = 0;  // every lot of the session
    int first = 1;     // 1-based position of lots.first()
    QVector<ProtocolLot> lots;

    bool isComplete() const { return first == 1 && lots.size() == lotCount; }
};

// Sums of one currency and unit, exact.
struct ProtocolTotal
{
    int currencyCode = 0;
    QString currency;
    int unitCode = 0;
    QString unit;
    int lots = 0;
    wire::Decimal quantity;
    wire::Money startCost, finalCost;
    int deals = 0; // deals in force
    wire::Money dealsCost;
};

inline constexpr int kMaxProtocolLots = 100000;

// One answer (a page). Refused, with the reason in `error` and an empty protocol back:
// a record or field out of shape, a count, length or amount out of its range, an amount
// finer than its currency, lots out of order.
ResultsProtocol readResultsProtocol(const QString &answerText, QString *error);
// Appends the next page: the same session and lot count, starting where `whole` ends.
bool appendResultsPage(ResultsProtocol &whole, const ResultsProtocol &page, QString *error);
// By currency, then unit; false when a sum does not fit.
bool protocolTotals(const ResultsProtocol &p, QVector<ProtocolTotal> *totals, QString *error);
// The whole protocol (every lot of the session) as one workbook at `path`, written beside
// it first and renamed into place.
bool writeResultsProtocol(const ResultsProtocol &protocol, const QString &path, QString *error);

} // namespace report
