/*
 * Buyer-side trading operations: placing a bid on a lot, queuing a counter demand, computing the
 * deposit a bid must hold, and wording a payment condition. A bid or counter demand first passes
 * buyerAdmitted and the range checks outside any transaction. Inside one database transaction it
 * then re-checks the period and locks the lot row with lockOpenLot, so concurrent requests on a
 * lot are serialised. A refusal raised inside the transaction is recorded in a TxOutcome and
 * returned ahead of the storage result. bid wraps placeBid only to count accepted and refused bids
 * in the exchange metrics.
 */
#include "Bidding.h"

#include "Clock.h"
#include "Deposits.h"
#include "LotPricing.h"
#include "TradeLimits.h"
#include "metrics/ExchangeMetrics.h"
#include "store/Database.h"

#include "Money.h"

#include <QStringList>

#include <cmath>

namespace exchange {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The label a refused bid is counted under.
QString refusalReason(const Refusal &r)
{
    // A refusal's own reason label wins over its code; a code not listed below is counted as
    // "code_N", e.g. code 12 becomes "code_12".
    if (r.reason)
        return QLatin1String(r.reason);
    switch (r.code) {
    case refusal::General:
        return QStringLiteral("rule");
    case refusal::NoSession:
        return QStringLiteral("no_session");
    case refusal::WrongRole:
        return QStringLiteral("wrong_role");
    case refusal::WrongStage:
        return QStringLiteral("wrong_stage");
    case refusal::WrongPeriod:
        return QStringLiteral("wrong_period");
    case refusal::NotFound:
        return QStringLiteral("not_found");
    case refusal::BadRequest:
        return QStringLiteral("bad_request");
    case refusal::Storage:
        return QStringLiteral("storage");
    // The already-leading refusal is a question to the trader rather than a rule breach, so it
    // gets its own label and is not counted as "rule".
    case Bidding::kAlreadyLeading:
        return QStringLiteral("already_leading");
    }
    return QStringLiteral("code_%1").arg(r.code);
}

// Quantities compared in whole units of their four decimals, so binary noise never
// decides. Callers pass checked values; one that does not fit compares as the largest.
qint64 units(double value, int decimals)
{
    // Example: 1.5 at 4 decimals gives 15000. Two values that both fail to convert compare equal,
    // since both become kMaxUnits.
    qint64 u = 0;
    return wire::toMoneyUnits(value, decimals, &u) ? u : wire::Decimal::kMaxUnits;
}

// Whole units at `decimals`: nullopt when the value has finer digits or does not fit.
std::optional<qint64> exactUnits(double value, int decimals)
{
    // Example: 2.5 at 4 decimals gives 25000. A failed parse and a failed conversion both give
    // nullopt.
    const auto d = wire::Decimal::fromDouble(value);
    qint64 u = 0;
    if (!d || !d->toUnits(decimals, &u))
        return std::nullopt;
    return u;
}

// A price as an amount of the currency: nullopt when it has finer digits than the
// currency or does not fit.
std::optional<wire::Money> exactPrice(const wire::Decimal &amount, int decimals)
{
    return wire::Money::exact(amount, decimals);
}

// sum += price × quantity (rounded once by the currency rule); false when it does not fit.
bool addLine(wire::Money *sum, const std::optional<wire::Money> &price, double quantity)
{
    // A missing price, or a line or sum that does not fit, leaves `sum` unchanged and returns
    // false, so the callers' totals never hold a partial result.
    const auto line = price ? price->times(quantity) : std::nullopt;
    const auto more = line ? sum->plus(*line) : std::nullopt;
    if (!more)
        return false;
    *sum = *more;
    return true;
}

// A text the trader stores stays within the bound.
Check textLength(const QString &value, const char *what)
{
    // The length is counted in UTF-16 code units, as QString::size does; a text exactly at
    // kStoredText passes.
    if (value.size() <= limits::kStoredText)
        return std::nullopt;
    return Refusal{refusal::BadRequest,
                   text("%1: не более %2 символов").arg(text(what)).arg(limits::kStoredText)};
}

// The texts are within bounds, the branch belongs to the client and the terms name
// existing reference entries.
Check termChecks(BidStore &store, qint64 clientId, qint64 branchId, const DemandTerms &t)
{
    // The checks run in order and the first refusal is returned, so a trader sees one problem at a
    // time.
    if (auto no = textLength(t.uslOpl, "Условия оплаты"))
        return no;
    if (auto no = textLength(t.addInformation, "Дополнительная информация"))
        return no;
    if (auto no = textLength(t.basisName, "Базис поставки"))
        return no;
    // An id of 0 or less means the field was not given, and its lookup is skipped; the same holds
    // for statTerm and deliveryMethod.
    if (branchId > 0 && store.clientOfBranch(branchId) != clientId)
        return Refusal::of(refusal::BadRequest, "Подразделение не принадлежит клиенту");
    if (t.statTerm > 0 && !store.deliveryPeriodExists(t.statTerm))
        return Refusal::of(refusal::BadRequest, "Срок поставки не найден");
    if (t.deliveryMethod > 0 && !store.deliveryMethodExists(t.deliveryMethod))
        return Refusal::of(refusal::BadRequest, "Способ поставки не найден");
    return std::nullopt;
}

// The buyer, the session with its trading period running, and the terms: the checks
// bids and counter demands share, in the order the trader meets them.
Outcome<PeriodRow> buyerAdmitted(Guard &g, BidStore &store, const SessionRef &ref, std::initializer_list<int> periods,
                                 qint64 clientId, qint64 branchId, const DemandTerms &terms, SessionRow *session)
{
    // Refused when the caller may not act as buyer for this client, before the session is even
    // looked up.
    if (auto no = g.buyerFor(clientId))
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // `periods` restricts which period numbers count as trading here: bids pass {2, 4}, counter
    // demands only {2}.
    const auto p = g.tradingPeriod(*s, periods);
    if (!p)
        return p.refusal();
    if (auto no = termChecks(store, clientId, branchId, terms))
        return *no;
    *session = *s;
    return *p;
}

bool validNumber(const std::optional<double> &v)
{
    // A missing value, NaN and infinity all fail.
    return v && std::isfinite(*v);
}

// The lot of the session read with its row locked, still on offer with its countdown
// running; nullopt with the refusal in `tx` (or none on a storage error).
std::optional<LotState> lockOpenLot(BidStore &store, int sessionId, qint64 lotId, qint64 nowMs, TxOutcome *tx)
{
    // The outer nullopt of lockLot is a storage error: no refusal is recorded, so the caller's
    // transaction fails and the caller reports Storage. An empty inner value means the session has
    // no such lot.
    const auto locked = store.lockLot(sessionId, lotId);
    if (!locked)
        return std::nullopt;
    if (!*locked) {
        tx->refuse(Refusal::of(refusal::NotFound, "Лот не найден"));
        return std::nullopt;
    }
    const LotState &lot = **locked;
    // Any nonzero status closes the lot. A lot with no end time passes the countdown check.
    if (lot.status != 0) {
        tx->refuse(Refusal::of(refusal::WrongStage, "Лот снят с торгов или продан").because("lot_closed"));
        return std::nullopt;
    }
    // An end time equal to `nowMs` already counts as expired.
    if (lot.lifeEndMs && *lot.lifeEndMs <= nowMs) {
        tx->refuse(Refusal::of(refusal::WrongStage, "Время торгов по лоту истекло").because("lot_closed"));
        return std::nullopt;
    }
    return lot;
}

QString dayWord(int n, bool bankDays)
{
    // Russian agreement: 1, 21 and 101 take the singular form, while 11 and 111 take the plural,
    // because of the `% 100 != 11` test.
    const bool one = n % 10 == 1 && n % 100 != 11;
    if (bankDays)
        return one ? text("банковского дня") : text("банковских дней");
    return one ? text("календарного дня") : text("календарных дней");
}

} // namespace

