#pragma once
// The traders registered in a session: the staff's list of them and when each was last
// seen.

#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct RegisteredTrader
{
    qint64 traderId = 0;
    QString login;
    QString firmName;
    QString fullName;
    qint64 registeredMs = 0;
    qint64 lastActivityMs = 0;
};

struct RegisteredPage
{
    int total = 0;
    QVector<RegisteredTrader> rows;
};

class TraderStore
{
public:
    explicit TraderStore(Database &db) : m_db(db) {}

    // Rows `first` (1-based) to first + count - 1, by firm and name.
    std::optional<RegisteredPage> registered(int sessionId, int first, int count);
    // Per session, the traders seen since `sinceMs` (sessions with none left out).
    std::optional<QVector<QPair<int, int>>> seenSince(qint64 sinceMs);
    // Marks the trader seen at `atMs` unless a later mark is there already.
    bool markSeen(int sessionId, qint64 traderId, qint64 atMs);

private:
    Database &m_db;
};

} // namespace exchange
