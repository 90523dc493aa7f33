/*
 * Carries out three trading-session actions: a seller's correction of a lot that has no bids yet,
 * an auctioneer's removal of a lot's leading bid, and a firm trader's withdrawal of its own
 * counter demand. Each first checks role, session and period through the Guard, then runs one
 * database transaction. Inside it the row is locked and rechecked, and the transaction either
 * records a refusal in TxOutcome, returns false on a storage failure, or writes. Afterwards a
 * recorded refusal is reported ahead of the storage error, and otherwise the answer text is
 * returned. In period 3 a correction may go on to turn a waiting counter demand into the lot's
 * leading bid.
 */
#include "Corrections.h"

#include "Clock.h"
#include "CounterDemands.h"
#include "TradeLimits.h"
#include "store/AuditStore.h"
#include "store/BidStore.h"
#include "store/CorrectionStore.h"
#include "store/CounterStore.h"
#include "store/Database.h"
#include "store/LotStore.h"
#include "store/MoneyUnits.h"

#include "Money.h"

#include <algorithm>
#include <cmath>

namespace exchange {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Whole units at `decimals`: nullopt when the value has finer digits or does not fit.
std::optional<qint64> exactUnits(double value, int decimals)
{
    // Goes through wire::Decimal rather than rounding the double, so at 3 decimals 1.5 gives 1500
    // units and 1.2345 gives nullopt.
    const auto d = wire::Decimal::fromDouble(value);
    qint64 u = 0;
    if (!d || !d->toUnits(decimals, &u))
        return std::nullopt;
    return u;
}

bool finite(const std::optional<double> &v)
{
    // A missing value counts as not finite, so an absent quantity or volume fails the bound checks
    // that use this.
    return v && std::isfinite(*v);
}

// Bounds of the values a correction names, checked before anything is read or
// computed with them.
Check inputChecks(BidStore &store, const CorrectionInput &in)
{
    // Only named slots are checked. Such a slot needs a price and a finite quantity, neither of
    // them negative, and the quantity may not exceed limits::kQuantity. These checks run before
    // the transaction, so bad input is refused without taking a lock.
    for (const SlotInput &s : in.sorts)
        if (s.named
            && (!s.price || !finite(s.quantity) || s.price->isNegative() || *s.quantity < 0
                || *s.quantity > limits::kQuantity))
            return Refusal::of(refusal::BadRequest, "Неверно указана цена или объём сорта");
    // The lot total is bounded by six times the per-sort quantity limit.
    if (in.lotValue && (!std::isfinite(*in.lotValue) || *in.lotValue < 0 || *in.lotValue > limits::kQuantity * 6))
        return Refusal::of(refusal::BadRequest, "Неверно указан объём лота");
    // Each text is paired with the label used in its refusal message, which also names the limit.
    const std::pair<const QString *, const char *> texts[] = {{&in.terms.uslOpl, "Условия оплаты"},
                                                              {&in.terms.addInformation, "Дополнительная информация"},
                                                              {&in.basisName, "Базис поставки"}};
    for (const auto &t : texts)
        if (t.first->size() > limits::kStoredText)
            return Refusal{refusal::BadRequest,
                           text("%1: не более %2 символов").arg(text(t.second)).arg(limits::kStoredText)};
    if (in.shippers.size() > limits::kShippers)
        return Refusal{refusal::BadRequest,
                       text("Грузоотправителей в заявке не может быть больше %1").arg(limits::kShippers)};
    for (const CounterInput::Shipper &s : in.shippers)
        if (!finite(s.volume) || *s.volume < 0 || *s.volume > limits::kQuantity)
            return Refusal::of(refusal::BadRequest, "Неверно указан объём грузоотправителя");
    // A reference number of zero or less means "not given" and skips the lookup; a positive one
    // must exist in the store.
    if (in.terms.statTerm > 0 && !store.deliveryPeriodExists(in.terms.statTerm))
        return Refusal::of(refusal::BadRequest, "Срок поставки не найден");
    if (in.terms.deliveryMethod > 0 && !store.deliveryMethodExists(in.terms.deliveryMethod))
        return Refusal::of(refusal::BadRequest, "Способ поставки не найден");
    // The dates are compared only when both are valid, and equal dates pass.
    if (in.terms.deliveryBegin.isValid() && in.terms.deliveryEnd.isValid()
        && in.terms.deliveryEnd < in.terms.deliveryBegin)
        return Refusal::of(refusal::BadRequest, "Дата окончания поставки должна быть больше даты начала поставки");
    // Shares are per cent; terms and kinds are small reference numbers.
    for (size_t i = 0; i < in.terms.payment.size(); ++i) {
        // Entries 1 and 5 are shares, capped at 100; the other entries are capped at 3650. Only
        // upper bounds are checked here, because negative entries mean "not set" when the terms
        // are applied.
        const int v = in.terms.payment[i];
        const int most = (i == 1 || i == 5) ? 100 : 3650;
        if (v > most)
            return Refusal::of(refusal::BadRequest, "Неверно указаны условия оплаты");
    }
    // Negative shares count as zero. When payment is given, either both shares are zero or they
    // sum to exactly 100: 30 and 70 pass, 30 and 60 are refused, and 0 and 0 pass.
    const int prepaid = qMax(0, in.terms.payment[1]);
    const int deferred = qMax(0, in.terms.payment[5]);
    if (in.paymentGiven && prepaid + deferred > 0 && prepaid + deferred != 100)
        return Refusal::of(refusal::BadRequest, "Сумма предоплаты и отсрочки должна составлять 100%");
    // pcc is checked only when given, and then must be 0 or 1.
    if (in.pccGiven && in.terms.pcc != 0 && in.terms.pcc != 1)
        return Refusal::of(refusal::BadRequest, "Неверно указано условие продажи");
    return std::nullopt;
}

// What a lot that does not allow its terms to be corrected must keep.
bool sameFixedTerms(const LotVersion &a, const LotVersion &b)
{
    // Quantities, shippers, client and additional information are not compared, so they stay
    // correctable on a lot whose mayCorrect is false.
    return a.price == b.price && a.statTerm == b.statTerm && a.deliveryMethod == b.deliveryMethod
           && a.deliveryBegin == b.deliveryBegin && a.deliveryEnd == b.deliveryEnd && a.payment == b.payment
           && a.uslOpl == b.uslOpl && a.pcc == b.pcc;
}

std::optional<int> given(qint64 v)
{
    // A value of zero or less becomes "not set"; a positive one is narrowed to int.
    return v > 0 ? std::optional<int>(int(v)) : std::nullopt;
}

DemandTerms termsOf(const CounterRow &c)
{
    // Unset reference numbers become 0 and unset payment entries become -1, the same "not given"
    // markings that inputChecks and correct read.
    DemandTerms t;
    t.statTerm = c.terms.statTerm.value_or(0);
    t.deliveryMethod = c.terms.deliveryMethod.value_or(0);
    t.deliveryBegin = c.terms.deliveryBegin;
    t.deliveryEnd = c.terms.deliveryEnd;
    for (size_t i = 0; i < t.payment.size(); ++i)
        t.payment[i] = c.terms.payment[i].value_or(-1);
    t.uslOpl = c.terms.uslOpl;
    t.addInformation = c.terms.addInformation;
    t.pcc = c.terms.pcc;
    t.basisName = c.basisName;
    return t;
}

// A lot corrected in period 3 to meet a waiting counter demand goes to that buyer: the
// counter demand becomes the lot's leading bid at the corrected prices, holding its
// deposit share, without a countdown; period 4 may outbid it, else the period's fixed
// deals make it a deal. Nothing met: nothing happens. False on a storage error (the
// refusal, if any, is in `tx`).
bool meetCounterDemand(Guard &g, const SessionRow &session, const PeriodRow &period, const LotFacts &lot,
                       const LotVersion &after, const std::array<qint64, kLotSlots> &diff, qint64 basisId,
                       const QString &basisName, qint64 now, TxOutcome *tx, QString *answer)
{
    Database &db = g.sessions().database();
    CounterStore counters(db);
    // nullopt means the read failed, and false rolls back the correction as well. An empty list
    // means there is nothing to meet, and true keeps the correction.
    const auto waiting = counters.waiting(lot.id, 0);
    if (!waiting)
        return false;
    if (waiting->isEmpty())
        return true;
    const int dec = lot.decimals;
    std::array<wire::Money, kLotSlots> atBasis{};
    // Brings each stored base price back to the basis the correction named: a base price of 100.00
    // with a basis difference of 5.00 gives 105.00. An overflow refuses the whole correction.
    for (int i = 0; i < kLotSlots; ++i) {
        const auto d = wire::Money::fromUnits(diff[size_t(i)], dec);
        const auto p = d ? after.price[size_t(i)].plus(*d) : std::nullopt;
        if (!p)
            return tx->refuse(Refusal::of(refusal::BadRequest, "Стоимость лота превышает допустимую сумму"));
        atBasis[size_t(i)] = *p;
    }
    // Which demand, if any, the corrected lot meets is decided by CounterDemands::metBy.
    const CounterRow *met = CounterDemands::metBy(*waiting, after, atBasis, basisName);
    if (!met)
        return true;

    BidStore bids(db);
    // Both a failed lock and a missing lot return false here, a storage failure rather than a
    // refusal.
    const auto locked = bids.lockLot(session.id, lot.id);
    if (!locked || !*locked)
        return false;
    qint64 costUnits = 0;
    double lotValue = 0;
    // Each line's cost is checked against kMaxUnits minus the running total before it is added, so
    // the sum cannot pass kMaxUnits and cannot overflow. lotValue sums the quantities as doubles.
    for (int i = 0; i < kLotSlots; ++i) {
        const qint64 q = after.quantity[size_t(i)];
        const auto quantity = wire::Decimal::fromUnits(q, limits::kQuantityDecimals);
        const auto line = quantity ? atBasis[size_t(i)].toDecimal().multiplyMoney(*quantity, dec) : std::nullopt;
        qint64 u = 0;
        if (!line || !line->toUnits(dec, &u) || u > wire::Decimal::kMaxUnits - costUnits)
            return tx->refuse(Refusal::of(refusal::BadRequest, "Стоимость лота превышает допустимую сумму"));
        costUnits += u;
        lotValue += quantity->toDouble();
    }
    const wire::Money cost = *wire::Money::fromUnits(costUnits, dec); // bounded above
    // A storage failure returns false and rolls back. Any other refusal from Bidding::depositLock
    // is passed on with a prefix saying the correction met a counter demand, and it also undoes
    // the correction.
    const auto lock = Bidding::depositLock(bids, session, met->clientId, **locked, cost);
    if (!lock) {
        if (lock.refusal().code == refusal::Storage)
            return false;
        return tx->refuse({lock.refusal().code,
                           text("Корректировка отвечает встречной заявке, но она не может быть принята: %1")
                               .arg(lock.refusal().text)});
    }
    // A zero share locks nothing. An inner false from lockDeposit means the buyer's free deposit
    // is too small, and the refusal rolls back the correction too.
    if (lock->amount.isPositive()) {
        const auto taken = bids.lockDeposit(session.id, met->clientId, lock->amount);
        if (!taken)
            return false;
        if (!*taken)
            return tx->refuse(Refusal::of(refusal::General, "Корректировка отвечает встречной заявке, но у "
                                                            "покупателя недостаточно свободного задатка"));
    }
    // The bid takes the demand's firm, client, branch, trader and terms, the correction's basis
    // id, and the cost at the basis prices. basisName is then overwritten with the correction's
    // basis.
    NewBid b;
    b.lotId = lot.id;
    b.sessionId = session.id;
    b.periodId = period.id;
    b.periodType = period.type;
    b.firmId = met->firmId;
    b.clientId = met->clientId;
    b.branchId = met->branchId;
    b.traderId = met->traderId; // the buyer's trader placed it, as a counter demand
    b.basisId = basisId;
    b.lotValue = lotValue;
    b.cost = cost;
    b.terms = termsOf(*met);
    b.terms.basisName = basisName;
    b.depositLocked = lock->amount;
    b.nowMs = now;
    const auto bidId = bids.insertBid(b);
    if (!bidId)
        return false;
    // Slots with goodId 0 get no sort row. Each row keeps its slot index i, so bid sorts line up
    // with the lot's slots.
    for (int i = 0; i < kLotSlots; ++i) {
        if (after.goodId[size_t(i)] == 0)
            continue;
        const auto price = atBasis[size_t(i)].at(dec);
        if (!price)
            return false;
        const double quantity = wire::Decimal::fromUnits(after.quantity[size_t(i)], limits::kQuantityDecimals)->toDouble();
        if (!bids.insertBidSort(*bidId, i, after.goodId[size_t(i)], *price, quantity, dec))
            return false;
    }
    // The lead is set and the demand is marked met in the same transaction, so a failure of either
    // leaves neither written.
    if (!counters.leadWithoutCountdown(lot.id, met->firmId, met->clientId, *bidId, now)
        || !counters.markMet(met->id, *bidId, now))
        return false;
    *answer = text("Заявка по лоту №%1 скорректирована и отвечает встречной заявке: она стала ведущей заявкой на "
                   "покупку лота")
                  .arg(after.numLot);
    return true;
}

} // namespace