// placeBid does the work; this wrapper only records the outcome in the exchange metrics.
Outcome<Done> Bidding::bid(Guard &g, const BidInput &in)
{
    Outcome<Done> out = placeBid(g, in);
    metrics::ExchangeMetrics &m = metrics::exchangeMetrics();
    if (out.ok()) {
        // The unlabelled counter is looked up once and kept in a function-local static. Refusals
        // are labelled per reason, so they are looked up on each call.
        static metrics::Counter &accepted = m.bidsAccepted.plain();
        accepted.inc();
    } else {
        m.bidsRefused.with({refusalReason(out.refusal())}).inc();
    }
    return out;
}

Outcome<Done> Bidding::placeBid(Guard &g, const BidInput &in)
{
    BidStore store(g.sessions().database());
    SessionRow session;
    // Bids are admitted in trading periods 2 and 4.
    const auto admitted = buyerAdmitted(g, store, in.session, {2, 4}, in.clientId, in.branchId, in.terms, &session);
    if (!admitted)
        return admitted.refusal();
    // A financeId of 0 or less means no source was chosen, so nothing is looked up.
    if (in.financeId > 0 && !store.financeSourceExists(in.financeId))
        return Refusal::of(refusal::BadRequest, "Источник финансирования не найден");
    // Only slots naming a good are range-checked here: the price must be positive and the quantity
    // finite and within [0, kQuantity]. Slots with goodId 0 are matched against the lot inside the
    // transaction.
    for (const SlotInput &s : in.sorts)
        if (s.goodId > 0
            && (!s.price || !validNumber(s.quantity) || s.price->isNegative() || s.price->isZero() || *s.quantity < 0
                || *s.quantity > limits::kQuantity))
            return Refusal::of(refusal::BadRequest, "Неверно указана цена или объём сорта");

    // `tx` carries a refusal out of the transaction lambda. After the transaction it is checked
    // before `ok`, so a rule refusal is never reported as a storage failure.
    TxOutcome tx;
    QString answer;
    // One timestamp serves the lot's expiry check, the bid's time and the new countdown end.
    const qint64 now = m_clock.nowMs();
    const bool ok = g.sessions().database().transaction([&] {
        // The period may have been paused or stopped since the checks above (suspending
        // the session stops it too): ask again under the lock.
        const SessionRow *s = &session;
        if (auto no = g.stillOpen(*admitted))
            return tx.refuse(*no);
        const PeriodRow *period = &*admitted;
        // Read afresh under the write lock: concurrent bids see each other's result.
        const auto locked = lockOpenLot(store, s->id, in.lotId, now, &tx);
        if (!locked)
            return false;
        const LotState &lot = *locked;
        // The leader is matched by firm, not by client. Resending with confirmedLeader set lets
        // the firm outbid itself.
        if (lot.leaderFirm != 0 && lot.leaderFirm == g.who().firmId && !in.confirmedLeader)
            return tx.refuse(
                {kAlreadyLeading,
                 text("Ваша организация уже лидирует по лоту №%1. Подать заявку с более высокой ценой?").arg(lot.num)});
        // Basis: its per-unit difference moves every slot's price.
        std::array<wire::Money, kLotSlots> diff;
        // basisOf fills `diff` with each slot's per-unit price difference for the chosen basis. It
        // returns 0 when the requested basis is not found, which is refused only when one was
        // requested.
        const qint64 basisId = store.basisOf(lot.id, in.basisId, lot.decimals, &diff);
        if (in.basisId > 0 && basisId == 0)
            return tx.refuse(Refusal::of(refusal::BadRequest, "Базис поставки не найден"));

        const int dec = lot.decimals;
        const bool hasBids = lot.leaderBid != 0;
        wire::Money bidCost = wire::Money::zero(dec), floorCost = wire::Money::zero(dec);
        double lotValue = 0;
        bool belowStep = false;
        // For each offered slot, the bid must name the lot's good with exactly the lot's quantity
        // at 4 decimals. bidCost sums bid price × quantity, and floorCost sums basis-adjusted
        // current price × quantity.
        for (int i = 0; i < kLotSlots; ++i) {
            const LotSlotState &ls = lot.sorts[size_t(i)];
            const SlotInput &si = in.sorts[size_t(i)];
            if (!ls.offered) {
                if (si.goodId > 0)
                    return tx.refuse(Refusal::of(refusal::BadRequest, "Сорт заявки не найден в лоте"));
                continue;
            }
            if (si.goodId != ls.goodId)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Не указана цена сорта лота"));
            if (units(*si.quantity, 4) != units(ls.quantity, 4))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Объём заявки должен совпадать с объёмом лота"));
            // Range first: nothing out of what the currency's units hold reaches arithmetic.
            const auto price = exactPrice(*si.price, dec);
            if (!price)
                return tx.refuse({refusal::BadRequest,
                                  text("Цена сорта должна быть указана не точнее %1 знаков после запятой и не "
                                       "превышать допустимую сумму")
                                      .arg(dec)});
            // `current` is optional: a sum that does not fit makes addLine fail below, and the bid
            // is refused.
            const auto current = ls.curPrice.plus(diff[size_t(i)]);
            if (!addLine(&bidCost, price, ls.quantity) || !addLine(&floorCost, current, ls.quantity))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Стоимость заявки превышает допустимую сумму"));
            lotValue += ls.quantity;
            // The step rule applies only once the lot has a leader, and only to slots whose
            // current price is positive. The bid price must reach current + step, where the step
            // comes from the basis-adjusted start price and priceStepPct. With current 120 and a
            // step of 5, 124.99 is refused and 125 passes.
            if (hasBids && ls.curPrice.isPositive()) {
                const auto start = ls.startPrice.plus(diff[size_t(i)]);
                const auto step = start ? LotPricing::step(*start, s->priceStepPct) : std::nullopt;
                const auto floor = step ? current->plus(*step) : std::nullopt;
                // A start, step or floor that cannot be computed counts as below the step, so the
                // bid is refused rather than let through.
                belowStep = belowStep || !floor || *price < *floor;
            }
        }
        // lotValue is the total quantity of offered slots; it stays 0 when the lot offers no slot
        // or every offered quantity is 0.
        if (lotValue <= 0)
            return tx.refuse(Refusal::of(refusal::BadRequest, "У лота нет сортов для покупки"));
        // Without a leader, a total equal to the current cost is accepted; with a leader, every
        // priced slot must also clear the step.
        if (bidCost < floorCost || belowStep) {
            const QString cur = floorCost.toGroupedText();
            return tx.refuse(
                {refusal::General,
                 hasBids ? text("Цена заявки должна быть выше текущей цены лота №%1 не менее чем на шаг цены. "
                                "Текущая стоимость лота: %2")
                               .arg(lot.num)
                               .arg(cur)
                         : text("Стоимость заявки не может быть ниже текущей стоимости лота №%1: %2")
                               .arg(lot.num)
                               .arg(cur),
                 "price"});
        }
        // The bid it outbids gives its deposit back first: a leader raising his own bid
        // needs only the difference.
        if (hasBids && !store.outbid(s->id, lot.leaderBid))
            return false;
        // A Storage refusal from depositLock makes the transaction fail as a storage error. Any
        // other refusal is recorded for the trader.
        const auto lock = depositLock(store, *s, in.clientId, lot, bidCost);
        if (!lock)
            return lock.refusal().code == refusal::Storage ? false : tx.refuse(lock.refusal());
        // A zero amount (deposits not controlled, or the client excluded) skips locking
        // altogether.
        if (lock->amount.isPositive()) {
            // lockDeposit reserves the amount only if it is still free. Its outer nullopt is a
            // storage error, and its inner false means the free deposit no longer covers the
            // amount.
            const auto locked = store.lockDeposit(s->id, in.clientId, lock->amount);
            if (!locked)
                return false;
            // Another bid of the client took the free deposit meanwhile.
            if (!*locked)
                return tx.refuse({refusal::General,
                                  text("Недостаточно свободного задатка: требуется %1").arg(lock->amount.toGroupedText()),
                                  "deposit"});
        }

        NewBid b;
        b.lotId = lot.id;
        b.sessionId = s->id;
        b.periodId = period->id;
        b.periodType = period->type;
        b.firmId = g.who().firmId;
        b.clientId = in.clientId;
        b.branchId = in.branchId;
        b.traderId = g.who().traderId;
        b.basisId = basisId;
        b.lotValue = lotValue;
        b.cost = bidCost;
        b.financeId = in.financeId;
        b.terms = in.terms;
        b.depositLocked = lock->amount;
        b.nowMs = now;
        // insertBid returns the new bid's id, which links the sort lines and the lot's leader to
        // the bid.
        const auto bidId = store.insertBid(b);
        if (!bidId)
            return false;
        wire::Money curCost = wire::Money::zero(dec);
        QVector<BidSortLine> lines;
        for (int i = 0; i < kLotSlots; ++i) {
            const LotSlotState &ls = lot.sorts[size_t(i)];
            if (!ls.offered)
                continue;
            // The lot keeps its prices on the base basis.
            const wire::Money price = *exactPrice(*in.sorts[size_t(i)].price, dec); // checked above
            // The lot stores prices on the base basis, so the basis difference is taken back out.
            // curCost becomes the lot's new current cost on that base basis.
            const auto base = price.minus(diff[size_t(i)]);
            if (!base || !addLine(&curCost, base, ls.quantity))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Стоимость заявки превышает допустимую сумму"));
            // Each line keeps the slot index, the good, the price as bid, the base-basis price and
            // the quantity.
            lines.append({i, ls.goodId, price, *base, ls.quantity});
        }
        if (!store.insertBidSorts(*bidId, lines, dec))
            return false;
        // The new bid leads the lot, and its countdown restarts from now: with tradeTimeSec 300
        // the lot ends 300000 ms after `now`.
        if (!store.setLeader(lot.id, curCost, dec, g.who().firmId, in.clientId, *bidId,
                             now + qint64(s->tradeTimeSec) * 1000, now))
            return false;
        answer = text("Заявка на покупку лота №%1 принята").arg(lot.num);
        return true;
    });
    // A recorded refusal is returned even when the transaction also reports failure.
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось сохранить заявку");
    return Done{answer};
}

