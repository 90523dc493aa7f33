/*
 * Reads and writes a session's messages, the traders and firms a message may name, templates and
 * per-trader read marks, each through one Database::exec call whose SqlResult gives ok, rows and a
 * scalar. The visibility rule is written once in visibleSql as a template. visible and unread fill
 * it with "?" and bind visibleParams in the same order, while unreadCountSql fills it with column
 * expressions so a larger statement can embed the count. Every query returns nullopt when the
 * statement fails, so callers can tell an error from an empty result.
 */
#include "MessageStore.h"

#include "Database.h"

namespace exchange {

namespace {

// The messages of a session the reader may read: staff all of them, anybody else those
// to all, to himself, to his firm and his own.
QString visibleSql(const QString &session, const QString &seesAll, const QString &trader, const QString &firm)
{
    // %3 stands twice, so with "?" slots the trader id must be bound twice; seesAll is compared to
    // 1, so a reader with it set matches every message of the session.
    return QStringLiteral("m.session_id = %1 AND (%2 = 1 OR m.sender_trader_id = %3 OR m.to_id = -1 OR m.to_id = %3 "
                          "OR (m.to_id = -3 AND m.to_firm_id = %4))")
        .arg(session, seesAll, trader, firm);
}

// Put into every slot of the templates so they become positional parameters.
const QString kAsked = QStringLiteral("?");

// Parameters in the order of visibleSql's placeholders.
QVariantList visibleParams(int sessionId, const MessageReader &r)
{
    // Matches the slots in order: session, seesAll, trader as sender, trader as addressee, firm;
    // e.g. session 4, a non-staff trader 17 of firm 9 gives {4, 0, 17, 17, 9}.
    return {sessionId, r.seesAll ? 1 : 0, r.traderId, r.traderId, r.firmId};
}

// Ids of 0 or less are bound as NULL, so a message without a firm or sending trader stores NULL
// there, which unreadCountSql's IS NULL test relies on.
QVariant idOrNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

} // namespace

std::optional<qint64> MessageStore::insert(const NewMessage &m)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("INSERT INTO messages (session_id, from_id, to_id, to_firm_id, sender_trader_id, text, "
                       "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {m.sessionId, m.fromId, m.toId, idOrNull(m.toFirmId), idOrNull(m.senderTraderId), m.text, m.nowMs});
    // RETURNING yields one row with the new id; an empty result is treated as a failure too.
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toLongLong();
}

std::optional<int> MessageStore::sentBy(int sessionId, qint64 traderId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT COUNT(*) FROM messages WHERE session_id = ? AND sender_trader_id = ?"),
        {sessionId, traderId});
    if (!q.ok)
        return std::nullopt;
    return q.scalar().toInt();
}

std::optional<QVector<MessageRow>> MessageStore::visible(int sessionId, const MessageReader &r, qint64 afterId,
                                                         int limit)
{
    QVariantList params = visibleParams(sessionId, r);
    // Appended after the visibility parameters because "m.id > ?" and "LIMIT ?" follow the
    // visibility condition in the statement.
    params << afterId << limit;
    // The LEFT JOIN keeps messages with no firm; their NULL firm id reads as 0 and the name as
    // empty.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT m.id, m.from_id, m.to_id, m.to_firm_id, f.name_sh, m.created_ms, m.text "
                       "FROM messages m LEFT JOIN firms f ON f.id = m.to_firm_id WHERE %1 AND m.id > ? "
                       "ORDER BY m.id LIMIT ?")
            .arg(visibleSql(kAsked, kAsked, kAsked, kAsked)),
        params);
    if (!q.ok)
        return std::nullopt;
    QVector<MessageRow> rows;
    rows.reserve(q.size());
    for (const QVariantList &v : q.rows)
        rows << MessageRow{v.at(0).toLongLong(), v.at(1).toLongLong(), v.at(2).toLongLong(), v.at(3).toLongLong(),
                           v.at(4).toString(),   v.at(5).toLongLong(), v.at(6).toString()};
    return rows;
}