Outcome<Done> Corrections::correct(Guard &g, const CorrectionInput &in)
{
    // Everything checked before the transaction writes nothing: the lot, that the caller is its
    // seller, the session, a trading period of type 1 or 3, and the input bounds.
    const auto head = g.lot(in.session, in.lotId);
    if (!head)
        return head.refusal();
    if (auto no = g.sellerOf(*head))
        return *no;
    const auto session = g.session({in.session.section, head->sessionId});
    if (!session)
        return session.refusal();
    const auto period = g.tradingPeriod(*session, {1, 3});
    if (!period)
        return period.refusal();
    BidStore facts(g.sessions().database());
    if (auto no = inputChecks(facts, in))
        return *no;

    CorrectionStore store(g.sessions().database());
    TxOutcome tx;
    QString answer;
    // One time stamp serves the lot write, the history record and any bid made for a counter
    // demand.
    const qint64 now = m_clock.nowMs();
    const bool ok = g.sessions().database().transaction([&] {
        // The period is checked again under the transaction, because the earlier check ran before
        // any lock was held.
        if (auto no = g.stillOpen(*period))
            return tx.refuse(*no);
        // An outer nullopt is a storage failure, and an empty inner value means no such lot.
        const auto locked = store.lockLot(session->id, head->id);
        if (!locked)
            return false;
        if (!*locked)
            return tx.refuse(Refusal::of(refusal::NotFound, "Заявка не найдена"));
        const LotFacts &lot = **locked;
        // Only a lot with status 0 and no leading bid may be corrected.
        if (lot.status != 0)
            return tx.refuse({refusal::WrongStage,
                              text("Лот №%1 продан или снят с торгов, корректировка невозможна").arg(lot.version.numLot)});
        if (lot.leaderBid != 0)
            return tx.refuse({refusal::General, text("По лоту №%1 поданы заявки на покупку, корректировка невозможна")
                                                    .arg(lot.version.numLot)});
        const int dec = lot.decimals;
        const LotVersion &before = lot.version;
        LotVersion after = before;

        // Prices come at the named basis; the lot keeps them at its base one.
        std::array<qint64, kLotSlots> diff{};
        // Input prices are at the named basis, or at the lot's base basis when none is named; diff
        // then stays zero.
        qint64 basisId = lot.baseBasisId;
        if (!in.basisName.isEmpty()) {
            basisId = store.basisNamed(lot.id, in.basisName);
            if (basisId == 0)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Базис поставки не найден"));
            diff = store.basisDiffUnits(basisId);
        }
        // Slots that are not named keep their stored values. A named slot that is empty in the lot
        // is accepted only with quantity 0.
        for (int i = 0; i < kLotSlots; ++i) {
            const SlotInput &si = in.sorts[size_t(i)];
            if (!si.named)
                continue;
            if (before.goodId[size_t(i)] == 0) {
                if (*si.quantity == 0)
                    continue; // an empty slot named as empty
                return tx.refuse(Refusal::of(refusal::BadRequest, "Сорт заявки не найден в лоте"));
            }
            const auto quantity = exactUnits(*si.quantity, limits::kQuantityDecimals);
            if (!quantity)
                return tx.refuse({refusal::BadRequest, text("Объём сорта должен быть указан не точнее %1 знаков "
                                                            "после запятой")
                                                           .arg(limits::kQuantityDecimals)});
            // A seller may offer less than the lot was published with, never more.
            if (*quantity > before.quantity[size_t(i)])
                return tx.refuse(Refusal::of(refusal::BadRequest, "Объём сорта больше объёма лота"));
            // The price is converted to units at the lot's own decimals, so finer digits or an
            // oversized price are refused.
            qint64 priceUnits = 0;
            const auto price = si.price->toUnits(dec, &priceUnits) ? std::optional<qint64>(priceUnits) : std::nullopt;
            if (!price)
                return tx.refuse({refusal::BadRequest, text("Цена сорта должна быть указана не точнее %1 знаков "
                                                            "после запятой и не превышать допустимую сумму")
                                                           .arg(dec)});
            after.quantity[size_t(i)] = *quantity;
            // Price 0 with quantity 0 takes the sort out: its quantity becomes zero and its stored
            // price stays.
            if (*price == 0 && *quantity == 0)
                continue; // a sort taken out of the lot keeps its last price
            // With 2 decimals, a price of 105.00 at a basis whose difference is 5.00 gives 10500 -
            // 500 = 10000 units, stored as 100.00. A price of 4.00 there gives -100 and is
            // refused. Both the entered and the base price must be at least one unit.
            const qint64 base = *price - diff[size_t(i)];
            if (*price < 1 || base < 1)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Цена сорта должна быть больше 0"));
            const auto basePrice = wire::Money::fromUnits(base, dec);
            if (!basePrice)
                return tx.refuse({refusal::BadRequest, text("Цена сорта должна быть указана не точнее %1 знаков "
                                                            "после запятой и не превышать допустимую сумму")
                                                           .arg(dec)});
            after.price[size_t(i)] = *basePrice;
        }
        // Each quantity is at most the published one, so the sum stays within the lot's published
        // total. A given lotValue must match the sum exactly in units.
        qint64 value = 0;
        for (qint64 q : after.quantity)
            value += q;
        if (value <= 0)
            return tx.refuse(Refusal::of(refusal::BadRequest, "Объём лота должен быть больше 0"));
        if (in.lotValue) {
            const auto total = exactUnits(*in.lotValue, limits::kQuantityDecimals);
            if (!total || *total != value)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Объём лота не совпадает с суммой объёмов сортов"));
        }
        // Refuses a lot whose cost at the corrected prices would pass wire::Decimal::kMaxUnits,
        // using the same running-total guard as meetCounterDemand.
        qint64 cost = 0;
        for (int i = 0; i < kLotSlots; ++i) {
            const auto q = wire::Decimal::fromUnits(after.quantity[size_t(i)], limits::kQuantityDecimals);
            const auto line = q ? after.price[size_t(i)].toDecimal().multiplyMoney(*q, dec) : std::nullopt;
            qint64 u = 0;
            if (!line || !line->toUnits(dec, &u) || u > wire::Decimal::kMaxUnits - cost)
                return tx.refuse(Refusal::of(refusal::BadRequest, "Стоимость лота превышает допустимую сумму"));
            cost += u;
        }

        // Each flag replaces only its own group of terms. deliveryGiven also replaces the dates,
        // while datesGiven alone replaces only the dates. Non-positive period and method numbers
        // become unset.
        if (in.deliveryGiven) {
            after.statTerm = given(in.terms.statTerm);
            after.deliveryMethod = given(in.terms.deliveryMethod);
        }
        if (in.deliveryGiven || in.datesGiven) {
            after.deliveryBegin = in.terms.deliveryBegin;
            after.deliveryEnd = in.terms.deliveryEnd;
        }
        // Negative payment entries become unset; all entries are replaced when payment is given.
        if (in.paymentGiven)
            for (size_t i = 0; i < after.payment.size(); ++i)
                after.payment[i] = in.terms.payment[i] >= 0 ? std::optional<int>(in.terms.payment[i]) : std::nullopt;
        if (in.uslOplGiven)
            after.uslOpl = in.terms.uslOpl;
        if (in.addInformationGiven)
            after.addInformation = in.terms.addInformation;
        if (in.pccGiven)
            after.pcc = in.terms.pcc;
        // A clientId of zero or less keeps the lot's client. A positive one must belong to the
        // seller's firm.
        if (in.clientId > 0) {
            if (!store.clientOfFirm(in.clientId, lot.sellerFirmId))
                return tx.refuse(Refusal::of(refusal::BadRequest, "Клиент не принадлежит вашей организации"));
            after.clientId = in.clientId;
        }
        BidStore bids(g.sessions().database());
        // A non-empty shipper list replaces the whole stored list; an empty one leaves it as it
        // was. Each shipper must belong to this lot, have a positive volume that converts at 4
        // decimals, and appear once.
        if (!in.shippers.isEmpty()) {
            after.shippers.clear();
            for (const CounterInput::Shipper &s : in.shippers) {
                qint64 volume = 0;
                if (bids.lotOfShipper(s.id, true) != lot.id)
                    return tx.refuse(Refusal::of(refusal::BadRequest, "Грузоотправитель не найден"));
                if (!s.volume || *s.volume <= 0 || !wire::toMoneyUnits(*s.volume, 4, &volume))
                    return tx.refuse(Refusal::of(refusal::BadRequest, "Неверно указан объём грузоотправителя"));
                if (std::any_of(after.shippers.cbegin(), after.shippers.cend(),
                                [&s](const QPair<qint64, qint64> &o) { return o.first == s.id; }))
                    return tx.refuse(Refusal::of(refusal::BadRequest, "Грузоотправитель указан дважды"));
                after.shippers.append({s.id, volume});
            }
        }
        // The fixed-terms check and the equality test below both compare the normalised version
        // with the stored one.
        after.normalise();

        // On a lot that does not allow corrections of its terms, only quantities, shippers, client
        // and additional information may differ.
        if (!lot.mayCorrect && !sameFixedTerms(before, after))
            return tx.refuse({refusal::General, text("Цены и условия поставки и оплаты лота №%1 корректировать нельзя: "
                                                     "изменить можно только объёмы и дополнительную информацию")
                                                    .arg(before.numLot)});
        // A correction that changes nothing is refused rather than recorded.
        if (after == before)
            return tx.refuse(Refusal::of(refusal::General, "В заявку не внесены изменения, корректировка невозможна"));
        // The history record keeps both versions as text at the lot's decimals, next to the trader
        // and the period type.
        if (!store.write(lot, after, session->priceStepPct, now)
            || !store.recordCorrection(lot.id, g.who().traderId, period->type, now, before.text(dec), after.text(dec)))
            return false;
        answer = text("Заявка по лоту №%1 скорректирована").arg(before.numLot);
        // The result of meetCounterDemand becomes the transaction's result, so a refusal or
        // failure there also undoes the correction just written. The basis name is looked up when
        // the input named none.
        if (period->type == 3) {
            QString basisName = in.basisName;
            if (basisName.isEmpty() && basisId > 0)
                basisName = store.basisName(basisId);
            return meetCounterDemand(g, *session, *period, lot, after, diff, basisId, basisName, now, &tx, &answer);
        }
        return true;
    });
    // A refusal also ends the transaction without success, so it is checked first and is not
    // reported as a storage failure.
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось сохранить корректировку заявки");
    return Done{answer};
}