// Counter demands are only admitted in period 2. Unlike bids, they name their own prices and
// quantities, up to the lot's quantity of each sort.
Outcome<Done> Bidding::counterDemand(Guard &g, const CounterInput &in)
{
    BidStore store(g.sessions().database());
    SessionRow session;
    const auto period = buyerAdmitted(g, store, in.session, {2}, in.clientId, in.branchId, in.terms, &session);
    if (!period)
        return period.refusal();
    // Range first: nothing out of bounds reaches a query or arithmetic.
    for (const SlotInput &si : in.sorts)
        if (si.named
            && (!si.price || !validNumber(si.quantity) || si.price->isNegative() || *si.quantity < 0
                || *si.quantity > limits::kQuantity))
            return Refusal::of(refusal::BadRequest, "Неверно указана цена или объём сорта");
    // The shipper count is bounded before any per-shipper work is done.
    if (in.shippers.size() > limits::kShippers)
        return Refusal{refusal::BadRequest,
                       text("Грузоотправителей в заявке не может быть больше %1").arg(limits::kShippers)};
    for (const CounterInput::Shipper &s : in.shippers)
        if (!validNumber(s.volume) || *s.volume < 0 || *s.volume > limits::kQuantity)
            return Refusal::of(refusal::BadRequest, "Неверно указан объём грузоотправителя");

    TxOutcome tx;
    QString answer;
    const qint64 now = m_clock.nowMs();
    const bool ok = g.sessions().database().transaction([&] {
        if (auto no = g.stillOpen(*period))
            return tx.refuse(*no);
        // The lot's row lock also serialises the live counter demand count below.
        const auto locked = lockOpenLot(store, session.id, in.lotId, now, &tx);
        if (!locked)
            return false;
        const LotState &lot = *locked;
        // Counted under the lot's lock: two requests at once cannot both take the last place.
        const auto live = store.liveCounterDemands(lot.id, g.who().firmId);
        if (!live)
            return false;
        // The limit counts only the calling firm's live counter demands on this lot.
        if (*live >= limits::kLiveCounterDemands)
            return tx.refuse({refusal::General, text("По лоту №%1 у вашей организации уже %2 встречных заявок, "
                                                     "больше подать нельзя")
                                                    .arg(lot.num)
                                                    .arg(limits::kLiveCounterDemands)});

        // Own prices and quantities, at most the lot's quantity of each sort; amounts
        // in whole units of the lot's currency.
        const int dec = lot.decimals;
        NewCounterDemand d;
        qint64 valueUnits = 0;
        wire::Money cost = wire::Money::zero(dec);
        for (int i = 0; i < kLotSlots; ++i) {
            const LotSlotState &ls = lot.sorts[size_t(i)];
            const SlotInput &si = in.sorts[size_t(i)];
            if (!si.named)
                continue;
            // A goodId of 0 means the slot's own good; any other id must match the lot's good.
            if (!ls.offered || (si.goodId > 0 && si.goodId != ls.goodId))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Сорт заявки не найден в лоте"));
            // The quantity must be exact at kQuantityDecimals and no larger than the lot's
            // quantity of that sort.
            const auto quantity = exactUnits(*si.quantity, limits::kQuantityDecimals);
            if (!quantity)
                return tx.refuse({refusal::BadRequest, text("Объём сорта должен быть указан не точнее %1 знаков "
                                                            "после запятой")
                                                           .arg(limits::kQuantityDecimals)});
            if (*quantity > units(ls.quantity, limits::kQuantityDecimals))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Объём сорта больше объёма лота"));
            const auto price = exactPrice(*si.price, dec);
            if (!price)
                return tx.refuse({refusal::BadRequest, text("Цена сорта должна быть указана не точнее %1 знаков "
                                                            "после запятой и не превышать допустимую сумму")
                                                           .arg(dec)});
            // A named slot with quantity 0 is skipped after its price is validated, so it adds
            // nothing to the demand.
            if (*quantity == 0)
                continue;
            // The smallest accepted price is one unit of the currency, e.g. 0.01 when the currency
            // has 2 decimals.
            if (!price->isPositive())
                return tx.refuse({refusal::BadRequest, text("Цена сорта должна быть не меньше %1")
                                                           .arg(wire::Money::fromUnits(1, dec)->toText())});
            // Comparing against kMaxUnits minus the running total keeps the addition from
            // overflowing qint64.
            if (!addLine(&cost, price, *si.quantity) || *quantity > wire::Decimal::kMaxUnits - valueUnits)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Стоимость заявки превышает допустимую сумму"));
            valueUnits += *quantity;
            d.sorts.append({i, ls.goodId, *price, *si.quantity});
        }
        // At least one named slot must carry a positive quantity.
        if (valueUnits <= 0)
            return tx.refuse(Refusal::of(refusal::BadRequest, "Неверно введен объём лота"));
        if (!cost.isPositive())
            return tx.refuse(Refusal::of(refusal::BadRequest, "Стоимость встречной заявки должна быть больше нуля"));

        // Shippers: the lot's own only.
        for (const CounterInput::Shipper &s : in.shippers) {
            // A shipper whose lot is not this one, or is unknown to the store, is refused.
            if (store.lotOfShipper(s.id) != lot.id)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Грузоотправитель не найден"));
            d.shippers.append(qMakePair(s.id, *s.volume));
        }

        d.lotId = lot.id;
        d.sessionId = session.id;
        d.periodId = period->id;
        d.firmId = g.who().firmId;
        d.clientId = in.clientId;
        d.branchId = in.branchId;
        d.traderId = g.who().traderId;
        // The total quantity is rebuilt from exact units, not summed in doubles.
        d.lotValue = wire::Decimal::fromUnits(valueUnits, limits::kQuantityDecimals)->toDouble();
        d.cost = cost;
        d.terms = in.terms;
        // Read again under the lot's lock: a request that waited for it must not carry an
        // earlier time than the one it queues behind.
        d.nowMs = qMax(now, m_clock.nowMs());
        if (!store.insertCounterDemand(d))
            return false;
        answer = text("Встречная заявка на покупку лота №%1 подана").arg(lot.num);
        return true;
    });
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось сохранить встречную заявку");
    return Done{answer};
}

