/*
 * Serves the counter demands of one lot: a paged queue with each demand's cost converted into a
 * display currency, a card that lays a demand's quantities, prices and terms over its lot's card,
 * and a static match of a corrected lot against the waiting demands. Both queue and card ask the
 * Guard for the lot head first, then for counterDemandsSeen, which decides who may see the
 * demands. The card also uses the LotMarket member for the lot card it overwrites. metBy touches
 * no store and works only on the rows and prices it is given.
 */
#include "CounterDemands.h"

#include "LotPricing.h"
#include "store/LotStore.h"

#include "Money.h"

namespace exchange {

namespace {

// Reads stored units as a decimal with four places, so 12345 units become 1.2345. If the
// conversion fails it gives 0.
double quantityOf(qint64 units)
{
    const auto d = wire::Decimal::fromUnits(units, 4);
    return d ? d->toDouble() : 0;
}

// If the units cannot be read as money at `decimals`, it falls back to zero at those decimals.
wire::Money moneyOf(qint64 units, int decimals)
{
    return wire::Money::fromUnits(units, decimals).value_or(wire::Money::zero(decimals));
}

Refusal noneFound()
{
    return Refusal::of(refusal::NotFound, "Встречные заявки не найдены");
}

} // namespace

Outcome<CounterQueue> CounterDemands::queue(Guard &g, const SessionRef &ref, qint64 lotId, int displayCurrency,
                                            int first, int count)
{
    const auto head = g.lot(ref, lotId);
    if (!head)
        return head.refusal();
    // An empty value means the caller may not see this lot's counter demands. The caller is told
    // that none were found, which gives no sign that any exist.
    const auto seen = g.counterDemandsSeen(*head);
    if (!seen)
        return noneFound();
    Database &db = g.sessions().database();
    LotStore lots(db);
    CurrencyInfo out = head->currency;
    if (displayCurrency > 0) {
        const auto display = lots.currency(displayCurrency);
        if (!display)
            return Refusal::of(refusal::BadRequest, "Валюта отображения не найдена");
        out = *display;
    }
    // The visibility value from counterDemandsSeen goes to the store together with the lot id.
    const auto all = CounterStore(db).waiting(head->id, *seen);
    if (!all)
        return Refusal::of(LotMarket::kListUnavailable, "Очередь встречных заявок сейчас недоступна");
    // A bad paging request is clamped, not refused. For example, first=0 with count=500 becomes
    // first=1 with count=100 (kMaxPage).
    first = qMax(1, first);
    count = qBound(1, count, kMaxPage);
    // A page that starts past the end is reported as not found, the same as an empty queue. For
    // example, first=6 against 5 waiting demands.
    if (all->isEmpty() || first > all->size())
        return noneFound();

    // One course and one shown VAT rate serve every row. Both run from the lot's currency to the
    // chosen display currency.
    const Course course = lots.course(head->sessionId, head->currency.code, out.code);
    const QString vat = LotPricing::shownVat(head->vatRate, out.national);
    CounterQueue q;
    // `found` is the whole queue's size, not the page's. The loop starts at index first-1. For
    // example, first=3 and count=2 over 5 demands give indices 2 and 3.
    q.found = all->size();
    for (int i = first - 1; i < all->size() && q.rows.size() < count; ++i) {
        const CounterRow &c = all->at(i);
        CounterQueueItem item;
        item.id = c.id;
        item.currency = out.name;
        item.decimals = out.decimals;
        item.createdMs = c.createdMs;
        // A caller without a firm (firmId 0) never owns a row, even when the row's firmId is also
        // 0.
        item.own = g.who().firmId > 0 && c.firmId == g.who().firmId;
        item.cost = wire::Money::zero(out.decimals);
        qint64 value = 0;
        for (int s = 0; s < kLotSlots; ++s) {
            const qint64 quantity = c.terms.quantity[size_t(s)];
            // Slots with no quantity add nothing to the value or the cost.
            if (quantity <= 0)
                continue;
            value += quantity;
            // Each line as the terminal's price model sums it.
            const auto price = LotPricing::convert(c.terms.price[size_t(s)], course, out.decimals);
            const auto line = price ? LotPricing::lineCost(vat, *price, quantityOf(quantity)) : std::nullopt;
            const auto cost = line ? item.cost.plus(*line) : std::nullopt;
            // A price that cannot be converted, or a sum that overflows, refuses the whole queue
            // rather than showing a partial cost.
            if (!cost)
                return Refusal::of(LotMarket::kListUnavailable, "Очередь встречных заявок сейчас недоступна");
            item.cost = *cost;
        }
        item.lotValue = quantityOf(value);
        q.rows.append(item);
    }
    return q;
}

Outcome<CounterCard> CounterDemands::card(Guard &g, const SessionRef &ref, qint64 counterId)
{
    const auto notFound = Refusal::of(refusal::NotFound, "Встречная заявка не найдена");
    if (auto no = g.section(ref))
        return *no;
    CounterStore store(g.sessions().database());
    // A non-positive id skips the store. It is treated as a successful read that found nothing.
    // The outer optional means the read worked; the inner one means the demand exists.
    const auto found = counterId > 0 ? store.byId(counterId)
                                     : std::optional<std::optional<CounterRow>>(std::optional<CounterRow>());
    if (!found)
        return Refusal::of(refusal::Storage, "Ошибка чтения встречной заявки");
    // A session given in the reference must be the demand's own session.
    if (!*found || (ref.session > 0 && (*found)->sessionId != ref.session))
        return notFound;
    const CounterRow &c = **found;
    const auto head = g.lot(ref, c.lotId);
    if (!head)
        return head.refusal();
    // Anyone who may not see it is told the same as for one that does not exist.
    const auto seen = g.counterDemandsSeen(*head);
    // A positive value admits only that firm. So a demand of another firm looks absent, not
    // forbidden.
    if (!seen || (*seen > 0 && *seen != c.firmId))
        return notFound;
    // The lot card is read with the caller's own guard, so it can refuse on its own account.
    auto lot = m_market.card(g, ref, c.lotId);
    if (!lot)
        return lot.refusal();
    const auto shippers = store.shippers(c.id);
    if (!shippers)
        return Refusal::of(refusal::Storage, "Ошибка чтения встречной заявки");

    CounterCard card;
    card.counter = c;
    card.lot = std::move(*lot);
    LotCardRow &row = card.lot.lot;
    const int dec = card.lot.head.currency.decimals;
    qint64 value = 0;
    // Every slot is overwritten, so none of the lot's own quantities remain. Slots the buyer left
    // empty get a zero price at the lot's decimals.
    for (int s = 0; s < kLotSlots; ++s) {
        LotCardSlot &slot = card.lot.slots[size_t(s)];
        const qint64 quantity = c.terms.quantity[size_t(s)];
        value += quantity;
        slot.quantity = quantityOf(quantity);
        slot.curPrice = quantity > 0 ? c.terms.price[size_t(s)] : wire::Money::zero(dec);
    }
    row.lotValue = quantityOf(value);
    // The stored cost units are read at the lot currency's decimals.
    row.curCost = moneyOf(c.costUnits, dec);
    row.statTerm = c.terms.statTerm;
    row.deliveryMethod = c.terms.deliveryMethod;
    row.deliveryBegin = c.terms.deliveryBegin;
    row.deliveryEnd = c.terms.deliveryEnd;
    row.payment = c.terms.payment;
    row.uslOpl = c.terms.uslOpl;
    row.addInformation = c.terms.addInformation;
    row.pcc = c.terms.pcc;
    row.periodTerm = c.periodTerm;
    row.methodId = c.methodId;
    row.methodName = c.methodName;
    // The buyer's shippers: the lot's own he named, with his quantities.
    QVector<LotShipper> named;
    // Shippers the buyer named that are not among the lot's are dropped. The order follows the
    // buyer's list, and each kept shipper carries his volume.
    for (const CounterShipper &cs : *shippers)
        for (const LotShipper &ls : card.lot.shippers)
            if (ls.id == cs.shipperId) {
                LotShipper s = ls;
                s.volume = cs.volume;
                named.append(s);
            }
    card.lot.shippers = named;
    return card;
}

const CounterRow *CounterDemands::metBy(const QVector<CounterRow> &waiting, const LotVersion &after,
                                        const std::array<wire::Money, kLotSlots> &prices, const QString &basisName)
{
    const QString basis = basisName.trimmed();
    for (const CounterRow &c : waiting) {
        const LotVersion &t = c.terms;
        // The panel picks the lot's basis whose name the buyer's condition contains.
        if (!c.basisName.trimmed().isEmpty() && !c.basisName.contains(basis, Qt::CaseInsensitive))
            continue;
        // Delivery, dates, payment and pcc must be exactly equal. uslOpl and addInformation are
        // not compared.
        bool meets = t.statTerm == after.statTerm && t.deliveryMethod == after.deliveryMethod
                     && t.deliveryBegin == after.deliveryBegin && t.deliveryEnd == after.deliveryEnd
                     && t.payment == after.payment && t.pcc == after.pcc;
        for (int s = 0; meets && s < kLotSlots; ++s) {
            const qint64 quantity = after.quantity[size_t(s)];
            // Quantities must be equal slot by slot, and prices count only in filled slots. For
            // example, lot 10 at 95 against buyer 10 at 100 meets; lot 10 against buyer 12 does
            // not.
            meets = quantity == t.quantity[size_t(s)] && (quantity == 0 || prices[size_t(s)] <= t.price[size_t(s)]);
        }
        // The first match in the vector's order wins. The pointer refers into `waiting` and is
        // valid only while that vector lives.
        if (meets)
            return &c;
    }
    return nullptr;
}

} // namespace exchange
