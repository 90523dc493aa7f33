/*
 * Writes and reads the audit_log table, and formats field maps as compact JSON for its before and
 * after columns.
 */
#include "AuditStore.h"

#include "Database.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace exchange {

namespace {

// Keeps the result within `limit` characters: a 70-character login with limit 64 becomes its first
// 63 characters plus one ellipsis.
QString cut(const QString &text, int limit)
{
    return text.size() <= limit ? text : text.left(limit - 1) + QChar(0x2026);
}

} // namespace

bool AuditStore::append(const AuditEntry &e)
{
    // A session id of 0 or below is stored as NULL, which reads back as 0.
    return m_db
        .exec(QStringLiteral("INSERT INTO audit_log (at_ms, session_id, actor_login, actor_role, client_address, "
                             "action, object, before_text, after_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {e.atMs, e.sessionId > 0 ? QVariant(e.sessionId) : QVariant(), cut(e.actorLogin, kMaxName),
               e.actorRole, cut(e.clientAddress, kMaxName), cut(e.action, kMaxName), cut(e.object, kMaxName),
               cut(e.before, kMaxText), cut(e.after, kMaxText)})
        .ok;
}

std::optional<QVector<AuditRecord>> AuditStore::read(const AuditFilter &f, qint64 afterId, int limit)
{
    // The session id is bound twice so that one statement serves both cases: 0 matches every row,
    // and any other id only its own session. Paging by id lets a caller pass the last id it got as
    // the next afterId.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT id, at_ms, session_id, actor_login, actor_role, client_address, action, object, "
                       "before_text, after_text FROM audit_log WHERE id > ? AND at_ms >= ? "
                       "AND (? = 0 OR session_id = ?) ORDER BY id LIMIT ?"),
        {afterId, f.sinceMs, f.sessionId, f.sessionId, limit});
    if (!q.ok)
        return std::nullopt;
    QVector<AuditRecord> rows;
    rows.reserve(q.size());
    for (const QVariantList &v : q.rows) {
        AuditRecord r;
        r.id = v.at(0).toLongLong();
        r.atMs = v.at(1).toLongLong();
        r.sessionId = v.at(2).toInt();
        r.actorLogin = v.at(3).toString();
        r.actorRole = v.at(4).toInt();
        r.clientAddress = v.at(5).toString();
        r.action = v.at(6).toString();
        r.object = v.at(7).toString();
        r.before = v.at(8).toString();
        r.after = v.at(9).toString();
        rows << r;
    }
    return rows;
}

QString AuditStore::json(const QVariantMap &fields)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact));
}

} // namespace exchange
