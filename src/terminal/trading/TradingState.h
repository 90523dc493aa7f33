#pragma once
// Window-wide state of the trading window shared by its pages (not by widgets):
// page size and page positions of the paged lists, refresh intervals, the
// reference captions and lists the window loaded, the deposit-control flag and the
// last message id known to the messages frame.

#include "common/Misc.h"
#include "common/ReferenceLists.h"

#include <QString>
#include <QStringList>
#include <array>

namespace terminal {

struct TradingState
{
    // Paged lists: one page size, each list with its own 1-based start row.
    int iCountDemands = 30;
    int iDemandsStart = 1;      // lots and address lots
    int iDemandsTotal = 0;      // last AllCount of the lot list
    int iSelfDemandsStart = 1;
    int iSelfDemandsTotal = 0;
    int iDealsStart = 1;
    int iTradersStart = 1;

    int iSaleDemandId = -1;     // the lot of the last card request
    int iFinanceCount = 0;      // finance sources of the selected lot

    // Refresh intervals of the window in seconds. The exchange's value is hostile: one
    // below a second (0 would poll in a tight loop) means "not given".
    static constexpr int kDefaultRefreshSec = 15; // PERIODn absent; the address-lot period 5
    static constexpr int kMinRefreshSec = 1;
    static constexpr int kMaxRefreshSec = 300;
    static int refreshFromServer(int seconds);

    // Refresh interval in seconds per period type 1..4; item 0 is unused.
    std::array<int, 5> arrRequestFrequency{{15, 15, 15, 15, 15}};
    // The working interval of the refresh timer, kept across its short start-up and
    // page-change ticks; what "no period" keeps.
    int iRefreshSec = kDefaultRefreshSec;
    int iIsNeedControlDeposit = 0;
    // What the header shows, kept here so that nothing reads it back from a label.
    QString remainingTime = QStringLiteral("00:00:00"); // the period's remaining time
    QString periodStateText = QStringLiteral("...");    // the period state's caption
    QString exchangeTime;                               // "hh:mm:ss", empty until known
    // The session's price step in percent as the window uses it (the auctioneer's
    // unsent edit is not it).
    double priceStep = 0.5; // percent of a slot's start price, not money
    int iLastMsgId = 0;         // 0 while the messages frame does not exist

    QStringList FCaptions;      // triples: template id, field key, caption
    QStringList FGridCaptions;  // pairs of lines: key, caption
    ComboItems FDeliveryConditions; // DELIVERY_TERMS with STAT_DELIV
    QStringList FClients;       // triples: ID_CLIENT, NAME_CLIENT, IS_REZIDENT
    ReferenceLists lists;       // currencies, market types, delivery periods, branches, payment lists

    // The line after `key` in FGridCaptions (letter case ignored); empty when absent.
    QString gridCaption(const QString &key) const;
    // Refresh interval of a period type in seconds, made the working one: the
    // exchange's value for 1..4, the default for 5, the working one for no period.
    int applyRequestFrequency(int periodType);
    // The price step as cards and panels show it, without "%" ("0.5", "1.25").
    QString priceStepText() const;
    // The exchange clock as the lists' "refreshed at" shows it; midnight until known.
    QString exchangeTimeText() const { return exchangeTime.isEmpty() ? QStringLiteral("00:00:00") : exchangeTime; }
    // The range caption of the lot list's first page ("1-" + page size).
    QString firstPageRange() const { return QStringLiteral("1-") + QString::number(iCountDemands); }
};

} // namespace terminal
