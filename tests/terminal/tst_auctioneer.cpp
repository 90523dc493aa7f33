// The auctioneer's requests and flows: request texts, the period-length check, and
// start/pause/stop, period change and session stages against a real exchange.
#include "ExchangeProcess.h"
#include "SessionTestRig.h"
#include "TestHttpServer.h"
#include "service/BusyScope.h"
#include "session/AuctioneerActions.h"
#include "session/AuctioneerController.h"
#include "session/PeriodState.h"
#include "session/ReferenceData.h"
#include "session/SessionChoice.h"
#include "trading/TradingState.h"

#include <QtTest>

using namespace terminal;

// Registers AskAnswer with the meta-type system so it can serve as a QTest data column and be read
// with QFETCH.
Q_DECLARE_METATYPE(terminal::AskAnswer)

namespace {

// DEL shown as '|'.
QString readable(const QString &text)
{
    // Each DEL separator becomes '|', so expected request texts can be written on one readable
    // line.
    QString s = text;
    s.replace(QChar(wire::kDel), u'|');
    return s;
}

// The window around an AuctioneerController: answers, boxes, patches and timer
// actions are recorded; the period state is re-read for real.
struct Window : AuctioneerView
{
    // A reference: the rig must outlive this Window.
    SessionTestRig &rig;
    // Filled by GetCurPeriodState whenever the controller asks for a period-state refresh.
    TradingState state;
    // Returned as is by input(); tests set its fields directly to simulate the auctioneer's panel.
    AuctioneerInput panel;
    QList<AskAnswer> answers; // next answers, Yes when empty
    // Each question is recorded as "title: text", with " [Yes/No/Cancel]" appended for
    // three-button questions.
    QStringList asked;
    QStringList infoBoxes;
    QStringList errorBoxes;
    // Patches from successive apply() calls are merged into this one.
    WindowPatch applied;
    QList<TimerAction> timerActions;
    int refreshes = 0;
    // When false, refreshPeriodState only counts calls and sends nothing, so a fake server's
    // request count stays exact.
    bool rereadPeriodState = true;
    int dealReloads = 0;
    // Goes up for each busy cursor switched on and down for each switched off; 0 after an action
    // means the calls were balanced.
    int cursorDepth = 0;
    std::function<void()> whileAsked; // runs while a question is open
    // Declared last. Members are initialized in declaration order, so every field the controller
    // may reach through *this already exists when it is built.
    AuctioneerController controller;

    explicit Window(SessionTestRig &r) : rig(r), controller(r.gateway, r.reporter, r.ctx, *this) {}

    AuctioneerInput input() override { return panel; }
    // whileAsked runs while the question is still open, which lets a test act during it. The
    // answer is the next queued one, or Yes when the queue is empty.
    AskAnswer ask(const QString &text, const QString &title, AskButtons buttons) override
    {
        asked << title + QStringLiteral(": ") + text
                     + (buttons == AskButtons::YesNoCancel ? QStringLiteral(" [Yes/No/Cancel]") : QString());
        if (whileAsked)
            whileAsked();
        return answers.isEmpty() ? AskAnswer::Yes : answers.takeFirst();
    }
    void infoBox(const QString &t) override { infoBoxes << t; }
    void errorBox(const QString &t) override { errorBoxes << t; }
    void apply(const WindowPatch &p) override { applied.merge(p); }
    void timers(TimerAction a) override { timerActions << a; }
    // Both parameters are ignored. The view is built from the panel's fields, and the exchange's
    // current period state is read into state through the rig's gateway.
    void refreshPeriodState(bool, int) override
    {
        ++refreshes;
        if (!rereadPeriodState)
            return;
        PeriodStateView view;
        view.windowShown = true;
        view.periodNames = panel.periodNames;
        view.periodSelection = panel.periodIndex;
        view.lengthPickerText = panel.lengthTime;
        GetCurPeriodState(rig.gateway, view, rig.ctx, state);
    }
    void reloadDeals() override { ++dealReloads; }
    void busyCursor(bool on) override { cursorDepth += on ? 1 : -1; }

