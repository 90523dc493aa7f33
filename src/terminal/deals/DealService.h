#pragma once
// The deals page's exchange operations: the list and its units, the cancellation,
// and the card and document reads of one deal. Refusals come back to the caller
// (the page decides by ErrCode what to show); transport and SOAP failures are
// reported by the gateway.

#include "service/ServiceGateway.h"

#include <QStringList>

namespace terminal {

struct SessionContext;

// The GetDeals request as the page's controls give it; empty texts are not sent.
struct DealListRequest
{
    int sectionId = 2;
    int sessionId = -1;
    int selfDeal = 0;          // object of cbDealFilter
    QString numLot;            // search row, lot number
    QString numDeal;           // search row, deal code
    QString marketType;        // ID_MARKET_TYPE; empty: every market
    int order = 1;             // object of cbDealsOrder
    QString displayCurrency;   // CODE_VAL_OUT_DEAL; empty: the deals' own currencies
    QString unitCode;          // CODE_ED_IZM
    int start = 1;             // CUR_DEAL, 1-based
    QString sumCurrency;       // CODE_VAL_OUT, the totals' currency
    int count = 30;            // COUNT_DEALS

    // The sort key of an order object: 1 NUM_LOT .. 11 NUM_DEAL; anything else NUM_LOT.
    static QString orderKey(int order);
    wire::RequestWriter writer() const;
    QString text() const;
};

// Short unit names with their codes, in answer order.
class DealUnits
{
public:
    // More units than any session trades in, or longer names, are no answer to read whole.
    static constexpr int kMaxUnits = 100;
    static constexpr int kMaxNameLength = 32;

    static DealUnits read(const QString &response);
    QStringList names() const;
    // The code of a short name; empty when it is not listed.
    QString codeOf(const QString &name) const;
    bool isEmpty() const { return m_pairs.isEmpty(); }

private:
    QStringList m_pairs; // name, code, name, code, ...
};

class DealService
{
public:
    DealService(ServiceGateway &gateway, const SessionContext &ctx) : m_gateway(gateway), m_ctx(ctx) {}

    // `onFailure` Silent: a reading of the window's own, whose failure the user did not ask for.
    TradeCall GetDeals(const DealListRequest &request, OnFailure onFailure = OnFailure::ShowException);
    TradeCall GetDealsEdIzm(int selfDeal);
    // START_CUR_SIGN 1: the lot goes back at its start price, 2: at the price it reached.
    TradeCall DelDeal(int dealId, bool atStartPrice);
    // `displayCurrencyCode` empty: the deal's own currency.
    TradeCall GetGoodByDeal(int dealId, const QString &displayCurrencyCode);
    // GetFirmsParamsByDeal, GetTradersParamsByDeal, GetCargoParamsByDeal, GetDealParamsByID.
    TradeCall documentPart(const QString &operation, int dealId);
    // A page of the session's results protocol; refusals and failures come back unshown.
    TradeCall GetDealsProtocol(int first, int count);

    static QString unitsRequest(const SessionContext &ctx, int selfDeal);
    static QString delDealRequest(const SessionContext &ctx, int dealId, bool atStartPrice);
    static QString goodByDealRequest(const SessionContext &ctx, int dealId, const QString &displayCurrencyCode);
    static QString dealRequest(const SessionContext &ctx, int dealId);

private:
    ServiceGateway &m_gateway;
    const SessionContext &m_ctx;
};

} // namespace terminal
