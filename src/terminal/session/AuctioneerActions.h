#pragma once
// The auctioneer's requests: each builder gives the operation, its request text and
// how the text ends. Also the period-length check and the period-choice rule.
// The flows that send them are in AuctioneerController.

#include "WireText.h"
#include "common/WindowPatch.h"

#include <QString>

namespace terminal {

struct SessionContext;

struct ServiceRequest
{
    QString operation;
    wire::RequestWriter request;

    QString text() const { return wire::requestText(operation, request); }
};

// Period states sent as STATE.
inline constexpr int kStateStopped = 1;
inline constexpr int kStatePaused = 2;
inline constexpr int kStateActive = 3;

// The arrPeriodIDs entry of a cbPeriods item; -1 when out of range.
int periodIdAt(const SessionContext &ctx, int periodIndex);

// SetPeriodState: ID_SECTION, ID_SESSION, ID_PERIOD, STATE.
ServiceRequest setPeriodStateRequest(const SessionContext &ctx, int periodId, int state);
// NoDemandForDeal: the same items as the Стоп request.
ServiceRequest noDemandForDealRequest(const SessionContext &ctx, int periodId, int state);
// SetPeriod (ApplyPeriod): ID_SECTION, ID_SESSION, ID_PERIOD, ID_TYPE_MARKET, TRADE_TIME,
// TIME_LENGTH, STATE = iPeriodState.
ServiceRequest setPeriodRequest(const SessionContext &ctx, int periodId, const QString &tradeTime,
                                const QString &timeLength);
// SetTradeTime: ID_SECTION, ID_SESSION, TRADE_TIME.
ServiceRequest setTradeTimeRequest(const SessionContext &ctx, const QString &tradeTime);
// SetPriceStep: ID_SECTION, ID_SESSION, PRICE_STEP in plain decimal with '.'.
ServiceRequest setPriceStepRequest(const SessionContext &ctx, double priceStep);
// FixedDeals (FixDeals): ID_SECTION, ID_SESSION, ID_TYPE_PERIOD = iCurPeriod.
ServiceRequest fixedDealsRequest(const SessionContext &ctx);
// SetSessionStage: ID_SECTION, ID_SESSION, ID_SESSION_STAGE.
ServiceRequest setSessionStageRequest(const SessionContext &ctx, int stage);
// SetSpecAdmissionDeposit: ID_SECTION, ID_SESSION, then DEL and '#'.
ServiceRequest setSpecAdmissionDepositRequest(const SessionContext &ctx);
// Create_Deals_For_Sched: ID_SECTION, ID_SESSION.
ServiceRequest createDealsRequest(const SessionContext &ctx);

// btnSetPeriodClick in an active period: true when the new length would end the period
// in the past — remaining > 0 and (old length − new length) > remaining. Seconds.
bool lengthWouldEndInPast(int remainingSec, int oldLengthSec, int newLengthSec);
// The same with "hh:mm:ss" texts (an invalid text counts as 0).
bool lengthWouldEndInPast(const QString &remaining, const QString &oldLength, const QString &newLength);

// cbPeriodsChange: with a shown text and a selection, sets bPeriodEdited (after the
// start-up) and enables btnStartPeriod (stage 15 or 29), btnPausePeriod, btnStopPeriod,
// dtpLengthPerodTime, whose caption becomes the item's period time ("00:15:00" when
// invalid); otherwise the four are disabled.
WindowPatch cbPeriodsChange(SessionContext &ctx, int periodIndex, bool hasText);

// The period time of arrPeriodTimes[index] as "hh:mm:ss"; "00:15:00" when it is no valid time.
QString periodTimeOrDefault(const SessionContext &ctx, int periodIndex);

} // namespace terminal
