/*
 * Registers the trading service's session and period operations. Most adapters build a Guard, read
 * the session reference (section, session id) and their parameters, call the matching e.sessions
 * rule and turn its Outcome into an answer through answerOf or refusedBy. GetPeriodState is
 * registered with addKeyChecking and resolves the caller's key inside its own poll. ResetInterface
 * revokes the caller's key. Period lengths and trade times are written with formatHms and read
 * with parseHms.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "engine/SessionKeys.h"
#include "store/AuditStore.h"

#include <QDate>
#include <QDateTime>

namespace exchange {

namespace {

TradeAnswer getSessions(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // Without ID_SECTION the list is of kTimberSection; without ID_TYPE_MARKET the market type is
    // 0.
    const auto all = e.sessions.list(g, r.args.intValue(QStringLiteral("ID_SECTION"), kTimberSection),
                                     r.args.intValue(QStringLiteral("ID_TYPE_MARKET"), 0));
    if (!all)
        return refusedBy(all.refusal());
    wire::AnswerWriter w;
    for (const SessionSummary &s : *all) {
        w.field(QStringLiteral("ID_SESSION"), s.id)
            .field(QStringLiteral("NAME_SESSION"), s.name)
            .field(QStringLiteral("DATE_REG"),
                   QDate::fromString(s.registeredOn, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")))
            .field(QStringLiteral("ID_TYPE_MARKET"), s.idTypeMarket)
            .field(QStringLiteral("TYPE_SESSION"), s.typeSession)
            .field(QStringLiteral("ID_SESSION_TYPE"), s.sessionType)
            .field(QStringLiteral("IS_SPEC_ADMISSION_WITH_DEPOSIT"), s.specAdmission)
            .endRecord();
    }
    return TradeAnswer::ok(w.text());
}

TradeAnswer setSessionForTrader(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.sessions.registerTrader(g, sessionRef(r)));
}

TradeAnswer getSessionStage(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto v = e.sessions.stage(g, sessionRef(r));
    if (!v)
        return refusedBy(v.refusal());
    // The stage is still answered when the firm is blocked. The answer keeps its field, but it
    // also carries errCode General and the suspension message.
    TradeAnswer a = TradeAnswer::ok(wire::AnswerWriter().field(QStringLiteral("ID_SESSION_STAGE"), v->stage).text());
    if (v->firmBlocked) {
        a.errCode = refusal::General;
        a.errMsg = QString::fromUtf8("Допуск вашей организации к торгам приостановлен");
    }
    return a;
}

TradeAnswer setSessionStage(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.sessions.setStage(g, sessionRef(r), r.args.intValue(QStringLiteral("ID_SESSION_STAGE"), -1)));
}

TradeAnswer getPeriods(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto lines = e.sessions.periods(g, sessionRef(r));
    if (!lines)
        return refusedBy(lines.refusal());
    wire::AnswerWriter w;
    for (const PeriodLine &p : *lines)
        w.field(QStringLiteral("ID_TYPE_PERIOD"), p.type)
            .field(QStringLiteral("NAME_TYPE_PERIOD"), p.name)
            .field(QStringLiteral("TIME_PERIOD"), formatHms(p.lengthSec))
            .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer getPeriodState(TradingEngine &e, const TradeRequest &r)
{
    // The terminals' most frequent call: the key is checked in the poll's own statement,
    // so that it is one round trip to the database in all.
    Principal who = r.who;
    // who starts as the request's principal, so any fields the poll does not fill keep the values
    // the request came with.
    const SessionRef ref = sessionRef(r);
    // The poll checks the key against keyIdleMs, records activity in e.marks and fills who, all in
    // one database statement.
    const auto v = e.sessions.poll(r.db, r.who.sessionKey, e.keyIdleMs, &e.marks, ref, idOf(r, "ID_MSG"), &who);
    // A key that resolves to no trader gets the not-registered answer first, before any refusal
    // from the poll is looked at.
    if (who.traderId <= 0)
        return TradeAnswer::notRegistered();
    // Filled only now, because the trader is known only after the poll; they feed the request log
    // line.
    r.ctx.traderId = int(who.traderId);
    r.ctx.login = who.login;
    if (!v)
        return refusedBy(v.refusal());
    // The poll shows his terminal is alive.
    e.traders.seen(who, ref);
    const std::optional<PeriodRow> &p = v->period;
    wire::AnswerWriter w;
    // When there is no current period, the fields fall back to ID -1, type -1, state 0 and a
    // length formatted from 0 seconds.
    w.field(QStringLiteral("ID_PERIOD"), p ? p->id : qint64(-1))
        .field(QStringLiteral("ID_TYPE_PERIOD"), p ? p->type : -1)
        .field(QStringLiteral("STATE_PERIOD"), p ? p->state : 0)
        .field(QStringLiteral("NAME_PERIOD"), v->periodName)
        .field(QStringLiteral("ID_SESSION_STAGE"), v->stage)
        .field(QStringLiteral("SIGN_TIME"), v->hideTime ? 1 : 0)
        .field(QStringLiteral("LENGTH_PERIOD"), formatHms(p ? p->lengthSec : 0))
        .field(QStringLiteral("REMAIND_PERIOD"), formatHms(v->remainingSec))
        .field(QStringLiteral("COUNT_NEW_MSG"), v->newMessages)
        .field(QStringLiteral("IS_NEED_CONTROL_DEPOSIT"), v->needControlDeposit)
        .field(QStringLiteral("PRICE_STEP"), v->priceStepPct)
        .field(QStringLiteral("TRADE_TIME"), formatHms(v->tradeTimeSec));
    return TradeAnswer::ok(w.text());
}

TradeAnswer setPeriodState(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.sessions.setPeriodState(g, sessionRef(r), r.args.intValue(QStringLiteral("ID_PERIOD"), -1),
                                              r.args.intValue(QStringLiteral("STATE"), -1)));
}

TradeAnswer setPeriod(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // Both times arrive as text and go through parseHms before the rule sees them.
    return answerOf(e.sessions.setPeriod(g, sessionRef(r), r.args.intValue(QStringLiteral("ID_PERIOD"), -1),
                                         parseHms(r.args.value(QStringLiteral("TIME_LENGTH"))),
                                         parseHms(r.args.value(QStringLiteral("TRADE_TIME")))));
}

TradeAnswer setTradeTime(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.sessions.setTradeTime(g, sessionRef(r), parseHms(r.args.value(QStringLiteral("TRADE_TIME")))));
}

TradeAnswer setPriceStep(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    bool good = false;
    const double step = wire::parseDecimal(r.args.value(QStringLiteral("PRICE_STEP")), &good);
    // A PRICE_STEP that does not parse is passed as -1 and left to the rule to refuse. On success
    // the message is followed by ": " and the step as formatted by formatDecimal.
    const auto done = e.sessions.setPriceStep(g, sessionRef(r), good ? step : -1);
    if (!done)
        return refusedBy(done.refusal());
    return TradeAnswer::ok({}, done->message + QStringLiteral(": ") + wire::formatDecimal(step));
}

TradeAnswer setSpecAdmissionDeposit(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.sessions.setSpecAdmission(g, sessionRef(r)));
}

// The audit trail for the staff and the regulator: SINCE (ISO date and time, UTC),
// AFTER_ID (the last id read) and COUNT page through it.
TradeAnswer getAuditTrail(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    qint64 sinceMs = 0;
    const QString since = r.args.value(QStringLiteral("SINCE")).trimmed();
    if (!since.isEmpty()) {
        // SINCE longer than 32 characters is refused even when it parses.
        QDateTime t = QDateTime::fromString(since, Qt::ISODate);
        if (!t.isValid() || since.size() > 32)
            return TradeAnswer::refused(QStringLiteral("Неверное время SINCE"), refusal::BadRequest);
        // A time with no offset is taken as UTC rather than server local time; one with an offset
        // keeps it.
        if (t.timeSpec() == Qt::LocalTime)
            t.setTimeSpec(Qt::UTC);
        sinceMs = t.toMSecsSinceEpoch();
    }
    bool ok = true;
    const QString afterText = r.args.value(QStringLiteral("AFTER_ID")).trimmed();
    // An empty AFTER_ID means 0, which reads from the start. A non-numeric one is refused, and
    // that check comes only after COUNT is read with its default of 200.
    const qint64 afterId = afterText.isEmpty() ? 0 : afterText.toLongLong(&ok);
    const int count = r.args.intValue(QStringLiteral("COUNT"), 200);
    if (!ok)
        return TradeAnswer::refused(QStringLiteral("Неверное значение AFTER_ID"), refusal::BadRequest);
    const auto rows = e.sessions.auditTrail(g, sessionRef(r), sinceMs, afterId, count);
    if (!rows)
        return refusedBy(rows.refusal());
    wire::AnswerWriter w;
    for (const AuditRecord &a : *rows)
        w.field(QStringLiteral("ID"), a.id)
            .field(QStringLiteral("TIME"), QDateTime::fromMSecsSinceEpoch(a.atMs, Qt::UTC).toString(Qt::ISODateWithMs))
            .field(QStringLiteral("LOGIN"), a.actorLogin)
            .field(QStringLiteral("ROLE"), a.actorRole)
            .field(QStringLiteral("ADDRESS"), a.clientAddress)
            .field(QStringLiteral("ACTION"), a.action)
            .field(QStringLiteral("OBJECT"), a.object)
            .field(QStringLiteral("BEFORE"), a.before)
            .field(QStringLiteral("AFTER"), a.after)
            .endRecord();
    TradeAnswer answer = TradeAnswer::ok(w.text());
    // Both counts are the number of rows on this page, not the size of the whole trail.
    answer.allCount = rows->size();
    answer.findCount = rows->size();
    return answer;
}

TradeAnswer resetInterface(TradingEngine &, const TradeRequest &r)
{
    // The terminal leaves: its key is of no further use.
    SessionKeys::revoke(r.db, r.who.sessionKey);
    return TradeAnswer::ok();
}

} // namespace

void addSessionOperations(TradingService &s, TradingEngine &e)
{
    const auto add = [&](const char *name, Adapter fn) { addAdapter(s, e, name, fn); };
    add("GetSessions", getSessions);
    add("SetSessionForTrader", setSessionForTrader);
    add("GetSessionStage", getSessionStage);
    add("SetSessionStage", setSessionStage);
    add("GetPeriods", getPeriods);
    // Registered apart from the others because the handler checks the key inside its own poll
    // instead of going through a guard.
    s.addKeyChecking(QStringLiteral("GetPeriodState"), [&e](const TradeRequest &r) { return getPeriodState(e, r); });
    add("SetPeriodState", setPeriodState);
    add("SetPeriod", setPeriod);
    add("SetTradeTime", setTradeTime);
    add("GetAuditTrail", getAuditTrail);
    add("SetPriceStep", setPriceStep);
    add("SetSpecAdmissionDeposit", setSpecAdmissionDeposit);
    add("ResetInterface", resetInterface);
}

} // namespace exchange
