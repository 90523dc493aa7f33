#pragma once
// Changes to demands after they were placed: a seller's correction of his own lot
// (periods 1 and 3), the auctioneer's removal of a lot's last bid (periods 2 and 4),
// and a buyer's withdrawal of his own waiting counter demand.

#include "Bidding.h"

namespace exchange {

class Clock;

struct CorrectionInput
{
    SessionRef session;
    qint64 lotId = 0;
    qint64 clientId = 0;           // 0: not given, the lot keeps its client
    std::optional<double> lotValue; // the total the terminal shows; checked against the sorts
    std::array<SlotInput, kLotSlots> sorts{}; // LOT_VALUEi / PRICEi at the named basis
    QString basisName;             // empty: the base basis
    DemandTerms terms;
    bool deliveryGiven = false;    // STAT_TERM or DELIVERY_METHOD present
    bool datesGiven = false;       // DELIVERY_DATE_BEGIN / _END present
    bool paymentGiven = false;     // DELIVERIES_CUR present: the payment terms are replaced
    bool uslOplGiven = false;
    bool addInformationGiven = false;
    bool pccGiven = false;
    QVector<CounterInput::Shipper> shippers;
};

class Corrections
{
public:
    explicit Corrections(const Clock &clock) : m_clock(clock) {}

    Outcome<Done> correct(Guard &g, const CorrectionInput &in);
    Outcome<Done> removeLastBid(Guard &g, const SessionRef &ref, qint64 lotId);
    Outcome<Done> withdrawCounterDemand(Guard &g, const SessionRef &ref, qint64 counterId);

private:
    const Clock &m_clock;
};

} // namespace exchange
