#pragma once
// What is worth telling a trader who is not looking at the screen: his leading bid was
// outbid, a lot he bid on or watches is about to end, a deal was made for his firm, a
// message came. Plain values in, alerts out; each event is told once, and nothing about
// a lot that left the list.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

namespace terminal {

class IniFile;

struct AlertSettings
{
    bool outbid = true;
    bool ending = true;
    int endingSeconds = 60; // "less than this many seconds left"
    bool deals = true;
    bool messages = true;
    bool sound = false;

    static constexpr int kMinEndingSeconds = 5;
    static constexpr int kMaxEndingSeconds = 3600;

    // [Alerts] Outbid, Ending, EndingSeconds, Deals, Messages, Sound; out-of-range seconds are
    // brought within 5..3600.
    static AlertSettings read(const IniFile &ini);
    // The keys and values as the settings file holds them.
    QVector<QPair<QString, QString>> iniValues() const;
};

enum class AlertKind { Outbid, Ending, Deal, Message };

struct Alert
{
    AlertKind kind = AlertKind::Outbid;
    int lotId = 0; // 0: not about a lot
    QString lotNumber;
    QString text;
    int dealId = 0; // of a Deal alert
};

// A lot as the list shows it now.
struct LotSnapshot
{
    int lotId = 0;
    QString lotNumber;
    bool ownLeads = false;   // the trader's firm holds the leading bid
    bool observed = false;   // on the trader's observed list
    int secondsLeft = -1;    // the countdown; -1: none runs
    bool ownSale = false;    // the trader's firm sells it
};

// One of the firm's own deals as the deals list gives it.
struct DealSnapshot
{
    int dealId = 0;
    QString dealNumber;
    QString lotNumber;
};

class LotAlerts
{
public:
    void setSettings(const AlertSettings &s) { m_settings = s; }
    const AlertSettings &settings() const { return m_settings; }

    // The lot list as it is after a reload or a countdown second.
    QVector<Alert> listShown(const QVector<LotSnapshot> &lots);
    // The exchange's count of messages not read yet.
    QVector<Alert> unreadMessages(int count);
    // The firm's own deals of the session. The first list only tells which deals are
    // old news; a deal first listed later is told.
    QVector<Alert> dealsShown(const QVector<DealSnapshot> &deals);
    // Whether the firm's deals are worth reading again: since the last reading a lot it
    // led or sells left the list or ran out its countdown, or none was read yet. The
    // list has no column for a deal, so this is only the cue to ask.
    bool dealsDue() const { return m_dealsDue; }
    // Deals will be read when the push channel says they changed.
    void expectDeals() { m_dealsDue = true; }
    // A reading that got no list: asked again at the next cue, not at every showing.
    void dealsNotRead() { m_dealsDue = false; }

private:
    AlertSettings m_settings;
    QHash<int, bool> m_ownLeads; // by lot, at the last showing
    QSet<int> m_bidOn;           // lots the firm has led while the terminal watched
    QSet<int> m_endingTold;      // lots whose present countdown end was told
    QHash<int, bool> m_ownLots;  // lots the firm led or sells, at the last showing
    QSet<int> m_dealsKnown;
    bool m_dealsRead = false;
    bool m_dealsDue = true;
    int m_unread = 0;
};

} // namespace terminal
