/*
 * Drives one simulated buyer. setUp loads the session's currency decimals, the rates into the
 * national currency and the buyer's first client. After that, each list or row update times the
 * first sight of other buyers' accepted bids and picks at most one lot to act on. consider draws a
 * lot at random among those within their limit and the budget, or eligible for a counter demand,
 * and schedules act after a random reaction time; act reads the lot's card and hands it to bid or
 * counter. m_acting stays true from scheduling until the answer, so only one action is under way
 * at a time. Accepted bids go into the market's lastBids, which every other buyer's noticeBid
 * reads.
 */
#include "BuyerBot.h"

#include "EventLoop.h"
#include "LotCard.h"
#include "Market.h"
#include "Money.h"
#include "Stats.h"
#include "WireText.h"

#include <cmath>
#include <functional>

namespace sim {

namespace {

// Seconds on the steady Clock as a double, the same scale m_nextBidAt is set in, so the two
// compare directly.
double nowSeconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A refusal that comes from the race, not from a wrong bid: another bid got there
// first, the lot's countdown or the period ended meanwhile, or a colleague of the same
// firm leads already.
bool lostRace(const Answer &a)
{
    // These three codes count as a lost race whatever their text; code 1 only when its message
    // starts with one of the two texts below, and any other refusal is logged by bid as an error.
    if (a.errCode == 85 || a.errCode == 4 || a.errCode == 5)
        return true;
    return a.errCode == 1
           && (a.errMsg.startsWith(QStringLiteral("Цена заявки должна быть выше"))
               || a.errMsg.startsWith(QStringLiteral("Стоимость заявки не может быть ниже")));
}

// The sorts of a bid or counter demand: each with its price per unit and the lot's
// quantity, then the buyer's client.
void addSorts(wire::RequestWriter &w, const LotCard &card, const std::function<double(const LotCard::Sort &)> &price,
              const QString &clientId)
{
    // Empty slots are skipped but the suffixes keep the card's own slot numbers, e.g. goods in
    // slots 0 and 2 go out as ID_GOOD0 and ID_GOOD2 with nothing for slot 1.
    for (int slot = 0; slot < 6; ++slot) {
        const LotCard::Sort &s = card.sorts[size_t(slot)];
        if (s.goodId.isEmpty())
            continue;
        const QString n = QString::number(slot);
        // Only the price comes from the caller's function; the quantity goes back as the card's
        // own text.
        w.add(QStringLiteral("ID_GOOD") + n, s.goodId)
            .add(QStringLiteral("CUR_PRICE") + n, wire::formatDecimal(price(s)))
            .add(QStringLiteral("LOT_VALUE") + n, s.quantityText);
    }
    w.add(QStringLiteral("ID_CLIENT"), clientId);
}

} // namespace

// The budget is drawn between half and all of the configured one; m_listStart is 1 plus 30 times a
// page index in 0..pages-1, e.g. 4 pages give 1, 31, 61 or 91.
BuyerBot::BuyerBot(Market &market, QString login, QString password)
    : SimTerminal(market, std::move(login), std::move(password))
{
    const Options &o = market.options;
    m_budget = market.uniform(o.budget / 2, o.budget);
    m_listStart = 1 + 30 * int(market.uniform(0, qMax(1, o.pages) - 1e-9));
}

BuyerBot::~BuyerBot() = default;

// Three calls run one after another, each started from the previous one's callback; done runs once
// at the end even when no client was found, so the caller always goes on.
void BuyerBot::setUp(std::function<void()> done)
{
    call(QStringLiteral("GetAllCurrency"), sessionRequest(), [this, done](const Answer &a) {
        QString national;
        for (const wire::ResponseRecord &r : wire::readRecords(a.response)) {
            // Decimals default to 2 and are clamped to 0..4; the national currency's English name
            // becomes the key the rates convert into.
            m_decimals.insert(r.intValue(QStringLiteral("CODE_VAL"), 0),
                              qBound(0, r.intValue(QStringLiteral("PRECISION"), 2), 4));
            if (r.intValue(QStringLiteral("IS_NATIONAL_CURRENCY"), 0) == 1)
                national = r.value(QStringLiteral("VAL_NAME_ENG")).trimmed();
        }
        m_rate.insert(national, 1.0);
        // The budget is in the national currency: the session's courses convert lot costs.
        call(QStringLiteral("GetAllKurVal"), sessionRequest(), [this, done, national](const Answer &k) {
            for (const wire::ResponseRecord &r : wire::readRecords(k.response)) {
                const double in = r.doubleValue(QStringLiteral("COUNT_IN"), 0);
                const double out = r.doubleValue(QStringLiteral("COUNT_OUT"), 0);
                // Only rates into the national currency are kept, as national units per foreign
                // unit, e.g. COUNT_IN 100 and COUNT_OUT 9000 store 90; zero or absurd ratios are
                // dropped, and consider skips lots in a currency with no rate.
                if (r.value(QStringLiteral("VAL_OUT")).trimmed() == national && in > 0 && out > 0 && out / in < 1e9)
                    m_rate.insert(r.value(QStringLiteral("VAL_IN")).trimmed(), out / in);
            }
            wire::RequestWriter w = sessionRequest();
            w.add(QStringLiteral("ID_NAPRAV"), 1);
            call(QStringLiteral("GetBuyerClients"), w, [this, done](const Answer &b) {
                const QVector<wire::ResponseRecord> clients = wire::readRecords(b.response);
                // A failed call or an empty list records an error and leaves m_clientId empty;
                // otherwise the first client returned is used.
                if (!b.ok || clients.isEmpty())
                    market().stats.error(QStringLiteral("%1: no client to bid for").arg(login()));
                else
                    m_clientId = clients.first().value(QStringLiteral("ID_CLIENT")).trimmed();
                done();
            });
        });
    });
}

// consider rebuilds m_leading from the rows it is given, so it gets the whole current page, not
// only the changed rows.
void BuyerBot::onRows(const QVector<ListRow> &changed)
{
    for (const ListRow &r : changed)
        noticeBid(r.id, r.price);
    consider(page());
}

void BuyerBot::onList(const QVector<ListRow> &lots)
{
    for (const ListRow &r : lots) {
        if (r.id > 0)
            noticeBid(r.id, r.price);
    }
    consider(lots);
}

void BuyerBot::onPeriodState(bool changed)
{
    if (changed && trading())
        consider(page());
}

void BuyerBot::consider(const QVector<ListRow> &lots)
{
    // Busy with a bid, or pausing after one: nothing to choose now.
    if (!trading() || m_acting || nowSeconds() < m_nextBidAt)
        return;
    Market &m = market();
    const Options &o = m.options;
    // Rebuilt on every pass, as the sum of the lots his firm leads, converted to national
    // currency.
    m_leading = 0;
    QVector<QPair<qint64, bool>> chances; // lot, counter demand
    for (const ListRow &r : lots) {
        const qint64 id = r.id;
        bool ok = false;
        const double cost = wire::parseDecimal(r.price, &ok);
        const double stepPct = wire::parseDecimal(r.priceStep);
        const auto rate = m_rate.constFind(r.currency);
        // Rows without an id, with an unparsable, nonpositive or huge price, or in a currency with
        // no known rate are ignored entirely and get no Want.
        if (id <= 0 || !ok || !(cost > 0) || cost > 1e12 || rate == m_rate.cend())
            continue;
        auto it = m_wants.find(id);
        // A lot's Want is drawn once, on first sight, and then reused; the limit is the first-seen
        // cost times a random factor, e.g. cost 1000 and factor 1.2 give 1200.
        if (it == m_wants.end()) {
            Want w;
            w.wanted = m.uniform(0, 100) < o.interestPercent;
            // Of the lots he does not bid on, some get his own price instead.
            w.counter = !w.wanted && m.uniform(0, 100) < o.counterPercent;
            w.limit = cost * m.uniform(o.limitMin, o.limitMax);
            it = m_wants.insert(id, w);
        }
        // Lots his firm leads count against the budget and are not bid on.
        if (r.ownLead) {
            m_leading += cost * *rate;
            continue;
        }
        // Rows whose time left shows all zeros are passed over.
        if (r.timeLife == QLatin1String("00:00:00"))
            continue;
        const bool leader = r.leading;
        // With a leader the next bid is one step higher, e.g. cost 1000 and step 2 give 1020, with
        // the step clamped to 0..100 percent; without one, the current price is the bid.
        const double next = leader ? cost * (1 + qBound(0.0, stepPct, 100.0) / 100) : cost;
        // A wanted lot qualifies while the next price stays within its limit and the converted
        // limit fits the budget beside what is led; otherwise a counter lot qualifies once, and
        // only when m_periodType is 2.
        if (it->wanted && next <= it->limit && m_leading + it->limit * *rate <= m_budget)
            chances.append({id, false});
        else if (it->counter && m_periodType == 2 && !m_countered.contains(id))
            chances.append({id, true});
    }
    if (!trading() || m_acting || nowSeconds() < m_nextBidAt || chances.isEmpty())
        return;
    // The 1e-9 keeps the index below the size, e.g. three candidates give 0, 1 or 2.
    const auto &pick = chances.at(int(m.uniform(0, chances.size() - 1e-9)));
    // Set before scheduling, so list updates during the reaction time return early; act, bid and
    // counter clear it on each of their exits.
    m_acting = true;
    const qint64 lot = pick.first;
    const bool counterDemand = pick.second;
    m.loop.after(m.uniform(o.reactMin, o.reactMax), [this, lot, counterDemand] { act(lot, counterDemand); });
}

void BuyerBot::noticeBid(qint64 lotId, const QString &cost)
{
    Market &m = market();
    const auto bid = m.lastBids.constFind(lotId);
    // Counts only other buyers' bids, each accepted bid once (its seq must pass the last one
    // seen), and only once the list shows exactly the accepted cost text.
    if (bid == m.lastBids.cend() || bid->bidder == login() || m_seenBid.value(lotId) >= bid->seq || bid->cost != cost)
        return;
    m_seenBid.insert(lotId, bid->seq);
    // Delay from the bidder's callback receiving the acceptance to this buyer's list showing that
    // cost.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - bid->at).count();
    Stats &s = m.stats;
    s.visibleMs.push_back(ms);
    s.windowVisibleMs.push_back(ms);
    // With several instances: on the bidder's own, or woken through the database.
    (bid->instance == instance() ? s.visibleSameMs : s.visibleOtherMs).push_back(ms);
    (bid->instance == instance() ? s.windowVisibleSameMs : s.windowVisibleOtherMs).push_back(ms);
}

void BuyerBot::act(qint64 lotId, bool counterDemand)
{
    // Trading is checked again because the period may have changed during the reaction time; the
    // card is fetched so the bid uses current prices and steps, not the row's.
    whenIdle([this, lotId, counterDemand] {
        if (!trading()) {
            m_acting = false;
            return;
        }
        wire::RequestWriter w = sessionRequest();
        w.add(QStringLiteral("ID_DEMAND"), lotId);
        call(QStringLiteral("GetDemandInfo"), w, [this, counterDemand](const Answer &a) {
            const QVector<wire::ResponseRecord> records = wire::readRecords(a.response);
            if (!a.ok || records.isEmpty()) {
                // Sold or gone since the list showed it.
                m_acting = false;
                return;
            }
            const LotCard card = LotCard::read(records.first());
            // Abandoned when no sort is valid (including a card LotCard::read rejected), his firm
            // now leads, or the currency has no known decimals.
            if (card.sortCount == 0 || card.ownLead || !m_decimals.contains(card.currency)) {
                m_acting = false;
                return;
            }
            if (counterDemand)
                counter(card);
            else
                bid(card);
        });
    });
}

void BuyerBot::bid(const LotCard &card)
{
    const int dec = m_decimals.value(card.currency);
    // One price step above the leader on every sort; the current price on a lot without bids.
    const auto price = [&](const LotCard::Sort &s) {
        return wire::roundMoney(s.curPrice + (card.hasLeader ? s.step : 0), dec);
    };
    qint64 costUnits = 0;
    double quantity = 0;
    for (const LotCard::Sort &s : card.sorts) {
        if (s.goodId.isEmpty())
            continue;
        qint64 units = 0;
        // The total is summed in integer minor units, e.g. 2 decimals, price 10.25 and quantity 3
        // give 30.75, i.e. 3075 units; a sort that cannot be converted abandons the bid.
        if (!wire::toMoneyUnits(wire::roundProduct(price(s), s.quantity, dec), dec, &units)) {
            m_acting = false;
            return;
        }
        costUnits += units;
        quantity += s.quantity;
    }
    // Compared with the lot's limit in its own currency; a lot with no Want has limit 0, so any
    // positive cost stops here.
    if (double(costUnits) / std::pow(10.0, dec) > m_wants.value(card.id).limit) {
        m_acting = false;
        return;
    }
    wire::RequestWriter w = sessionRequest();
    // PRICE carries the lot total and LOT_VALUE the summed quantity, while the sorts carry
    // per-unit prices.
    w.add(QStringLiteral("ID_DEMAND"), card.id)
        .add(QStringLiteral("LOT_VALUE"), quantity)
        .add(QStringLiteral("PRICE"), unitsText(costUnits, dec))
        .add(QStringLiteral("ID_NAPRAV"), 1)
        .add(QStringLiteral("DELIVERY_CONDITION"), card.baseBasis)
        .add(QStringLiteral("DELIVERIES_CUR"), 1)
        .add(QStringLiteral("USL_OPL"), QString())
        .add(QStringLiteral("ID_FINANCE"), -1)
        .add(QStringLiteral("ID_GOOD_BASIS"), card.baseBasisId);
    addSorts(w, card, price, m_clientId);
    // Copied out because card is a reference the answer's callback must not outlive.
    const bool overLeader = card.hasLeader;
    const qint64 lotId = card.id;
    const QString costText = unitsText(costUnits, dec);
    call(
        QStringLiteral("AddEngDemand"), w,
        [this, overLeader, lotId, costText](const Answer &a) {
            Stats &s = market().stats;
            m_acting = false;
            if (a.ok) {
                Market &m = market();
                // The next sequence number and the current time let other buyers' noticeBid tell
                // this bid from older ones and time its sight.
                m.lastBids.insert(lotId, AcceptedBid{++m.bidSeq, Clock::now(), costText, login(), instance()});
                ++s.bidsAccepted;
                if (overLeader)
                    ++s.bidsOverLeader;
                const Options &o = market().options;
                // Only an accepted bid starts the pause; refusals leave the buyer free to choose
                // again at once.
                m_nextBidAt = nowSeconds() + market().uniform(o.pauseMin, o.pauseMax);
            } else if (lostRace(a)) {
                ++s.bidsLostRace;
                // The text up to the lot number names the reason.
                ++s.raceReasons[a.errMsg.section(QStringLiteral(" лота"), 0, 0).left(60)];
            } else {
                s.error(QStringLiteral("%1: AddEngDemand refused (%2): %3").arg(login()).arg(a.errCode).arg(a.errMsg));
            }
        },
        Timed::Bid);
}

void BuyerBot::counter(const LotCard &card)
{
    // His own price: a little below the current one, the lot's quantities and basis.
    const int dec = m_decimals.value(card.currency);
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("ID_DEMAND"), card.id)
        .add(QStringLiteral("ID_NAPRAV"), 1)
        .add(QStringLiteral("DELIVERY_CONDITION"), card.baseBasis)
        .add(QStringLiteral("USL_OPL"), QString())
        .add(QStringLiteral("ID_FINANCE"), -1);
    addSorts(
        w, card, [dec](const LotCard::Sort &s) { return wire::roundMoney(s.curPrice * 0.97, dec); }, m_clientId);
    // Marked before the answer, so the lot is not offered again even if this attempt fails.
    m_countered.insert(card.id);
    call(QStringLiteral("AddEngAlterDemand"), w, [this](const Answer &a) {
        m_acting = false;
        Stats &s = market().stats;
        if (a.ok)
            ++s.counterDemands;
        else if (a.errCode != 4 && a.errCode != 5)
            s.error(QStringLiteral("%1: AddEngAlterDemand refused (%2): %3").arg(login()).arg(a.errCode).arg(a.errMsg));
    });
}

} // namespace sim
