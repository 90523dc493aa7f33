#pragma once
// What every trading adapter does the same way: the session a request names, the
// guard for its caller, a rule's outcome as the answer.

#include "TradingService.h"
#include "engine/Guard.h"
#include "engine/Outcome.h"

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

} // namespace exchange
