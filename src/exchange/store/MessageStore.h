#pragma once
// Messages of a session, who may read each, templates, and the read marks behind each
// trader's new-message counter.

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

// Recipient codes kept in messages.to_id besides a trader's id.
namespace recipient {
inline constexpr qint64 All = -1;
inline constexpr qint64 Auctioneer = -2;
inline constexpr qint64 Firm = -3; // the traders of messages.to_firm_id
} // namespace recipient

// Who reads: staff read every message of the session; anybody else the messages to
// all, to himself, to his firm, and his own.
struct MessageReader
{
    qint64 traderId = 0;
    qint64 firmId = 0;
    bool seesAll = false;
};

struct NewMessage
{
    int sessionId = 0;
    qint64 fromId = 0; // recipient::Auctioneer for the auctioneer, else the sender's id
    qint64 toId = 0;
    qint64 toFirmId = 0; // with recipient::Firm
    qint64 senderTraderId = 0;
    QString text;
    qint64 nowMs = 0;
};

struct MessageRow
{
    qint64 id = 0;
    qint64 fromId = 0;
    qint64 toId = 0;
    qint64 toFirmId = 0;
    QString toFirmName;
    qint64 createdMs = 0;
    QString text;
};

// A person a message may name: trader id, full name, firm.
struct Correspondent
{
    qint64 traderId = 0;
    QString fullName;
    qint64 firmId = 0;
    QString firmName;
    int role = 0;
};

class MessageStore
{
public:
    explicit MessageStore(Database &db) : m_db(db) {}

    std::optional<qint64> insert(const NewMessage &m);
    // Messages one sender wrote in the session.
    std::optional<int> sentBy(int sessionId, qint64 traderId);
    // The reader's messages after `afterId`, oldest first, at most `limit`.
    std::optional<QVector<MessageRow>> visible(int sessionId, const MessageReader &r, qint64 afterId, int limit);
    // Messages of others the reader may read, after `afterId`, without his read mark.
    std::optional<int> unread(int sessionId, const MessageReader &r, qint64 afterId);
    // The same count as an SQL expression over other expressions (columns of a statement
    // that reads the reader beside it, or `?`): `seesAll` gives 1 for the staff.
    struct UnreadTerms
    {
        QString session, seesAll, traderId, firmId, afterId;
    };
    static QString unreadCountSql(const UnreadTerms &t);
    bool markRead(const QVector<qint64> &ids, qint64 traderId, qint64 nowMs);

    // Active traders of roles 3, 5 and 6 (the auctioneer of role 4 is never named: his
    // messages say "Маклер"); `firmId` > 0 keeps that firm's and role 3 only.
    std::optional<QVector<Correspondent>> correspondents(qint64 firmId);
    // An active trader (not blocked) with his role and firm; nullopt when there is none.
    std::optional<Correspondent> trader(qint64 traderId);
    // An active firm with at least one trader of roles 5 or 6: its short name.
    std::optional<QString> firmWithTraders(qint64 firmId);
    std::optional<QStringList> templates(int softId, int limit);

private:
    Database &m_db;
};

} // namespace exchange
