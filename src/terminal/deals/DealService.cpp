/*
 * Builds the deals page's exchange requests. A private writer for each operation fills the wire
 * fields from the session context and the arguments. The same writers serve the static *Request
 * text builders and the gateway calls, so both send the same fields. The gateway calls differ in
 * their context guard and in how refusals and failures are reported. DealUnits keeps the short
 * unit names of a GetDealsEdIzm answer paired with their codes.
 */
#include "DealService.h"

#include "app/SessionContext.h"

namespace terminal {

namespace {

// Indexed by order - 1: order 1 is NUM_LOT, 10 is PRICE_DEAL and 11 is NUM_DEAL.
const char *const kOrderKeys[] = {"NUM_LOT", "REG_NUM",  "NAME_GOOD", "WOOD",       "DIAMETER", "SIZE",
                                  "SORT",    "LOCATION", "LOT_VALUE", "PRICE_DEAL", "NUM_DEAL"};

wire::RequestWriter unitsWriter(const SessionContext &ctx, int selfDeal)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), ctx.iSessionID).add(QStringLiteral("SELF_DEAL"), selfDeal);
    return w;
}

wire::RequestWriter delDealWriter(const SessionContext &ctx, int dealId, bool atStartPrice)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEAL"), dealId)
        .add(QStringLiteral("START_CUR_SIGN"), atStartPrice ? 1 : 2);
    return w;
}

wire::RequestWriter dealWriter(const SessionContext &ctx, int dealId, const QString &displayCurrencyCode = {})
{
    wire::RequestWriter w;
    // CODE_VAL_OUT_DEAL is written first and only when a code is given. dealRequest and
    // documentPart never send it.
    if (!displayCurrencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT_DEAL"), displayCurrencyCode);
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEAL"), dealId);
    return w;
}

} // namespace

QString DealListRequest::orderKey(int order)
{
    // Example: order 3 gives "NAME_GOOD"; 0 or 12 fall back to "NUM_LOT".
    return order >= 1 && order <= 11 ? QLatin1String(kOrderKeys[order - 1]) : QStringLiteral("NUM_LOT");
}

wire::RequestWriter DealListRequest::writer() const
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), sectionId)
        .add(QStringLiteral("SELF_DEAL"), selfDeal)
        .add(QStringLiteral("ID_SESSION"), sessionId);
    // Typed text goes as typed; only what would cut the request is dropped.
    const QString lot = wire::sanitizeUserValue(numLot);
    // A search text that is empty after sanitizing is left out of the request entirely.
    if (!lot.isEmpty())
        w.add(QStringLiteral("NUM_LOT"), lot);
    const QString deal = wire::sanitizeUserValue(numDeal);
    if (!deal.isEmpty())
        w.add(QStringLiteral("NUM_DEAL"), deal);
    if (!marketType.isEmpty())
        w.add(QStringLiteral("ID_MARKET_TYPE"), marketType);
    // ORDER is always sent, falling back to NUM_LOT.
    w.add(QStringLiteral("ORDER"), orderKey(order));
    if (!displayCurrency.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT_DEAL"), displayCurrency);
    // Unlike the optional fields above, these four are always written, even when the unit code or
    // the totals currency is empty.
    w.add(QStringLiteral("CODE_ED_IZM"), unitCode)
        .add(QStringLiteral("CUR_DEAL"), start)
        .add(QStringLiteral("CODE_VAL_OUT"), sumCurrency)
        .add(QStringLiteral("COUNT_DEALS"), count);
    return w;
}

QString DealListRequest::text() const
{
    return wire::requestText(QStringLiteral("GetDeals"), writer());
}

DealUnits DealUnits::read(const QString &response)
{
    DealUnits u;
    const auto records = wire::readRecords(response);
    for (const wire::ResponseRecord &r : records) {
        // Names are cut to 32 characters, and records without NAME_SH are skipped without using up
        // the limit.
        const QString name = r.value(QStringLiteral("NAME_SH")).left(kMaxNameLength);
        if (name.isEmpty())
            continue;
        // Reading stops once 100 name/code pairs (200 entries) are stored.
        if (u.m_pairs.size() >= 2 * kMaxUnits)
            break;
        u.m_pairs << name << r.value(QStringLiteral("CODE"));
    }
    return u;
}

QStringList DealUnits::names() const
{
    QStringList n;
    // The `i + 1 < size` test keeps a dangling name without a code from being read.
    for (int i = 0; i + 1 < m_pairs.size(); i += 2)
        n << m_pairs.at(i);
    return n;
}

QString DealUnits::codeOf(const QString &name) const
{
    for (int i = 0; i + 1 < m_pairs.size(); i += 2)
        if (m_pairs.at(i) == name)
            return m_pairs.at(i + 1);
    return {};
}

QString DealService::unitsRequest(const SessionContext &ctx, int selfDeal)
{
    return wire::requestText(QStringLiteral("GetDealsEdIzm"), unitsWriter(ctx, selfDeal));
}

QString DealService::delDealRequest(const SessionContext &ctx, int dealId, bool atStartPrice)
{
    return wire::requestText(QStringLiteral("DelDeal"), delDealWriter(ctx, dealId, atStartPrice));
}

QString DealService::goodByDealRequest(const SessionContext &ctx, int dealId, const QString &displayCurrencyCode)
{
    return wire::requestText(QStringLiteral("GetGoodByDeal"), dealWriter(ctx, dealId, displayCurrencyCode));
}

QString DealService::dealRequest(const SessionContext &ctx, int dealId)
{
    return wire::requestText(QStringLiteral("GetDealParamsByID"), dealWriter(ctx, dealId));
}

TradeCall DealService::GetDeals(const DealListRequest &request, OnFailure onFailure)
{
    // GetDeals is guarded at section level and its refusals come back silently, so the page can
    // treat ErrCode 6 itself. How failures are shown is the caller's choice.
    return m_gateway.call(QStringLiteral("GetDeals"), request.writer(), ContextGuard::Section, OnRefusal::Silent,
                          onFailure);
}

TradeCall DealService::GetDealsEdIzm(int selfDeal)
{
    // This is the only call here whose refusals go to the status line. GetDealsUnits relies on
    // that and does not show them again.
    return m_gateway.call(QStringLiteral("GetDealsEdIzm"), unitsWriter(m_ctx, selfDeal),
                          ContextGuard::Session, OnRefusal::ShowStatus,
                          OnFailure::Silent);
}

TradeCall DealService::DelDeal(int dealId, bool atStartPrice)
{
    return m_gateway.call(QStringLiteral("DelDeal"), delDealWriter(m_ctx, dealId, atStartPrice),
                          ContextGuard::Session, OnRefusal::Silent);
}

TradeCall DealService::GetGoodByDeal(int dealId, const QString &displayCurrencyCode)
{
    return m_gateway.call(QStringLiteral("GetGoodByDeal"), dealWriter(m_ctx, dealId, displayCurrencyCode),
                          ContextGuard::Session, OnRefusal::Silent);
}

TradeCall DealService::documentPart(const QString &operation, int dealId)
{
    // Document parts never carry a display currency.
    return m_gateway.call(operation, dealWriter(m_ctx, dealId), ContextGuard::Session,
                          OnRefusal::Silent);
}

TradeCall DealService::GetDealsProtocol(int first, int count)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("CUR_RECORD"), first)
        .add(QStringLiteral("COUNT_RECORDS"), count);
    // Both refusals and failures are silent, so the caller reports them itself.
    return m_gateway.call(QStringLiteral("GetDealsProtocol"), w, ContextGuard::Session, OnRefusal::Silent,
                          OnFailure::Silent);
}

} // namespace terminal
