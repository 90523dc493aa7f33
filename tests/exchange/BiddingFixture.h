/*
 * Bidding helpers on top of the exchange fixture: they read a session-1 lot's slots and currency
 * decimals from the test copy, derive bid prices moved by whole price steps, and build the bid and
 * counter-demand request texts the way the terminal's panels do before sending them through
 * trade(). Data runs sorts() → prices() → bidRequest() or counterRequest() → request() → trade().
 * Every helper queries through sql(), so the fixture's open() must have run first, and a failing
 * query ends the run.
 */
#pragma once
// The exchange fixture plus helpers that place bids the way the terminal's bid panel
// builds them.
#include "ExchangeFixture.h"

namespace bidtest {

using namespace exchangetest;

// One row of lot_sorts; start and cur are read from whole currency units into amounts with the
// lot's decimals, while quantity is taken as stored.
struct Slot
{
    int slot = 0;
    qint64 goodId = 0;
    double quantity = 0, start = 0, cur = 0;
};

class Fixture : public ExchangeFixture
{
public:
    // The number of a lot of session 1 in `currency`, the `skip`-th by number.
    int lotIn(int currency, int skip = 0)
    {
        // skip counts past the lowest-numbered lots in that currency, so skip 0 gives the first
        // and skip 1 the second.
        return sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = ? ORDER BY num_lot "
                   "LIMIT 1 OFFSET ?",
                   {currency, skip})
            .scalar()
            .toInt();
    }

    // Each extra pair replaces the value of the first item with the same key or is appended at the
    // end, so base order is kept; e.g. {A=1,B=2} merged with {B=5,C=3} gives {A=1,B=5,C=3}.
    static Items merged(Items items, const Items &extra)
    {
        for (const auto &e : extra) {
            auto it = std::find_if(items.begin(), items.end(), [&](const auto &i) { return i.first == e.first; });
            if (it != items.end())
                it->second = e.second;
            else
                items << e;
        }
        return items;
    }

    // Sent as login "makler"; the answer counts only if it is no fault and its return part is
    // true.
    bool setPeriod(int type, int state)
    {
        return trade("makler", "SetPeriodState",
                     request({{"ID_PERIOD", QString::number(type)}, {"STATE", QString::number(state)}}))
            .result();
    }

    QVector<Slot> sorts(int num)
    {
        QVector<Slot> all;
        const SqlResult q = sql("SELECT slot, id, quantity, start_price, cur_price FROM lot_sorts WHERE lot_id = ? "
                                "ORDER BY slot",
                                {lotId(num)});
        // Both price columns of every slot are converted with the same decimals of the lot's
        // currency.
        const int dec = decimals(num);
        for (const QVariantList &r : q.rows)
            all << Slot{r.at(0).toInt(), r.at(1).toLongLong(), r.at(2).toDouble(), amountOf(r.at(3), dec),
                        amountOf(r.at(4), dec)};
        return all;
    }
    int decimals(int num)
    {
        return sql("SELECT c.decimals FROM lots l JOIN currencies c ON c.code = l.currency_code WHERE l.id = ?",
                   {lotId(num)})
            .scalar()
            .toInt();
    }
    double stepPercent() { return sql("SELECT price_step_pct FROM sessions WHERE id = 1").scalar().toDouble(); }

    // Per-slot prices of a bid: the current ones moved by `steps` price steps.
    QVector<double> prices(int num, int steps)
    {
        const int dec = decimals(num);
        QVector<double> p;
        for (const Slot &s : sorts(num)) {
            // The step is the start price times the session's percent, rounded to the currency,
            // but never less than one smallest unit 10^-dec; e.g. start 100.00, 2 %, 2 decimals
            // gives 2.00, so cur 105.00 moved by 3 steps is 111.00, while start 20 at 0 decimals
            // gives 0.4, which rounds to 0 and is lifted to 1.
            const double step = qMax(wire::roundMoney(s.start * stepPercent() / 100, dec), std::pow(10.0, -dec));
            p << wire::roundMoney(s.cur + steps * step, dec);
        }
        return p;
    }