QString MessageStore::unreadCountSql(const UnreadTerms &t)
{
    // Counts visible messages newer than afterId that the reader did not send and has no read mark
    // for; a NULL sender counts as someone else's. The three arguments are filled in one pass, so
    // text placed for %1 is not searched again for %2 or %3.
    return QStringLiteral("(SELECT COUNT(*) FROM messages m WHERE %1 AND (m.sender_trader_id IS NULL OR "
                          "m.sender_trader_id <> %2) AND m.id > %3 AND NOT EXISTS (SELECT 1 FROM message_reads x "
                          "WHERE x.message_id = m.id AND x.trader_id = %2))")
        .arg(visibleSql(t.session, t.seesAll, t.traderId, t.firmId), t.traderId, t.afterId);
}

std::optional<int> MessageStore::unread(int sessionId, const MessageReader &r, qint64 afterId)
{
    QVariantList params = visibleParams(sessionId, r);
    // Placeholder order after the visibility ones: sender_trader_id <> ?, then m.id > ?, then the
    // read mark's trader_id = ?.
    params << r.traderId << afterId << r.traderId;
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT ") + unreadCountSql({kAsked, kAsked, kAsked, kAsked, kAsked}), params);
    if (!q.ok)
        return std::nullopt;
    return q.scalar().toInt();
}

bool MessageStore::markRead(const QVector<qint64> &ids, qint64 traderId, qint64 nowMs)
{
    // One insert per id; ON CONFLICT makes marking an already read message a no-op that keeps its
    // first read_ms. The loop stops at the first failed insert, and earlier inserts are not undone
    // here.
    for (const qint64 id : ids) {
        if (!m_db.exec(QStringLiteral("INSERT INTO message_reads (message_id, trader_id, read_ms) VALUES (?, ?, ?) "
                                      "ON CONFLICT (message_id, trader_id) DO NOTHING"),
                       {id, traderId, nowMs})
                 .ok)
            return false;
    }
    return true;
}

std::optional<QVector<Correspondent>> MessageStore::correspondents(qint64 firmId)
{
    // The first parameter is 1 when firmId > 0, turning on the firm filter: firmId 0 lists every
    // active trader of roles 3, 5 and 6, while firmId 7 lists firm 7's traders plus role 3 from
    // any firm.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT t.id, t.full_name, t.firm_id, f.name_sh, t.role FROM traders t "
                       "JOIN firms f ON f.id = t.firm_id WHERE t.is_blocked = 0 AND t.role IN (3, 5, 6) "
                       "AND (? = 0 OR t.firm_id = ? OR t.role = 3) ORDER BY f.name_sh, t.full_name, t.id"),
        {firmId > 0 ? 1 : 0, firmId});
    if (!q.ok)
        return std::nullopt;
    QVector<Correspondent> all;
    all.reserve(q.size());
    for (const QVariantList &v : q.rows)
        all << Correspondent{v.at(0).toLongLong(), v.at(1).toString(), v.at(2).toLongLong(), v.at(3).toString(),
                             v.at(4).toInt()};
    return all;
}

std::optional<Correspondent> MessageStore::trader(qint64 traderId)
{
    // A blocked trader gives nullopt, just as a missing one does.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT t.id, t.full_name, t.firm_id, f.name_sh, t.role FROM traders t "
                       "JOIN firms f ON f.id = t.firm_id WHERE t.id = ? AND t.is_blocked = 0"),
        {traderId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    const QVariantList &v = q.rows.constFirst();
    return Correspondent{v.at(0).toLongLong(), v.at(1).toString(), v.at(2).toLongLong(), v.at(3).toString(),
                         v.at(4).toInt()};
}

std::optional<QString> MessageStore::firmWithTraders(qint64 firmId)
{
    // The EXISTS subquery drops a firm with no unblocked trader of role 5 or 6, which then reads
    // as nullopt.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT f.name_sh FROM firms f WHERE f.id = ? AND EXISTS (SELECT 1 FROM traders t "
                       "WHERE t.firm_id = f.id AND t.role IN (5, 6) AND t.is_blocked = 0)"),
        {firmId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toString();
}

std::optional<QStringList> MessageStore::templates(int softId, int limit)
{
    // Ordered by sort_order, with id breaking ties, so the first `limit` templates are stable.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT text FROM message_templates WHERE soft_id = ? ORDER BY sort_order, id LIMIT ?"),
        {softId, limit});
    if (!q.ok)
        return std::nullopt;
    QStringList all;
    for (const QVariantList &v : q.rows)
        all << v.at(0).toString();
    return all;
}

} // namespace exchange
