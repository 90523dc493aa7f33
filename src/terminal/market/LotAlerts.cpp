/*
 * Turns successive snapshots of the lot list, the firm's deals and the unread message count into
 * alerts. It keeps just enough of the previous snapshot to see what changed. listShown compares
 * each lot with the last showing to find outbids and countdowns entering the ending window, and it
 * raises the cue that deals are worth reading again. dealsShown tells deals not seen before,
 * except those on the first list, and unreadMessages speaks only when the count rises. Settings
 * are read from and written to one ini section.
 */
#include "LotAlerts.h"

#include "app/IniFile.h"

namespace terminal {

namespace {

// Every AlertSettings key lives in this one section, for reading and for writing alike.
const QString kSection = QStringLiteral("Alerts");

// Booleans are written as 1 or 0.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

AlertSettings AlertSettings::read(const IniFile &ini)
{
    AlertSettings s;
    // Each missing key keeps the struct's default, which is passed as the fallback.
    s.outbid = ini.readBool(kSection, QStringLiteral("Outbid"), s.outbid);
    s.ending = ini.readBool(kSection, QStringLiteral("Ending"), s.ending);
    // A stored value outside 5..3600 is clamped: 1 becomes 5 and 7200 becomes 3600. A missing key
    // keeps 60.
    s.endingSeconds = qBound(kMinEndingSeconds, ini.readInteger(kSection, QStringLiteral("EndingSeconds"), s.endingSeconds),
                             kMaxEndingSeconds);
    s.deals = ini.readBool(kSection, QStringLiteral("Deals"), s.deals);
    s.messages = ini.readBool(kSection, QStringLiteral("Messages"), s.messages);
    s.sound = ini.readBool(kSection, QStringLiteral("Sound"), s.sound);
    return s;
}

// Uses the same key names that read looks up, in the same order.
QVector<QPair<QString, QString>> AlertSettings::iniValues() const
{
    return {{QStringLiteral("Outbid"), flag(outbid)},
            {QStringLiteral("Ending"), flag(ending)},
            {QStringLiteral("EndingSeconds"), QString::number(endingSeconds)},
            {QStringLiteral("Deals"), flag(deals)},
            {QStringLiteral("Messages"), flag(messages)},
            {QStringLiteral("Sound"), flag(sound)}};
}

QVector<Alert> LotAlerts::listShown(const QVector<LotSnapshot> &lots)
{
    QVector<Alert> out;
    // leads gets every listed lot of this showing. It becomes m_ownLeads, and after the loop it
    // also tells which lots are still listed.
    QHash<int, bool> leads;
    QHash<int, bool> own;
    for (const LotSnapshot &l : lots) {
        if (l.lotId <= 0)
            continue;
        leads.insert(l.lotId, l.ownLeads);
        if (l.ownLeads || l.ownSale) {
            // A countdown run out on a lot of the firm's: the deal is being made.
            const bool over = l.secondsLeft == 0;
            // Deals become due once, when the countdown first reaches 0, because the next showing
            // finds m_ownLots already true for that lot. A lot first seen already at 0 also
            // counts, since value() gives false for an absent key.
            if (over && !m_ownLots.value(l.lotId))
                m_dealsDue = true;
            own.insert(l.lotId, over);
        }
        if (l.ownLeads)
            m_bidOn.insert(l.lotId);
        // Outbid: led at the last showing, still listed, no longer led.
        const auto was = m_ownLeads.constFind(l.lotId);
        // A lot absent from the last showing has no entry, so its first showing never raises
        // Outbid.
        if (was != m_ownLeads.constEnd() && *was && !l.ownLeads && m_settings.outbid)
            out.append({AlertKind::Outbid, l.lotId, l.lotNumber,
                        QStringLiteral("Ваша заявка на лот №%1 перебита").arg(l.lotNumber)});
        // Ending: once per countdown; a bid that restarts it arms the alert again.
        if (l.secondsLeft > m_settings.endingSeconds || l.secondsLeft < 0) {
            // With endingSeconds 60, a lot at 75 or with no countdown is re-armed. From 60 down to
            // 1 the alert is told once, and 0 never alerts.
            m_endingTold.remove(l.lotId);
        } else if (m_settings.ending && (m_bidOn.contains(l.lotId) || l.observed) && l.secondsLeft > 0
                   && !m_endingTold.contains(l.lotId)) {
            m_endingTold.insert(l.lotId);
            out.append({AlertKind::Ending, l.lotId, l.lotNumber,
                        QStringLiteral("До окончания торгов по лоту №%1 осталось %2 с")
                            .arg(l.lotNumber)
                            .arg(l.secondsLeft)});
        }
    }
    // A lot that left the list is forgotten: nothing more is said about it.
    for (auto it = m_endingTold.begin(); it != m_endingTold.end();)
        it = leads.contains(*it) ? std::next(it) : m_endingTold.erase(it);
    // A lot the firm led or sold at the last showing that is missing now also makes deals due.
    for (auto it = m_ownLots.cbegin(); it != m_ownLots.cend(); ++it)
        if (!own.contains(it.key()))
            m_dealsDue = true;
    // Replaced only after the loop, because the loop reads the previous showing's maps.
    m_ownLots = own;
    m_ownLeads = leads;
    return out;
}

QVector<Alert> LotAlerts::dealsShown(const QVector<DealSnapshot> &deals)
{
    QVector<Alert> out;
    for (const DealSnapshot &d : deals) {
        // Ids already seen are skipped, so a deal is told at most once however often the list
        // comes.
        if (d.dealId <= 0 || m_dealsKnown.contains(d.dealId))
            continue;
        m_dealsKnown.insert(d.dealId);
        // On the first list m_dealsRead is still false, so its deals are recorded as known without
        // alerts.
        if (m_dealsRead && m_settings.deals)
            out.append({AlertKind::Deal, 0, d.lotNumber,
                        QStringLiteral("Заключена сделка №%1 по лоту №%2").arg(d.dealNumber, d.lotNumber), d.dealId});
    }
    m_dealsRead = true;
    // Any reading, even an empty list, clears the cue until listShown or expectDeals sets it
    // again.
    m_dealsDue = false;
    return out;
}

QVector<Alert> LotAlerts::unreadMessages(int count)
{
    QVector<Alert> out;
    // Only a rise alerts, and the text gives the whole count: going from 2 to 3 says 3, not 1.
    if (count > m_unread && m_settings.messages)
        out.append({AlertKind::Message, 0, QString(),
                    count == 1 ? QStringLiteral("Новое сообщение")
                               : QStringLiteral("Новых сообщений: %1").arg(count)});
    // A negative count is stored as 0, so the next positive count alerts.
    m_unread = qMax(0, count);
    return out;
}

} // namespace terminal
