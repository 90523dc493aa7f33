/*
 * Drives a simulated session from one terminal through the exchange's requests. setUp schedules
 * activate after half a second and countDeals every 10 s; activate brings the session to the
 * activated stage and starts runPeriod(0). Each runPeriod stops a period found active or paused,
 * then sets and starts the plan's period, and watchPeriod polls once a second until that period
 * ends. endPeriod fixes deals or approves address deals as the period type requires, then moves to
 * the next index. closeDay closes the session, stores the final deal count and sets m_dayOver,
 * which also ends the countDeals chain.
 */
#include "AuctioneerBot.h"

#include "EventLoop.h"
#include "Market.h"
#include "Stats.h"
#include "WireText.h"

#include <QTime>

namespace sim {

namespace {

// Clamped to 1 s through 23:59:59 so the time never wraps: 90 gives "00:01:30" and 0 gives
// "00:00:01".
QString hms(int seconds)
{
    return QTime(0, 0).addSecs(qBound(1, seconds, 86399)).toString(QStringLiteral("hh:mm:ss"));
}

constexpr int kActive = 3, kStopped = 1, kFinished = 4, kPaused = 2;
constexpr int kStageActivated = 15, kStageClosed = 25;

} // namespace

AuctioneerBot::AuctioneerBot(Market &market, QString login, QString password)
    : SimTerminal(market, std::move(login), std::move(password))
{
    const Options &o = market.options;
    if (o.daySeconds > 0) {
        // Shares of the day: the trading periods get the most of it.
        const double share[5] = {0.12, 0.38, 0.12, 0.26, 0.12};
        // Five steps of types 1 to 5, each at least 3 s; with daySeconds 1000 they last 120, 380,
        // 120, 260 and 120 s.
        for (int t = 0; t < 5; ++t)
            m_plan.append({t + 1, qMax(3, int(o.daySeconds * share[t]))});
        // Without a trade time of its own, this is a third of the first trading step (plan index
        // 1), at least 4 s: 380 s gives 126.
        m_tradeTimeSec = o.tradeTimeSeconds > 0 ? int(o.tradeTimeSeconds) : qMax(4, m_plan.at(1).lengthSec / 3);
    } else {
        // Without a day's length, there is a single six-hour period of type 2 with an hour's trade
        // time.
        m_plan.append({2, 6 * 3600});
        m_tradeTimeSec = o.tradeTimeSeconds > 0 ? int(o.tradeTimeSeconds) : 3600;
    }
}

void AuctioneerBot::setUp(std::function<void()> done)
{
    // done() runs first, so setting up never waits on the session; the two timers then start the
    // day and the deal counting.
    done();
    market().loop.after(0.5, [this] { activate(); });
    market().loop.after(10, [this] { countDeals(); });
}

void AuctioneerBot::send(const QString &op, const wire::RequestWriter &w, std::function<void(const Answer &)> then)
{
    // whenIdle defers the call, so op, the request and the continuation are captured by value to
    // outlive this frame.
    whenIdle([this, op, w, then = std::move(then)] {
        call(op, w, [this, op, then](const Answer &a) {
            // A refusal is logged here only when no continuation is given; when one is given, it
            // decides what a refusal means.
            if (!a.ok && !then)
                market().stats.error(QStringLiteral("%1: %2 refused (%3): %4").arg(login(), op).arg(a.errCode).arg(a.errMsg));
            if (then)
                then(a);
        });
    });
}

void AuctioneerBot::activate()
{
    send(QStringLiteral("GetSessionStage"), sessionRequest(), [this](const Answer &a) {
        // A missing stage reads as 0, which is not kStageActivated, so the stage is then set.
        const int stage = wire::readOneList(a.response).intValue(QStringLiteral("ID_SESSION_STAGE"), 0);
        if (stage == kStageActivated) {
            runPeriod(0);
            return;
        }
        wire::RequestWriter w = sessionRequest();
        w.add(QStringLiteral("ID_SESSION_STAGE"), kStageActivated);
        send(QStringLiteral("SetSessionStage"), w, [this](const Answer &b) {
            if (!b.ok)
                market().stats.error(QStringLiteral("%1: SetSessionStage: %2").arg(login(), b.errMsg));
            // The day goes on even if the stage could not be set; the refusal is only reported to
            // stats.
            runPeriod(0);
        });
    });
}

void AuctioneerBot::runPeriod(int index)
{
    if (index >= m_plan.size()) {
        closeDay();
        return;
    }
    // Copied out of m_plan for the lambdas below.
    const Step step = m_plan.at(index);
    wire::RequestWriter ask = sessionRequest();
    ask.add(QStringLiteral("ID_MSG"), 0);
    send(QStringLiteral("GetPeriodState"), ask, [this, index, step](const Answer &a) {
        const wire::ResponseRecord r = wire::readOneList(a.response);
        // A missing type reads as -1 and a missing state as 0, so no stop is sent in either case.
        const int type = r.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1);
        const int state = r.intValue(QStringLiteral("STATE_PERIOD"), 0);
        const auto open = [this, index, step] {
            wire::RequestWriter set = sessionRequest();
            set.add(QStringLiteral("ID_PERIOD"), step.type)
                .add(QStringLiteral("TIME_LENGTH"), hms(step.lengthSec))
                .add(QStringLiteral("TRADE_TIME"), hms(m_tradeTimeSec));
            send(QStringLiteral("SetPeriod"), set, [this, index, step](const Answer &b) {
                if (!b.ok)
                    market().stats.error(QStringLiteral("%1: SetPeriod %2: %3").arg(login()).arg(step.type).arg(b.errMsg));
                wire::RequestWriter start = sessionRequest();
                start.add(QStringLiteral("ID_PERIOD"), step.type).add(QStringLiteral("STATE"), kActive);
                send(QStringLiteral("SetPeriodState"), start, [this, index, step](const Answer &c) {
                    if (!c.ok)
                        market().stats.error(
                            QStringLiteral("%1: start of period %2: %3").arg(login()).arg(step.type).arg(c.errMsg));
                    // The watch starts only after the step's full length, and it is scheduled
                    // whether or not SetPeriod and the start succeeded.
                    market().loop.after(step.lengthSec, [this, index] { watchPeriod(index); });
                });
            });
        };
        // A period still running (another day's, or this one's type) stops first.
        if (type > 0 && (state == kActive || state == kPaused)) {
            wire::RequestWriter stop = sessionRequest();
            stop.add(QStringLiteral("ID_PERIOD"), type).add(QStringLiteral("STATE"), kStopped);
            // The stop's answer is ignored; open follows in every case.
            send(QStringLiteral("SetPeriodState"), stop, [open](const Answer &) { open(); });
        } else {
            open();
        }
    });
}

