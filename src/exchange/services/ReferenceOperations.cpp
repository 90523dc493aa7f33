/*
 * Registers the trading service's reference-list operations. Each adapter builds a Guard from the
 * request and the engine's clock, asks e.references for its rows and writes them as named fields.
 * A refusal from the reference store is passed on as the answer's refusal. Most lists go through
 * listAnswer, which closes one record per row. salerBuyerState and gridCaptions write their
 * answers by hand. Operations that concern a session read only ID_SESSION, through sessionOf.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"

namespace exchange {

namespace {

// Unlike sessionRef, this reads no section, only the session id; a request without ID_SESSION
// gives -1, which the reference store receives as it is.
int sessionOf(const TradeRequest &r)
{
    return r.args.intValue(QStringLiteral("ID_SESSION"), -1);
}

// One record per row, written by `fields`.
template <class T, class Fields>
TradeAnswer listAnswer(const Outcome<QVector<T>> &rows, Fields fields)
{
    // A refusal returns before anything is written, so an answer holds either every row or is
    // refused outright.
    if (!rows)
        return refusedBy(rows.refusal());
    wire::AnswerWriter w;
    // With an empty list the loop writes nothing, and the answer is ok with the writer's text
    // holding no records.
    for (const T &row : *rows) {
        fields(w, row);
        w.endRecord();
    }
    return TradeAnswer::ok(w.text());
}

// Shared by GetAllCurrency and GetSessionCurrency, so both lists carry the same fields in the same
// order.
void currencyFields(wire::AnswerWriter &w, const CurrencyRow &c)
{
    w.field(QStringLiteral("CODE_VAL"), c.code)
        .field(QStringLiteral("VAL_NAME_ENG"), c.nameEng)
        .field(QStringLiteral("PRECISION"), c.decimals)
        .field(QStringLiteral("IS_NATIONAL_CURRENCY"), c.national)
        .field(QStringLiteral("IS_PREFFERED"), c.preferred)
        .field(QStringLiteral("VAL_NAME"), c.name);
}

TradeAnswer allCurrency(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.currencies(g), currencyFields);
}

TradeAnswer crossCourses(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.crossCourses(g, sessionOf(r)), [](wire::AnswerWriter &w, const CrossCourseRow &k) {
        w.field(QStringLiteral("VAL_IN"), k.from)
            .field(QStringLiteral("VAL_OUT"), k.to)
            .field(QStringLiteral("COUNT_IN"), k.countIn)
            .field(QStringLiteral("COUNT_OUT"), k.countOut);
    });
}

TradeAnswer sessionCurrency(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.sessionCurrencies(g, sessionOf(r)), currencyFields);
}

TradeAnswer marketTypes(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.marketTypes(g, sessionOf(r)), [](wire::AnswerWriter &w, const NamedCode &m) {
        w.field(QStringLiteral("ID_MARKET_TYPE"), m.code).field(QStringLiteral("MARKET_TYPE_NAME"), m.name);
    });
}

TradeAnswer salerBuyerState(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // One result rather than a list, so listAnswer does not fit and the outcome is checked here.
    const auto side = e.references.tradingSide(g, sessionOf(r));
    if (!side)
        return refusedBy(side.refusal());
    wire::AnswerWriter w;
    // A single record with no endRecord: BUYER_STATE, then one field per refresh period named by
    // its type. For example, a period of type 3 with 30 seconds becomes PERIOD3 holding 30.
    w.field(QStringLiteral("BUYER_STATE"), side->side);
    for (const PeriodRefresh &p : side->refresh)
        w.field(QStringLiteral("PERIOD") + QString::number(p.type), p.seconds);
    return TradeAnswer::ok(w.text());
}

TradeAnswer buyerClients(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.ownClients(g), [](wire::AnswerWriter &w, const ClientRow &c) {
        w.field(QStringLiteral("ID_CLIENT"), c.id)
            .field(QStringLiteral("NAME_CLIENT"), c.name)
            .field(QStringLiteral("IS_REZIDENT"), c.resident);
    });
}

TradeAnswer branches(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.ownBranches(g), [](wire::AnswerWriter &w, const BranchRow &b) {
        w.field(QStringLiteral("ID_CLIENT"), b.clientId)
            .field(QStringLiteral("ID_FIRM_BRANCH"), b.id)
            .field(QStringLiteral("NAME_SHORT"), b.nameShort);
    });
}

// Keys and captions alternate in one record: the terminal splits the answer at DEL only.
TradeAnswer gridCaptions(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto captions = e.references.gridCaptions(g);
    if (!captions)
        return refusedBy(captions.refusal());
    QStringList items;
    // Each caption adds two items. A code X with caption Y gives NAME_FIELD=X, then CAPTION=Y. Two
    // captions give four items joined by three DEL characters, with no record breaks.
    for (const NamedCode &c : *captions)
        items << QStringLiteral("NAME_FIELD=") + c.code << QStringLiteral("CAPTION=") + c.name;
    return TradeAnswer::ok(items.join(QChar(wire::kDel)));
}

TradeAnswer formCaptions(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.formCaptions(g), [](wire::AnswerWriter &w, const FormCaptionRow &c) {
        w.field(QStringLiteral("ID_TEMPLATE"), c.templateId)
            .field(QStringLiteral("NAME_FIELD"), c.key)
            .field(QStringLiteral("CAPTION"), c.caption);
    });
}

TradeAnswer delivery(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.deliveryConditions(g), [](wire::AnswerWriter &w, const NamedId &d) {
        // Here the name is written before its id, the reverse of GetVolumes.
        w.field(QStringLiteral("DELIVERY_TERMS"), d.name).field(QStringLiteral("STAT_DELIV"), d.id);
    });
}

TradeAnswer deliveryPeriods(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.deliveryPeriods(g), [](wire::AnswerWriter &w, const DeliveryPeriodRow &p) {
        w.field(QStringLiteral("ID_TERM"), p.id)
            .field(QStringLiteral("TERM"), p.term)
            .field(QStringLiteral("SIGN_LONGTIME_DEAL"), p.longTerm)
            .field(QStringLiteral("PERIOD"), p.period);
    });
}

TradeAnswer volumes(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.volumes(g), [](wire::AnswerWriter &w, const NamedId &v) {
        w.field(QStringLiteral("ID_VOLUME"), v.id).field(QStringLiteral("VOLUME_DESC"), v.name);
    });
}

TradeAnswer paymentMoments(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.paymentMoments(g), [](wire::AnswerWriter &w, const PaymentMomentRow &m) {
        w.field(QStringLiteral("ID_PAYMENT_MOMENT"), m.id)
            .field(QStringLiteral("PAYMENT_MOMENT"), m.name)
            .field(QStringLiteral("SIGN_TYPE_DAY"), m.typeDay);
    });
}

TradeAnswer paymentConditions(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return listAnswer(e.references.paymentConditions(g), [](wire::AnswerWriter &w, const PaymentConditionRow &c) {
        w.field(QStringLiteral("ID_PAYMENT_CONDITION"), c.id)
            .field(QStringLiteral("ID_VOLUME"), c.volumeId)
            .field(QStringLiteral("ID_PAYMENT_TYPE"), c.paymentType)
            .field(QStringLiteral("ID_MOMENT_PREPAYMENT"), c.prepaymentMomentId)
            .field(QStringLiteral("ID_MOMENT_DELAY"), c.delayMomentId);
    });
}

} // namespace

// Each operation is bound through addAdapter, whose lambda holds the engine by reference, so `e`
// must outlive `s`. The quoted names are the operation names the terminal sends.
void addReferenceOperations(TradingService &s, TradingEngine &e)
{
    const auto add = [&](const char *name, Adapter fn) { addAdapter(s, e, name, fn); };
    add("GetAllCurrency", allCurrency);
    add("GetAllKurVal", crossCourses);
    add("GetSessionCurrency", sessionCurrency);
    add("GetDealsTypeMarket", marketTypes);
    add("GetSalerBuyerState", salerBuyerState);
    add("GetBuyerClients", buyerClients);
    add("GetBranchesList", branches);
    add("GetNameGridField", gridCaptions);
    add("GetNameFormField", formCaptions);
    add("GetAllDelivery", delivery);
    add("GetAllDeliveryPeriod", deliveryPeriods);
    add("GetVolumes", volumes);
    add("GetPaymentMoments", paymentMoments);
    add("GetPaymentConditions", paymentConditions);
}

} // namespace exchange
