/*
 * Reads and writes sessions, their period types and period instances, traders' registration in a
 * session and firm facts, each method running one or two statements on the shared Database. Rows
 * are read by column position, so each SELECT list and the indexes that read it must change
 * together. Methods returning optional give nullopt on a storage error; lookups of one row also
 * give nullopt when the row is absent. newCurrentPeriod clears the old current flag and then
 * inserts, so a failed insert leaves the session with no current period unless the caller's
 * transaction is rolled back.
 */
#include "SessionStore.h"

#include "SqlDialect.h"

#include "Database.h"
#include "MessageStore.h"

#include <QStringList>

namespace exchange {

namespace {

// The order is part of the contract: periodFrom reads these seven columns as positions 0 to 6, and
// periodPoll selects the p columns in the same order.
const char kPeriodColumns[] = "id, session_id, type_period, state, length_sec, started_at_ms, consumed_ms";

// Any values after the first seven are ignored, such as the name column that currentPeriod may
// append.
PeriodRow periodFrom(const QVariantList &row)
{
    PeriodRow p;
    p.id = row.value(0).toLongLong();
    p.sessionId = row.value(1).toInt();
    p.type = row.value(2).toInt();
    p.state = row.value(3).toInt();
    p.lengthSec = row.value(4).toLongLong();
    p.startedAtMs = row.value(5).toLongLong();
    p.consumedMs = row.value(6).toLongLong();
    return p;
}

// The wall-clock end if the period runs on without pause from startedAtMs: the time left is the
// length less what is consumed, never below zero. For example, length 60 s, consumed 20000 ms and
// started at 1000000 gives 1040000; with consumed 70000 it gives 1000000.
qint64 plannedEnd(const PeriodRow &p)
{
    return p.startedAtMs + qMax<qint64>(0, p.lengthSec * 1000 - p.consumedMs);
}

} // namespace

std::optional<SessionRow> SessionStore::session(int sessionId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT id, section_id, name, id_type_market, type_session, session_type, "
                       "spec_admission_with_deposit, stage, trade_time_sec, price_step_pct, need_control_deposit, "
                       "deposit_share_pct FROM sessions WHERE id = ?"),
        {sessionId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    const QVariantList &r = q.rows.constFirst();
    SessionRow s;
    s.id = r.value(0).toInt();
    s.sectionId = r.value(1).toInt();
    s.name = r.value(2).toString();
    s.idTypeMarket = r.value(3).toInt();
    s.typeSession = r.value(4).toInt();
    s.sessionType = r.value(5).toInt();
    s.specAdmission = r.value(6).toInt();
    s.stage = r.value(7).toInt();
    s.tradeTimeSec = r.value(8).toInt();
    s.priceStepPct = r.value(9).toDouble();
    s.needControlDeposit = r.value(10).toInt();
    s.depositSharePct = r.value(11).toDouble();
    return s;
}

std::optional<QVector<SessionSummary>> SessionStore::sessions(int sectionId, int marketType)
{
    // The market type is bound twice: with 0, the `? = 0` test is true and every market type
    // passes. Sessions at stage 20 are left out.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT id, name, registered_on, id_type_market, type_session, session_type, "
                       "spec_admission_with_deposit FROM sessions "
                       "WHERE section_id = ? AND stage <> 20 AND (? = 0 OR id_type_market = ?) ORDER BY id"),
        {sectionId, marketType, marketType});
    if (!q.ok)
        return std::nullopt;
    QVector<SessionSummary> all;
    all.reserve(q.size());
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt(),
                    r.value(4).toInt(), r.value(5).toInt(), r.value(6).toInt()});
    return all;
}

bool SessionStore::registerTrader(int sessionId, qint64 traderId, qint64 nowMs)
{
    // Upsert: the first registration sets both times, and registering again only refreshes
    // last_activity_ms, so registered_ms keeps the first value.
    return m_db
        .exec(QStringLiteral("INSERT INTO session_traders (session_id, trader_id, registered_ms, last_activity_ms) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (session_id, trader_id) DO UPDATE SET last_activity_ms = ?"),
              {sessionId, traderId, nowMs, nowMs, nowMs})
        .ok;
}

std::optional<bool> SessionStore::setStage(int sessionId, int from, int to)
{
    // Compare-and-set: the stage changes only while it is still `from`, so a caller that finds it
    // already moved gets false rather than overwriting it.
    const SqlResult r =
        m_db.exec(QStringLiteral("UPDATE sessions SET stage = ? WHERE id = ? AND stage = ?"), {to, sessionId, from});
    if (!r.ok)
        return std::nullopt;
    return r.rowsAffected > 0;
}

bool SessionStore::setTradeTime(int sessionId, qint64 seconds)
{
    return m_db.exec(QStringLiteral("UPDATE sessions SET trade_time_sec = ? WHERE id = ?"), {seconds, sessionId}).ok;
}

