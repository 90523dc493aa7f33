#include "Deals.h"

#include "Clock.h"
#include "LotPricing.h"
#include "PeriodTimer.h"
#include "Refusals.h"
#include "SessionRules.h"
#include "services/TradingService.h"
#include "store/Database.h"

#include "Money.h"

#include <QDate>

namespace exchange {

namespace {

const int kSection = 2;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TradeAnswer refused(const char *message, int code)
{
    return TradeAnswer::refused(text(message), code);
}

// The auctioneer's session of the request, or the refusal to answer with.
std::optional<SessionRow> auctioneerSession(const TradeRequest &r, TradeAnswer *no)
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
    if (!r.who.isAuctioneer()) {
        *no = refused("Операция доступна только маклеру", refusal::WrongRole);
        return std::nullopt;
    }
    return s;
}

// Terms the buyer left empty are the lot's.
const char kCopyTerms[] =
    "COALESCE(b.stat_term, l.stat_term), COALESCE(b.delivery_method, l.delivery_method), "
    "COALESCE(b.delivery_date_begin, l.delivery_date_begin), COALESCE(b.delivery_date_end, l.delivery_date_end), "
    "COALESCE(b.deliveries_cur, l.deliveries_cur), COALESCE(b.prepayment_cur, l.prepayment_cur), "
    "COALESCE(b.prepayment_term_cur, l.prepayment_term_cur), "
    "COALESCE(b.prepayment_moment_cur, l.prepayment_moment_cur), COALESCE(b.prepayment_day_cur, l.prepayment_day_cur), "
    "COALESCE(b.deferred_1_cur, l.deferred_1_cur), COALESCE(b.deferred_term_1_cur, l.deferred_term_1_cur), "
    "COALESCE(b.deferred_moment_cur, l.deferred_moment_cur), COALESCE(b.deferred_day_cur, l.deferred_day_cur), "
    "CASE WHEN b.usl_opl <> '' THEN b.usl_opl ELSE l.usl_opl END";

} // namespace

void Deals::registerHandlers(TradingService &s)
{
    s.setHandler(QStringLiteral("NoDemandForDeal"), this, &Deals::noDemandForDeal);
    s.setHandler(QStringLiteral("FixedDeals"), this, &Deals::fixedDeals);
    s.setHandler(QStringLiteral("Create_Deals_For_Sched"), this, &Deals::createDealsForSched);
}

QString Deals::registrationNumber(const QString &sectionCode, const QString &isoDate, int seq)
{
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return QStringLiteral("%1/%2-%3")
        .arg(sectionCode, d.toString(QStringLiteral("ddMMyyyy")))
        .arg(seq, 3, 10, QLatin1Char('0'));
}

bool Deals::createDeal(Database &db, qint64 lotId, qint64 nowMs, bool *created, QString *regNumber)
{
    *created = false;
    QString error;
    return db.transaction(
        [&] {
            // Read again under the write lock: of concurrent creators only the first finds
            // the lot without its deal.
            const SqlResult lot = db.exec(
                QStringLiteral("SELECT l.status, l.leader_bid_id, l.vat_rate, c.decimals, s.section_id, s.trading_date, "
                               "sec.code, EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0) "
                               "FROM lots l JOIN sessions s ON s.id = l.session_id "
                               "JOIN sections sec ON sec.id = s.section_id "
                               "JOIN currencies c ON c.code = l.currency_code WHERE l.id = ?"),
                {lotId});
            if (!lot.ok)
                return false;
            if (lot.isEmpty() || lot.value(0, 0).toInt() != 0 || lot.value(0, 1).isNull()
                || lot.value(0, 7).toInt() != 0)
                return true;
            const qint64 bidId = lot.value(0, 1).toLongLong();
            const QString vat = lot.value(0, 2).toString();
            const int dec = lot.value(0, 3).toInt();
            const int section = lot.value(0, 4).toInt();
            const QString tradeDate = lot.value(0, 5).toString();

            const SqlResult sorts = db.exec(QStringLiteral("SELECT price, quantity FROM bid_sorts WHERE bid_id = ?"),
                                            {bidId});
            if (!sorts.ok)
                return false;
            double cost = 0, sum = 0;
            for (const QVariantList &s : sorts.rows) {
                cost += wire::roundProduct(s.at(0).toDouble(), s.at(1).toDouble(), dec);
                sum += LotPricing::lineCost(vat, dec, s.at(0).toDouble(), s.at(1).toDouble());
            }
            cost = LotPricing::round(cost, dec);
            sum = LotPricing::round(sum, dec);

            const SqlResult seq = db.exec(
                QStringLiteral("INSERT INTO deal_counters (section_id, trade_date, last_seq) VALUES (?, ?, 1) "
                               "ON CONFLICT (section_id, trade_date) DO UPDATE SET last_seq = deal_counters.last_seq + 1 "
                               "RETURNING last_seq"),
                {section, tradeDate});
            if (!seq.ok || seq.isEmpty())
                return false;
            const int n = seq.scalar().toInt();
            const QString number = registrationNumber(lot.value(0, 6).toString(), tradeDate, n);

            const SqlResult deal = db.exec(
                QStringLiteral(
                    "INSERT INTO deals (section_id, session_id, lot_id, bid_id, period_id, trade_date, seq, reg_number, "
                    "seller_firm_id, seller_client_id, seller_branch_id, seller_trader_id, buyer_firm_id, "
                    "buyer_client_id, buyer_branch_id, buyer_trader_id, currency_code, vat_rate, pcc, basis_name, "
                    "lot_value, cost, vat_sum, sum_deal, stat_term, delivery_method, delivery_date_begin, "
                    "delivery_date_end, deliveries_cur, prepayment_cur, prepayment_term_cur, prepayment_moment_cur, "
                    "prepayment_day_cur, deferred_1_cur, deferred_term_1_cur, deferred_moment_cur, deferred_day_cur, "
                    "usl_opl, add_information, is_address, status, created_ms) "
                    "SELECT ?, l.session_id, l.id, b.id, b.period_id, ?, ?, ?, l.seller_firm_id, l.seller_client_id, "
                    "l.seller_branch_id, l.seller_trader_id, b.firm_id, b.client_id, b.branch_id, b.trader_id, "
                    "l.currency_code, l.vat_rate, b.pcc, b.basis_name, b.lot_value, ?, ?, ?, %1, b.add_information, "
                    "l.is_address, 0, ? FROM lots l JOIN bids b ON b.id = ? WHERE l.id = ? RETURNING id")
                    .arg(QLatin1String(kCopyTerms)),
                {section, tradeDate, n, number, cost, LotPricing::round(sum - cost, dec), sum, nowMs, bidId, lotId});
            if (!deal.ok || deal.isEmpty())
                return false;
            const qint64 dealId = deal.scalar().toLongLong();
            if (!db.exec(QStringLiteral("INSERT INTO deal_sorts (deal_id, slot, good_id, price, quantity) "
                                        "SELECT ?, slot, good_id, price, quantity FROM bid_sorts WHERE bid_id = ?"),
                         {dealId, bidId})
                     .ok
                || !db.exec(QStringLiteral("INSERT INTO deal_shippers (deal_id, shipper_id, volume) "
                                           "SELECT ?, id, volume FROM lot_shippers WHERE lot_id = ?"),
                            {dealId, lotId})
                        .ok
                || !db.exec(QStringLiteral("UPDATE lots SET status = 1, updated_ms = ? WHERE id = ?"), {nowMs, lotId})
                        .ok
                || !db.exec(QStringLiteral("UPDATE bids SET status = 3 WHERE id = ?"), {bidId}).ok)
                return false;
            *created = true;
            if (regNumber)
                *regNumber = number;
            return true;
        },
        &error);
}

