/*
 * Keeps the message frame's data as flat string lists: four strings per trader, one firm id per
 * trader at the same index divided by four, and five strings per message. takeMessages() names
 * senders and recipients through nameOf(), so traders must be loaded before messages can be taken.
 * It returns the index to resume from once the missing participants are known. Messages are taken
 * only above m_lastId, so feeding the same records again adds nothing.
 */
#include "MessageBook.h"

namespace terminal {

bool MessageBook::setTraders(const QVector<wire::ResponseRecord> &records, bool refresh)
{
    // Without refresh, a non-empty trader list is kept and nothing is changed.
    if (!refresh && !m_traders.isEmpty())
        return false;
    m_firms.clear();
    m_traders.clear();
    m_firmIds.clear();
    for (const wire::ResponseRecord &r : records) {
        const QString firm = r.value(QStringLiteral("NAME_FIRM"));
        // Firms are listed once each, in the order they first appear.
        if (!m_firms.contains(firm))
            m_firms << firm;
        // Activity starts as "0" until setActivity() writes the real value.
        m_traders << r.value(QStringLiteral("FIO_TRADER")) << r.value(QStringLiteral("ID_TRADER")) << firm
                  << QStringLiteral("0");
        m_firmIds << r.value(QStringLiteral("ID_FIRM"));
    }
    return true;
}

void MessageBook::setActivity(const QVector<wire::ResponseRecord> &records)
{
    for (const wire::ResponseRecord &r : records) {
        const QString id = r.value(QStringLiteral("ID_TRADER"));
        // Every entry with that id is updated, and an id with no entry is ignored. The i + 3 bound
        // skips an incomplete last group.
        for (int i = 0; i + 3 < m_traders.size(); i += 4) {
            if (m_traders.at(i + 1) == id)
                m_traders[i + 3] = QString::number(r.intValue(QStringLiteral("IS_ACTIVE"), 0));
        }
    }
}

QString MessageBook::nameOf(qint64 id, const QString &firmTo) const
{
    if (id == kToAll)
        return msgtext::all();
    if (id == kToAuctioneer)
        return msgtext::auctioneer();
    if (id == kToFirm)
        return firmTo.isEmpty() ? QString() : msgtext::firmPrefix() + firmTo;
    const QString key = QString::number(id);
    for (int i = 0; i + 3 < m_traders.size(); i += 4) {
        if (m_traders.at(i + 1) == key)
            return m_traders.at(i) + QStringLiteral(" (") + m_traders.at(i + 2) + u')';
    }
    return {};
}

int MessageBook::takeMessages(const QVector<wire::ResponseRecord> &records, int from)
{
    // A negative start is treated as 0.
    for (int i = qMax(0, from); i < records.size(); ++i) {
        const wire::ResponseRecord &r = records.at(i);
        bool okId = false, okFrom = false, okTo = false;
        const quint32 id = r.value(QStringLiteral("ID_MSG")).trimmed().toUInt(&okId);
        const qint64 fromId = r.value(QStringLiteral("ID_FROM")).trimmed().toLongLong(&okFrom);
        const qint64 toId = r.value(QStringLiteral("ID_TO")).trimmed().toLongLong(&okTo);
        // An unparsable ID_FROM or ID_TO gives an empty name and stops the loop, just as an
        // unknown id does.
        const QString sender = okFrom ? nameOf(fromId) : QString();
        const QString recipient = okTo ? nameOf(toId, r.value(QStringLiteral("FIRM_TO"))) : QString();
        // The name check comes before the id check, so even a record taken already stops the loop
        // when a participant is unknown.
        if (sender.isEmpty() || recipient.isEmpty())
            return i;
        // Ids only grow: a record at or below the newest is one taken already.
        if (!okId || id <= m_lastId)
            continue;
        m_messages << QString::number(id) << sender << recipient << r.value(QStringLiteral("MSG_TIME"))
                   << r.value(QStringLiteral("MSG_TEXT"));
        m_lastId = id;
    }
    return -1;
}

QVector<QPair<QString, QString>> MessageBook::tradersOf(const QString &firm) const
{
    QVector<QPair<QString, QString>> rows;
    const bool every = firm.isEmpty() || firm == msgtext::allFirms();
    for (int i = 0; i + 3 < m_traders.size(); i += 4) {
        if (every || m_traders.at(i + 2) == firm)
            rows << qMakePair(m_traders.at(i + 1), m_traders.at(i));
    }
    return rows;
}

qint64 MessageBook::traderAfterFirmChange(qint64 trader, const QString &firm) const
{
    // Zero and the negative special recipients never carry over to a new firm choice.
    if (trader <= 0)
        return 0;
    const QString id = QString::number(trader);
    const auto rows = tradersOf(firm);
    for (const auto &row : rows)
        if (row.first == id)
            return trader;
    return 0;
}

qint64 MessageBook::firmIdOf(const QString &firm) const
{
    for (int i = 0; i + 3 < m_traders.size(); i += 4) {
        if (m_traders.at(i + 2) == firm)
            return m_firmIds.value(i / 4).toLongLong();
    }
    return 0;
}

QString MessageBook::textToSend(const QString &typed)
{
    QString t = typed;
    // The pair "\r\n" is replaced first, so it becomes one blank rather than two; "a\r\nb" gives
    // "a b".
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : t) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    // The length is cut only after the replacement, so the 400-character limit counts the blanks
    // too.
    return t.left(kMaxText);
}

qint64 MessageBook::recipientOf(bool sendAllVisible, bool sendAllChecked, qint64 curTrader)
{
    if (!sendAllVisible)
        return kToAuctioneer;
    return sendAllChecked ? kToAll : curTrader;
}

QString MessageBook::replyCounterpart(const QString &from, const QString &to)
{
    const auto fullName = [](const QString &name) {
        const int bracket = name.indexOf(QStringLiteral(" ("));
        // Drops the " (firm)" tail that nameOf() adds; "name (firm)" gives "name".
        return (bracket < 0 ? name : name.left(bracket)).trimmed();
    };
    QString who;
    if (from != msgtext::auctioneer())
        who = fullName(from);
    else if (to != msgtext::auctioneer())
        who = fullName(to);
    // A message from the auctioneer to the auctioneer leaves who empty, and "Всем" also gives
    // empty.
    return who == msgtext::all() ? QString() : who;
}

} // namespace terminal
