#pragma once
// Buyers' side of trading: bids on a lot, counter demands queued per lot, and the
// wording of a payment condition.

#include "Guard.h"
#include "store/BidStore.h"

#include <QVector>

#include <array>

namespace exchange {

class Clock;

// A sort slot of a request: the lot's good it names and the price and quantity given
// for it (nullopt: not a number).
struct SlotInput
{
    qint64 goodId = 0;
    bool named = false; // the request mentions the slot at all
    std::optional<wire::Decimal> price; // per unit, in the lot's currency
    std::optional<double> quantity;
};

struct BidInput
{
    SessionRef session;
    qint64 lotId = 0;
    qint64 clientId = 0;
    qint64 branchId = 0;
    qint64 financeId = 0;
    qint64 basisId = 0;
    bool confirmedLeader = false; // the trader answered yes to the leader's question
    std::array<SlotInput, kLotSlots> sorts{};
    DemandTerms terms;
};

struct CounterInput
{
    SessionRef session;
    qint64 lotId = 0;
    qint64 clientId = 0;
    qint64 branchId = 0;
    std::array<SlotInput, kLotSlots> sorts{};
    struct Shipper
    {
        qint64 id = 0;
        std::optional<double> volume;
    };
    QVector<Shipper> shippers;
    DemandTerms terms;
};

struct PaymentTermsInput
{
    int volumeId = -1;
    int prepaid = 0;  // per cent
    int deferred = 0; // per cent
    int prepaymentTerm = 0;
    int prepaymentMoment = -1;
    bool prepaymentBankDays = false;
    int deferredTerm = 0;
    int deferredMoment = -1;
    bool deferredBankDays = false;
};

// The deposit a bid must hold, in its client's deposit currency (0: none needed).
struct DepositLock
{
    wire::Money amount; // in the deposit's currency; zero: nothing to lock
};

class Bidding
{
public:
    // ErrCode of a bid by the firm that already leads the lot: the text is a question
    // and the terminal resends with the leader's confirmation when the trader agrees.
    static constexpr int kAlreadyLeading = 85;

    explicit Bidding(const Clock &clock) : m_clock(clock) {}

    Outcome<Done> bid(Guard &g, const BidInput &in);
    Outcome<Done> counterDemand(Guard &g, const CounterInput &in);
    Outcome<QString> paymentCondition(Guard &g, const PaymentTermsInput &in);

    // The deposit share of a bid costing `costUnits` (whole units of the lot's currency)
    // that the client's free deposit must cover while deposits are controlled; refused
    // when it does not.
    static Outcome<DepositLock> depositLock(BidStore &store, const SessionRow &session, qint64 clientId,
                                            const LotState &lot, const wire::Money &cost);

    // The condition text for payment terms.
    static QString paymentConditionText(const QString &volume, int prepaidShare, int prepaymentTerm,
                                        const QString &prepaymentMoment, bool prepaymentBankDays, int deferredShare,
                                        int deferredTerm, const QString &deferredMoment, bool deferredBankDays);

private:
    Outcome<Done> placeBid(Guard &g, const BidInput &in);

    const Clock &m_clock;
};

} // namespace exchange
