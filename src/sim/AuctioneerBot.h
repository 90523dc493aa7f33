#pragma once
// The auctioneer: activates the session and runs the trading day period by period —
// corrections, trading, corrections by counter demands, second trading, address deals —
// each for its share of the day, fixing the deals after each trading period and
// approving the address deals, then closes the session. Without a day's length he
// opens one long trading period and keeps it open. Every 10 s he looks at the deals
// page for the number of deals.

#include "SimTerminal.h"

#include <QVector>

namespace sim {

class AuctioneerBot : public SimTerminal
{
public:
    AuctioneerBot(Market &market, QString login, QString password);

    bool dayOver() const { return m_dayOver; }

protected:
    void setUp(std::function<void()> done) override;

private:
    struct Step
    {
        int type;
        int lengthSec;
    };
    void send(const QString &op, const wire::RequestWriter &w, std::function<void(const Answer &)> then);
    void activate();
    void runPeriod(int index);
    void watchPeriod(int index);
    void endPeriod(int index);
    void closeDay();
    void countDeals();

    QVector<Step> m_plan;
    int m_tradeTimeSec = 0;
    bool m_dayOver = false;
};

} // namespace sim
