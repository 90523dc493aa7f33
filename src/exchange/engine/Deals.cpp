#include "Deals.h"

#include "Clock.h"
#include "LotPricing.h"
#include "store/Database.h"
#include "store/DealStore.h"

#include "Money.h"

#include <QDate>

namespace exchange {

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
    DealStore store(db);
    return db.transaction([&] {
        // Read again with the lot locked: of concurrent creators only the first finds
        // the lot without its deal (the unique live-deal index is the last word).
        const auto lot = store.lockLot(lotId);
        if (!lot)
            return false;
        if (lot->lotId == 0 || lot->status != 0 || lot->leaderBidId == 0 || lot->hasLiveDeal)
            return true;
        const auto lines = store.bidLines(lot->leaderBidId, lot->decimals);
        if (!lines)
            return false;
        double cost = 0, sum = 0;
        for (const DealLine &l : *lines) {
            cost += wire::roundProduct(l.price, l.quantity, lot->decimals);
            sum += LotPricing::lineCost(lot->vatRate, lot->decimals, l.price, l.quantity);
        }
        cost = LotPricing::round(cost, lot->decimals);
        sum = LotPricing::round(sum, lot->decimals);
        const auto seq = store.nextSeq(lot->sectionId, lot->tradeDate);
        if (!seq)
            return false;
        NewDeal d;
        d.lotId = lotId;
        d.bidId = lot->leaderBidId;
        d.sectionId = lot->sectionId;
        d.tradeDate = lot->tradeDate;
        d.seq = *seq;
        d.regNumber = registrationNumber(lot->sectionCode, lot->tradeDate, *seq);
        d.cost = cost;
        d.vatSum = LotPricing::round(sum - cost, lot->decimals);
        d.sum = sum;
        d.decimals = lot->decimals;
        d.nowMs = nowMs;
        if (!store.insert(d))
            return false;
        *created = true;
        if (regNumber)
            *regNumber = d.regNumber;
        return true;
    });
}

int Deals::createDeals(Database &db, int sessionId, qint64 nowMs, bool all)
{
    const auto due = DealStore(db).dueLots(sessionId, nowMs, all);
    if (!due)
        return -1;
    int count = 0;
    for (qint64 lotId : *due) {
        bool created = false;
        if (!createDeal(db, lotId, nowMs, &created))
            return -1;
        count += created ? 1 : 0;
    }
    return count;
}

Outcome<int> Deals::awaiting(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    return DealStore(g.sessions().database()).lotsAwaitingDeal(s->id);
}

Outcome<Done> Deals::fixAll(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    const int made = createDeals(g.sessions().database(), s->id, m_clock.nowMs(), true);
    if (made < 0)
        return Refusal::of(refusal::Storage, "Не удалось зафиксировать сделки");
    if (made == 0)
        return Done{QString::fromUtf8("Нет торгуемых лотов без сделок")};
    return Done{QString::fromUtf8("Зафиксировано сделок: %1").arg(made)};
}

Outcome<Done> Deals::createDue(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    const QString none = QString::fromUtf8("Сделок к созданию нет");
    // A paused period holds the lots' countdowns (they move on when it resumes).
    const auto p = g.currentPeriod(s->id);
    if (p && p->state == period::Paused)
        return Done{none};
    const int made = createDeals(g.sessions().database(), s->id, m_clock.nowMs(), false);
    if (made < 0)
        return Refusal::of(refusal::Storage, "Не удалось создать сделки");
    if (made == 0)
        return Done{none};
    return Done{QString::fromUtf8("Создано сделок: %1").arg(made)};
}

} // namespace exchange