Outcome<Done> Corrections::removeLastBid(Guard &g, const SessionRef &ref, qint64 lotId)
{
    // Only the auctioneer may do this, and only in a trading period of type 2 or 4.
    if (auto no = g.auctioneer())
        return *no;
    const auto session = g.session(ref);
    if (!session)
        return session.refusal();
    const auto period = g.tradingPeriod(*session, {2, 4});
    if (!period)
        return period.refusal();

    BidStore bids(g.sessions().database());
    CorrectionStore history(g.sessions().database());
    TxOutcome tx;
    QString answer;
    const qint64 now = m_clock.nowMs();
    const bool ok = g.sessions().database().transaction([&] {
        if (auto no = g.stillOpen(*period))
            return tx.refuse(*no);
        const auto locked = bids.lockLot(session->id, lotId);
        if (!locked)
            return false;
        if (!*locked)
            return tx.refuse(Refusal::of(refusal::NotFound, "Лот не найден"));
        const LotState &lot = **locked;
        if (lot.status != 0)
            return tx.refuse(Refusal::of(refusal::WrongStage, "Лот снят с торгов или продан"));
        // A lot without a leading bid has nothing to remove.
        if (lot.leaderBid == 0)
            return tx.refuse({refusal::NotFound, text("По лоту №%1 нет заявок на покупку").arg(lot.num)});

        // The removed bid gives its deposit back and stays in the history as removed.
        if (!bids.releaseDeposit(session->id, lot.leaderBid)
            || !history.markRemoved(lot.leaderBid, g.who().traderId, now))
            return false;
        // Audit records store the leader before the removal and the leader after it, against the
        // lot.
        const QString object = QStringLiteral("lot:%1").arg(lot.id);
        const QString before = AuditStore::json({{QStringLiteral("leading_bid"), lot.leaderBid},
                                                 {QStringLiteral("leader_firm"), lot.leaderFirm}});
        // An outer nullopt is a storage failure; an empty inner value means the removed bid was
        // the only one.
        const auto previous = history.previousBid(lot.id, lot.leaderBid);
        if (!previous)
            return false;
        // setLotPrices with no prices resets the lot to its start prices, and setLeader with a
        // null bid and no deadline clears the leader.
        if (!*previous) {
            // No bid left: the lot is back at its start prices, without a countdown.
            const auto cost = history.setLotPrices(lot.id, {}) ? history.currentCostUnits(lot.id, lot.decimals)
                                                               : std::nullopt;
            if (!cost || !history.setLeader(lot.id, *cost, nullptr, std::nullopt, now)
                || !g.audit(session->id, QStringLiteral("bid.remove"), object, before,
                            AuditStore::json({{QStringLiteral("leading_bid"), 0}})))
                return false;
            answer = text("Последняя заявка на покупку лота №%1 снята, заявок по лоту нет").arg(lot.num);
            return true;
        }
        const BidFacts &back = **previous;
        // The lot keeps its prices on the base basis.
        const std::array<qint64, kLotSlots> diff =
            back.basisId > 0 ? history.basisDiffUnits(back.basisId) : std::array<qint64, kLotSlots>{};
        // The previous bid's prices were at its basis and are turned back into base prices by
        // subtracting that basis's difference. Slots without a price stay unset.
        std::array<std::optional<qint64>, kLotSlots> prices;
        for (int i = 0; i < kLotSlots; ++i)
            if (back.price[size_t(i)])
                prices[size_t(i)] = *back.price[size_t(i)] - diff[size_t(i)];
        if (!history.setLotPrices(lot.id, prices))
            return false;
        // The lot's cost is recomputed from the restored prices before the leader is set.
        const auto cost = history.currentCostUnits(lot.id, lot.decimals);
        if (!cost)
            return false;
        // The restored leader holds its deposit again.
        const auto backCost = wire::Money::fromUnits(back.costUnits, lot.decimals);
        if (!backCost)
            return false;
        // As in a correction, a storage failure returns false, and any other refusal is passed on
        // with a prefix that names the restoration.
        const auto lock = Bidding::depositLock(bids, *session, back.clientId, lot, *backCost);
        if (!lock) {
            if (lock.refusal().code == refusal::Storage)
                return false;
            return tx.refuse({lock.refusal().code,
                              text("Предыдущая заявка не может быть восстановлена: %1").arg(lock.refusal().text)});
        }
        // A zero share locks nothing. Otherwise a lack of free deposit refuses, and the removal is
        // rolled back as well.
        const qint64 lockUnits = lock->amount.units();
        if (lockUnits > 0) {
            const auto locked = bids.lockDeposit(session->id, back.clientId, lock->amount);
            if (!locked)
                return false;
            if (!*locked)
                return tx.refuse(Refusal::of(refusal::General, "Предыдущая заявка не может быть восстановлена: "
                                                               "недостаточно свободного задатка"));
        }
        // The restored leader gets a fresh countdown: with tradeTimeSec 60, its deadline is now +
        // 60000 ms.
        if (!history.markLeading(back.id, lockUnits)
            || !history.setLeader(lot.id, *cost, &back, now + qint64(session->tradeTimeSec) * 1000, now)
            || !g.audit(session->id, QStringLiteral("bid.remove"), object, before,
                        AuditStore::json({{QStringLiteral("leading_bid"), back.id},
                                          {QStringLiteral("leader_firm"), back.firmId}})))
            return false;
        answer = text("Последняя заявка на покупку лота №%1 снята, лидером снова стала предыдущая заявка").arg(lot.num);
        return true;
    });
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось снять заявку");
    return Done{answer};
}

