#pragma once
// Reference lists the terminal loads once per start-up: currencies and courses,
// market types, the caller's trading side and clients, captions, delivery and
// payment terms. An empty list is refused with its own text (grid captions excepted:
// the terminal does without them).

#include "Guard.h"
#include "store/ReferenceStore.h"

namespace exchange {

struct PeriodRefresh
{
    int type = 0;
    int seconds = 0;
};

struct TradingSide
{
    int side = kSellerSide; // kBuyerSide or kSellerSide; a caller without a firm counts as seller
    QVector<PeriodRefresh> refresh; // trading period types 1..4 of the session
};

class ReferenceData
{
public:
    Outcome<QVector<CurrencyRow>> currencies(Guard &g);
    Outcome<QVector<CrossCourseRow>> crossCourses(Guard &g, int sessionId);
    Outcome<QVector<CurrencyRow>> sessionCurrencies(Guard &g, int sessionId);
    Outcome<QVector<NamedCode>> marketTypes(Guard &g, int sessionId);
    Outcome<TradingSide> tradingSide(Guard &g, int sessionId);
    // The caller's firm's clients and their branches.
    Outcome<QVector<ClientRow>> ownClients(Guard &g);
    Outcome<QVector<BranchRow>> ownBranches(Guard &g);
    Outcome<QVector<NamedCode>> gridCaptions(Guard &g);
    Outcome<QVector<FormCaptionRow>> formCaptions(Guard &g);
    Outcome<QVector<NamedId>> deliveryConditions(Guard &g);
    Outcome<QVector<DeliveryPeriodRow>> deliveryPeriods(Guard &g);
    Outcome<QVector<NamedId>> volumes(Guard &g);
    Outcome<QVector<PaymentMomentRow>> paymentMoments(Guard &g);
    Outcome<QVector<PaymentConditionRow>> paymentConditions(Guard &g);
};

} // namespace exchange