Outcome<DepositLock> Bidding::depositLock(BidStore &store, const SessionRow &session, qint64 clientId,
                                          const LotState &lot, const wire::Money &cost)
{
    DepositLock lock;
    lock.amount = wire::Money::zero(lot.decimals);
    // When the session does not control deposits, the lock is zero and nothing is read from the
    // store.
    if (session.needControlDeposit == 0)
        return lock;
    const auto dep = store.deposit(session.id, clientId, lot.currency);
    if (!dep)
        return Refusal::of(refusal::Storage, "Не удалось прочитать задаток");
    // A client whose deposit is marked excluded needs no lock.
    if (*dep && (*dep)->excluded)
        return lock;
    // A client with no deposit in the session has none free.
    const int depDec = *dep ? (*dep)->decimals : lot.decimals;
    std::optional<DepositCourse> course;
    if (*dep && (*dep)->currency != lot.currency) {
        // A deposit held in another currency needs a positive countIn and countOut to convert the
        // cost; otherwise the bid is refused.
        if (!(*dep)->countIn || *(*dep)->countIn <= 0 || (*dep)->countOut <= 0)
            return Refusal::of(refusal::General, "Нет курса для пересчёта задатка").because("deposit");
        course = DepositCourse{*(*dep)->countIn, (*dep)->countOut};
    }
    // The same currency converts at 1/1. The share is computed at the deposit's decimals.
    const auto need = wire::shareOf(cost, session.depositSharePct, course ? course->countIn : 1,
                                    course ? course->countOut : 1, depDec);
    if (!need)
        return Refusal::of(refusal::BadRequest, "Стоимость заявки превышает допустимую сумму");
    const wire::Money free = *dep ? (*dep)->free : wire::Money::zero(depDec);
    if (free < *need)
        return Refusal{refusal::General,
                       text("Недостаточно свободного задатка: требуется %1, свободно %2")
                           .arg(need->toGroupedText(), free.at(depDec).value_or(free).toGroupedText()),
                       "deposit"};
    lock.amount = *need;
    return lock;
}