    // Clears only the recorded output between steps. Queued answers, the counters, the panel and
    // state are kept.
    void reset()
    {
        asked.clear();
        infoBoxes.clear();
        errorBoxes.clear();
        applied = WindowPatch();
        timerActions.clear();
        rig.statuses.clear();
    }
};

} // namespace

// Covers the auctioneer's request texts and checks without a network, controller flows against a
// local fake server, and, last, flows against a real exchange. The final three slots all act on
// the exchange's session 1.
class TestAuctioneer : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    QString key;

    // What the exchange reports now.
    wire::ResponseRecord periodState(SessionTestRig &rig)
    {
        const TradeCall c = rig.gateway.call(QStringLiteral("GetPeriodState"), periodStateRequest(rig.ctx, 0));
        return wire::readOneList(c.Response);
    }

    // Lists the sessions of section 2, market type 0, and returns the special-deposit flag of the
    // rig's session, or -1 when that session is not listed.
    int specDeposit(SessionTestRig &rig)
    {
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_TYPE_MARKET"), 0);
        const TradeCall c = rig.gateway.call(QStringLiteral("GetSessions"), w);
        for (const SessionItem &s : readSessions(c.Response))
            if (s.IdSession == rig.ctx.iSessionID)
                return s.IsSpecAdmissionWithDeposit;
        return -1;
    }

    // Builds a rig bound to session 1 with the auctioneer's key. GetPeriods fills
    // ctx.arrPeriodIDs, which startPauseStop expects to be 1 to 5; the local TradingState is
    // dropped afterwards.
    std::unique_ptr<SessionTestRig> maklerRig()
    {
        auto rig = std::make_unique<SessionTestRig>(exchange.baseUrl());
        rig->ctx.strSessionKey = key;
        rig->ctx.iSessionID = 1;
        rig->ctx.iCurRole = 4;
        rig->ctx.iCurSessionStage = 15;
        rig->ctx.iLoadStage = 2;
        TradingState state;
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        loader.GetPeriods();
        return rig;
    }

    // periodIndex 1 selects the second period. Its name is the one
    // changingTheLengthOfARunningPeriod expects back as the period-name caption.
    static void pointAtPeriod2(Window &w)
    {
        w.panel.periodIndex = 1;
        w.panel.periodNames = QStringList{QStringLiteral("1"), QStringLiteral("Торги"), QStringLiteral("3"),
                                          QStringLiteral("4"), QStringLiteral("5")};
        w.panel.tradeTime = QStringLiteral("00:05:00");
        w.panel.lengthTime = QStringLiteral("01:00:00");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        key = loginToExchange(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(!key.isEmpty());
    }

    // Each request is built from a fixed context with period IDs 1 to 4. The "start" row shows
    // periodIdAt(ctx, 1) giving the second ID, 2, while index -1 passes through as -1. In double
    // arithmetic 0.1 + 0.2 is not exactly 0.3, yet the text must read 0.3, and 100 must print
    // without decimals.
    void requestTexts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        SessionContext ctx;
        ctx.iSectionID = 2;
        ctx.iSessionID = 41;
        ctx.iTypeMarket = 0;
        ctx.iCurPeriod = 2;
        ctx.iPeriodState = 3;
        ctx.arrPeriodIDs = {1, 2, 3, 4};
        auto row = [](const char *name, const ServiceRequest &r, const char *expected) {
            QTest::newRow(name) << r.operation << readable(r.text()) << QString::fromUtf8(expected);
        };
        row("start", setPeriodStateRequest(ctx, periodIdAt(ctx, 1), kStateActive),
            "SetPeriodState ID_SECTION=2|ID_SESSION=41|ID_PERIOD=2|STATE=3#");
        row("pause", setPeriodStateRequest(ctx, 4, kStatePaused),
            "SetPeriodState ID_SECTION=2|ID_SESSION=41|ID_PERIOD=4|STATE=2#");
        row("stop check", noDemandForDealRequest(ctx, 2, kStateStopped),
            "NoDemandForDeal ID_SECTION=2|ID_SESSION=41|ID_PERIOD=2|STATE=1#");
        row("no period chosen", setPeriodStateRequest(ctx, periodIdAt(ctx, -1), kStateActive),
            "SetPeriodState ID_SECTION=2|ID_SESSION=41|ID_PERIOD=-1|STATE=3#");
        row("period and length", setPeriodRequest(ctx, 3, QStringLiteral("00:05:00"), QStringLiteral("00:20:00")),
            "SetPeriod ID_SECTION=2|ID_SESSION=41|ID_PERIOD=3|ID_TYPE_MARKET=0|TRADE_TIME=00:05:00|"
            "TIME_LENGTH=00:20:00|STATE=3#");
        row("trade time", setTradeTimeRequest(ctx, QStringLiteral("00:07:30")),
            "SetTradeTime ID_SECTION=2|ID_SESSION=41|TRADE_TIME=00:07:30#");
        row("price step", setPriceStepRequest(ctx, 1.25), "SetPriceStep ID_SECTION=2|ID_SESSION=41|PRICE_STEP=1.25#");
        row("whole price step", setPriceStepRequest(ctx, 100), "SetPriceStep ID_SECTION=2|ID_SESSION=41|PRICE_STEP=100#");
        row("price step without noise", setPriceStepRequest(ctx, 0.1 + 0.2),
            "SetPriceStep ID_SECTION=2|ID_SESSION=41|PRICE_STEP=0.3#");
        row("fix deals", fixedDealsRequest(ctx), "FixedDeals ID_SECTION=2|ID_SESSION=41|ID_TYPE_PERIOD=2#");
        row("stage", setSessionStageRequest(ctx, 29), "SetSessionStage ID_SECTION=2|ID_SESSION=41|ID_SESSION_STAGE=29#");
        row("special deposit", setSpecAdmissionDepositRequest(ctx),
            "SetSpecAdmissionDeposit ID_SECTION=2|ID_SESSION=41|#");
        row("deal creation", createDealsRequest(ctx), "Create_Deals_For_Sched ID_SECTION=2|ID_SESSION=41#");
    }

    void requestTexts()
    {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(operation + u' ' + text, expected);
    }

    // The rows fit a rule where a change is refused when the time already run (old length minus
    // remaining) exceeds the new length. With 10 of 20 minutes left, 10 minutes have run, which
    // exceeds 5. With 15 left, exactly 5 have run, which is allowed, and 14:59 left makes it 5:01.
    // A one-digit hour works the same: 50 minutes run against 30. With no time left there is no
    // check.
    void periodLength_data()
    {
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("oldLength");
        QTest::addColumn<QString>("newLength");
        QTest::addColumn<bool>("refused");
        QTest::newRow("20 → 5 min with 10 left") << "00:10:00" << "00:20:00" << "00:05:00" << true;
        QTest::newRow("20 → 5 min with 18 left") << "00:18:00" << "00:20:00" << "00:05:00" << false;
        QTest::newRow("exactly the remaining time") << "00:15:00" << "00:20:00" << "00:05:00" << false;
        QTest::newRow("one second too much") << "00:14:59" << "00:20:00" << "00:05:00" << true;
        QTest::newRow("lengthening") << "00:01:00" << "00:20:00" << "01:00:00" << false;
        QTest::newRow("nothing left: no check") << "00:00:00" << "01:00:00" << "00:01:00" << false;
        QTest::newRow("one-digit hour") << "0:10:00" << "1:00:00" << "0:30:00" << true;
    }

    void periodLength()
    {
        QFETCH(QString, remaining);
        QFETCH(QString, oldLength);
        QFETCH(QString, newLength);
        QFETCH(bool, refused);
        QCOMPARE(lengthWouldEndInPast(remaining, oldLength, newLength), refused);
    }

    // At stage 25 with load stage 2, the edit flag stays off, but the patch still disables start,
    // enables stop and sets the picker caption from arrPeriodTimes[0].
    void choosingAPeriodStartsAnEdit()
    {
        SessionContext ctx;
        ctx.iCurSessionStage = 25;
        ctx.iLoadStage = 2;
        ctx.arrPeriodTimes = {QStringLiteral("00:15:00"), QStringLiteral("bad")};
        WindowPatch p = cbPeriodsChange(ctx, 0, true);
        QVERIFY(!ctx.bPeriodEdited); // still starting up
        QCOMPARE(p.enabled.value(WindowControl::StartPeriod), false);
        QCOMPARE(p.enabled.value(WindowControl::StopPeriod), true);
        QCOMPARE(p.captions.value(WindowControl::PeriodLengthPicker), QStringLiteral("00:15:00"));

        ctx.iLoadStage = 4;
        ctx.iCurSessionStage = 29;
        // Index 1's stored time is not a valid time, and the picker caption in the patch stays
        // 00:15:00.
        p = cbPeriodsChange(ctx, 1, true);
        QVERIFY(ctx.bPeriodEdited);
        QCOMPARE(p.enabled.value(WindowControl::StartPeriod), true);
        QCOMPARE(p.captions.value(WindowControl::PeriodLengthPicker), QStringLiteral("00:15:00"));

        p = cbPeriodsChange(ctx, -1, false);
        // value(c, true) defaults to true, so a control missing from the patch fails the check.
        for (WindowControl c : {WindowControl::StartPeriod, WindowControl::PausePeriod, WindowControl::StopPeriod,
                                 WindowControl::PeriodLengthPicker})
            QCOMPARE(p.enabled.value(c, true), false);
    }

    // The request counts follow from the answers. Cancel stops after the NoDemandForDeal check, No
    // adds the state change, and Yes adds the fix before the state change.
    void stopAsksToFixDeals_data()
    {
        QTest::addColumn<AskAnswer>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("lastOperation");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("Cancel: nothing sent after the check") << AskAnswer::Cancel << 1 << "NoDemandForDeal" << false;
        QTest::newRow("No: stopped without fixing") << AskAnswer::No << 2 << "SetPeriodState" << true;
        QTest::newRow("Yes: deals fixed, then stopped") << AskAnswer::Yes << 3 << "SetPeriodState" << true;
    }

    void stopAsksToFixDeals()
    {
        QFETCH(AskAnswer, answer);
        QFETCH(int, requests);
        QFETCH(QString, lastOperation);
        QFETCH(bool, stopped);

        TestHttpServer server;
        TestHttpServer::Reply reply;
        // Every operation answers false without an error code: there are lots without deals.
        reply.body = tradeAnswer(QStringLiteral("NoDemandForDeal"), false, QString(),
                                 QStringLiteral("Торгуемых лотов без сделок: 2"));
        // The fake server gives the same reply to every request, whatever its operation.
        server.setReply(reply);
        SessionTestRig rig(QStringLiteral("http://") + server.hostPort());
        rig.ctx.iSessionID = 41;
        rig.ctx.arrPeriodIDs = {1, 2, 3, 4};
        Window w(rig);
        // periodIndex 3 selects arrPeriodIDs[3], which is why every request must carry
        // ID_PERIOD=4.
        w.panel.periodIndex = 3;
        w.rereadPeriodState = false;
        // The first answer confirms the stop; the second answers the question about fixing deals.
        w.answers = {AskAnswer::Yes, answer};

        QCOMPARE(w.controller.btnStartPeriodClick(PeriodButton::Stop), stopped);
        QCOMPARE(w.asked,
                 (QStringList{QStringLiteral("Состояние периода: Установить состояние периода \"Остановлен\"?"),
                              QStringLiteral("Сделки: Вы действительно хотите зафиксировать сделки по всем торгуемым "
                                             "лотам? [Yes/No/Cancel]")}));
        QCOMPARE(server.requestCount(), requests);
        QVERIFY(server.lastRequest().header("SOAPAction").contains(lastOperation.toUtf8()));
        QVERIFY(server.lastRequest().body.contains("ID_PERIOD=4"));
        // Fixing reports the service's text in a box; a refused fix reloads no deals.
        QCOMPARE(w.infoBoxes.size(), answer == AskAnswer::Yes ? 1 : 0);
        // The server's false reply to the fix means no deal reload, even after Yes.
        QCOMPARE(w.dealReloads, 0);
        QCOMPARE(rig.statuses.contains(QStringLiteral("Период остановлен")), stopped);
        QCOMPARE(w.applied.captions.value(WindowControl::PeriodState),
                 stopped ? QStringLiteral("ОСТАНОВЛЕН") : QString());
        // A successful stop asks for one refresh; with rereadPeriodState off, that refresh sends
        // no request.
        QCOMPARE(w.refreshes, stopped ? 1 : 0);
    }

    void noAnswerSendsNothing()
    {
        TestHttpServer server;
        SessionTestRig rig(QStringLiteral("http://") + server.hostPort());
        rig.ctx.iSessionID = 41;
        Window w(rig);
        // One No for each of the eight actions below. Each asks once, returns false and sends
        // nothing.
        w.answers = {AskAnswer::No, AskAnswer::No, AskAnswer::No, AskAnswer::No, AskAnswer::No, AskAnswer::No,
                     AskAnswer::No, AskAnswer::No};
        rig.ctx.bPeriodEdited = true;
        QVERIFY(!w.controller.btnStartPeriodClick(PeriodButton::Start));
        QVERIFY(rig.ctx.bPeriodEdited); // only a confirmed action ends the edit
        QVERIFY(!w.controller.btnSetPeriodClick());
        QVERIFY(!w.controller.btnSetTradeTimeClick());
        QVERIFY(!w.controller.btnSetPriceStepClick());
        QVERIFY(!w.controller.btnFixDealsClick());
        QVERIFY(!w.controller.pnSuspendClick());
        QVERIFY(!w.controller.pnActSessionClick());
        QVERIFY(!w.controller.pnCloseSessionClick());
        QCOMPARE(w.asked.size(), 8);
        QCOMPARE(server.requestCount(), 0);
    }

    // An action holds the window from its question on: a tick that comes while the
    // question is open skips, and an action started while another one runs does nothing.
    void actionsHoldTheWindow()
    {
        TestHttpServer server;
        SessionTestRig rig(QStringLiteral("http://") + server.hostPort());
        rig.ctx.iSessionID = 41;
        Window w(rig);
        bool busyWhileAsked = false;
        bool nestedRan = true;
        // Runs during the suspend question: the gateway must already be busy, and a nested action
        // must return false without asking anything.
        w.whileAsked = [&] {
            busyWhileAsked = rig.gateway.isBusy();
            nestedRan = w.controller.btnFixDealsClick();
        };
        w.answers = {AskAnswer::No};
        QVERIFY(!w.controller.pnSuspendClick());
        QVERIFY(busyWhileAsked);
        QVERIFY(!nestedRan);
        QCOMPARE(w.asked.size(), 1); // the nested action asked nothing
        QVERIFY(!rig.gateway.isBusy());

        // Another action (the bid panel's, say) holds the window.
        w.whileAsked = nullptr;
        // While this scope holds the gateway, all eight actions must refuse before asking; asked
        // stays at the single earlier question, and the server sees no request.
        const BusyScope other(rig.gateway);
        QVERIFY(!w.controller.btnStartPeriodClick(PeriodButton::Stop));
        QVERIFY(!w.controller.btnSetPeriodClick());
        QVERIFY(!w.controller.btnSetTradeTimeClick());
        QVERIFY(!w.controller.btnSetPriceStepClick());
        QVERIFY(!w.controller.btnFixDealsClick());
        QVERIFY(!w.controller.pnSuspendClick());
        QVERIFY(!w.controller.pnActSessionClick());
        QVERIFY(!w.controller.pnCloseSessionClick());
        QCOMPARE(w.asked.size(), 1);
        QCOMPARE(server.requestCount(), 0);
    }

    // The rest runs in order against one exchange: session 1 is activated and waits in
    // period 2.
    void startPauseStop()
    {
        auto rig = maklerRig();
        QCOMPARE(rig->ctx.arrPeriodIDs, (QVector<int>{1, 2, 3, 4, 5}));
        Window w(*rig);
        pointAtPeriod2(w);

        // The answers queue is empty, so every question is answered Yes.
        QVERIFY(w.controller.btnStartPeriodClick(PeriodButton::Start));
        QCOMPARE(w.asked, QStringList{QStringLiteral("Состояние периода: Стартовать период?")});
        QCOMPARE(rig->ctx.iPeriodState, 3);
        QCOMPARE(rig->ctx.iCurPeriod, 2);
        QVERIFY(rig->statuses.contains(QStringLiteral("Период активен")));

        QVERIFY(w.controller.btnStartPeriodClick(PeriodButton::Pause));
        QCOMPARE(rig->ctx.iPeriodState, 2);
        // The pause is confirmed by reading the state back from the exchange, not only from the
        // context.
        QCOMPARE(periodState(*rig).intValue(QStringLiteral("STATE_PERIOD"), -1), 2);

        QVERIFY(w.controller.btnStartPeriodClick(PeriodButton::Start));
        QCOMPARE(rig->ctx.iPeriodState, 3);

        // No traded lot waits for a deal: the stop is not questioned.
        w.reset();
        // The stop asks only its own confirmation, because the exchange reports no traded lot
        // waiting for a deal; the remaining-time caption is reset to zero.
        QVERIFY(w.controller.btnStartPeriodClick(PeriodButton::Stop));
        QCOMPARE(w.asked.size(), 1);
        QCOMPARE(rig->ctx.iPeriodState, 1);
        QCOMPARE(w.applied.captions.value(WindowControl::RemainingTime), QStringLiteral("00:00:00"));
        QVERIFY(rig->statuses.contains(QStringLiteral("Период остановлен")));

        // A refused change: the service's own text in a box and the status line.
        w.reset();
        // The period is already stopped, so the exchange refuses the pause, and its text appears
        // both in an info box and as the last status.
        QVERIFY(!w.controller.btnStartPeriodClick(PeriodButton::Pause));
        QCOMPARE(w.infoBoxes, QStringList{QStringLiteral("Торговый период не активен")});
        QCOMPARE(rig->statuses.last(), QStringLiteral("Торговый период не активен"));
        QCOMPARE(rig->ctx.iPeriodState, 1);

        // Trade time and price step report the service's confirmation in the status line.
        w.panel.tradeTime = QStringLiteral("00:07:00");
        QVERIFY(w.controller.btnSetTradeTimeClick());
        QCOMPARE(rig->statuses.last(), QStringLiteral("Время подачи заявок изменено: 00:07:00"));
        w.panel.priceStep = 1.25;
        QVERIFY(w.controller.btnSetPriceStepClick());
        QCOMPARE(rig->statuses.last(), QStringLiteral("Шаг цены изменен: 1.25"));
        QCOMPARE(periodState(*rig).value(QStringLiteral("PRICE_STEP")), QStringLiteral("1.25"));
        // 250 is outside the accepted range, so the action returns false, and the status line
        // states the range.
        w.panel.priceStep = 250;
        QVERIFY(!w.controller.btnSetPriceStepClick());
        QCOMPARE(rig->statuses.last(), QStringLiteral("Шаг цены должен быть от 0.01 до 100"));

        // The timer's request is sent, but no box may result whatever the answer.
        w.controller.tmCreateDealsTimer(); // the answer is not looked at
        QVERIFY(rig->boxes.isEmpty());
    }

    void changingTheLengthOfARunningPeriod()
    {
        auto rig = maklerRig();
        Window w(*rig);
        pointAtPeriod2(w);
        QVERIFY(w.controller.btnStartPeriodClick(PeriodButton::Start));
        QCOMPARE(rig->ctx.iPeriodState, 3);

        // One hour shortened to 45 minutes while the label shows 10 minutes left.
        w.reset();
        // The edit flag is set by hand. Ten minutes left of one hour means 50 minutes have run,
        // more than the new 45, so the change is refused, the flag is cleared anyway, and the
        // exchange keeps 01:00:00.
        rig->ctx.bPeriodEdited = true;
        w.panel.lengthTime = QStringLiteral("00:45:00");
        w.panel.remaindTime = QStringLiteral("00:10:00");
        QVERIFY(!w.controller.btnSetPeriodClick());
        QCOMPARE(w.infoBoxes, QStringList{QStringLiteral("Нельзя установить данную продолжительность торгового периода")});
        QVERIFY(!rig->ctx.bPeriodEdited);
        QCOMPARE(periodState(*rig).value(QStringLiteral("LENGTH_PERIOD")), QStringLiteral("01:00:00"));

        // With 18 minutes left it goes through: paused, changed, started again.
        w.reset();
        rig->ctx.bPeriodEdited = true;
        // With 18 minutes left, 42 have run, which fits into 45. One question is asked, the
        // context's stored length for the second period is updated, and the exchange shows the
        // period active again with the new length.
        w.panel.remaindTime = QStringLiteral("00:18:00");
        QVERIFY(w.controller.btnSetPeriodClick());
        QCOMPARE(w.asked, QStringList{QStringLiteral(
                              "Период \\ продолжительность периода: Изменить период \\ продолжительность периода?")});
        QVERIFY(w.infoBoxes.isEmpty());
        QVERIFY(!rig->ctx.bPeriodEdited);
        QCOMPARE(rig->ctx.arrPeriodTimes.at(1), QStringLiteral("00:45:00"));
        QVERIFY(rig->statuses.contains(QStringLiteral("Торговый период изменен")));
        QCOMPARE(w.applied.captions.value(WindowControl::PeriodName), QStringLiteral("Торги"));
        const wire::ResponseRecord now = periodState(*rig);
        QCOMPARE(now.value(QStringLiteral("LENGTH_PERIOD")), QStringLiteral("00:45:00"));
        QCOMPARE(now.intValue(QStringLiteral("STATE_PERIOD"), -1), 3);
        QCOMPARE(now.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1), 2);
    }

    void sessionStages()
    {
        auto rig = maklerRig();
        Window w(*rig);
        pointAtPeriod2(w);
        rig->ctx.iPeriodState = 3;
        // The session must start without the special deposit order, so the later check can tell
        // the two activations apart.
        QCOMPARE(specDeposit(*rig), 0);

        // Suspending shows the banner at once and stops the period.
        QVERIFY(w.controller.pnSuspendClick());
        QCOMPARE(rig->ctx.iCurSessionStage, 29);
        QCOMPARE(w.applied.visible.value(WindowControl::SuspendedNotice), true);
        QCOMPARE(w.applied.enabled.value(WindowControl::Suspend, true), false);
        QCOMPARE(w.applied.enabled.value(WindowControl::CloseSession), true);
        QCOMPARE(w.timerActions, QList<TimerAction>{TimerAction::StopTimers});
        QVERIFY(rig->statuses.contains(QStringLiteral("Торговая сессия приостановлена")));
        QCOMPARE(periodState(*rig).intValue(QStringLiteral("STATE_PERIOD"), -1), 1);
        QCOMPARE(w.cursorDepth, 0);

        w.reset();
        // Closing moves to stage 25, enables activation and keeps the period start disabled.
        QVERIFY(w.controller.pnCloseSessionClick());
        QCOMPARE(rig->ctx.iCurSessionStage, 25);
        QCOMPARE(w.applied.enabled.value(WindowControl::ActivateSession), true);
        QCOMPARE(w.applied.enabled.value(WindowControl::StartPeriod, true), false);

        // Activation without the special order: the session keeps its deposit order.
        w.reset();
        w.panel.specDepositChecked = false;
        QVERIFY(w.controller.pnActSessionClick());
        QCOMPARE(rig->ctx.iCurSessionStage, 15);
        QCOMPARE(w.timerActions, QList<TimerAction>{TimerAction::StartTimers});
        QCOMPARE(specDeposit(*rig), 0);

        // A refused stage change keeps the old stage and shows an error box.
        w.reset();
        // Session 1 is already active at stage 15, so a second activation is refused. It gives an
        // error box, keeps the stage and applies no patch.
        QVERIFY(!w.controller.pnActSessionClick());
        QCOMPARE(w.errorBoxes, QStringList{QStringLiteral("Переход сессии в это состояние недопустим")});
        QCOMPARE(rig->ctx.iCurSessionStage, 15);
        QVERIFY(w.applied.isEmpty());

        // With the box checked the order is switched on before the activation (the
        // exchange refuses it once the session is active).
        QVERIFY(w.controller.pnCloseSessionClick());
        w.reset();
        w.panel.specDepositChecked = true;
        QVERIFY(w.controller.pnActSessionClick());
        QCOMPARE(rig->ctx.iCurSessionStage, 15);
        QCOMPARE(specDeposit(*rig), 1);
        QCOMPARE(w.applied.enabled.value(WindowControl::DepositAdmission, true), false);
        QCOMPARE(w.cursorDepth, 0);
    }
};

QTEST_GUILESS_MAIN(TestAuctioneer)
#include "tst_auctioneer.moc"