void AuctioneerBot::watchPeriod(int index)
{
    wire::RequestWriter ask = sessionRequest();
    ask.add(QStringLiteral("ID_MSG"), 0);
    send(QStringLiteral("GetPeriodState"), ask, [this, index](const Answer &a) {
        const int state = wire::readOneList(a.response).intValue(QStringLiteral("STATE_PERIOD"), 0);
        // A refused poll ends the period as well; otherwise the state is polled again a second
        // later.
        if (state == kFinished || state == kStopped || !a.ok)
            endPeriod(index);
        else
            market().loop.after(1, [this, index] { watchPeriod(index); });
    });
}

void AuctioneerBot::endPeriod(int index)
{
    // Types 2 and 4 are the trading periods and type 5 is the address deals; types 1 and 3 go
    // straight to the next step.
    const int type = m_plan.at(index).type;
    const auto next = [this, index](const Answer &) { runPeriod(index + 1); };
    if (type == 2 || type == 4) {
        // What is still counting down with a leader becomes a deal now.
        send(QStringLiteral("FixedDeals"), sessionRequest(), next);
    } else if (type == 5) {
        send(QStringLiteral("SetAddressDeals"), sessionRequest(), next);
    } else {
        runPeriod(index + 1);
    }
}

void AuctioneerBot::closeDay()
{
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("ID_SESSION_STAGE"), kStageClosed);
    send(QStringLiteral("SetSessionStage"), w, [this](const Answer &a) {
        if (!a.ok)
            market().stats.error(QStringLiteral("%1: closing the session: %2").arg(login(), a.errMsg));
        // The last count of the day, then the run may end.
        wire::RequestWriter d = sessionRequest();
        // Asking for one deal from the first is enough, since the answer's allCount carries the
        // total.
        d.add(QStringLiteral("SELF_DEAL"), 0).add(QStringLiteral("CUR_DEAL"), 1).add(QStringLiteral("COUNT_DEALS"), 1);
        send(QStringLiteral("GetDeals"), d, [this](const Answer &b) {
            // A negative allCount leaves the last stored count in place; m_dayOver is set in
            // either case.
            if (b.allCount >= 0)
                market().stats.deals = b.allCount;
            m_dayOver = true;
        });
    });
}

void AuctioneerBot::countDeals()
{
    // Once the day is over the chain stops here, since no new timer is set.
    if (m_dayOver)
        return;
    wire::RequestWriter d = sessionRequest();
    d.add(QStringLiteral("SELF_DEAL"), 0).add(QStringLiteral("CUR_DEAL"), 1).add(QStringLiteral("COUNT_DEALS"), 1);
    // The deals page answers in periods 2 to 4 only; a refusal elsewhere changes nothing.
    send(QStringLiteral("GetDeals"), d, [this](const Answer &a) {
        // The count is taken on success, or on refusal code 6 when that answer still carries a
        // count.
        if (a.allCount >= 0 && (a.ok || a.errCode == 6))
            market().stats.deals = a.allCount;
    });
    // The next count is scheduled at once rather than after the answer, so the counts keep a 10 s
    // pace while send waits.
    market().loop.after(10, [this] { countDeals(); });
}

} // namespace sim
