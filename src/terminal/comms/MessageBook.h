#pragma once
// What the messages frame knows without its widgets: the participants it can name, the
// messages taken so far and the newest id, the text and recipient of a message to send,
// and whom a reply goes to.

#include "WireText.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace terminal {

namespace msgtext {
inline QString all() { return QStringLiteral("Всем"); }
inline QString auctioneer() { return QStringLiteral("Маклер"); }
inline QString allFirms() { return QStringLiteral("ВСЕ"); }
inline QString firmPrefix() { return QStringLiteral("Фирма: "); }
} // namespace msgtext

class MessageBook
{
public:
    static constexpr int kMaxText = 400;
    static constexpr qint64 kToAll = -1;
    static constexpr qint64 kToAuctioneer = -2;
    static constexpr qint64 kToFirm = -3; // the traders of the firm the record names

    // SetTraders: rebuilds FFirms and FTraders when `refresh` is set or nothing is known
    // yet; false when it kept what it had.
    bool setTraders(const QVector<wire::ResponseRecord> &records, bool refresh);
    // SetTradersActivity: each GetActiveTraders record writes IS_ACTIVE into the activity
    // entry of its trader.
    void setActivity(const QVector<wire::ResponseRecord> &records);
    // The name of a participant id: "Всем", "Маклер", full name + " (" + firm + ")", or
    // empty for an unknown one. A firm message names its firm from its own record.
    QString nameOf(qint64 id, const QString &firmTo = {}) const;

    // Takes the records from `from` on, in order, into FMessages (each once); returns the
    // index of the first record that names an unknown participant, or -1 when all went.
    int takeMessages(const QVector<wire::ResponseRecord> &records, int from);

    // Rows of (id, full name) of the trader grid for a firm (empty or "ВСЕ": every one).
    QVector<QPair<QString, QString>> tradersOf(const QString &firm) const;
    qint64 firmIdOf(const QString &firm) const;
    // The trader chosen in the grid after the firm choice became `firm`: the same one
    // while that firm's list holds him, else none (0).
    qint64 traderAfterFirmChange(qint64 trader, const QString &firm) const;

    // Line breaks become blanks, at most 400 characters.
    static QString textToSend(const QString &typed);
    // ID_TO: the auctioneer for everybody without "Отправить всем"; all when it is
    // checked; else the selected trader (0 when none).
    static qint64 recipientOf(bool sendAllVisible, bool sendAllChecked, qint64 curTrader);
    // The full name a double-clicked message row answers: its sender unless that is the
    // auctioneer, else its recipient unless that is the auctioneer; empty when nobody or
    // everybody.
    static QString replyCounterpart(const QString &from, const QString &to);

    const QStringList &FFirms() const { return m_firms; }
    const QStringList &FTraders() const { return m_traders; }
    const QStringList &FMessages() const { return m_messages; }
    quint32 FLastMessageID() const { return m_lastId; }
    int messageCount() const { return m_messages.size() / 5; }

private:
    QStringList m_firms;
    QStringList m_traders;  // four per trader: full name, id, firm, activity
    QStringList m_firmIds;  // one per trader: its firm's id
    QStringList m_messages; // five per message: id, sender, recipient, time, text
    quint32 m_lastId = 0;
};

} // namespace terminal