bool SessionStore::setPriceStep(int sessionId, double percent)
{
    return m_db.exec(QStringLiteral("UPDATE sessions SET price_step_pct = ? WHERE id = ?"), {percent, sessionId}).ok;
}

bool SessionStore::setSpecAdmission(int sessionId)
{
    return m_db.exec(QStringLiteral("UPDATE sessions SET spec_admission_with_deposit = 1 WHERE id = ?"), {sessionId})
        .ok;
}

std::optional<PeriodRow> SessionStore::currentPeriod(int sessionId, bool shared, QString *name)
{
    // When a name is asked for, a correlated subquery appends the period type's name as an eighth
    // column, which the caller's pointer gets from the row's last value.
    const QLatin1String named(name ? ", (SELECT t.name FROM session_period_types t WHERE t.session_id = "
                                     "periods.session_id AND t.type_period = periods.type_period)"
                                   : "");
    // On SQLite shareRows adds nothing, and the row is held by the write transaction instead.
    const SqlResult q = m_db.exec(QStringLiteral("SELECT %1%2 FROM periods WHERE session_id = ? AND is_current = 1")
                                          .arg(QLatin1String(kPeriodColumns), named)
                                      + (shared ? SqlDialect::shareRows(m_db.driver()) : QString()),
                                  {sessionId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    if (name)
        *name = q.rows.constFirst().constLast().toString();
    return periodFrom(q.rows.constFirst());
}

std::optional<PeriodPollRow> SessionStore::periodPoll(const QString &keyHash, int sessionId, qint64 afterMessageId,
                                                      const QVector<int> &staffRoles)
{
    // Placeholders are positional, so the parameters are appended in the order their '?' appear:
    // the staff roles and afterMessageId inside the unread count, then the session id, then the
    // key hash.
    QVariantList params;
    QStringList staff;
    for (const int role : staffRoles) {
        staff << QStringLiteral("?");
        params << role;
    }
    // With no staff roles the flag is the constant 0, so no empty IN () list is built.
    const QString seesAll = staff.isEmpty() ? QStringLiteral("0")
                                            : QStringLiteral("CASE WHEN k.role IN (%1) THEN 1 ELSE 0 END")
                                                  .arg(staff.join(QLatin1Char(',')));
    const QString unread = MessageStore::unreadCountSql(
        {QStringLiteral("s.id"), seesAll, QStringLiteral("k.trader_id"), QStringLiteral("k.firm_id"), QStringLiteral("?")});
    params << afterMessageId << sessionId << keyHash;
    // A key that names no session still gets its row: the caller tells an unknown key from
    // an unknown session.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT %1, s.id, s.stage, s.trade_time_sec, s.price_step_pct, s.need_control_deposit, "
                       "p.id, p.session_id, p.type_period, p.state, p.length_sec, p.started_at_ms, p.consumed_ms, "
                       "pt.name, %2 FROM session_keys k JOIN traders t ON t.id = k.trader_id "
                       "LEFT JOIN sessions s ON s.id = ? "
                       "LEFT JOIN periods p ON p.session_id = s.id AND p.is_current = 1 "
                       "LEFT JOIN session_period_types pt ON pt.session_id = p.session_id "
                       "AND pt.type_period = p.type_period "
                       "WHERE k.key_hash = ? AND k.revoked = 0 AND t.is_blocked = 0")
            .arg(QLatin1String(KeyStore::kOwnerColumns), unread),
        params);
    if (!q.ok)
        return std::nullopt;
    PeriodPollRow poll;
    // No row means the key hash is unknown, the key is revoked or its trader is blocked: an empty
    // poll, told apart from nullopt, which means a storage error.
    if (q.isEmpty())
        return poll;
    const QVariantList &r = q.rows.constFirst();
    // Since the session's id is read at position 6, the key owner columns take positions 0 to 5.
    poll.key = KeyStore::keyOwnerOf(q);
    // A null id means the LEFT JOIN found no session with that id, while the key may still be
    // valid.
    if (!r.value(6).isNull()) {
        SessionRow session;
        session.id = r.value(6).toInt();
        session.stage = r.value(7).toInt();
        session.tradeTimeSec = r.value(8).toInt();
        session.priceStepPct = r.value(9).toDouble();
        session.needControlDeposit = r.value(10).toInt();
        poll.session = session;
    }
    // A null period id means the session has no current period. Positions 11 to 17 are the period
    // columns in kPeriodColumns order, 18 is its name and 19 the unread count.
    if (!r.value(11).isNull()) {
        poll.period = periodFrom(r.mid(11, 7));
        poll.periodName = r.value(18).toString();
    }
    poll.unreadMessages = r.value(19).toInt();
    return poll;
}