int Deals::createDeals(Database &db, int sessionId, qint64 nowMs, bool all)
{
    const SqlResult due = db.exec(
        QStringLiteral("SELECT l.id FROM lots l WHERE l.session_id = ? AND l.status = 0 "
                       "AND l.leader_bid_id IS NOT NULL AND (? = 1 OR l.time_life_end_ms <= ?) "
                       "AND NOT EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0) ORDER BY l.id"),
        {sessionId, all ? 1 : 0, nowMs});
    if (!due.ok)
        return -1;
    int count = 0;
    for (const QVariantList &row : due.rows) {
        bool created = false;
        if (!createDeal(db, row.at(0).toLongLong(), nowMs, &created))
            return -1;
        count += created ? 1 : 0;
    }
    return count;
}

int Deals::lotsAwaitingDeal(Database &db, int sessionId)
{
    return db
        .exec(QStringLiteral("SELECT COUNT(*) FROM lots l WHERE l.session_id = ? AND l.status = 0 "
                             "AND l.leader_bid_id IS NOT NULL "
                             "AND NOT EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0)"),
              {sessionId})
        .scalar()
        .toInt();
}

TradeAnswer Deals::noDemandForDeal(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = auctioneerSession(r, &no);
    if (!s)
        return no;
    const int waiting = lotsAwaitingDeal(r.db, s->id);
    if (waiting > 0)
        return TradeAnswer::refused(text("Торгуемых лотов без сделок: %1").arg(waiting), 0);
    return TradeAnswer::ok();
}

TradeAnswer Deals::fixedDeals(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = auctioneerSession(r, &no);
    if (!s)
        return no;
    const int made = createDeals(r.db, s->id, m_clock.nowMs(), true);
    if (made < 0)
        return refused("Не удалось зафиксировать сделки", refusal::Storage);
    if (made == 0)
        return TradeAnswer::ok({}, text("Нет торгуемых лотов без сделок"));
    return TradeAnswer::ok({}, text("Зафиксировано сделок: %1").arg(made));
}

TradeAnswer Deals::createDealsForSched(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = auctioneerSession(r, &no);
    if (!s)
        return no;
    // A paused period holds the lots' countdowns (they move on when it resumes).
    const auto p = SessionRules(m_clock).currentPeriod(r.db, s->id);
    if (p && p->state == period::Paused)
        return TradeAnswer::ok({}, text("Сделок к созданию нет"));
    const int made = createDeals(r.db, s->id, m_clock.nowMs(), false);
    if (made < 0)
        return refused("Не удалось создать сделки", refusal::Storage);
    if (made == 0)
        return TradeAnswer::ok({}, text("Сделок к созданию нет"));
    return TradeAnswer::ok({}, text("Создано сделок: %1").arg(made));
}

} // namespace exchange
