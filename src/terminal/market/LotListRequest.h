#pragma once
// The list request of the lot page: search values, content filter, certificate,
// display currency, market type, sort order and page, in the order the service
// reads them; and the operation that answers it.

#include <QString>
#include <QStringList>

namespace wire {
class RequestWriter;
}

namespace terminal {

struct LotListRequest
{
    // Codes of the "Отображать" filter (the item objects of cbDemandFilter).
    enum FilterCode {
        All = 0,
        CounterDemands = 1,
        Traded = 2,
        Corrected = 3, // the normal request, sent to GetCorrectedDemands
        OwnForSale = 4,
        OwnBuy = 5,
        Observed = 6,
        MultiBasis = 7,
        PriceCorrection = 8
    };
    static constexpr int kSearchFields = 9;

    int sectionId = 2;
    int sessionId = -1;
    // arrSaleFilter: lot number, name, species, diameter, size, sort, location,
    // lot volume, price; empty values are not sent.
    QStringList arrSaleFilter;
    int filterCode = All;
    int certificate = 0;   // item index of cbCertificateFilter, always sent
    bool update = true;    // UPDATE=1
    QString currencyCode;  // CODE_VAL_OUT; empty: the lot's own currency
    QString marketType;    // ID_MARKET_TYPE; empty: every market
    int sortBy = 0;        // item index of cbSortBy
    int start = 1;         // CUR_DEMAND, 1-based
    int count = 30;        // COUNT_DEMANDS

    // GetCorrectedDemands for the filter "Скорректированные", else GetSaleDemands.
    QString operation() const;
    wire::RequestWriter writer() const;
    // The request as sent (closed by '#').
    QString text() const;

    // The request key of search field `index` (0..8).
    static QString searchKey(int index);

    // Whether a change of lots not on this page (a bid, a new leader, a counter demand)
    // leaves the page as it is: it is not ordered or searched by price, and its content
    // filter follows neither bids nor counter demands. A lot that comes, goes or changes
    // what other filters read is never named by the exchange, so it still reloads.
    bool keptByChangesOfOtherLots() const;
};

} // namespace terminal
