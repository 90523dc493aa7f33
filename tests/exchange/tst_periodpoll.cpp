// The period poll reads in one statement what the key check, the session, the current
// period and the message count read one by one: the same view in every state a poll
// meets, one round trip, and its writes (the key's idle time, the trader's activity)
// waiting in memory for their batch without a key expiring meanwhile.
#include "BiddingFixture.h"

#include "engine/ActivityMarks.h"
#include "engine/Messages.h"
#include "engine/Sessions.h"
#include "store/SecretKeys.h"

using namespace bidtest;

namespace {

// Checks that Sessions::poll, which resolves the key and reads the period view and the unread
// count in one call, gives exactly what stepByStep gets by chaining SessionKeys::resolve, a Guard,
// Sessions::periodState and Messages::newCount. describe flattens each Poll into one string, so a
// single comparison covers every field. init freezes the clock so both paths see one instant, and
// inOne runs first because reading a period that ran out changes its stored state. ActivityMarks
// holds key refreshes and trader activity in memory until flush writes them. kIdleMs, ten minutes,
// is the idle limit used unless a test passes its own.
constexpr qint64 kIdleMs = 10 * 60000;

// Outcome of one poll from either path. When keyLive is false nothing else is filled. refusal is
// set when the key resolved but the session read was refused. Only when neither applies does view
// hold a result.
struct Poll
{
    bool keyLive = false;
    std::optional<Refusal> refusal;
    PeriodStateView view;
    // Filled by key resolution. inOne reads a positive traderId here as the only sign that the key
    // resolved.
    Principal who;
};

// Stops at a dead key or a refusal, so the views of refused polls are never compared. A missing
// period prints -1 in each of its six fields, which keeps "no period" distinct from a period whose
// values are zero.
QString describe(const Poll &p)
{
    if (!p.keyLive)
        return QStringLiteral("key not live");
    if (p.refusal)
        return QStringLiteral("refused %1: %2").arg(p.refusal->code).arg(p.refusal->text);
    const PeriodStateView &v = p.view;
    const auto &pr = v.period;
    // Qt reads %10 to %18 as two-digit placeholders, so the chained arg calls fill %1 through %18
    // in the order they are written; reordering an arg shifts every field after it.
    return QStringLiteral("trader %1 firm %2 role %3 | session %4 stage %5 hide %6 | period %7 type %8 state %9 "
                          "length %10 started %11 consumed %12 name '%13' | remaining %14 unread %15 | "
                          "deposit %16 step %17 trade %18")
        .arg(p.who.traderId)
        .arg(p.who.firmId)
        .arg(p.who.role)
        .arg(v.sessionId)
        .arg(v.stage)
        .arg(v.hideTime)
        .arg(pr ? pr->id : -1)
        .arg(pr ? pr->type : -1)
        .arg(pr ? pr->state : -1)
        .arg(pr ? pr->lengthSec : -1)
        .arg(pr ? pr->startedAtMs : -1)
        .arg(pr ? pr->consumedMs : -1)
        .arg(v.periodName)
        .arg(v.remainingSec)
        .arg(v.newMessages)
        .arg(v.needControlDeposit)
        .arg(v.priceStepPct)
        .arg(v.tradeTimeSec);
}

} // namespace

class TestPeriodPoll : public QObject
{
    Q_OBJECT

    Fixture f;

    // The poll as it was: the key, then the guard's session and period, then the count.
    Poll stepByStep(const QString &key, const SessionRef &ref, qint64 afterId)
    {
        // Key first: a dead key returns before any session read, which matches inOne leaving view
        // and refusal empty.
        Poll p;
        p.keyLive = SessionKeys::resolve(f.db(), key, f.clock.nowMs(), kIdleMs, &p.who);
        if (!p.keyLive)
            return p;
        // The Guard carries the resolved principal into both later reads, so the period view and
        // the message count are taken for the same trader.
        Guard g(f.db(), f.clock, p.who);
        Sessions sessions(f.clock);
        auto v = sessions.periodState(g, ref);
        if (!v) {
            p.refusal = v.refusal();
            return p;
        }
        p.view = *v;
        const auto unread = Messages(f.clock).newCount(g, v->sessionId, afterId);
        // A failed count is stored as -1, so describe shows it apart from zero unread.
        p.view.newMessages = unread ? *unread : -1;
        return p;
    }

    Poll inOne(const QString &key, const SessionRef &ref, qint64 afterId, ActivityMarks *marks = nullptr,
               qint64 idleMs = kIdleMs)
    {
        Poll p;
        // One call covers the key check, the view and the count. When marks is given, the key's
        // refresh is collected there for a later batch; pushedKeysStayAlive shows when it is
        // written at once instead. idleMs lets a test use another idle limit.
        auto v = Sessions(f.clock).poll(f.db(), key, idleMs, marks, ref, afterId, &p.who);
        // poll signals a dead key only through who. A refused read on a live key is told apart
        // afterwards by v, not by who.
        p.keyLive = p.who.traderId > 0;
        if (!p.keyLive)
            return p;
        if (!v)
            p.refusal = v.refusal();
        else
            p.view = *v;
        return p;
    }

