#pragma once
// A seller: in period 1 he looks at his own lots and lowers the price of some of them
// by a price step (a correction, as the correction panel sends it).

#include "SimTerminal.h"

#include <QSet>

namespace sim {

struct LotCard;

class SellerBot : public SimTerminal
{
public:
    SellerBot(Market &market, QString login, QString password);
    ~SellerBot() override;

protected:
    wire::RequestWriter listRequest() const override;
    void onList(const QVector<ListRow> &lots) override;
    // His own lots on screen are looked at again when the corrections open.
    void onPeriodState(bool changed) override;

private:
    void correct(qint64 lotId);
    void send(const LotCard &card);

    QVector<ListRow> m_lots; // the list as he saw it last
    QSet<qint64> m_seen;
    bool m_acting = false;
};

} // namespace sim
