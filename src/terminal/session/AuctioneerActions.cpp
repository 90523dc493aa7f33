/*
 * Builds the auctioneer's ServiceRequests from SessionContext. Each request starts with ID_SECTION
 * and ID_SESSION from sessionItems, adds its operation's own items and is paired with the
 * operation name by make. The file also holds the check that a shortened period would end in the
 * past, and the WindowPatch for a change of period choice. cbPeriodsChange is the only function
 * here that writes to the context.
 */
#include "AuctioneerActions.h"

#include "PeriodState.h"
#include "SessionTexts.h"
#include "app/SessionContext.h"

namespace terminal {

namespace {

wire::RequestWriter sessionItems(const SessionContext &ctx)
{
    wire::RequestWriter w;
    // Section then session, first in every request built here.
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID).add(QStringLiteral("ID_SESSION"), ctx.iSessionID);
    return w;
}

ServiceRequest make(const char *operation, wire::RequestWriter request)
{
    ServiceRequest r;
    r.operation = QLatin1String(operation);
    r.request = std::move(request);
    return r;
}

} // namespace

int periodIdAt(const SessionContext &ctx, int periodIndex)
{
    // Any index outside arrPeriodIDs, including -1 for no selection, gives -1, which callers send
    // on unchanged.
    return periodIndex >= 0 && periodIndex < ctx.arrPeriodIDs.size() ? ctx.arrPeriodIDs.at(periodIndex) : -1;
}

ServiceRequest setPeriodStateRequest(const SessionContext &ctx, int periodId, int state)
{
    wire::RequestWriter w = sessionItems(ctx);
    w.add(QStringLiteral("ID_PERIOD"), periodId).add(QStringLiteral("STATE"), state);
    return make("SetPeriodState", w);
}

ServiceRequest noDemandForDealRequest(const SessionContext &ctx, int periodId, int state)
{
    ServiceRequest r = setPeriodStateRequest(ctx, periodId, state);
    // Reuses the SetPeriodState items and changes only the operation, so the two requests carry
    // identical items.
    r.operation = QStringLiteral("NoDemandForDeal");
    return r;
}

ServiceRequest setPeriodRequest(const SessionContext &ctx, int periodId, const QString &tradeTime,
                                const QString &timeLength)
{
    wire::RequestWriter w = sessionItems(ctx);
    // STATE is taken from ctx.iPeriodState rather than from a parameter, so SetPeriod resends the
    // state the period is in now.
    w.add(QStringLiteral("ID_PERIOD"), periodId)
        .add(QStringLiteral("ID_TYPE_MARKET"), ctx.iTypeMarket)
        .add(QStringLiteral("TRADE_TIME"), tradeTime)
        .add(QStringLiteral("TIME_LENGTH"), timeLength)
        .add(QStringLiteral("STATE"), ctx.iPeriodState);
    return make("SetPeriod", w);
}

ServiceRequest setTradeTimeRequest(const SessionContext &ctx, const QString &tradeTime)
{
    wire::RequestWriter w = sessionItems(ctx);
    w.add(QStringLiteral("TRADE_TIME"), tradeTime);
    return make("SetTradeTime", w);
}

ServiceRequest setPriceStepRequest(const SessionContext &ctx, double priceStep)
{
    wire::RequestWriter w = sessionItems(ctx);
    // PRICE_STEP goes through formatDecimal rather than QString::number.
    w.add(QStringLiteral("PRICE_STEP"), wire::formatDecimal(priceStep));
    return make("SetPriceStep", w);
}

ServiceRequest fixedDealsRequest(const SessionContext &ctx)
{
    wire::RequestWriter w = sessionItems(ctx);
    // ID_TYPE_PERIOD is filled from iCurPeriod.
    w.add(QStringLiteral("ID_TYPE_PERIOD"), ctx.iCurPeriod);
    return make("FixedDeals", w);
}

ServiceRequest setSessionStageRequest(const SessionContext &ctx, int stage)
{
    wire::RequestWriter w = sessionItems(ctx);
    w.add(QStringLiteral("ID_SESSION_STAGE"), stage);
    return make("SetSessionStage", w);
}

ServiceRequest setSpecAdmissionDepositRequest(const SessionContext &ctx)
{
    return make("SetSpecAdmissionDeposit", sessionItems(ctx));
}

ServiceRequest createDealsRequest(const SessionContext &ctx)
{
    return make("Create_Deals_For_Sched", sessionItems(ctx));
}

bool lengthWouldEndInPast(int remainingSec, int oldLengthSec, int newLengthSec)
{
    // Example: remaining 120, old 900, new 600: 900−600 = 300 > 120, so true. A lengthening (old −
    // new ≤ 0) or remaining 0 always gives false.
    return remainingSec > 0 && oldLengthSec - newLengthSec > remainingSec;
}

bool lengthWouldEndInPast(const QString &remaining, const QString &oldLength, const QString &newLength)
{
    // Invalid texts give a negative count and are clamped to 0. An unreadable remaining time
    // therefore never blocks the change.
    auto seconds = [](const QString &text) { return qMax(0, timeTextSeconds(text)); };
    return lengthWouldEndInPast(seconds(remaining), seconds(oldLength), seconds(newLength));
}

QString periodTimeOrDefault(const SessionContext &ctx, int periodIndex)
{
    // An out-of-range index reads as an empty text, which fails parsing and yields the default
    // time.
    const QString text = periodIndex >= 0 && periodIndex < ctx.arrPeriodTimes.size() ? ctx.arrPeriodTimes.at(periodIndex)
                                                                                      : QString();
    const int seconds = timeTextSeconds(text);
    // A valid text is rewritten through secondsToTimeText, so the caption always has the same
    // form.
    return seconds < 0 ? sessiontext::defaultPeriodTime() : secondsToTimeText(seconds);
}

WindowPatch cbPeriodsChange(SessionContext &ctx, int periodIndex, bool hasText)
{
    WindowPatch p;
    const bool chosen = hasText && periodIndex >= 0;
    if (chosen) {
        // Marks the period edited only once iLoadStage is above 2, so choices made during start-up
        // do not count as edits.
        if (ctx.iLoadStage > 2)
            ctx.bPeriodEdited = true;
        // Start is enabled only in stages 15 and 29, the ones pnActSessionClick and pnSuspendClick
        // set.
        p.enabled.insert(WindowControl::StartPeriod, ctx.iCurSessionStage == 15 || ctx.iCurSessionStage == 29);
        p.captions.insert(WindowControl::PeriodLengthPicker, periodTimeOrDefault(ctx, periodIndex));
    } else {
        p.enabled.insert(WindowControl::StartPeriod, false);
    }
    p.enabled.insert(WindowControl::PausePeriod, chosen);
    p.enabled.insert(WindowControl::StopPeriod, chosen);
    p.enabled.insert(WindowControl::PeriodLengthPicker, chosen);
    return p;
}

} // namespace terminal
