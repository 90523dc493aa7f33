#pragma once
// Sessions, stages and periods: what the start-up, the period state machine and the
// auctioneer panel ask and change.

#include "Guard.h"

#include <QVector>

namespace exchange {

struct AuditRecord;

class ActivityMarks;
class Clock;
class Database;

struct PeriodLine
{
    int type = 0;
    QString name;
    qint64 lengthSec = 0; // the current period's own length, else the type's default
};

struct PeriodStateView
{
    int sessionId = 0;
    std::optional<PeriodRow> period;
    QString periodName;
    int stage = 0;
    bool hideTime = false; // a session not yet activated, seen by anyone but its auctioneer
    qint64 remainingSec = 0;
    int newMessages = 0;
    int needControlDeposit = 0;
    double priceStepPct = 0;
    qint64 tradeTimeSec = 0;
};

struct StageView
{
    int stage = 0;
    bool firmBlocked = false;
};

class Sessions
{
public:
    explicit Sessions(const Clock &clock) : m_clock(clock) {}

    Outcome<QVector<SessionSummary>> list(Guard &g, int section, int marketType);
    Outcome<Done> registerTrader(Guard &g, const SessionRef &ref);
    Outcome<StageView> stage(Guard &g, const SessionRef &ref);
    Outcome<Done> setStage(Guard &g, const SessionRef &ref, int to);
    Outcome<QVector<PeriodLine>> periods(Guard &g, const SessionRef &ref);
    // The period state read step by step through the guard (without the message count);
    // the poll reads the same in one statement.
    Outcome<PeriodStateView> periodState(Guard &g, const SessionRef &ref);
    // The period poll in one statement, the session key checked in it: `who` gets the
    // key's owner (traderId stays 0 when the key is not live; then the outcome means
    // nothing). The unread messages after `afterMessageId` are counted in the view.
    Outcome<PeriodStateView> poll(Database &db, const QString &key, qint64 keyIdleMs, ActivityMarks *marks,
                                  const SessionRef &ref, qint64 afterMessageId, Principal *who);
    Outcome<Done> setPeriodState(Guard &g, const SessionRef &ref, int type, int to);
    // `tradeTimeSec` <= 0 leaves the session's trade time as it is.
    Outcome<Done> setPeriod(Guard &g, const SessionRef &ref, int type, qint64 lengthSec, qint64 tradeTimeSec);
    Outcome<Done> setTradeTime(Guard &g, const SessionRef &ref, qint64 seconds);
    Outcome<Done> setPriceStep(Guard &g, const SessionRef &ref, double percent);
    Outcome<Done> setSpecAdmission(Guard &g, const SessionRef &ref);
    // The session's audit trail for the staff and the regulator: rows after `afterId`
    // at `sinceMs` or later, in order, at most `limit` (1..kMaxAuditRows).
    Outcome<QVector<AuditRecord>> auditTrail(Guard &g, const SessionRef &ref, qint64 sinceMs, qint64 afterId,
                                             int limit);
    static constexpr int kMaxAuditRows = 500;

    // Steps of the price step percentage the auctioneer may set.
    static constexpr double kMinPriceStep = 0.01;
    static constexpr double kMaxPriceStep = 100;

private:
    // Stops a running or paused period (the time used so far is kept).
    bool stopRunning(SessionStore &store, PeriodRow &p, qint64 nowMs);

    const Clock &m_clock;
};

} // namespace exchange
