/*
 * Answers the trading service's session requests. Each handler is registered under a wire name,
 * reads the session the request names, checks the caller's role and the session stage, then reads
 * or changes the sessions, session_traders and periods tables and answers through the wire writer.
 * Each session has a chain of period rows, and newCurrentPeriod keeps at most one of them flagged
 * is_current. currentPeriod reads that row and first writes the finish of a period whose time ran
 * out, so every handler sees run-out periods the same way. Changes that touch several rows run
 * inside db.transaction.
 */
#include "SessionRules.h"

#include "Clock.h"
#include "Refusals.h"
#include "SessionKeys.h"
#include "services/TradingService.h"
#include "store/Database.h"

#include "WireText.h"

namespace exchange {

namespace {

// The only section these handlers serve. A request that names no section counts as this one.
const int kSection = 2;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a refused answer from a UTF-8 message and a refusal code.
TradeAnswer refused(const char *message, int code)
{
    return TradeAnswer::refused(text(message), code);
}

// The session a request names, or the refusal to answer with.
std::optional<SessionRow> requestedSession(const TradeRequest &r, TradeAnswer *refusal)
{
    // A missing ID_SECTION defaults to kSection, so only a request that names some other section
    // is refused. A missing ID_SESSION becomes -1 and is looked up like any other id.
    const int section = r.args.intValue(QStringLiteral("ID_SECTION"), kSection);
    if (section != kSection) {
        *refusal = refused("Секция не найдена", refusal::NoSession);
        return std::nullopt;
    }
    const auto s = SessionRules::loadSession(r.db, r.args.intValue(QStringLiteral("ID_SESSION"), -1));
    // *refusal is written only when the session is missing. On success the caller's answer stays
    // untouched.
    if (!s)
        *refusal = refused("Торговая сессия не найдена", refusal::NoSession);
    return s;
}

// On false, *refusal holds the WrongRole answer for the caller to return.
bool isAuctioneer(const TradeRequest &r, TradeAnswer *refusal)
{
    if (r.who.isAuctioneer())
        return true;
    *refusal = refused("Операция доступна только маклеру", refusal::WrongRole);
    return false;
}

// Maps one row, in kPeriodColumns order, onto a PeriodRow. The column positions here and the list
// in kPeriodColumns must change together.
PeriodRow periodFrom(const SqlResult &q, int row)
{
    PeriodRow p;
    p.id = q.value(row, 0).toLongLong();
    p.sessionId = q.value(row, 1).toInt();
    p.type = q.value(row, 2).toInt();
    p.state = q.value(row, 3).toInt();
    p.lengthSec = q.value(row, 4).toLongLong();
    p.startedAtMs = q.value(row, 5).toLongLong();
    p.consumedMs = q.value(row, 6).toLongLong();
    return p;
}

// Column list shared by the period SELECTs whose rows periodFrom reads.
const char *const kPeriodColumns = "id, session_id, type_period, state, length_sec, started_at_ms, consumed_ms";

// Display name of one of the session's period types, used only for the NAME_PERIOD field of
// getPeriodState.
QString periodName(Database &db, int sessionId, int type)
{
    return db.exec(QStringLiteral("SELECT name FROM session_period_types WHERE session_id = ? AND type_period = ?"),
                   {sessionId, type})
        .scalar()
        .toString();
}

// The handlers use this as the existence check for a period type. nullopt means the session has no
// row for that type; otherwise the result is its default length in seconds.
std::optional<qint64> defaultLength(Database &db, int sessionId, int type)
{
    const SqlResult q = db.exec(
        QStringLiteral("SELECT default_length_sec FROM session_period_types WHERE session_id = ? AND type_period = ?"),
        {sessionId, type});
    if (q.isEmpty())
        return std::nullopt;
    return q.scalar().toLongLong();
}

// Active and Paused are the states in which a period still holds running time. Every other state
// counts as not running for the stop and replace checks.
bool activeOrPaused(const PeriodRow &p)
{
    return p.state == period::Active || p.state == period::Paused;
}

} // namespace

// Binds each wire operation name to its member handler on this instance, so every handler takes
// its timestamps from the shared m_clock.
void SessionRules::registerHandlers(TradingService &s)
{
    s.setHandler(QStringLiteral("GetSessions"), this, &SessionRules::getSessions);
    s.setHandler(QStringLiteral("SetSessionForTrader"), this, &SessionRules::setSessionForTrader);
    s.setHandler(QStringLiteral("GetSessionStage"), this, &SessionRules::getSessionStage);
    s.setHandler(QStringLiteral("SetSessionStage"), this, &SessionRules::setSessionStage);
    s.setHandler(QStringLiteral("GetPeriods"), this, &SessionRules::getPeriods);
    s.setHandler(QStringLiteral("GetPeriodState"), this, &SessionRules::getPeriodState);
    s.setHandler(QStringLiteral("SetPeriodState"), this, &SessionRules::setPeriodState);
    s.setHandler(QStringLiteral("SetPeriod"), this, &SessionRules::setPeriod);
    s.setHandler(QStringLiteral("SetTradeTime"), this, &SessionRules::setTradeTime);
    s.setHandler(QStringLiteral("SetPriceStep"), this, &SessionRules::setPriceStep);
    s.setHandler(QStringLiteral("SetSpecAdmissionDeposit"), this, &SessionRules::setSpecAdmissionDeposit);
    s.setHandler(QStringLiteral("ResetInterface"), this, &SessionRules::resetInterface);
}

// nullopt covers both a failed query and no matching id, so callers cannot tell the two apart and
// refuse with NoSession in both cases.
std::optional<SessionRow> SessionRules::loadSession(Database &db, int sessionId)
{
    const SqlResult q = db.exec(
        QStringLiteral("SELECT id, section_id, name, id_type_market, type_session, session_type, "
                       "spec_admission_with_deposit, stage, trade_time_sec, price_step_pct, need_control_deposit "
                       "FROM sessions WHERE id = ?"),
        {sessionId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    SessionRow s;
    s.id = q.value(0, 0).toInt();
    s.sectionId = q.value(0, 1).toInt();
    s.name = q.value(0, 2).toString();
    s.idTypeMarket = q.value(0, 3).toInt();
    s.typeSession = q.value(0, 4).toInt();
    s.sessionType = q.value(0, 5).toInt();
    s.specAdmission = q.value(0, 6).toInt();
    s.stage = q.value(0, 7).toInt();
    s.tradeTimeSec = q.value(0, 8).toInt();
    s.priceStepPct = q.value(0, 9).toDouble();
    s.needControlDeposit = q.value(0, 10).toInt();
    return s;
}

// Writes the period's mutable fields. finished_ms is set only when the saved state is 4, to the
// projected end startedAtMs + max(0, lengthSec*1000 - consumedMs); otherwise it is cleared to
// NULL. Example: started at 1,000,000 ms, 600 s long, 120,000 ms consumed gives 1,000,000 +
// 480,000 = 1,480,000.
bool SessionRules::savePeriod(Database &db, const PeriodRow &p)
{
    return db
        .exec(QStringLiteral("UPDATE periods SET state = ?, length_sec = ?, started_at_ms = ?, consumed_ms = ?, "
                             "finished_ms = CASE WHEN ? = 4 THEN ? ELSE NULL END WHERE id = ?"),
              {p.state, p.lengthSec, p.startedAtMs, p.consumedMs, p.state,
               p.startedAtMs + qMax<qint64>(0, p.lengthSec * 1000 - p.consumedMs), p.id})
        .ok;
}

// nullopt when the session has no row flagged is_current or when the query fails.
std::optional<PeriodRow> SessionRules::currentPeriod(Database &db, int sessionId)
{
    const SqlResult q = db.exec(QStringLiteral("SELECT %1 FROM periods WHERE session_id = ? AND is_current = 1")
                                    .arg(QLatin1String(kPeriodColumns)),
                                {sessionId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    PeriodRow p = periodFrom(q, 0);
    if (hasRunOut(p, m_clock.nowMs())) {
        // The period ended by itself. The guard on state keeps concurrent readers from
        // finishing it twice.
        const qint64 end = p.startedAtMs + qMax<qint64>(0, p.lengthSec * 1000 - p.consumedMs);
        db.exec(QStringLiteral("UPDATE periods SET state = 4, consumed_ms = ?, finished_ms = ? "
                               "WHERE id = ? AND state = 3"),
                {p.lengthSec * 1000, end, p.id});
        // The returned row shows the finish even when the guarded UPDATE matched nothing because
        // another reader had already written it.
        p.state = period::Finished;
        p.consumedMs = p.lengthSec * 1000;
    }
    return p;
}

// A period that is not running is left alone and reported as success. A running or paused one has
// its elapsed time frozen into consumedMs before it is saved as Stopped.
bool SessionRules::stopRunning(Database &db, PeriodRow &p, qint64 nowMs)
{
    if (!activeOrPaused(p))
        return true;
    p.consumedMs = elapsedMs(p, nowMs);
    p.state = period::Stopped;
    return savePeriod(db, p);
}

// Moves the current flag to a new row. The old current row is unflagged first, so a session never
// has two current periods. A new Active period starts its clock now. Any other state stores
// started_at_ms 0, which the resume path of setPeriodState checks before shifting lot countdowns.
std::optional<PeriodRow> SessionRules::newCurrentPeriod(Database &db, int sessionId, int type, qint64 lengthSec,
                                                        int state, qint64 nowMs)
{
    if (!db.exec(QStringLiteral("UPDATE periods SET is_current = 0 WHERE session_id = ? AND is_current = 1"),
                 {sessionId})
             .ok)
        return std::nullopt;
    const SqlResult ins = db.exec(
        QStringLiteral("INSERT INTO periods (session_id, type_period, state, length_sec, started_at_ms, consumed_ms, "
                       "is_current, created_ms) VALUES (?, ?, ?, ?, ?, 0, 1, ?) RETURNING id"),
        {sessionId, type, state, lengthSec, state == period::Active ? nowMs : 0, nowMs});
    // A failure after the unflagging returns nullopt. The callers run inside a transaction whose
    // false result covers both steps.
    if (!ins.ok || ins.isEmpty())
        return std::nullopt;
    // The returned row mirrors the inserted values, and consumedMs keeps the struct's default.
    PeriodRow p;
    p.id = ins.scalar().toLongLong();
    p.sessionId = sessionId;
    p.type = type;
    p.state = state;
    p.lengthSec = lengthSec;
    p.startedAtMs = state == period::Active ? nowMs : 0;
    return p;
}

// Lists the section's sessions except those at stage Finished (20). ID_TYPE_MARKET 0 or absent
// lists every market through the "? = 0 OR" clause; any other value filters by it.
TradeAnswer SessionRules::getSessions(const TradeRequest &r)
{
    if (r.args.intValue(QStringLiteral("ID_SECTION"), kSection) != kSection)
        return refused("Секция не найдена", refusal::NoSession);
    const int market = r.args.intValue(QStringLiteral("ID_TYPE_MARKET"), 0);
    const SqlResult q = r.db.exec(
        QStringLiteral("SELECT id, name, registered_on, id_type_market, type_session, session_type, "
                       "spec_admission_with_deposit FROM sessions "
                       "WHERE section_id = ? AND stage <> 20 AND (? = 0 OR id_type_market = ?) ORDER BY id"),
        {kSection, market, market});
    if (!q.ok)
        return refused("Ошибка чтения торговых сессий", refusal::Storage);
    // An empty list is a NotFound refusal, kept apart from the Storage refusal for a failed read.
    if (q.isEmpty())
        return refused("Торговые сессии не найдены", refusal::NotFound);
    wire::AnswerWriter w;
    for (int i = 0; i < q.size(); ++i) {
        // Stored dates are ISO text and are shown as dd.MM.yyyy. An unparsable value gives an
        // invalid QDate, which prints as an empty string.
        const QDate reg = QDate::fromString(q.value(i, 2).toString(), Qt::ISODate);
        w.field(QStringLiteral("ID_SESSION"), q.value(i, 0).toInt())
            .field(QStringLiteral("NAME_SESSION"), q.value(i, 1).toString())
            .field(QStringLiteral("DATE_REG"), reg.toString(QStringLiteral("dd.MM.yyyy")))
            .field(QStringLiteral("ID_TYPE_MARKET"), q.value(i, 3).toInt())
            .field(QStringLiteral("TYPE_SESSION"), q.value(i, 4).toInt())
            .field(QStringLiteral("ID_SESSION_TYPE"), q.value(i, 5).toInt())
            .field(QStringLiteral("IS_SPEC_ADMISSION_WITH_DEPOSIT"), q.value(i, 6).toInt())
            .endRecord();
    }
    return TradeAnswer::ok(w.text());
}

// Registers the caller in the session. A repeated call hits the conflict clause and only refreshes
// last_activity_ms, so the first registered_ms is kept.
TradeAnswer SessionRules::setSessionForTrader(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s)
        return no;
    const qint64 now = m_clock.nowMs();
    const SqlResult q = r.db.exec(
        QStringLiteral("INSERT INTO session_traders (session_id, trader_id, registered_ms, last_activity_ms) "
                       "VALUES (?, ?, ?, ?) ON CONFLICT (session_id, trader_id) DO UPDATE SET last_activity_ms = ?"),
        {s->id, r.who.traderId, now, now, now});
    if (!q.ok)
        return refused("Не удалось зарегистрироваться в торговой сессии", refusal::Storage);
    return TradeAnswer::ok();
}

TradeAnswer SessionRules::getSessionStage(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s)
        return no;
    // The stage is answered even for a blocked firm. The block only adds an error code and message
    // to an otherwise successful answer.
    TradeAnswer a = TradeAnswer::ok(wire::AnswerWriter().field(QStringLiteral("ID_SESSION_STAGE"), s->stage).text());
    const SqlResult firm = r.db.exec(QStringLiteral("SELECT is_blocked FROM firms WHERE id = ?"), {r.who.firmId});
    if (firm.scalar().toInt() != 0) {
        a.errCode = refusal::General;
        a.errMsg = text("Допуск вашей организации к торгам приостановлен");
    }
    return a;
}

TradeAnswer SessionRules::setSessionStage(const TradeRequest &r)
{
    TradeAnswer no;
    auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    const int to = r.args.intValue(QStringLiteral("ID_SESSION_STAGE"), -1);
    const int from = s->stage;
    bool allowed = false;
    const char *done = "";
    // Only three targets exist: Activated from either not-activated code, Suspended or Closed;
    // Suspended only from Activated; Closed from Activated or Suspended. Any other target,
    // including re-entering Activated, leaves allowed false and is refused.
    switch (to) {
    case stage::Activated:
        allowed = from == stage::NotActivated || from == stage::NotActivated2 || from == stage::Suspended
                  || from == stage::Closed;
        done = "Торговая сессия активирована";
        break;
    case stage::Suspended:
        allowed = from == stage::Activated;
        done = "Торговая сессия приостановлена";
        break;
    case stage::Closed:
        allowed = from == stage::Activated || from == stage::Suspended;
        done = "Торговая сессия закрыта";
        break;
    default:
        break;
    }
    if (!allowed)
        return refused("Переход сессии в это состояние недопустим", refusal::WrongStage);
    QString error;
    const bool ok = r.db.transaction(
        [&] {
            // The stage = from condition applies the change only while the stored stage is still
            // the one checked above.
            if (!r.db.exec(QStringLiteral("UPDATE sessions SET stage = ? WHERE id = ? AND stage = ?"),
                           {to, s->id, from})
                     .ok)
                return false;
            // A suspended or closed session does not trade: its period stops.
            if (to == stage::Suspended || to == stage::Closed) {
                // currentPeriod may itself finish a run-out period here, and stopRunning then
                // writes nothing for it.
                auto p = currentPeriod(r.db, s->id);
                if (p && !stopRunning(r.db, *p, m_clock.nowMs()))
                    return false;
            }
            return true;
        },
        &error);
    // A false lambda from either the stage update or the period save gives the same Storage
    // refusal.
    if (!ok)
        return refused("Не удалось изменить состояние сессии", refusal::Storage);
    return TradeAnswer::ok({}, text(done));
}

TradeAnswer SessionRules::getPeriods(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s)
        return no;
    // Read before the list so that a run-out period is finished first. For the current period's
    // type, its actual length replaces the type's default.
    const auto cur = currentPeriod(r.db, s->id);
    const SqlResult q = r.db.exec(QStringLiteral("SELECT type_period, name, default_length_sec FROM "
                                                 "session_period_types WHERE session_id = ? ORDER BY type_period"),
                                  {s->id});
    if (!q.ok || q.isEmpty())
        return refused("Торговые периоды не найдены", refusal::NotFound);
    wire::AnswerWriter w;
    for (int i = 0; i < q.size(); ++i) {
        const int type = q.value(i, 0).toInt();
        const qint64 length = cur && cur->type == type ? cur->lengthSec : q.value(i, 2).toLongLong();
        w.field(QStringLiteral("ID_TYPE_PERIOD"), type)
            .field(QStringLiteral("NAME_TYPE_PERIOD"), q.value(i, 1).toString())
            .field(QStringLiteral("TIME_PERIOD"), formatHms(length))
            .endRecord();
    }
    return TradeAnswer::ok(w.text());
}

TradeAnswer SessionRules::getPeriodState(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s)
        return no;
    const qint64 now = m_clock.nowMs();
    const auto p = currentPeriod(r.db, s->id);
    // SIGN_TIME is 1 only for callers who do not run the session while it is in one of the two
    // not-activated stages. This is the same rule Sessions calls hideTime.
    const bool notActivated = s->stage == stage::NotActivated || s->stage == stage::NotActivated2;
    wire::AnswerWriter w;
    // With no current period the answer carries id and type -1, state 0, an empty name and zero
    // lengths. COUNT_NEW_MSG is always 0 in this answer.
    w.field(QStringLiteral("ID_PERIOD"), p ? p->id : qint64(-1))
        .field(QStringLiteral("ID_TYPE_PERIOD"), p ? p->type : -1)
        .field(QStringLiteral("STATE_PERIOD"), p ? p->state : 0)
        .field(QStringLiteral("NAME_PERIOD"), p ? periodName(r.db, s->id, p->type) : QString())
        .field(QStringLiteral("ID_SESSION_STAGE"), s->stage)
        .field(QStringLiteral("SIGN_TIME"), notActivated && !r.who.runsSession() ? 1 : 0)
        .field(QStringLiteral("LENGTH_PERIOD"), formatHms(p ? p->lengthSec : 0))
        .field(QStringLiteral("REMAIND_PERIOD"), formatHms(p ? (remainingMs(*p, now) + 999) / 1000 : 0))
        .field(QStringLiteral("COUNT_NEW_MSG"), 0)
        .field(QStringLiteral("IS_NEED_CONTROL_DEPOSIT"), s->needControlDeposit)
        .field(QStringLiteral("PRICE_STEP"), s->priceStepPct)
        .field(QStringLiteral("TRADE_TIME"), formatHms(s->tradeTimeSec));
    return TradeAnswer::ok(w.text());
}

TradeAnswer SessionRules::setPeriodState(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    // ID_PERIOD carries a period type, not a row id, and is compared with p->type below.
    const int type = r.args.intValue(QStringLiteral("ID_PERIOD"), -1);
    const int to = r.args.intValue(QStringLiteral("STATE"), -1);
    // Only Active, Paused and Stopped can be requested here; Finished is never a target of this
    // handler.
    if (to != period::Active && to != period::Paused && to != period::Stopped)
        return refused("Недопустимое состояние периода", refusal::BadRequest);
    // Stopping is allowed in any stage, so a period can still be halted after the session leaves
    // Activated. Starting or pausing needs Activated.
    if (to != period::Stopped && s->stage != stage::Activated)
        return refused("Торговая сессия не активирована", refusal::WrongStage);
    // Checked outside the transaction. The same lookup is repeated inside when a new period of
    // this type is created.
    if (!defaultLength(r.db, s->id, type))
        return refused("Торговый период не найден", refusal::WrongPeriod);

    TradeAnswer answer = TradeAnswer::ok();
    QString error;
    const bool ok = r.db.transaction(
        [&] {
            const qint64 now = m_clock.nowMs();
            auto p = currentPeriod(r.db, s->id);
            // A request for a type other than the current period's can only start a new period of
            // that type, and only once the current one no longer runs.
            if (!p || p->type != type) {
                if (p && activeOrPaused(*p)) {
                    answer = refused("Текущий торговый период не остановлен", refusal::WrongPeriod);
                    return false;
                }
                if (to != period::Active) {
                    answer = refused("Торговый период не активен", refusal::WrongPeriod);
                    return false;
                }
                // The new period starts Active at the type's default length.
                return newCurrentPeriod(r.db, s->id, type, *defaultLength(r.db, s->id, type), period::Active, now)
                    .has_value();
            }
            switch (to) {
            case period::Active:
                if (p->state == period::Active) {
                    answer = refused("Торговый период уже активен", refusal::WrongPeriod);
                    return false;
                }
                if (p->state != period::Paused)
                    p->consumedMs = 0; // a stopped or finished period runs again in full
                else if (p->startedAtMs > 0 && now > p->startedAtMs
                         && !r.db.exec(QStringLiteral("UPDATE lots SET time_life_end_ms = time_life_end_ms + ? "
                                                      "WHERE session_id = ? AND status = 0 AND time_life_end_ms > ?"),
                                       {now - p->startedAtMs, s->id, p->startedAtMs})
                                 .ok)
                    return false; // the lots' countdowns stood still during the pause
                // The clock restarts now. On resume, consumedMs from before the pause is kept
                // rather than reset.
                p->startedAtMs = now;
                break;
            case period::Paused:
                if (p->state != period::Active) {
                    answer = refused("Торговый период не активен", refusal::WrongPeriod);
                    return false;
                }
                // Pausing freezes the elapsed time into consumedMs before startedAtMs is reused
                // for the pause start.
                p->consumedMs = elapsedMs(*p, now);
                p->startedAtMs = now; // the pause began: resuming shifts the lots' countdowns by its length
                break;
            default:
                if (!activeOrPaused(*p)) {
                    answer = refused("Торговый период не активен", refusal::WrongPeriod);
                    return false;
                }
                // Stopping keeps the elapsed time so far in consumedMs.
                p->consumedMs = elapsedMs(*p, now);
                break;
            }
            p->state = to;
            return savePeriod(r.db, *p);
        },
        &error);
    // answer.result separates the two ways the transaction fails. A refusal stored in answer by
    // the lambda is returned as it is; otherwise a false transaction means storage failed.
    if (!ok && answer.result)
        return refused("Не удалось изменить состояние периода", refusal::Storage);
    return answer;
}

TradeAnswer SessionRules::setPeriod(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    // Lengths can be changed while the session is Activated or Suspended, unlike starting a
    // period, which needs Activated.
    if (s->stage != stage::Activated && s->stage != stage::Suspended)
        return refused("Торговая сессия не активирована", refusal::WrongStage);
    const int type = r.args.intValue(QStringLiteral("ID_PERIOD"), -1);
    if (!defaultLength(r.db, s->id, type))
        return refused("Торговый период не найден", refusal::WrongPeriod);
    // parseHms turns the TIME_LENGTH text into seconds. A result of zero or less is refused.
    const qint64 length = parseHms(r.args.value(QStringLiteral("TIME_LENGTH")));
    if (length <= 0)
        return refused("Неверная продолжительность торгового периода", refusal::BadRequest);
    // A TRADE_TIME at or below zero, including an absent one, leaves the session's trade time
    // unchanged.
    const qint64 tradeTime = parseHms(r.args.value(QStringLiteral("TRADE_TIME")));

    TradeAnswer answer = TradeAnswer::ok({}, text("Торговый период изменен"));
    QString error;
    const bool ok = r.db.transaction(
        [&] {
            const qint64 now = m_clock.nowMs();
            // Written inside the transaction, so a refusal or a failure later in the lambda undoes
            // the trade time change too.
            if (tradeTime > 0
                && !r.db.exec(QStringLiteral("UPDATE sessions SET trade_time_sec = ? WHERE id = ?"), {tradeTime, s->id})
                        .ok)
                return false;
            auto p = currentPeriod(r.db, s->id);
            if (p && p->type == type) {
                // A running or paused period cannot be cut to or below the time it has already
                // used. With 300,000 ms elapsed, 300 s is refused and 301 s accepted.
                if (activeOrPaused(*p) && length * 1000 <= elapsedMs(*p, now)) {
                    answer = refused("Нельзя установить данную продолжительность торгового периода",
                                     refusal::WrongPeriod);
                    return false;
                }
                // Only the length changes; the state and clock of the current period stay as they
                // are.
                p->lengthSec = length;
                return savePeriod(r.db, *p);
            }
            if (p && activeOrPaused(*p)) {
                answer = refused("Текущий торговый период не остановлен", refusal::WrongPeriod);
                return false;
            }
            // A different type replaces a non-running current period with a NotActive one of the
            // requested length. Its clock starts only when setPeriodState later makes it Active,
            // which also resets consumedMs.
            return newCurrentPeriod(r.db, s->id, type, length, period::NotActive, now).has_value();
        },
        &error);
    if (!ok && answer.result)
        return refused("Не удалось изменить торговый период", refusal::Storage);
    return answer;
}

TradeAnswer SessionRules::setTradeTime(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    // The trade time is one plain update, with no transaction or stage check.
    const qint64 t = parseHms(r.args.value(QStringLiteral("TRADE_TIME")));
    if (t <= 0)
        return refused("Неверное время подачи заявок", refusal::BadRequest);
    if (!r.db.exec(QStringLiteral("UPDATE sessions SET trade_time_sec = ? WHERE id = ?"), {t, s->id}).ok)
        return refused("Не удалось изменить время подачи заявок", refusal::Storage);
    return TradeAnswer::ok({}, text("Время подачи заявок изменено: ") + formatHms(t));
}

TradeAnswer SessionRules::setPriceStep(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    bool good = false;
    const double step = wire::parseDecimal(r.args.value(QStringLiteral("PRICE_STEP")), &good);
    // Both bounds are inclusive, so 0.01 and 100 pass. An unparsable value is refused the same way
    // as an out-of-range one.
    if (!good || step < 0.01 || step > 100)
        return refused("Шаг цены должен быть от 0.01 до 100", refusal::BadRequest);
    if (!r.db.exec(QStringLiteral("UPDATE sessions SET price_step_pct = ? WHERE id = ?"), {step, s->id}).ok)
        return refused("Не удалось изменить шаг цены", refusal::Storage);
    return TradeAnswer::ok({}, text("Шаг цены изменен: ") + wire::formatDecimal(step));
}

TradeAnswer SessionRules::setSpecAdmissionDeposit(const TradeRequest &r)
{
    TradeAnswer no;
    const auto s = requestedSession(r, &no);
    if (!s || !isAuctioneer(r, &no))
        return no;
    // Only switches the flag on. It is refused while the session is Activated or Finished, so it
    // can be set in every other stage, including Suspended and Closed.
    if (s->stage == stage::Activated || s->stage == stage::Finished)
        return refused("Особый порядок по задатку включается при активации сессии", refusal::WrongStage);
    if (!r.db.exec(QStringLiteral("UPDATE sessions SET spec_admission_with_deposit = 1 WHERE id = ?"), {s->id}).ok)
        return refused("Не удалось включить особый порядок по задатку", refusal::Storage);
    return TradeAnswer::ok({}, text("Особый порядок по задатку включен"));
}

// Answers ok whatever revoke does, even for a request whose key is already gone.
TradeAnswer SessionRules::resetInterface(const TradeRequest &r)
{
    // The terminal leaves: its key is of no further use.
    SessionKeys::revoke(r.db, r.ctx.sessionKey);
    return TradeAnswer::ok();
}

} // namespace exchange
