#pragma once
// What a committed transaction changed, as far as terminals care: per trading session,
// which kinds of data (and, for messages, who may read them). Triggers note it in the
// transaction itself: on PostgreSQL as a notification every instance listening gets at
// commit, on SQLite in a table of the connection read right after the commit.

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace exchange {

class Database;

namespace change {
enum Kind : int {
    Lots = 1,
    Period = 2,
    Messages = 4,
    Deals = 8,
    Counters = 16,
    Deposits = 32,
    All = 63,
};
// "lots,period,…" in the order above; the empty text for none.
QString kindNames(int kinds);
} // namespace change

struct DataChange
{
    int sessionId = 0;
    int kinds = 0;
    // Of a lots change: the lots whose shown values changed; a 0 among them stands for
    // lots not named — one that came, went or may have moved between a list's filters.
    // Of a counter demand's (kinds change::Counters alone): its lot, 0 when not known.
    QVector<qint64> lots;
    // A message's addressee (the messages table's to_id, to_firm_id, sender_trader_id).
    qint64 toId = 0;
    qint64 toFirmId = 0;
    qint64 senderId = 0;
};

// Changes committed up to `version` (the data version, see LotListQuery::dataVersion)
// and not in an earlier batch.
struct ChangeBatch
{
    qint64 version = 0;
    QVector<DataChange> changes;
};

class ChangeNotes
{
public:
    // Schema step: the notifying triggers on PostgreSQL (nothing on SQLite, whose notes
    // are per connection), and the data version raised by the tables it did not cover.
    static QStringList migrationStatements(bool postgres);

    // Schema step: on PostgreSQL a lots notification names its lot ("7/lots/12") unless the
    // change may move the lot into or out of a list; nothing on SQLite.
    static QStringList namedLotsStatements(bool postgres);
    // Schema step: a counter demand's notification names its lot ("7/counters/12").
    static QStringList namedCountersStatements(bool postgres);
    // The columns whose change may move a lot into or out of a list (its filters, its
    // status) besides those bids change (price, leader); a change of any other column
    // names the lot.
    static QStringList listMembershipColumns();

    // SQLite: the connection's own note table and triggers (kept for its life).
    static bool prepareSqlite(Database &db);
    // SQLite: the notes of the transaction just committed, emptied; nullopt on a failure.
    // A change of the version alone leaves none: the caller compares the version.
    static std::optional<QVector<DataChange>> takeSqlite(Database &db);

    // PostgreSQL: the channel and one notification's payload ("7/lots", "7/lots/LOT", or
    // "7/messages/TO/FIRM/SENDER", or "0/version": the version moved, nothing anyone is
    // shown changed); false for anything else.
    static const char *channel();
    static bool parsePayload(const QString &payload, DataChange *out);
};

// Where a database's committed changes go: set once the server is ready for them.
class ChangeFeed
{
public:
    // The version of the last batch handed over (SQLite: commits without notes that
    // moved the version are handed over too, as batches without changes).
    std::atomic<qint64> lastVersion{0};

    using Sink = std::function<void(const ChangeBatch &)>;
    void setSink(Sink sink)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink = std::move(sink);
    }
    bool isOn() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bool(m_sink);
    }
    void publish(const ChangeBatch &batch) const
    {
        Sink sink;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sink = m_sink;
        }
        if (sink)
            sink(batch);
    }

private:
    mutable std::mutex m_mutex;
    Sink m_sink;
};

} // namespace exchange
