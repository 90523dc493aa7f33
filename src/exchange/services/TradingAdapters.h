#pragma once
// What every trading adapter does the same way: the session a request names, the
// guard for its caller, a rule's outcome as the answer.

#include "TradingService.h"
#include "engine/Guard.h"
#include "engine/Outcome.h"
#include "store/BidStore.h"
#include "store/LotShipper.h"

#include "Money.h"

#include <QDate>
#include <QVector>

#include <limits>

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

// A whole number of the request: `fallback` when it is absent, nullopt when it is no
// whole number (or longer than any id).
inline std::optional<qint64> wholeOf(const TradeRequest &r, const char *key, qint64 fallback)
{
    const QString t = r.args.value(QLatin1String(key)).trimmed();
    if (t.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 v = t.size() <= 18 ? t.toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Narrowed so that anything out of int's range stays out of the rule's range.
inline int boundedInt(qint64 v)
{
    return int(qBound<qint64>(-1, v, std::numeric_limits<int>::max()));
}

// A decimal the request gives; nullopt when it is none.
inline std::optional<double> decimalOf(const QString &text)
{
    bool ok = false;
    const double v = wire::parseDecimal(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// An amount of money the request gives, read exactly from its text; nullopt when it is
// no number. The wire writes '.'; an exponent form is read through its nearest value, as
// it always was. A number no amount can hold is read as the largest one, so that it is
// refused as beyond the allowed sum rather than as malformed.
inline std::optional<wire::Decimal> amountOf(const QString &text)
{
    if (text.contains(u','))
        return std::nullopt;
    if (const auto exact = wire::Decimal::parse(text))
        return exact;
    const auto approximate = decimalOf(text);
    if (!approximate)
        return std::nullopt;
    if (text.contains(u'e', Qt::CaseInsensitive))
        if (const auto d = wire::Decimal::fromDouble(*approximate))
            return d;
    return wire::Decimal::fromUnits(*approximate < 0 ? -wire::Decimal::kMaxUnits : wire::Decimal::kMaxUnits, 0);
}

// A non-negative whole number the request gives; -1 when it gives none.
inline int optionalCount(const wire::ResponseRecord &a, const char *key)
{
    bool ok = false;
    const int v = a.value(QLatin1String(key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : -1;
}

inline DemandTerms termsOf(const TradeRequest &r)
{
    const auto &a = r.args;
    DemandTerms t;
    t.statTerm = idOf(r, "STAT_TERM");
    t.deliveryMethod = idOf(r, "DELIVERY_METHOD");
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    t.deliveryBegin = QDate::fromString(a.value(QStringLiteral("DELIVERY_DATE_BEGIN")).trimmed(), dateFormat);
    t.deliveryEnd = QDate::fromString(a.value(QStringLiteral("DELIVERY_DATE_END")).trimmed(), dateFormat);
    const char *const payment[] = {"DELIVERIES_CUR",      "PREPAYMENT_CUR",     "PREPAYMENT_TERM_CUR",
                                   "PREPAYMENT_MOMENT_CUR", "PREPAYMENT_DAY_CUR", "DEFERRED_1_CUR",
                                   "DEFERRED_TERM_1_CUR", "DEFERRED_MOMENT_CUR", "DEFERRED_DAY_CUR"};
    for (size_t i = 0; i < t.payment.size(); ++i)
        t.payment[i] = optionalCount(a, payment[i]);
    t.uslOpl = a.value(QStringLiteral("USL_OPL")).trimmed();
    t.addInformation = a.value(QStringLiteral("ADD_INFORMATION")).simplified();
    t.pcc = qMax(0, a.intValue(QStringLiteral("PCC"), 0));
    t.basisName = a.value(QStringLiteral("DELIVERY_CONDITION")).trimmed();
    return t;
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
