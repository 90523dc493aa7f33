#pragma once
// Messages between the auctioneer and the traders of a session: who may write to whom,
// who reads what, each reader's count of new ones, and the auctioneer's templates.

#include "Guard.h"
#include "store/MessageStore.h"

#include <QStringList>
#include <QVector>

namespace exchange {

class Clock;

// Where a message goes, as the terminal names it: recipient::All, recipient::Auctioneer,
// a trader's id, or 0 with `firmId` for one firm's traders.
struct MessageTarget
{
    qint64 toId = 0;
    qint64 firmId = 0;
};

struct ReceivedMessages
{
    QVector<MessageRow> rows;
};

class Messages
{
public:
    explicit Messages(const Clock &clock) : m_clock(clock) {}

    Outcome<Done> send(Guard &g, const SessionRef &ref, const MessageTarget &to, const QString &text);
    // The caller's messages after `afterId`; they count as read from now on.
    Outcome<ReceivedMessages> receive(Guard &g, const SessionRef &ref, qint64 afterId);
    // Messages of others after `afterId` the caller has not received yet, in a session
    // the caller already found.
    Outcome<int> newCount(Guard &g, int sessionId, qint64 afterId);
    // Whom the caller's message frame may name: the staff every trader who writes, a
    // trader his own firm and the auctioneers of role 3, anybody else nobody.
    Outcome<QVector<Correspondent>> correspondents(Guard &g, const SessionRef &ref);
    Outcome<QStringList> templates(Guard &g, int softId);

private:
    static MessageReader readerOf(const Principal &who);

    const Clock &m_clock;
};

} // namespace exchange