Outcome<Done> Corrections::withdrawCounterDemand(Guard &g, const SessionRef &ref, qint64 counterId)
{
    // Only a firm trader may withdraw, and only while the session stage is Activated.
    if (!g.who().isFirmTrader())
        return Refusal::of(refusal::WrongRole, "Снять встречную заявку может только её владелец");
    const auto session = g.session(ref);
    if (!session)
        return session.refusal();
    if (session->stage != stage::Activated)
        return Refusal::of(refusal::WrongStage, "Торговая сессия не активирована");

    CorrectionStore store(g.sessions().database());
    TxOutcome tx;
    QString answer;
    const bool ok = g.sessions().database().transaction([&] {
        // A counterId of zero or less is treated as a lookup that found nothing, so it gets the
        // not-found refusal without a query.
        const auto locked = counterId > 0 ? store.lockCounter(counterId) : std::optional<std::optional<CounterFacts>>(
                                                                               std::optional<CounterFacts>());
        if (!locked)
            return false;
        // A counter demand from another session is reported as not found.
        if (!*locked || (*locked)->sessionId != session->id)
            return tx.refuse(Refusal::of(refusal::NotFound, "Встречная заявка не найдена"));
        const CounterFacts &c = **locked;
        // Only the owning firm may withdraw, and only while the status is 0.
        if (c.firmId != g.who().firmId)
            return tx.refuse(Refusal::of(refusal::WrongRole, "Снять встречную заявку может только её владелец"));
        if (c.status != 0)
            return tx.refuse(Refusal::of(refusal::WrongStage, "Встречная заявка уже рассмотрена или снята"));
        // The time is read under the transaction, when the withdrawal is written.
        if (!store.withdrawCounter(c.id, m_clock.nowMs()))
            return false;
        answer = text("Встречная заявка на покупку лота №%1 снята").arg(c.numLot);
        return true;
    });
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось снять встречную заявку");
    return Done{answer};
}

} // namespace exchange
