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

protected:
    wire::RequestWriter listRequest() const override;
    void onList(const QVector<wire::ResponseRecord> &lots) override;

private:
    void correct(qint64 lotId);
    void send(const LotCard &card);

    QSet<qint64> m_seen;
    bool m_acting = false;
};

} // namespace sim
