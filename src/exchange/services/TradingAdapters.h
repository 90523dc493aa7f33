#pragma once
// What every trading adapter does the same way: the session a request names, the
// guard for its caller, a rule's outcome as the answer.

#include "TradingService.h"
#include "engine/Guard.h"
#include "engine/Outcome.h"
#include "store/LotShipper.h"

#include <QVector>

namespace exchange {

class Clock;
struct TradingEngine;

using Adapter = TradeAnswer (*)(TradingEngine &, const TradeRequest &);

inline void addAdapter(TradingService &s, TradingEngine &e, const char *operation, Adapter fn)
{
    s.add(QLatin1String(operation), [&e, fn](const TradeRequest &r) { return fn(e, r); });
}

inline SessionRef sessionRef(const TradeRequest &r)
{
    return {r.args.intValue(QStringLiteral("ID_SECTION"), kTimberSection),
            r.args.intValue(QStringLiteral("ID_SESSION"), -1)};
}

inline Guard guardOf(const TradeRequest &r, const Clock &clock)
{
    return Guard(r.db, clock, r.who);
}

inline TradeAnswer refusedBy(const Refusal &no)
{
    return TradeAnswer::refused(no.text, no.code);
}

inline TradeAnswer answerOf(const Outcome<Done> &o)
{
    return o ? TradeAnswer::ok({}, o->message) : refusedBy(o.refusal());
}

// An id the terminal sends; 0 for a missing, non-numeric or negative one.
inline qint64 idOf(const TradeRequest &r, const char *key)
{
    bool ok = false;
    const qint64 v = r.args.value(QLatin1String(key)).trimmed().toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

// "NAME" + slot number, as the wire names per-sort fields.
inline QString slotKey(const char *name, int slot)
{
    return QLatin1String(name) + QString::number(slot);
}

// Shippers numbered from 1, each with its quantity per slot, and whether there are any:
// the lot card and the deal card read them alike.
inline void writeShippers(wire::AnswerWriter &w, const QVector<LotShipper> &shippers)
{
    int n = 0;
    for (const LotShipper &s : shippers) {
        const QString k = QString::number(++n);
        QStringList sortValues;
        for (int slot = 0; slot < kLotSlots; ++slot)
            sortValues << slotKey("SORT_VALUE", slot) + u'=' + wire::formatDecimal(s.slotQuantity[size_t(slot)]);
        w.field(QStringLiteral("ID_FIRM_CARGO") + k, s.id)
            .field(QStringLiteral("NAME_FIRM_CARGO") + k, s.name)
            .field(QStringLiteral("CARGO_LOCATION") + k, s.location)
            .field(QStringLiteral("CARGO_VALUE") + k, s.volume)
            .field(QStringLiteral("CARGO_SORT_VALUE") + k, sortValues.join(QLatin1String(wire::kListSep)));
    }
    w.field(QStringLiteral("IS_FIRMS_CARGO"), n > 0 ? 1 : 0);
}

} // namespace exchange
