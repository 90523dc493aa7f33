#include "Bidding.h"

#include "Clock.h"
#include "LotPricing.h"
#include "PeriodTimer.h"
#include "Refusals.h"
#include "SessionRules.h"
#include "services/TradingService.h"
#include "store/Database.h"

#include "Money.h"
#include "WireText.h"

#include <QDate>
#include <QVector>

#include <array>
#include <cmath>
#include <optional>

namespace exchange {

namespace {

const int kSection = 2;
const int kSlots = 6;
const int kBuyerSide = 1;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TradeAnswer refused(const char *message, int code)
{
    return TradeAnswer::refused(text(message), code);
}

QString slotKey(const char *name, int slot)
{
    return QLatin1String(name) + QString::number(slot);
}

// Amounts compared in the currency's smallest units, so binary noise never decides.
qint64 units(double value, int decimals)
{
    return qint64(std::llround(LotPricing::round(value, decimals) * std::pow(10.0, decimals)));
}

// An id the terminal sends, or NULL for a missing, non-numeric or negative one.
QVariant optionalId(const wire::ResponseRecord &args, const char *key)
{
    bool ok = false;
    const qint64 v = args.value(QLatin1String(key)).trimmed().toLongLong(&ok);
    return ok && v > 0 ? QVariant(v) : QVariant();
}

QVariant optionalInt(const wire::ResponseRecord &args, const char *key)
{
    bool ok = false;
    const int v = args.value(QLatin1String(key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? QVariant(v) : QVariant();
}

QVariant optionalDate(const wire::ResponseRecord &args, const char *key)
{
    const QDate d = QDate::fromString(args.value(QLatin1String(key)).trimmed(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

// Delivery and payment terms of a bid or counter demand, in the column order of
// kTermColumns.
const char kTermColumns[] = "stat_term, delivery_method, delivery_date_begin, delivery_date_end, deliveries_cur, "
                            "prepayment_cur, prepayment_term_cur, prepayment_moment_cur, prepayment_day_cur, "
                            "deferred_1_cur, deferred_term_1_cur, deferred_moment_cur, deferred_day_cur, usl_opl, "
                            "add_information, pcc, basis_name";
const char kTermMarks[] = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

QVariantList termValues(const wire::ResponseRecord &a)
{
    return {optionalId(a, "STAT_TERM"),
            optionalId(a, "DELIVERY_METHOD"),
            optionalDate(a, "DELIVERY_DATE_BEGIN"),
            optionalDate(a, "DELIVERY_DATE_END"),
            optionalInt(a, "DELIVERIES_CUR"),
            optionalInt(a, "PREPAYMENT_CUR"),
            optionalInt(a, "PREPAYMENT_TERM_CUR"),
            optionalInt(a, "PREPAYMENT_MOMENT_CUR"),
            optionalInt(a, "PREPAYMENT_DAY_CUR"),
            optionalInt(a, "DEFERRED_1_CUR"),
            optionalInt(a, "DEFERRED_TERM_1_CUR"),
            optionalInt(a, "DEFERRED_MOMENT_CUR"),
            optionalInt(a, "DEFERRED_DAY_CUR"),
            a.value(QStringLiteral("USL_OPL")).trimmed(),
            a.value(QStringLiteral("ADD_INFORMATION")).simplified(),
            qMax(0, a.intValue(QStringLiteral("PCC"), 0)),
            a.value(QStringLiteral("DELIVERY_CONDITION")).trimmed()};
}

struct LotSlot
{
    qint64 goodId = 0;
    double quantity = 0;
    double startPrice = 0;
    double curPrice = 0;
    bool offered = false;
};

struct LotState
{
    qint64 id = 0;
    int num = 0;
    int status = 0;
    int decimals = 2;
    int currency = 0;
    double curCost = 0;
    QVariant leaderFirm;
    QVariant leaderBid;
    QVariant lifeEndMs;
    std::array<LotSlot, kSlots> sorts{};
};

// The lot of the request within the session, read afresh (inside the caller's transaction).
std::optional<LotState> readLot(Database &db, int sessionId, qint64 lotId)
{
    const SqlResult q = db.exec(
        QStringLiteral("SELECT l.id, l.num_lot, l.status, c.decimals, l.currency_code, l.cur_cost, l.leader_firm_id, "
                       "l.leader_bid_id, l.time_life_end_ms FROM lots l JOIN currencies c ON c.code = l.currency_code "
                       "WHERE l.id = ? AND l.session_id = ?"),
        {lotId, sessionId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    LotState l;
    l.id = q.value(0, 0).toLongLong();
    l.num = q.value(0, 1).toInt();
    l.status = q.value(0, 2).toInt();
    l.decimals = q.value(0, 3).toInt();
    l.currency = q.value(0, 4).toInt();
    l.curCost = q.value(0, 5).toDouble();
    l.leaderFirm = q.value(0, 6);
    l.leaderBid = q.value(0, 7);
    l.lifeEndMs = q.value(0, 8);
    const SqlResult s = db.exec(
        QStringLiteral("SELECT id, slot, quantity, start_price, cur_price FROM lot_sorts WHERE lot_id = ?"), {l.id});
    if (!s.ok)
        return std::nullopt;
    for (const QVariantList &row : s.rows) {
        const int slot = row.at(1).toInt();
        if (slot < 0 || slot >= kSlots)
            continue;
        LotSlot &x = l.sorts[size_t(slot)];
        x.goodId = row.at(0).toLongLong();
        x.quantity = row.at(2).toDouble();
        x.startPrice = row.at(3).toDouble();
        x.curPrice = row.at(4).toDouble();
        x.offered = true;
    }
    return l;
}

// Who may buy: a trader of a buyer firm (roles 5 and 6) for a client of his own firm.
bool buyerChecks(const TradeRequest &r, qint64 clientId, TradeAnswer *no)
{
    const SqlResult firm = r.db.exec(QStringLiteral("SELECT side, is_blocked FROM firms WHERE id = ?"), {r.who.firmId});
    if ((r.who.role != 5 && r.who.role != 6) || firm.isEmpty() || firm.value(0, 0).toInt() != kBuyerSide) {
        *no = refused("Заявки на покупку подают только покупатели", refusal::WrongRole);
        return false;
    }
    if (firm.value(0, 1).toInt() != 0) {
        *no = refused("Допуск вашей организации к торгам приостановлен", refusal::WrongRole);
        return false;
    }
    const SqlResult client =
        r.db.exec(QStringLiteral("SELECT firm_id FROM clients WHERE id = ?"), {clientId});
    if (client.isEmpty() || client.scalar().toLongLong() != r.who.firmId) {
        *no = refused("Клиент не принадлежит вашей организации", refusal::BadRequest);
        return false;
    }
    return true;
}

// The session of the request, activated, with its current period of one of `types` running.
std::optional<SessionRow> tradingSession(const TradeRequest &r, SessionRules &rules, std::initializer_list<int> types,
                                         PeriodRow *period, TradeAnswer *no)
{
    if (r.args.intValue(QStringLiteral("ID_SECTION"), kSection) != kSection) {
        *no = refused("Секция не найдена", refusal::NoSession);
        return std::nullopt;
    }
    auto s = SessionRules::loadSession(r.db, r.args.intValue(QStringLiteral("ID_SESSION"), -1));
    if (!s) {
        *no = refused("Торговая сессия не найдена", refusal::NoSession);
        return std::nullopt;
    }
    if (s->stage != stage::Activated) {
        *no = refused("Торговая сессия не активирована", refusal::WrongStage);
        return std::nullopt;
    }
    const auto p = rules.currentPeriod(r.db, s->id);
    bool typeOk = false;
    for (int t : types)
        typeOk = typeOk || (p && p->type == t);
    if (!typeOk) {
        *no = refused("В текущем торговом периоде заявки не принимаются", refusal::WrongPeriod);
        return std::nullopt;
    }
    if (p->state == period::Paused) {
        *no = refused("Торговый период приостановлен", refusal::WrongPeriod);
        return std::nullopt;
    }
    if (p->state != period::Active) {
        *no = refused("Торговый период не активен", refusal::WrongPeriod);
        return std::nullopt;
    }
    *period = *p;
    return s;
}

// Branch of the client and the reference ids of the terms must exist; else a refusal.
bool termChecks(Database &db, const wire::ResponseRecord &a, qint64 clientId, QVariant *branch, TradeAnswer *no)
{
    *branch = optionalId(a, "ID_FIRM_BRANCH");
    if (!branch->isNull()
        && db.exec(QStringLiteral("SELECT client_id FROM branches WHERE id = ?"), {*branch}).scalar().toLongLong()
               != clientId) {
        *no = refused("Подразделение не принадлежит клиенту", refusal::BadRequest);
        return false;
    }
    const QVariant term = optionalId(a, "STAT_TERM");
    if (!term.isNull() && db.exec(QStringLiteral("SELECT 1 FROM delivery_periods WHERE id = ?"), {term}).isEmpty()) {
        *no = refused("Срок поставки не найден", refusal::BadRequest);
        return false;
    }
    const QVariant method = optionalId(a, "DELIVERY_METHOD");
    if (!method.isNull()
        && db.exec(QStringLiteral("SELECT 1 FROM delivery_methods WHERE id = ?"), {method}).isEmpty()) {
        *no = refused("Способ поставки не найден", refusal::BadRequest);
        return false;
    }
    return true;
}

// Price per unit of the request's slot: CUR_PRICEi (the bid panel) or PRICEi.
double requestPrice(const wire::ResponseRecord &a, int slot, bool *ok)
{
    QString v = a.value(slotKey("CUR_PRICE", slot));
    if (v.trimmed().isEmpty())
        v = a.value(slotKey("PRICE", slot));
    return wire::parseDecimal(v, ok);
}

// Releases the deposit a bid holds back to its client.
bool releaseDeposit(Database &db, int sessionId, qint64 bidId)
{
    const SqlResult b = db.exec(QStringLiteral("SELECT client_id, deposit_locked FROM bids WHERE id = ?"), {bidId});
    const double held = b.value(0, 1).toDouble();
    if (!b.ok || held <= 0)
        return b.ok;
    return db
               .exec(QStringLiteral("UPDATE deposits SET free_amount = free_amount + ?, "
                                    "locked_amount = MAX(0, locked_amount - ?) WHERE session_id = ? AND client_id = ?"),
                     {held, held, sessionId, b.value(0, 0)})
               .ok
           && db.exec(QStringLiteral("UPDATE bids SET deposit_locked = 0 WHERE id = ?"), {bidId}).ok;
}

QString dayWord(int n, bool bankDays)
{
    const bool one = n % 10 == 1 && n % 100 != 11;
    if (bankDays)
        return one ? text("банковского дня") : text("банковских дней");
    return one ? text("календарного дня") : text("календарных дней");
}

} // namespace

void Bidding::registerHandlers(TradingService &s)
{
    s.setHandler(QStringLiteral("AddEngDemand"), this, &Bidding::addEngDemand);
    s.setHandler(QStringLiteral("AddEngAlterDemand"), this, &Bidding::addEngAlterDemand);
    s.setHandler(QStringLiteral("GetPaymentCondTxt"), this, &Bidding::getPaymentCondTxt);
}

TradeAnswer Bidding::addEngDemand(const TradeRequest &r)
{
    SessionRules rules(m_clock);
    TradeAnswer no;
    PeriodRow period;
    const qint64 clientId = r.args.value(QStringLiteral("ID_CLIENT")).trimmed().toLongLong();
    if (!buyerChecks(r, clientId, &no))
        return no;
    const auto session = tradingSession(r, rules, {2, 4}, &period, &no);
    if (!session)
        return no;
    QVariant branch;
    if (!termChecks(r.db, r.args, clientId, &branch, &no))
        return no;
    const qint64 lotId = r.args.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong();
    const bool confirmedLeader = r.args.intValue(QStringLiteral("LEADING_BUYER"), 0) == 1;
    const QVariant finance = optionalId(r.args, "ID_FINANCE");
    if (!finance.isNull()
        && r.db.exec(QStringLiteral("SELECT 1 FROM finance_sources WHERE id = ?"), {finance}).isEmpty())
        return refused("Источник финансирования не найден", refusal::BadRequest);

    // The prices of the request, checked against the lot inside the transaction.
    std::array<double, kSlots> price{};
    std::array<double, kSlots> quantity{};
    std::array<qint64, kSlots> good{};
    for (int i = 0; i < kSlots; ++i) {
        good[size_t(i)] = r.args.value(slotKey("ID_GOOD", i)).trimmed().toLongLong();
        if (good[size_t(i)] <= 0)
            continue;
        bool okPrice = false, okValue = false;
        price[size_t(i)] = requestPrice(r.args, i, &okPrice);
        quantity[size_t(i)] = wire::parseDecimal(r.args.value(slotKey("LOT_VALUE", i)), &okValue);
        if (!okPrice || !okValue || price[size_t(i)] <= 0)
            return refused("Неверно указана цена или объём сорта", refusal::BadRequest);
    }

    TradeAnswer answer;
    const qint64 now = m_clock.nowMs();
    QString error;
    const bool ok = r.db.transaction(
        [&] {
            // Read afresh under the write lock: concurrent bids see each other's result.
            const auto lot = readLot(r.db, session->id, lotId);
            if (!lot) {
                answer = refused("Лот не найден", refusal::NotFound);
                return false;
            }
            if (lot->status != 0) {
                answer = refused("Лот снят с торгов или продан", refusal::WrongStage);
                return false;
            }
            if (!lot->lifeEndMs.isNull() && lot->lifeEndMs.toLongLong() <= now) {
                answer = refused("Время торгов по лоту истекло", refusal::WrongStage);
                return false;
            }
            if (!lot->leaderFirm.isNull() && lot->leaderFirm.toLongLong() == r.who.firmId && !confirmedLeader) {
                answer = TradeAnswer::refused(
                    text("Ваша организация уже лидирует по лоту №%1. Подать заявку с более высокой ценой?")
                        .arg(lot->num),
                    kAlreadyLeading);
                return false;
            }
            // Basis: its per-unit difference moves every slot's price.
            std::array<double, kSlots> diff{};
            QVariant basisId = optionalId(r.args, "ID_GOOD_BASIS");
            const SqlResult basis =
                basisId.isNull()
                    ? r.db.exec(QStringLiteral("SELECT id FROM lot_bases WHERE lot_id = ? AND is_basic = 1 "
                                               "ORDER BY sort_order, id LIMIT 1"),
                                {lot->id})
                    : r.db.exec(QStringLiteral("SELECT id FROM lot_bases WHERE lot_id = ? AND id = ?"),
                                {lot->id, basisId});
            if (!basisId.isNull() && basis.isEmpty()) {
                answer = refused("Базис поставки не найден", refusal::BadRequest);
                return false;
            }
            basisId = basis.isEmpty() ? QVariant() : basis.scalar();
            if (!basisId.isNull()) {
                const SqlResult d = r.db.exec(
                    QStringLiteral("SELECT slot, price_diff FROM lot_basis_prices WHERE basis_id = ?"), {basisId});
                for (const QVariantList &row : d.rows)
                    if (row.at(0).toInt() >= 0 && row.at(0).toInt() < kSlots)
                        diff[size_t(row.at(0).toInt())] = row.at(1).toDouble();
            }

            const int dec = lot->decimals;
            const bool hasBids = !lot->leaderBid.isNull();
            qint64 bidUnits = 0, floorUnits = 0;
            double lotValue = 0;
            bool belowStep = false;
            for (int i = 0; i < kSlots; ++i) {
                const LotSlot &s = lot->sorts[size_t(i)];
                if (!s.offered) {
                    if (good[size_t(i)] > 0) {
                        answer = refused("Сорт заявки не найден в лоте", refusal::BadRequest);
                        return false;
                    }
                    continue;
                }
                if (good[size_t(i)] != s.goodId) {
                    answer = refused("Не указана цена сорта лота", refusal::BadRequest);
                    return false;
                }
                if (units(quantity[size_t(i)], 4) != units(s.quantity, 4)) {
                    answer = refused("Объём заявки должен совпадать с объёмом лота", refusal::BadRequest);
                    return false;
                }
                const double current = LotPricing::round(s.curPrice + diff[size_t(i)], dec);
                bidUnits += units(price[size_t(i)] * s.quantity, dec);
                floorUnits += units(current * s.quantity, dec);
                lotValue += s.quantity;
                if (hasBids && s.curPrice > 0) {
                    const double start = LotPricing::round(s.startPrice + diff[size_t(i)], dec);
                    const double step = LotPricing::step(start, session->priceStepPct, dec);
                    belowStep = belowStep || units(price[size_t(i)], dec) < units(current + step, dec);
                }
            }
            if (lotValue <= 0) {
                answer = refused("У лота нет сортов для покупки", refusal::BadRequest);
                return false;
            }
            if (bidUnits < floorUnits || belowStep) {
                const QString cur = LotPricing::money(double(floorUnits) / std::pow(10.0, dec), dec);
                answer = TradeAnswer::refused(
                    hasBids ? text("Цена заявки должна быть выше текущей цены лота №%1 не менее чем на шаг цены. "
                                   "Текущая стоимость лота: %2")
                                  .arg(lot->num)
                                  .arg(cur)
                            : text("Стоимость заявки не может быть ниже текущей стоимости лота №%1: %2")
                                  .arg(lot->num)
                                  .arg(cur),
                    refusal::General);
                return false;
            }
            const double cost = double(bidUnits) / std::pow(10.0, dec);

            // The bid it outbids gives its deposit back first: a leader raising his own
            // bid needs only the difference.
            if (hasBids) {
                if (!releaseDeposit(r.db, session->id, lot->leaderBid.toLongLong())
                    || !r.db.exec(QStringLiteral("UPDATE bids SET status = 1 WHERE id = ?"), {lot->leaderBid}).ok)
                    return false;
            }
            double locked = 0;
            if (session->needControlDeposit != 0) {
                const SqlResult dep = r.db.exec(
                    QStringLiteral("SELECT d.free_amount, d.excluded, d.currency_code, c.decimals, k.count_in, "
                                   "k.count_out FROM deposits d JOIN currencies c ON c.code = d.currency_code "
                                   "LEFT JOIN cross_courses k ON k.session_id = d.session_id AND k.val_in = ? "
                                   "AND k.val_out = d.currency_code WHERE d.session_id = ? AND d.client_id = ?"),
                    {lot->currency, session->id, clientId});
                if (!dep.ok)
                    return false;
                if (dep.isEmpty() || dep.value(0, 1).toInt() == 0) {
                    const int depDec = dep.isEmpty() ? dec : dep.value(0, 3).toInt();
                    const double pct = r.db.exec(QStringLiteral("SELECT deposit_share_pct FROM sessions WHERE id = ?"),
                                                 {session->id})
                                           .scalar()
                                           .toDouble();
                    double share = cost * pct / 100;
                    if (!dep.isEmpty() && dep.value(0, 2).toInt() != lot->currency) {
                        if (dep.value(0, 4).isNull() || dep.value(0, 4).toDouble() == 0) {
                            answer = refused("Нет курса для пересчёта задатка", refusal::General);
                            return false;
                        }
                        share = dep.value(0, 5).toDouble() * (share / dep.value(0, 4).toDouble());
                    }
                    locked = LotPricing::round(share, depDec);
                    const double free = dep.value(0, 0).toDouble();
                    if (units(free, depDec) < units(locked, depDec)) {
                        answer = TradeAnswer::refused(
                            text("Недостаточно свободного задатка: требуется %1, свободно %2")
                                .arg(LotPricing::money(locked, depDec), LotPricing::money(free, depDec)),
                            refusal::General);
                        return false;
                    }
                    if (locked > 0
                        && !r.db.exec(QStringLiteral("UPDATE deposits SET free_amount = free_amount - ?, "
                                                     "locked_amount = locked_amount + ? "
                                                     "WHERE session_id = ? AND client_id = ?"),
                                      {locked, locked, session->id, clientId})
                                .ok)
                        return false;
                }
            }

            QVariantList params{lot->id, session->id, period.id, period.type, r.who.firmId, clientId, branch,
                                r.who.traderId, basisId, lotValue, cost, finance};
            params += termValues(r.args);
            params << locked << now;
            const SqlResult bid = r.db.exec(
                QStringLiteral("INSERT INTO bids (lot_id, session_id, period_id, type_period, firm_id, client_id, "
                               "branch_id, trader_id, basis_id, lot_value, cost, finance_id, %1, deposit_locked, "
                               "status, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %2, ?, 0, ?) "
                               "RETURNING id")
                    .arg(QLatin1String(kTermColumns), QLatin1String(kTermMarks)),
                params);
            if (!bid.ok || bid.isEmpty())
                return false;
            const qint64 bidId = bid.scalar().toLongLong();
            double curCost = 0;
            for (int i = 0; i < kSlots; ++i) {
                const LotSlot &s = lot->sorts[size_t(i)];
                if (!s.offered)
                    continue;
                // The lot keeps its prices on the base basis.
                const double base = LotPricing::round(price[size_t(i)] - diff[size_t(i)], dec);
                curCost += wire::roundProduct(base, s.quantity, dec);
                if (!r.db.exec(QStringLiteral("INSERT INTO bid_sorts (bid_id, slot, good_id, price, quantity) "
                                              "VALUES (?, ?, ?, ?, ?)"),
                               {bidId, i, s.goodId, price[size_t(i)], s.quantity})
                         .ok
                    || !r.db.exec(QStringLiteral("UPDATE lot_sorts SET cur_price = ? WHERE id = ?"), {base, s.goodId})
                            .ok)
                    return false;
            }
            if (!r.db.exec(QStringLiteral("UPDATE lots SET cur_cost = ?, leader_firm_id = ?, leader_client_id = ?, "
                                          "leader_bid_id = ?, bid_count = bid_count + 1, time_life_end_ms = ?, "
                                          "updated_ms = ? WHERE id = ?"),
                           {LotPricing::round(curCost, dec), r.who.firmId, clientId, bidId,
                            now + qint64(session->tradeTimeSec) * 1000, now, lot->id})
                     .ok)
                return false;
            answer = TradeAnswer::ok({}, text("Заявка на покупку лота №%1 принята").arg(lot->num));
            return true;
        },
        &error);
    if (!ok && answer.result)
        return refused("Не удалось сохранить заявку", refusal::Storage);
    return answer;
}

TradeAnswer Bidding::addEngAlterDemand(const TradeRequest &r)
{
    SessionRules rules(m_clock);
    TradeAnswer no;
    PeriodRow period;
    const qint64 clientId = r.args.value(QStringLiteral("ID_CLIENT")).trimmed().toLongLong();
    if (!buyerChecks(r, clientId, &no))
        return no;
    const auto session = tradingSession(r, rules, {2}, &period, &no);
    if (!session)
        return no;
    QVariant branch;
    if (!termChecks(r.db, r.args, clientId, &branch, &no))
        return no;
    const auto lot = readLot(r.db, session->id, r.args.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong());
    if (!lot)
        return refused("Лот не найден", refusal::NotFound);
    if (lot->status != 0)
        return refused("Лот снят с торгов или продан", refusal::WrongStage);

    // Own prices and quantities, at most the lot's quantity of each sort.
    std::array<double, kSlots> price{};
    std::array<double, kSlots> quantity{};
    double lotValue = 0, cost = 0;
    for (int i = 0; i < kSlots; ++i) {
        const LotSlot &s = lot->sorts[size_t(i)];
        const qint64 good = r.args.value(slotKey("ID_GOOD", i)).trimmed().toLongLong();
        const bool named = good > 0 || r.args.has(slotKey("LOT_VALUE", i));
        if (!named)
            continue;
        if (!s.offered || (good > 0 && good != s.goodId))
            return refused("Сорт заявки не найден в лоте", refusal::BadRequest);
        bool okPrice = false, okValue = false;
        price[size_t(i)] = requestPrice(r.args, i, &okPrice);
        quantity[size_t(i)] = wire::parseDecimal(r.args.value(slotKey("LOT_VALUE", i)), &okValue);
        if (!okPrice || !okValue || quantity[size_t(i)] < 0 || (quantity[size_t(i)] > 0 && price[size_t(i)] <= 0))
            return refused("Неверно указана цена или объём сорта", refusal::BadRequest);
        if (units(quantity[size_t(i)], 4) > units(s.quantity, 4))
            return refused("Объём сорта больше объёма лота", refusal::BadRequest);
        lotValue += quantity[size_t(i)];
        cost += wire::roundProduct(price[size_t(i)], quantity[size_t(i)], lot->decimals);
    }
    if (lotValue <= 0)
        return refused("Неверно введен объём лота", refusal::BadRequest);

    // Shippers: pairs ID_FIRM_CARGOk / CARGO_VALUEk from k = 1, the lot's own only.
    QVector<QPair<qint64, double>> shippers;
    for (int k = 1; r.args.has(QStringLiteral("ID_FIRM_CARGO%1").arg(k)); ++k) {
        const qint64 id = r.args.value(QStringLiteral("ID_FIRM_CARGO%1").arg(k)).trimmed().toLongLong();
        bool okValue = false;
        const double volume = wire::parseDecimal(r.args.value(QStringLiteral("CARGO_VALUE%1").arg(k)), &okValue);
        if (!okValue || volume < 0
            || r.db.exec(QStringLiteral("SELECT lot_id FROM lot_shippers WHERE id = ?"), {id}).scalar().toLongLong()
                   != lot->id)
            return refused("Грузоотправитель не найден", refusal::BadRequest);
        shippers << qMakePair(id, volume);
    }

    TradeAnswer answer;
    QString error;
    const qint64 now = m_clock.nowMs();
    const bool ok = r.db.transaction(
        [&] {
            QVariantList params{lot->id, session->id, period.id, r.who.firmId, clientId, branch, r.who.traderId,
                                lotValue, LotPricing::round(cost, lot->decimals)};
            params += termValues(r.args);
            params << now;
            const SqlResult ins = r.db.exec(
                QStringLiteral("INSERT INTO alter_demands (lot_id, session_id, period_id, firm_id, client_id, "
                               "branch_id, trader_id, lot_value, cost, %1, status, created_ms) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, %2, 0, ?) RETURNING id")
                    .arg(QLatin1String(kTermColumns), QLatin1String(kTermMarks)),
                params);
            if (!ins.ok || ins.isEmpty())
                return false;
            const qint64 id = ins.scalar().toLongLong();
            for (int i = 0; i < kSlots; ++i) {
                if (quantity[size_t(i)] <= 0)
                    continue;
                if (!r.db.exec(QStringLiteral("INSERT INTO alter_demand_sorts (alter_id, slot, good_id, price, "
                                              "quantity) VALUES (?, ?, ?, ?, ?)"),
                               {id, i, lot->sorts[size_t(i)].goodId, price[size_t(i)], quantity[size_t(i)]})
                         .ok)
                    return false;
            }
            for (const auto &s : shippers)
                if (!r.db.exec(QStringLiteral("INSERT INTO alter_demand_shippers (alter_id, shipper_id, volume) "
                                              "VALUES (?, ?, ?)"),
                               {id, s.first, s.second})
                         .ok)
                    return false;
            answer = TradeAnswer::ok({}, text("Встречная заявка на покупку лота №%1 подана").arg(lot->num));
            return true;
        },
        &error);
    if (!ok)
        return refused("Не удалось сохранить встречную заявку", refusal::Storage);
    return answer;
}

QString Bidding::paymentConditionText(const QString &volume, int prepaidShare, int prepaymentTerm,
                                      const QString &prepaymentMoment, bool prepaymentBankDays, int deferredShare,
                                      int deferredTerm, const QString &deferredMoment, bool deferredBankDays)
{
    QStringList parts;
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
    QString all = parts.join(QStringLiteral("; "));
    if (!all.isEmpty())
        all[0] = all.at(0).toUpper();
    return all.isEmpty() ? all : all + u'.';
}

TradeAnswer Bidding::getPaymentCondTxt(const TradeRequest &r)
{
    const auto &a = r.args;
    const SqlResult volume = r.db.exec(QStringLiteral("SELECT description FROM volumes WHERE id = ?"),
                                       {a.intValue(QStringLiteral("DELIVERIES_CUR"), -1)});
    if (volume.isEmpty())
        return refused("Не указан объём поставки", refusal::BadRequest);
    const int prepaid = qBound(0, a.intValue(QStringLiteral("PREPAYMENT_CUR"), 0), 100);
    const int deferred = qBound(0, a.intValue(QStringLiteral("DEFERRED_1_CUR"), 100 - prepaid), 100);
    if (prepaid + deferred != 100)
        return refused("Сумма предоплаты и отсрочки должна составлять 100%", refusal::BadRequest);
    const int prepaidMoment = a.intValue(QStringLiteral("PREPAYMENT_MOMENT_CUR"), -1);
    const int deferredMoment = a.intValue(QStringLiteral("DEFERRED_MOMENT_CUR"), -1);
    const int type = prepaid == 100 ? 1 : prepaid == 0 ? 3 : 2;
    // Only combinations of the reference table have a wording.
    const SqlResult allowed = r.db.exec(
        QStringLiteral("SELECT 1 FROM payment_conditions WHERE volume_id = ? AND payment_type = ? "
                       "AND COALESCE(moment_prepayment_id, -1) = ? AND COALESCE(moment_delay_id, -1) = ?"),
        {a.intValue(QStringLiteral("DELIVERIES_CUR"), -1), type, prepaid > 0 ? prepaidMoment : -1,
         deferred > 0 ? deferredMoment : -1});
    if (!allowed.ok)
        return refused("Ошибка чтения условий оплаты", refusal::Storage);
    if (allowed.isEmpty())
        return refused("Невозможно установить данное условие оплаты", refusal::BadRequest);
    auto momentName = [&](int id) {
        return r.db.exec(QStringLiteral("SELECT name FROM payment_moments WHERE id = ?"), {id}).scalar().toString();
    };
    return TradeAnswer::ok(paymentConditionText(
        volume.scalar().toString(), prepaid, qMax(0, a.intValue(QStringLiteral("PREPAYMENT_TERM_CUR"), 0)),
        prepaid > 0 ? momentName(prepaidMoment) : QString(), a.intValue(QStringLiteral("PREPAYMENT_DAY_CUR"), 0) == 1,
        deferred, qMax(0, a.intValue(QStringLiteral("DEFERRED_TERM_1_CUR"), 0)),
        deferred > 0 ? momentName(deferredMoment) : QString(), a.intValue(QStringLiteral("DEFERRED_DAY_CUR"), 0) == 1));
}

} // namespace exchange