    // Sends through the trade entry point as login and takes the highest id in messages as the id
    // of the message just sent. A failed send ends the whole run with qFatal.
    qint64 sendAs(const QString &login, const Items &items)
    {
        const Answer a = f.trade(login, "SendMessage", f.request(items));
        if (!a.result())
            qFatal("SendMessage: %s", qPrintable(a.errMsg()));
        return f.sql("SELECT MAX(id) FROM messages").scalar().toLongLong();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        f.clock.freeze(); // both reads see the same millisecond
    }
    // thaw undoes the freeze from init. The fixture is closed once, after the last test.
    void cleanup() { f.clock.thaw(); }
    void cleanupTestCase() { f.close(); }

    // Rows cover period states, activation, each message audience, a wrong session or section, and
    // each way a key stops working. section and session form the SessionRef, and afterMessage says
    // how many of the four messages sent by the messages setup to skip.
    void sameViewAsStepByStep_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("session");
        QTest::addColumn<int>("afterMessage"); // how many of the messages sent to skip by ID_MSG

        QTest::newRow("period not active") << "" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("no current period") << "no period" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("running") << "running" << "buyer2" << 2 << 1 << 0;
        QTest::newRow("paused") << "paused" << "seller1" << 2 << 1 << 0;
        QTest::newRow("ran out") << "ran out" << "observer" << 2 << 1 << 0;
        QTest::newRow("before activation: time hidden") << "" << "buyer1" << 2 << 2 << 0;
        QTest::newRow("before activation: its auctioneer") << "" << "makler" << 2 << 2 << 0;
        QTest::newRow("before activation: the other auctioneer") << "" << "broker" << 2 << 2 << 0;
        QTest::newRow("messages: all unread") << "messages" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("messages: after ID_MSG") << "messages" << "buyer1" << 2 << 1 << 1;
        QTest::newRow("messages: other firm's") << "messages" << "buyer2" << 2 << 1 << 0;
        QTest::newRow("messages: staff") << "messages" << "regulator" << 2 << 1 << 0;
        QTest::newRow("messages: the sender") << "messages" << "makler" << 2 << 1 << 0;
        QTest::newRow("messages: read") << "messages read" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("unknown session") << "" << "buyer1" << 2 << 99 << 0;
        QTest::newRow("other section") << "" << "buyer1" << 3 << 1 << 0;
        QTest::newRow("blocked trader") << "blocked" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("revoked key") << "revoked" << "buyer1" << 2 << 1 << 0;
        QTest::newRow("expired key") << "expired" << "buyer1" << 2 << 1 << 0;
    }
    void sameViewAsStepByStep()
    {
        QFETCH(QString, setup);
        QFETCH(QString, login);
        QFETCH(int, section);
        QFETCH(int, session);
        QFETCH(int, afterMessage);

        QVector<qint64> sent;
        // Counts broadcasts (to_id -1) already present before this test sends any, so the expected
        // unread total at the end can include them.
        const int toAllBefore = f.sql("SELECT COUNT(*) FROM messages WHERE to_id = -1").scalar().toInt();
        if (setup == "no period") {
            // Clears the current flag on every period of session 1, leaving it with no current
            // period.
            f.sql("UPDATE periods SET is_current = 0 WHERE session_id = 1");
        } else if (setup == "running" || setup == "paused" || setup == "ran out") {
            // After setPeriod(2, 3) the clock moves 61.5 s, so the period has elapsed time to
            // report. The paused row then calls setPeriod(2, 2) at that point.
            QVERIFY(f.setPeriod(2, 3));
            f.clock.advance(61500);
            if (setup == "paused")
                QVERIFY(f.setPeriod(2, 2));
            // Adding the current period's full length (seconds times 1000) to the 61.5 s already
            // spent puts the clock past the period's end.
            if (setup == "ran out")
                f.clock.advance(f.sql("SELECT length_sec FROM periods WHERE session_id = 1 AND is_current = 1")
                                    .scalar()
                                    .toLongLong()
                                * 1000);
        } else if (setup.startsWith("messages")) {
            // Sends four messages, with their ids kept in sent in this order: from makler with
            // ID_TO -1; to buyer1's own id; with ID_TO 0 and ID_FIRM set to buyer2's firm; and
            // from buyer1 with ID_TO -2.
            sent << sendAs("makler", {{"ID_TO", "-1"}, {"MSG_TEXT", "всем"}});
            sent << sendAs("makler", {{"ID_TO", QString::number(f.traderId("buyer1"))}, {"MSG_TEXT", "лично"}});
            sent << sendAs("makler", {{"ID_TO", "0"}, {"MSG_TEXT", "фирме"},
                                      {"ID_FIRM", QString::number(f.firmOf("buyer2"))}});
            sent << sendAs("buyer1", {{"ID_TO", "-2"}, {"MSG_TEXT", "маклеру"}});
            // For the read row, the polling login first calls ReceiveMessage with ID_MSG 0, so
            // both paths must agree on what still counts as unread afterwards.
            if (setup.endsWith("read"))
                QVERIFY(f.trade(login, "ReceiveMessage", f.request({{"ID_MSG", "0"}})).result());
        }
        // The key is issued before the trader is blocked, the key revoked or the clock moved, so
        // each of those rows polls with a key that was once valid.
        const QString key = f.key(login);
        if (setup == "blocked")
            f.sql("UPDATE traders SET is_blocked = 1 WHERE login = ?", {login});
        if (setup == "revoked")
            SessionKeys::revoke(f.db(), key);
        if (setup == "expired")
            f.clock.advance(36000000 + 1000);

        const SessionRef ref{section, session};
        // afterId is the id of the afterMessage-th message sent, so messages up to it are skipped.
        // With afterMessage 0 it is 0. If nothing was sent, value() also gives 0.
        const qint64 afterId = afterMessage > 0 ? sent.value(afterMessage - 1) : 0;
        // The one statement first: a period that ran out is finished by whoever reads it first.
        const Poll one = inOne(key, ref, afterId);
        // Once inOne has read it, the ran-out period is stored with state 4, so stepByStep then
        // reads the same finished period.
        if (setup == "ran out")
            QCOMPARE(f.sql("SELECT state FROM periods WHERE session_id = 1 AND is_current = 1").scalar().toInt(), 4);
        const Poll steps = stepByStep(key, ref, afterId);
        QCOMPARE(describe(one), describe(steps));
        if (one.keyLive) {
            // The login is compared on its own, because describe prints the principal's ids but
            // not its login.
            QCOMPARE(one.who.login, steps.who.login);
            QCOMPARE(one.who.traderId, f.traderId(login));
        }
        // To all (the demo's and this one) and to him; neither the other firm's nor his own.
        if (setup == "messages" && login == "buyer1")
            QCOMPARE(one.view.newMessages, (afterMessage == 0 ? toAllBefore : 0) + 2 - afterMessage);
    }

    // One statement on the way in, none written; the marks go out in one batch.
    void oneStatementAndMarksInABatch()
    {
        ActivityMarks marks;
        const QString key = f.key("buyer1");
        // Gives the key a known window, expiring one idle period from now.
        f.sql("UPDATE session_keys SET expires_ms = ? WHERE key_hash = ?", {f.clock.nowMs() + kIdleMs, SecretKeys::hashOf(key)});
        // SetSessionForTrader registers buyer1 in session_traders. registered keeps that activity
        // time, which the batch must later move forward.
        QVERIFY(f.trade("buyer1", "SetSessionForTrader", f.request({})).result());
        const qint64 registered =
            f.sql("SELECT last_activity_ms FROM session_traders WHERE trader_id = ?", {f.traderId("buyer1")})
                .scalar()
                .toLongLong();
        // Goes one second past the point after which a use is refreshed, so the poll has a key
        // refresh to record.
        f.clock.advance(SessionKeys::refreshAfterMs(kIdleMs) + 1000);
        // statementsRun counts statements on this connection, so the difference measures the poll
        // alone.
        const quint64 before = f.db().statementsRun();
        const Poll p = inOne(key, {2, 1}, 0, &marks);
        QVERIFY(p.keyLive && !p.refusal);
        QCOMPARE(f.db().statementsRun() - before, quint64(1));
        QCOMPARE(marks.pending(), 1); // the key's refresh
        // Trader activity is added by the caller, not by the poll, which raises pending to 2.
        marks.traderSeen(1, f.traderId("buyer1"), f.clock.nowMs());
        QCOMPARE(marks.pending(), 2);
        // Nothing is written yet: last_use_ms still holds the time before the advance, now -
        // refreshAfterMs(kIdleMs) - 1000.
        QCOMPARE(f.sql("SELECT last_use_ms FROM session_keys WHERE key_hash = ?", {SecretKeys::hashOf(key)})
                     .scalar()
                     .toLongLong(),
                 f.clock.nowMs() - SessionKeys::refreshAfterMs(kIdleMs) - 1000);

        // flush writes both marks and empties the batch. The key's last use becomes now, its
        // expiry now + kIdleMs, and the trader's activity now.
        QVERIFY(marks.flush(f.db()));
        QCOMPARE(marks.pending(), 0);
        const SqlResult k = f.sql("SELECT last_use_ms, expires_ms FROM session_keys WHERE key_hash = ?",
                                  {SecretKeys::hashOf(key)});
        QCOMPARE(k.value(0, 0).toLongLong(), f.clock.nowMs());
        QCOMPARE(k.value(0, 1).toLongLong(), f.clock.nowMs() + kIdleMs);
        const qint64 seen =
            f.sql("SELECT last_activity_ms FROM session_traders WHERE trader_id = ?", {f.traderId("buyer1")})
                .scalar()
                .toLongLong();
        QVERIFY(seen > registered);
        QCOMPARE(seen, f.clock.nowMs());

        // Another instance's batch written late moves nothing back.
        ActivityMarks late;
        // Stamped 5000 ms earlier, this batch's expiry of now - 5000 + kIdleMs is below the stored
        // now + kIdleMs, so flushing it must keep the larger stored values.
        late.keyUsed(SecretKeys::hashOf(key), f.clock.nowMs() - 5000, f.clock.nowMs() - 5000 + kIdleMs);
        late.traderSeen(1, f.traderId("buyer1"), f.clock.nowMs() - 5000);
        QVERIFY(late.flush(f.db()));
        QCOMPARE(f.sql("SELECT expires_ms FROM session_keys WHERE key_hash = ?", {SecretKeys::hashOf(key)})
                     .scalar()
                     .toLongLong(),
                 f.clock.nowMs() + kIdleMs);
        QCOMPARE(f.sql("SELECT last_activity_ms FROM session_traders WHERE trader_id = ?", {f.traderId("buyer1")})
                     .scalar()
                     .toLongLong(),
                 seen);
    }

    // A push waiting in memory keeps the key alive on this instance however late the
    // batch; the other instances see it once written. A key close to its stored expiry is
    // pushed with the call itself, so that no other instance finds it expired meanwhile.
    void pushedKeysStayAlive()
    {
        // Idle limit of 80 minutes. The test moves to 2 minutes before the stored expiry, then 1
        // minute past it.
        const qint64 idle = 80 * 60000; // pushed every 5 minutes
        ActivityMarks marks;
        const QString key = f.key("buyer2");
        const QString hash = SecretKeys::hashOf(key);
        // Reads the expiry as it stands in the database, ignoring anything pending in marks.
        const auto storedExpiry = [&] {
            return f.sql("SELECT expires_ms FROM session_keys WHERE key_hash = ?", {hash}).scalar().toLongLong();
        };
        // Runs the standalone key check and the poll with the same marks and idle limit, and
        // aborts if they disagree, so each assertion below covers both paths. A null m acts as
        // another instance with nothing pending.
        const auto live = [&](ActivityMarks *m) {
            Principal who;
            const bool resolved = SessionKeys::resolve(f.db(), key, f.clock.nowMs(), idle, &who, m);
            const bool polled = inOne(key, {2, 1}, 0, m, idle).keyLive;
            if (resolved != polled)
                qFatal("the key check and the poll disagree");
            return resolved;
        };
        // Resets the stored expiry to now + idle, the window the steps below count from.
        f.sql("UPDATE session_keys SET expires_ms = ? WHERE key_hash = ?", {f.clock.nowMs() + idle, hash});
        f.clock.advance(idle - 120000);
        QVERIFY(live(&marks));
        // Both calls inside live marked the key, yet only one mark is pending, so marks for the
        // same key merge.
        QCOMPARE(marks.pending(), 1);
        f.clock.advance(180000); // past the stored expiry: the batch did not go out (the database away)
        // Now one minute past the stored expiry: with its pending mark, this instance still treats
        // the key as live.
        QVERIFY(live(&marks));
        QVERIFY(!live(nullptr)); // another instance
        QVERIFY(marks.flush(f.db()));
        // After flush the stored expiry has moved forward, so an instance without marks also finds
        // the key live.
        QVERIFY(live(nullptr));

        // Unused until 30 s before its stored expiry: written at once.
        f.clock.advance(storedExpiry() - f.clock.nowMs() - 30000);
        QVERIFY(live(&marks));
        // Nothing is pending: a use this close to expiry is written by the call itself, as the
        // stored expiry of now + idle confirms.
        QCOMPARE(marks.pending(), 0);
        QCOMPARE(storedExpiry(), f.clock.nowMs() + idle);

        // A full idle period with no use puts the clock exactly at the stored expiry. With nothing
        // pending, the key is no longer live even on this instance.
        f.clock.advance(idle);
        QVERIFY(!live(&marks));
    }
};

QTEST_GUILESS_MAIN(TestPeriodPoll)
#include "tst_periodpoll.moc"
