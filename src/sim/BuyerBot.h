#pragma once
// A buyer: he watches one page of lots, wants some of them up to his own limit price,
// and within his budget bids one price step above the leader after a reaction time
// (opening the lot's card first, as the bid panel does). Some lots he does not bid on
// get a counter demand at his own price in period 2.

#include "SimTerminal.h"

#include <QHash>
#include <QSet>

namespace sim {

struct LotCard;

class BuyerBot : public SimTerminal
{
public:
    BuyerBot(Market &market, QString login, QString password);
    ~BuyerBot() override;

protected:
    void setUp(std::function<void()> done) override;
    void onList(const QVector<ListRow> &lots) override;
    void onRows(const QVector<ListRow> &changed) override;
    // The list on his screen is looked at again when trading starts: with changes pushed
    // it may not be read again for a while.
    void onPeriodState(bool changed) override;

private:
    struct Want
    {
        bool wanted = false;
        bool counter = false;
        double limit = 0; // lot cost at most, in its currency
    };
    void consider(const QVector<ListRow> &lots);
    void act(qint64 lotId, bool counter);
    // A lot's cost in his list: the first sight of another buyer's accepted bid is timed.
    void noticeBid(qint64 lotId, const QString &cost);
    void bid(const LotCard &card);
    void counter(const LotCard &card);
    bool trading() const { return (m_periodType == 2 || m_periodType == 4) && m_periodState == 3; }

    QString m_clientId;
    QHash<qint64, Want> m_wants;
    QSet<qint64> m_countered;
    QHash<qint64, long long> m_seenBid; // lot -> the last accepted bid his list showed
    QHash<int, int> m_decimals;    // currency code -> decimals
    QHash<QString, double> m_rate; // currency (as lists name it) -> national-currency units per unit
    double m_budget = 0;           // national currency
    double m_leading = 0;          // cost of the lots his firm leads, national currency
    bool m_acting = false;      // a bid is on its way (reaction time, card, bid)
    double m_nextBidAt = 0;     // seconds since the epoch of the loop's clock
};

} // namespace sim