QString Bidding::paymentConditionText(const QString &volume, int prepaidShare, int prepaymentTerm,
                                      const QString &prepaymentMoment, bool prepaymentBankDays, int deferredShare,
                                      int deferredTerm, const QString &deferredMoment, bool deferredBankDays)
{
    QStringList parts;
    // `head` takes the share as %1 and the volume as %2. A term of 0 or less and an empty moment
    // are both left out.
    auto part = [&](const QString &head, int share, int term, const QString &moment, bool bank) {
        QString s = head.arg(share).arg(volume);
        if (term > 0)
            s += text(" в течение %1 %2").arg(term).arg(dayWord(term, bank));
        if (!moment.isEmpty())
            s += u' ' + moment;
        parts << s;
    };
    if (prepaidShare > 0)
        part(text("предоплата в размере %1% стоимости %2"), prepaidShare, prepaymentTerm, prepaymentMoment,
             prepaymentBankDays);
    if (deferredShare > 0)
        part(text("оплата %1% стоимости %2 с отсрочкой платежа"), deferredShare, deferredTerm, deferredMoment,
             deferredBankDays);
    // Parts are joined with "; ", the first letter is capitalised and a full stop ends the text.
    // With both shares at 0, the result is empty.
    QString all = parts.join(QStringLiteral("; "));
    if (!all.isEmpty())
        all[0] = all.at(0).toUpper();
    return all.isEmpty() ? all : all + u'.';
}