    // The bid panel's request: base basis, the lot's quantities, `price` per slot.
    // `extra` fields replace the panel's own of that name or are added.
    QString bidRequest(int num, const QString &login, const QVector<double> &price, qint64 client = 0,
                       bool leading = false, const Items &extra = {})
    {
        const QVector<Slot> all = sorts(num);
        const int dec = decimals(num);
        double cost = 0, value = 0;
        // price needs an entry for every slot; cost sums the per-slot rounded products and value
        // the quantities, e.g. prices 10.00 and 12.50 with quantities 3 and 2 give cost 55 and
        // value 5.
        for (int i = 0; i < all.size(); ++i) {
            cost += wire::roundProduct(price.at(i), all.at(i).quantity, dec);
            value += all.at(i).quantity;
        }
        Items items{{"ID_DEMAND", QString::number(lotId(num))},
                    {"LOT_VALUE", wire::formatDecimal(value)},
                    {"PRICE", wire::formatDecimal(cost)},
                    {"ID_NAPRAV", "1"},
                    {"DELIVERY_CONDITION",
                     sql("SELECT name FROM lot_bases WHERE lot_id = ? AND is_basic = 1", {lotId(num)})
                         .scalar()
                         .toString()},
                    {"DELIVERIES_CUR", "1"},
                    {"USL_OPL", ""},
                    {"ID_FINANCE", "-1"},
                    {"ID_GOOD_BASIS", sql("SELECT id FROM lot_bases WHERE lot_id = ? AND is_basic = 1", {lotId(num)})
                                          .scalar()
                                          .toString()}};
        // Field names carry the slot number from the database, not the loop index, so slots 1 and
        // 3 give CUR_PRICE1 and CUR_PRICE3.
        for (int i = 0; i < all.size(); ++i) {
            const QString n = QString::number(all.at(i).slot);
            items << qMakePair("ID_GOOD" + n, QString::number(all.at(i).goodId))
                  << qMakePair("CUR_PRICE" + n, wire::formatDecimal(price.at(i)))
                  << qMakePair("LOT_VALUE" + n, wire::formatDecimal(all.at(i).quantity));
        }
        // A client of 0 falls back to the login's firm's own client.
        items << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(client ? client : clientOf(login)));
        // extra is merged after ID_CLIENT is added, so it can replace that field as well as any
        // basis or price field.
        QString text = request(merged(items, extra));
        // The flag is added to the text after request() has written it, so merged() never sees it
        // and extra cannot replace it.
        if (leading)
            text += QStringLiteral("LEADING_BUYER=1");
        return text;
    }

    // The counter demand panel's request for the trader's own client: per sort the price
    // and quantity as typed (a missing or empty entry: the sort's current price and the
    // lot's quantity).
    QString counterRequest(int num, const QString &login, const QStringList &price = {},
                           const QStringList &quantity = {}, const Items &extra = {})
    {
        const QVector<Slot> all = sorts(num);
        // Unlike the bid, the delivery condition is the fixed "FCA" rather than the lot's basic
        // basis.
        Items items{{"ID_DEMAND", QString::number(lotId(num))}, {"ID_NAPRAV", "1"},
                    {"DELIVERY_CONDITION", "FCA"}, {"USL_OPL", ""}, {"ID_FINANCE", "-1"}};
        for (int i = 0; i < all.size(); ++i) {
            const QString n = QString::number(all.at(i).slot);
            // QStringList::value gives an empty string past the end, so short or empty lists fall
            // back to the sort's current price and quantity for the remaining sorts.
            const QString p = price.value(i), q = quantity.value(i);
            items << qMakePair("ID_GOOD" + n, QString::number(all.at(i).goodId))
                  << qMakePair("CUR_PRICE" + n, p.isEmpty() ? wire::formatDecimal(all.at(i).cur) : p)
                  << qMakePair("LOT_VALUE" + n, q.isEmpty() ? wire::formatDecimal(all.at(i).quantity) : q);
        }
        items << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(clientOf(login)));
        return request(merged(items, extra));
    }

    Answer counter(int num, const QString &login) { return trade(login, "AddEngAlterDemand", counterRequest(num, login)); }

    // steps 0 bids exactly the current prices; positive steps raise every slot by that many of its
    // own steps.
    Answer bid(int num, const QString &login, int steps, bool leading = false)
    {
        return trade(login, "AddEngDemand", bidRequest(num, login, prices(num, steps), 0, leading));
    }

    // The stored current cost as the lot list relies on it: Σ round(price × qty).
    double costOfSorts(int num)
    {
        // Each slot's product is rounded before summing and the total is rounded once more, the
        // same sum bidRequest builds for PRICE.
        double c = 0;
        for (const Slot &s : sorts(num))
            c += wire::roundProduct(s.cur, s.quantity, decimals(num));
        return wire::roundMoney(c, decimals(num));
    }
};

} // namespace bidtest
