/*
 * Builds the lot page's list request. writer() adds the keys in a fixed order: search values only
 * when they are non-empty after sanitizing, one flag key for most content filters, and the page
 * window last. operation() picks the service by the filter, and keptByChangesOfOtherLots uses the
 * same fields to decide whether a page can stay after changes to other lots.
 */
#include "LotListRequest.h"

#include "WireText.h"

namespace terminal {

namespace {

// Indexed like arrSaleFilter: position i holds the key of search value i.
const char *const kSearchKeys[LotListRequest::kSearchFields] = {"NUM_LOT",  "NAME_GOOD", "WOOD",
                                                                "DIAMETER", "SIZE_GOOD", "SORT",
                                                                "LOCATION", "LOT_VALUE", "PRICE"};

// The key a content filter adds; none for "Все" and "Скорректированные".
const char *filterKey(int code)
{
    switch (code) {
    case LotListRequest::CounterDemands:
        return "ALL_ALTER_DEMANDS";
    case LotListRequest::Traded:
        return "ALL_BUY_DEMANDS";
    case LotListRequest::OwnForSale:
        return "SELF_DEMAND";
    case LotListRequest::OwnBuy:
        return "SELF_BUY_DEMAND";
    case LotListRequest::Observed:
        return "OBSERVED_DEMANDS";
    case LotListRequest::MultiBasis:
        return "MULTIPLE_BASIS_DEMANDS";
    case LotListRequest::PriceCorrection:
        return "PCC";
    default:
        // All, Corrected and any unknown code add no key.
        return nullptr;
    }
}

} // namespace

QString LotListRequest::searchKey(int index)
{
    return index >= 0 && index < kSearchFields ? QLatin1String(kSearchKeys[index]) : QString();
}

QString LotListRequest::operation() const
{
    return filterCode == Corrected ? QStringLiteral("GetCorrectedDemands") : QStringLiteral("GetSaleDemands");
}

wire::RequestWriter LotListRequest::writer() const
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), sectionId).add(QStringLiteral("ID_SESSION"), sessionId);
    // A list shorter than nine sends only the values it has.
    for (int i = 0; i < kSearchFields && i < arrSaleFilter.size(); ++i) {
        // Typed text goes as typed; only what would cut the request is dropped.
        const QString value = wire::sanitizeUserValue(arrSaleFilter.at(i));
        if (!value.isEmpty())
            w.add(searchKey(i), value);
    }
    // For example, filter 6 adds OBSERVED_DEMANDS=1, while filter 3 adds nothing and changes the
    // operation instead.
    if (const char *key = filterKey(filterCode))
        w.add(QLatin1String(key), 1);
    w.add(QStringLiteral("CERTIFICATE"), certificate);
    if (update)
        w.add(QStringLiteral("UPDATE"), 1);
    if (!currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), currencyCode);
    if (!marketType.isEmpty())
        w.add(QStringLiteral("ID_MARKET_TYPE"), marketType);
    w.add(QStringLiteral("SORTBY"), sortBy);
    w.add(QStringLiteral("CUR_DEMAND"), start);
    w.add(QStringLiteral("COUNT_DEMANDS"), count);
    return w;
}

QString LotListRequest::text() const
{
    return wire::requestText(operation(), writer());
}

bool LotListRequest::keptByChangesOfOtherLots() const
{
    // Item 7 of the sort combo and search field 8, the price.
    constexpr int kByPrice = 7;
    constexpr int kPriceSearch = 8;
    const bool priceSearched = arrSaleFilter.size() > kPriceSearch && !arrSaleFilter.at(kPriceSearch).trimmed().isEmpty();
    // For example, Observed, sorted by item 0 with no price typed, gives true; Traded, or sort
    // item 7, gives false.
    return sortBy != kByPrice && !priceSearched && filterCode != Traded && filterCode != OwnBuy
           && filterCode != CounterDemands;
}

} // namespace terminal
