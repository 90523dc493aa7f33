/*
 * Adapts the deal operations: the check before fixing deals, fixing and scheduled creation, the
 * filtered deals page with its totals, several views of one deal, cancelling a deal and the
 * staff's trading protocol. Each adapter builds a Guard from the request and the engine clock,
 * reads and bounds its arguments, calls the engine's deals service and passes any refusal on
 * unchanged. GetGoodByDeal, GetFirmsParamsByDeal, GetTradersParamsByDeal, GetCargoParamsByDeal and
 * GetDealParamsByID each read a DealCard and differ in which of its fields they write and how.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "engine/LotPricing.h"

#include "Money.h"

#include <QDateTime>

namespace exchange {

namespace {

// Builds a QString from UTF-8 text; used for the Cyrillic refusal messages and the delivery period
// wording.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TradeAnswer noDemandForDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto waiting = e.deals.awaiting(g, sessionRef(r));
    if (!waiting)
        return refusedBy(waiting.refusal());
    // When the store counts lots still waiting for a deal, the answer is a refusal with code 0
    // whose message carries that count; a count of 0 gives a plain success.
    if (*waiting > 0)
        return TradeAnswer::refused(QString::fromUtf8("Торгуемых лотов без сделок: %1").arg(*waiting), 0);
    return TradeAnswer::ok();
}

TradeAnswer fixedDeals(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.deals.fixAll(g, sessionRef(r)));
}

TradeAnswer createDealsForSched(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.deals.createDue(g, sessionRef(r)));
}

// SELF_DEAL of the deals page: 0 all, 1 own, 3 deals with an unreliable party.
int showOf(const TradeRequest &r)
{
    const int v = r.args.intValue(QStringLiteral("SELF_DEAL"), 0);
    // Any value other than Own or Unreliable, including unknown ones such as 2, falls back to All,
    // so a bad SELF_DEAL never narrows the list.
    return v == DealListFilter::Own || v == DealListFilter::Unreliable ? v : DealListFilter::All;
}

// A text filter the terminal types into: longer than any registration number is
// nothing a trader typed.
constexpr int kMaxFilterText = 64;

Outcome<DealListFilter> dealFilter(const TradeRequest &r)
{
    DealListFilter f;
    f.show = showOf(r);
    const QString num = r.args.value(QStringLiteral("NUM_LOT")).trimmed();
    // A blank NUM_LOT means no lot filter; a non-blank one must parse as a whole number of at
    // least 0, or the request is refused.
    if (!num.isEmpty()) {
        bool ok = false;
        const int v = num.toInt(&ok);
        if (!ok || v < 0)
            return Refusal::of(refusal::BadRequest, "Номер лота должен быть целым числом");
        f.numLot = v;
    }
    f.regNumber = r.args.value(QStringLiteral("NUM_DEAL")).trimmed();
    f.marketType = r.args.value(QStringLiteral("ID_MARKET_TYPE")).trimmed();
    // Both texts are measured after trimming: a 65-character NUM_DEAL is refused, a 64-character
    // one passes.
    if (f.regNumber.size() > kMaxFilterText || f.marketType.size() > kMaxFilterText)
        return Refusal::of(refusal::BadRequest, "Слишком длинное значение фильтра");
    // The position of the ORDER keyword in this table becomes f.order; an unknown or empty ORDER
    // leaves f.order at its default. The table must keep DealListFilter::kOrderCount entries.
    static const char *const orders[DealListFilter::kOrderCount] = {
        "NUM_LOT", "REG_NUM", "NAME_GOOD", "WOOD", "DIAMETER", "SIZE", "SORT", "LOCATION", "LOT_VALUE", "PRICE_DEAL",
        "NUM_DEAL"};
    const QString order = r.args.value(QStringLiteral("ORDER")).trimmed();
    for (int i = 0; i < DealListFilter::kOrderCount; ++i)
        if (order == QLatin1String(orders[i]))
            f.order = i;
    // Paging and codes are clamped rather than refused: CUR_DEAL below 1 becomes 1, COUNT_DEALS is
    // held to 1..kMaxPage (0 gives 1), and negative currency or unit codes become 0.
    f.first = qMax(1, r.args.intValue(QStringLiteral("CUR_DEAL"), 1));
    f.count = qBound(1, r.args.intValue(QStringLiteral("COUNT_DEALS"), 30), DealListFilter::kMaxPage);
    f.sumCurrency = qMax(0, r.args.intValue(QStringLiteral("CODE_VAL_OUT"), 0));
    f.displayCurrency = qMax(0, r.args.intValue(QStringLiteral("CODE_VAL_OUT_DEAL"), 0));
    f.volumeUnit = qMax(0, r.args.intValue(QStringLiteral("CODE_ED_IZM"), 0));
    return f;
}

TradeAnswer getDeals(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const SessionRef ref = sessionRef(r);
    // The section is checked before the filter is parsed, so a caller refused the section gets
    // that refusal even when the filter is also malformed.
    if (auto no = g.section(ref))
        return refusedBy(*no);
    const auto filter = dealFilter(r);
    if (!filter)
        return refusedBy(filter.refusal());
    const auto page = e.deals.list(g, ref, *filter);
    if (!page)
        return refusedBy(page.refusal());
    wire::AnswerWriter w;
    for (const DealListRow &d : page->rows) {
        // GOOD_PRICE is worked out per row from the deal's cost and lot value by
        // LotPricing::unitPrice with an empty Course at the row's decimals, not read from the
        // store.
        w.field(QStringLiteral("ID_DEAL"), d.id)
            .field(QStringLiteral("REG_NUMBER"), d.regNumber)
            .field(QStringLiteral("NUM_LOT"), d.numLot)
            .field(QStringLiteral("NAME_GOOD"), d.nameGood)
            .field(QStringLiteral("WOOD"), d.wood)
            .field(QStringLiteral("SIZE_GOOD"), d.sizeGood)
            .field(QStringLiteral("DIAMETER"), d.diameter)
            .field(QStringLiteral("SORT"), d.sort)
            .field(QStringLiteral("LOCATION"), d.location)
            .field(QStringLiteral("LOT_VALUE"), d.lotValue)
            .field(QStringLiteral("GOOD_PRICE"), LotPricing::money(LotPricing::unitPrice(d.cost, d.lotValue, Course{}, d.decimals)))
            .field(QStringLiteral("PCC"), d.pcc)
            .field(QStringLiteral("SUM_DEAL"), LotPricing::money(d.sum))
            .field(QStringLiteral("VALUTA"), d.currency)
            .field(QStringLiteral("SELF_DEAL"), d.own ? 1 : 0)
            .endRecord();
    }
    // After the deal records comes one more record with the page totals: the sum through
    // LotPricing::money and the volume rounded to 4 decimals.
    w.field(QStringLiteral("SUM_DEALS"), LotPricing::money(page->sumDeals))
        .field(QStringLiteral("VOL_DEALS"), wire::roundMoney(page->volumeDeals, 4))
        .endRecord();
    if (page->rows.isEmpty()) {
        // ErrCode 6: the terminal empties its page and still reads the totals.
        TradeAnswer none = TradeAnswer::refused(text("Сделок нет"), refusal::NotFound);
        // The totals record still goes out, and allCount carries the found count; findCount is not
        // set on this path.
        none.response = w.text();
        none.allCount = page->found;
        return none;
    }
    TradeAnswer a = TradeAnswer::ok(w.text());
    a.allCount = page->found;
    a.findCount = page->rows.size();
    return a;
}

TradeAnswer getDealsEdIzm(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto units = e.deals.units(g, sessionRef(r), showOf(r));
    if (!units)
        return refusedBy(units.refusal());
    wire::AnswerWriter w;
    for (const DealUnit &u : *units)
        w.field(QStringLiteral("NAME_SH"), u.shortName).field(QStringLiteral("CODE"), u.code).endRecord();
    return TradeAnswer::ok(w.text());
}

// Starts from the stored period term. With both delivery dates valid it appends the range as
// dd.MM.yyyy; otherwise a method id other than 99 appends the method name. The result is trimmed,
// so an empty term with a method gives just the method name.
QString deliveryPeriod(const DealCard &c)
{
    QString period = c.periodTerm;
    const auto date = [](const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    if (c.deliveryBegin.isValid() && c.deliveryEnd.isValid())
        period += text(": с %1 по %2").arg(date(c.deliveryBegin), date(c.deliveryEnd));
    else if (c.methodId && *c.methodId != 99)
        period += u' ' + c.methodName;
    return period.trimmed();
}

// The VAT of a deal as the document shows it: a rate with a number, or "-".
QString vatSum(const DealCard &c)
{
    // rate is only there for LotPricing::vatRate to write into; whether the stored rate reads as a
    // rate decides between the VAT sum and "-".
    double rate = 0;
    return LotPricing::vatRate(c.vatRate, &rate) ? LotPricing::money(c.vatSum) : QStringLiteral("-");
}

TradeAnswer getGoodByDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // A negative CODE_VAL_OUT_DEAL becomes 0 and is passed to the card lookup; the other deal
    // views call card without this argument.
    const auto card = e.deals.card(g, sessionRef(r), idOf(r, "ID_DEAL"),
                                   qMax(0, r.args.intValue(QStringLiteral("CODE_VAL_OUT_DEAL"), 0)));
    if (!card)
        return refusedBy(card.refusal());
    const DealCard &c = *card;
    wire::AnswerWriter w;
    w.field(QStringLiteral("ID_DEAL"), c.head.id)
        .field(QStringLiteral("REG_NUMBER"), c.regNumber)
        .field(QStringLiteral("NUM_LOT"), c.numLot)
        .field(QStringLiteral("NAME_GOOD"), c.nameGood)
        .field(QStringLiteral("LOT_VALUE"), c.lotValue)
        .field(QStringLiteral("PRICE_ED_IZM"), c.unitShort)
        .field(QStringLiteral("ED_IZM"), c.unitShort)
        .field(QStringLiteral("SIZE_GOOD"), c.sizeGood)
        .field(QStringLiteral("ACT"), c.vatRate)
        .field(QStringLiteral("SORT"), c.sort)
        .field(QStringLiteral("WOOD"), c.wood)
        .field(QStringLiteral("DIAMETER"), c.diameter)
        .field(QStringLiteral("LOCATION"), c.location)
        .field(QStringLiteral("VALUTA"), c.currency)
        .field(QStringLiteral("PCC"), c.pcc)
        .field(QStringLiteral("ID_TEMPL"), c.templateId)
        .field(QStringLiteral("DELIVERY_CONDITION"), c.basisName)
        .field(QStringLiteral("DELIVERY_PERIOD"), deliveryPeriod(c))
        .field(QStringLiteral("USL_OPL"), c.uslOpl)
        .field(QStringLiteral("ADD_INFORMATION"), c.addInformation)
        .field(QStringLiteral("PRICE"), LotPricing::money(c.cost))
        .field(QStringLiteral("SUM_ACT"), vatSum(c))
        .field(QStringLiteral("SUM_DEAL"), LotPricing::money(c.sum));
    // Always writes six sort slots, 0 to 5: a slot with no sort line gets good id 0, quantity 0
    // and a zero price at the deal's decimals; if two lines share a slot, the later one is
    // written.
    for (int slot = 0; slot < 6; ++slot) {
        DealSortLine line{slot, 0, wire::Money::zero(c.decimals), 0};
        for (const DealSortLine &l : c.sorts)
            if (l.slot == slot)
                line = l;
        w.field(slotKey("ID_GOOD", slot), line.goodId)
            .field(slotKey("LOT_VALUE", slot), line.quantity)
            .field(slotKey("PRICE", slot), LotPricing::money(line.price));
    }
    // Counterparties are for the exchange staff's card only.
    if (g.who().isStaff()) {
        // QList::value gives a default-constructed party when the list is shorter, so a missing
        // seller or buyer is written with an empty name.
        w.field(QStringLiteral("NAME_SALER"), c.parties.value(0).name)
            .field(QStringLiteral("NAME_BUYER"), c.parties.value(1).name);
    }
    writeShippers(w, c.shippers);
    return TradeAnswer::ok(w.text());
}

TradeAnswer getFirmsParamsByDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.deals.card(g, sessionRef(r), idOf(r, "ID_DEAL"));
    if (!card)
        return refusedBy(card.refusal());
    // Seller and buyer first, then clients and branches by firm type.
    wire::AnswerWriter w;
    // Records follow the order of card->parties; REG_NUMBER is written only for firm types up to
    // 4, so the other records carry two fields.
    for (const DealParty &p : card->parties) {
        w.field(QStringLiteral("ID_FIRM_TYPE"), p.type).field(QStringLiteral("PARTICIPANT"), p.name);
        if (p.type <= 4)
            w.field(QStringLiteral("REG_NUMBER"), p.regNumber);
        w.endRecord();
    }
    return TradeAnswer::ok(w.text());
}

TradeAnswer getTradersParamsByDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.deals.card(g, sessionRef(r), idOf(r, "ID_DEAL"));
    if (!card)
        return refusedBy(card.refusal());
    wire::AnswerWriter w;
    // Always exactly two records, the seller's trader then the buyer's, even when a name or number
    // is empty.
    w.field(QStringLiteral("FIO"), card->sellerTrader)
        .field(QStringLiteral("REG_NUMBER"), card->sellerTraderReg)
        .endRecord()
        .field(QStringLiteral("FIO"), card->buyerTrader)
        .field(QStringLiteral("REG_NUMBER"), card->buyerTraderReg)
        .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer getCargoParamsByDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.deals.card(g, sessionRef(r), idOf(r, "ID_DEAL"));
    if (!card)
        return refusedBy(card.refusal());
    // One shipper per record, as one text the document joins.
    wire::AnswerWriter w;
    // Each shipper becomes one text, "name, location, volume unit", with the location part left
    // out when it is empty, so a shipper with no location reads "name, volume unit".
    for (const LotShipper &s : card->shippers) {
        QString line = s.name;
        if (!s.location.isEmpty())
            line += QStringLiteral(", ") + s.location;
        line += QStringLiteral(", ") + wire::formatDecimal(s.volume) + u' ' + card->unitShort;
        w.field(QStringLiteral("CARGO"), line).endRecord();
    }
    return TradeAnswer::ok(w.text());
}

TradeAnswer getDealParamsByID(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.deals.card(g, sessionRef(r), idOf(r, "ID_DEAL"));
    if (!card)
        return refusedBy(card.refusal());
    const DealCard &c = *card;
    // A deal counts as combined with more than one sort line. With exactly one line, PRICE is that
    // line's price; with none or several, it is the deal's cost.
    const bool combined = c.sorts.size() > 1;
    // One sort: its price per unit; a combined lot shows no single price.
    const wire::Money price = combined || c.sorts.isEmpty() ? c.cost : c.sorts.constFirst().price;
    wire::AnswerWriter w;
    w.field(QStringLiteral("NUM_DEAL"), c.seq)
        .field(QStringLiteral("REG_NUMBER"), c.regNumber)
        .field(QStringLiteral("NUM_LOT"), c.numLot)
        .field(QStringLiteral("NAME_GOOD"), c.nameGood)
        .field(QStringLiteral("STANDART"), c.standart)
        .field(QStringLiteral("LOCATION"), c.location)
        .field(QStringLiteral("LOT_VALUE"), c.lotValue)
        .field(QStringLiteral("NAME_ED_IZM"), c.unitShort)
        .field(QStringLiteral("COMBINED_LOT"), combined ? 1 : 0)
        .field(QStringLiteral("PRICE"), LotPricing::money(price))
        .field(QStringLiteral("VALUTA"), c.currency)
        .field(QStringLiteral("ACT"), c.vatRate)
        .field(QStringLiteral("SUM_ACT"), vatSum(c))
        .field(QStringLiteral("SUM_DEAL"), LotPricing::money(c.sum))
        .field(QStringLiteral("DELIVERY_CONDITION"), c.basisName)
        .field(QStringLiteral("USL_OPL"), c.uslOpl)
        .field(QStringLiteral("DELIVERY_PERIOD"), deliveryPeriod(c))
        .field(QStringLiteral("ADD_INFORMATION"), c.addInformation);
    return TradeAnswer::ok(w.text());
}

TradeAnswer delDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const int sign = r.args.intValue(QStringLiteral("START_CUR_SIGN"), 0);
    // The auctioneer must say at what price the lot goes back on sale: START_CUR_SIGN 1 for the
    // start price, 2 for the reached price, anything else is refused. Other callers are not
    // checked, and any sign but 1, the default 0 included, reopens at the reached price.
    if (g.who().isAuctioneer() && sign != 1 && sign != 2)
        return TradeAnswer::refused(text("Не указано, по какой цене выставить лот"), refusal::BadRequest);
    return answerOf(e.deals.cancel(g, sessionRef(r), idOf(r, "ID_DEAL"),
                                   sign == 1 ? ReopenAt::StartPrice : ReopenAt::ReachedPrice));
}

// The protocol of a session for the staff: the session first (its name, trading day, the
// moment it was read and how many lots it holds), then one record per lot of the page in
// lot-number order. Amounts in the lot's currency at its decimals, exactly as stored.
TradeAnswer getDealsProtocol(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    ProtocolQuery q;
    // Each value must read as a whole number, or the request is refused; an absent value falls
    // back to -1 for the session and to ProtocolQuery's own defaults for paging, and boundedInt
    // then narrows each to int.
    const auto session = wholeOf(r, "ID_SESSION", -1);
    const auto first = wholeOf(r, "CUR_RECORD", q.first);
    const auto count = wholeOf(r, "COUNT_RECORDS", q.count);
    if (!session || !first || !count)
        return TradeAnswer::refused(text("Неверный запрос протокола торгов: ожидаются целые числа"),
                                    refusal::BadRequest);
    SessionRef ref = sessionRef(r);
    ref.session = boundedInt(*session);
    q.first = boundedInt(*first);
    q.count = boundedInt(*count);
    const auto p = e.deals.protocol(g, ref, q);
    if (!p)
        return refusedBy(p.refusal());

    const QString timeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    wire::AnswerWriter w;
    // The first record describes the session. TRADE_DATE is the stored ISO date rewritten as
    // dd.MM.yyyy, and is empty when that date is not valid ISO; CUR_RECORD echoes the first row
    // that was asked for.
    w.field(QStringLiteral("ID_SESSION"), p->session.id)
        .field(QStringLiteral("NAME_SESSION"), p->session.name)
        .field(QStringLiteral("TRADE_DATE"),
               QDate::fromString(p->session.tradingDate, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")))
        .field(QStringLiteral("TIME"), QDateTime::fromMSecsSinceEpoch(p->madeMs).toString(timeFormat))
        .field(QStringLiteral("LOT_COUNT"), p->session.lotCount)
        .field(QStringLiteral("CUR_RECORD"), q.first)
        .endRecord();
    for (const ProtocolLotRow &l : p->lots) {
        // DEAL_STATE is 0 when the lot has no deal (dealId 0), 2 when its deal is cancelled and 1
        // otherwise. NAME_BUYER is written only for state 1, and CANCELLED_TIME only when a
        // cancellation time above 0 is stored.
        const int dealState = l.dealId == 0 ? 0 : l.dealCancelled ? 2 : 1;
        w.field(QStringLiteral("NUM_LOT"), l.numLot)
            .field(QStringLiteral("ID_DEMAND"), l.lotId)
            .field(QStringLiteral("NAME_SALER"), l.sellerFirm)
            .field(QStringLiteral("CODE_VAL"), l.currencyCode)
            .field(QStringLiteral("VALUTA"), l.currencyName)
            .field(QStringLiteral("PRECISION"), l.decimals)
            .field(QStringLiteral("CODE_ED_IZM"), l.unitCode)
            .field(QStringLiteral("ED_IZM"), l.unitName)
            .field(QStringLiteral("LOT_VALUE"), l.quantity)
            .field(QStringLiteral("START_PRICE"), l.startCost.toText())
            .field(QStringLiteral("FINAL_PRICE"), l.finalCost.toText())
            .field(QStringLiteral("BUY_COUNT"), l.bidCount)
            .field(QStringLiteral("LOT_STATE"), l.lotStatus)
            .field(QStringLiteral("DEAL_STATE"), dealState)
            .field(QStringLiteral("ID_DEAL"), l.dealId)
            .field(QStringLiteral("REG_NUMBER"), l.regNumber)
            .field(QStringLiteral("NAME_BUYER"), dealState == 1 ? l.buyerFirm : QString())
            .field(QStringLiteral("CANCELLED_BY"), l.cancelledBy)
            .field(QStringLiteral("CANCELLED_TIME"),
                   l.cancelledMs > 0 ? QDateTime::fromMSecsSinceEpoch(l.cancelledMs).toString(timeFormat) : QString())
            .field(QStringLiteral("START_CUR_SIGN"), l.reopenedAt)
            .field(QStringLiteral("CANCELLED_COUNT"), l.cancelledDeals)
            .field(QStringLiteral("ALTER_COUNT"), l.counterCount)
            .field(QStringLiteral("ALTER_PRICE"), l.counterCost.toText())
            .field(QStringLiteral("ADDR_COUNT"), l.addressCount)
            .field(QStringLiteral("ADDR_PRICE"), l.addressCost.toText())
            .endRecord();
    }
    return TradeAnswer::ok(w.text());
}

} // namespace

void addDealOperations(TradingService &s, TradingEngine &e)
{
    addAdapter(s, e, "NoDemandForDeal", noDemandForDeal);
    addAdapter(s, e, "FixedDeals", fixedDeals);
    addAdapter(s, e, "Create_Deals_For_Sched", createDealsForSched);
    addAdapter(s, e, "GetDeals", getDeals);
    addAdapter(s, e, "GetDealsEdIzm", getDealsEdIzm);
    addAdapter(s, e, "GetGoodByDeal", getGoodByDeal);
    addAdapter(s, e, "GetFirmsParamsByDeal", getFirmsParamsByDeal);
    addAdapter(s, e, "GetTradersParamsByDeal", getTradersParamsByDeal);
    addAdapter(s, e, "GetCargoParamsByDeal", getCargoParamsByDeal);
    addAdapter(s, e, "GetDealParamsByID", getDealParamsByID);
    addAdapter(s, e, "DelDeal", delDeal);
    addAdapter(s, e, "GetDealsProtocol", getDealsProtocol);
}

} // namespace exchange