bool SessionStore::finishRunOut(const PeriodRow &p)
{
    // The consumed time becomes the full length and the finish time becomes plannedEnd. For
    // example, length 60 s, started at 1000000 and consumed 20000 gives consumed 60000 and
    // finished 1040000. Only a row still in state 3 changes.
    return m_db
        .exec(QStringLiteral("UPDATE periods SET state = 4, consumed_ms = ?, finished_ms = ? WHERE id = ? AND state = 3"),
              {p.lengthSec * 1000, plannedEnd(p), p.id})
        .ok;
}

bool SessionStore::savePeriod(const PeriodRow &p)
{
    // The state is bound twice: finished_ms becomes plannedEnd of the saved values when the state
    // written is 4, and NULL otherwise.
    return m_db
        .exec(QStringLiteral("UPDATE periods SET state = ?, length_sec = ?, started_at_ms = ?, consumed_ms = ?, "
                             "finished_ms = CASE WHEN ? = 4 THEN CAST(? AS BIGINT) ELSE NULL END WHERE id = ?"),
              {p.state, p.lengthSec, p.startedAtMs, p.consumedMs, p.state, plannedEnd(p), p.id})
        .ok;
}

std::optional<PeriodRow> SessionStore::newCurrentPeriod(int sessionId, int type, qint64 lengthSec, int state,
                                                        qint64 nowMs)
{
    // The previous current period is cleared first, so the insert below leaves exactly one row
    // with is_current = 1.
    if (!m_db.exec(QStringLiteral("UPDATE periods SET is_current = 0 WHERE session_id = ? AND is_current = 1"),
                   {sessionId})
             .ok)
        return std::nullopt;
    PeriodRow p;
    p.sessionId = sessionId;
    p.type = type;
    p.state = state;
    p.lengthSec = lengthSec;
    // Only an active period starts its clock now; any other state starts at 0 with nothing
    // consumed.
    p.startedAtMs = state == period::Active ? nowMs : 0;
    const SqlResult ins = m_db.exec(
        QStringLiteral("INSERT INTO periods (session_id, type_period, state, length_sec, started_at_ms, consumed_ms, "
                       "is_current, created_ms) VALUES (?, ?, ?, ?, ?, 0, 1, ?) RETURNING id"),
        {sessionId, type, state, lengthSec, p.startedAtMs, nowMs});
    if (!ins.ok || ins.isEmpty())
        return std::nullopt;
    // The id comes from RETURNING, which both drivers accept, rather than from lastInsertId.
    p.id = ins.scalar().toLongLong();
    return p;
}

std::optional<QVector<PeriodType>> SessionStore::periodTypes(int sessionId)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT type_period, name, default_length_sec, refresh_sec FROM "
                                                 "session_period_types WHERE session_id = ? ORDER BY type_period"),
                                  {sessionId});
    // A session with no period types gives an empty vector, not nullopt.
    if (!q.ok)
        return std::nullopt;
    QVector<PeriodType> all;
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toInt(), r.value(1).toString(), r.value(2).toLongLong(), r.value(3).toInt()});
    return all;
}

std::optional<PeriodType> SessionStore::periodType(int sessionId, int type)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT type_period, name, default_length_sec, refresh_sec FROM "
                                                 "session_period_types WHERE session_id = ? AND type_period = ?"),
                                  {sessionId, type});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    const QVariantList &r = q.rows.constFirst();
    return PeriodType{r.value(0).toInt(), r.value(1).toString(), r.value(2).toLongLong(), r.value(3).toInt()};
}

bool SessionStore::shiftLotCountdowns(int sessionId, qint64 byMs, qint64 since)
{
    // Only open lots (status 0) whose end lies after `since` move on. For example, after a 30000
    // ms pause that began at `since`, a lot ending 5000 ms after it ends 35000 ms after it, while
    // a lot that had already ended stays as it was.
    return m_db
        .exec(QStringLiteral("UPDATE lots SET time_life_end_ms = time_life_end_ms + ? "
                             "WHERE session_id = ? AND status = 0 AND time_life_end_ms > ?"),
              {byMs, sessionId, since})
        .ok;
}

FirmFacts SessionStore::firm(qint64 firmId)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT side, is_blocked FROM firms WHERE id = ?"), {firmId});
    FirmFacts f;
    // found stays false both when the query fails and when there is no such firm.
    if (!q.ok || q.isEmpty())
        return f;
    f.found = true;
    f.side = q.value(0, 0).toInt();
    f.blocked = q.value(0, 1).toInt() != 0;
    return f;
}

qint64 SessionStore::firmOfClient(qint64 clientId)
{
    // When no row exists or the query fails, scalar() is null and toLongLong gives 0.
    return m_db.exec(QStringLiteral("SELECT firm_id FROM clients WHERE id = ?"), {clientId}).scalar().toLongLong();
}

} // namespace exchange