Outcome<QString> Bidding::paymentCondition(Guard &g, const PaymentTermsInput &in)
{
    BidStore store(g.sessions().database());
    const auto volume = store.volumeDescription(in.volumeId);
    if (!volume)
        return Refusal::of(refusal::BadRequest, "Не указан объём поставки");
    // Shares are clamped to 0..100 and must total exactly 100. Type 1 is full prepayment, 3 is
    // full deferral and 2 is mixed, so 30/70 gives type 2.
    const int prepaid = qBound(0, in.prepaid, 100);
    const int deferred = qBound(0, in.deferred, 100);
    if (prepaid + deferred != 100)
        return Refusal::of(refusal::BadRequest, "Сумма предоплаты и отсрочки должна составлять 100%");
    const int type = prepaid == 100 ? 1 : prepaid == 0 ? 3 : 2;
    // Only combinations of the reference table have a wording.
    const auto allowed = store.paymentConditionExists(in.volumeId, type, prepaid > 0 ? in.prepaymentMoment : -1,
                                                      deferred > 0 ? in.deferredMoment : -1);
    // The outer nullopt is a read error; the inner false means the table has no such combination.
    if (!allowed)
        return Refusal::of(refusal::Storage, "Ошибка чтения условий оплаты");
    if (!*allowed)
        return Refusal::of(refusal::BadRequest, "Невозможно установить данное условие оплаты");
    // Negative terms are clamped to 0, which drops the "within N days" clause.
    return paymentConditionText(*volume, prepaid, qMax(0, in.prepaymentTerm),
                                prepaid > 0 ? store.paymentMomentName(in.prepaymentMoment) : QString(),
                                in.prepaymentBankDays, deferred, qMax(0, in.deferredTerm),
                                deferred > 0 ? store.paymentMomentName(in.deferredMoment) : QString(),
                                in.deferredBankDays);
}

} // namespace exchange
