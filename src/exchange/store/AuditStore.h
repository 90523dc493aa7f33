#pragma once
// The audit trail: what the staff and the operators did, appended in the transaction of
// the action itself, so a change is on record exactly when it took effect. Rows are never
// changed or removed (triggers refuse it); the operator reads them with "audit".

#include <QString>
#include <QVariantMap>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

// The role written for an operator at the command line (no trader role).
inline constexpr int kOperatorRole = 0;

struct AuditEntry
{
    qint64 atMs = 0;
    int sessionId = 0; // 0: no session (operator commands)
    QString actorLogin;
    int actorRole = 0;
    QString clientAddress;
    QString action;  // "session.stage", "deal.cancel", "user.add", ...
    QString object;  // "lot:12", "deal:7", "user:buyer1"; empty for the session itself
    QString before;  // short text or compact JSON
    QString after;
};

struct AuditRecord : AuditEntry
{
    qint64 id = 0;
};

struct AuditFilter
{
    int sessionId = 0; // 0: every session
    qint64 sinceMs = 0;
};

class AuditStore
{
public:
    explicit AuditStore(Database &db) : m_db(db) {}

    // Appends one row; texts longer than the column limits are cut (marked with "…").
    bool append(const AuditEntry &e);
    // Rows after `afterId` in order, at most `limit`.
    std::optional<QVector<AuditRecord>> read(const AuditFilter &f, qint64 afterId, int limit);

    // {"name": value, ...} on one line, for the before and after columns.
    static QString json(const QVariantMap &fields);

    static constexpr int kMaxName = 64;   // login, address, action, object
    static constexpr int kMaxText = 1000; // before, after

private:
    Database &m_db;
};

} // namespace exchange
