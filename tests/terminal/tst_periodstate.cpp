// Reading the period state and what the window takes from it; the countdown.
#include "TestHttpServer.h"
#include "app/SessionContext.h"
#include "service/NetworkWorker.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "session/PeriodState.h"
#include "trading/TradingState.h"

#include "Operations.h"
#include "WireText.h"

#include <QtTest>

using namespace terminal;

namespace {

// Tests the reading of GetPeriodState answers and applyPeriodState. applyPeriodState turns an
// answer, the view and the context into a PeriodStateUpdate of timer actions, boxes, captions and
// flags, and writes period, stage and times back into SessionContext and TradingState. Answers are
// built as '#'-ended records of KEY=value items joined with the separator D. init resets the
// context, state and view before every test to a running period 2 that matches the default answer,
// so a test sees only the fields it overrides. Further tests cover the time-text helpers, the
// countdown tick, the stage poll, deal timers, and GetCurPeriodState against a local HTTP server.
const QChar D(wire::kDel);

// "KEY=value" items of one record.
QString record(const QStringList &items)
{
    // Items joined by D with a closing '#'; an empty list yields just '#'.
    return items.join(D) + u'#';
}

// Builds a SOAP reply for operation op from the englServ table, with the boolean result and the
// Response, ErrMsg and ErrCode fields.
QByteArray soapAnswer(const QString &op, bool result, const QString &response, const QString &errMsg = {},
                      int errCode = 0)
{
    const wire::OperationInfo *info = wire::englServ().find(op);
    return wire::writeSoapResponse(wire::makeResponse(wire::englServ(), *info, wire::SoapValue::boolean({}, result),
                                                      {wire::SoapValue::string(QStringLiteral("Response"), response),
                                                       wire::SoapValue::string(QStringLiteral("ErrMsg"), errMsg),
                                                       wire::SoapValue::integer(QStringLiteral("ErrCode"), errCode)}));
}

// Names of period types 1 to 5 in order; the update looks them up by type minus one, e.g. type 4
// gives index 3.
const QStringList kNames{QStringLiteral("Корректировка"), QStringLiteral("Торги"), QStringLiteral("Встречные"),
                         QStringLiteral("Повторные торги"), QStringLiteral("Адресные")};

} // namespace

class TestPeriodState : public QObject
{
    Q_OBJECT

    SessionContext ctx;
    // Shared by all tests and reset by init.
    TradingState state;
    PeriodStateView view;

    // An answer of a running period 2 in an activated session; `changes` override fields.
    PeriodStateAnswer answer(const QStringList &changes = {})
    {
        // The defaults equal the context set in init (period type 2, state 3, stage 15, step 2,
        // length 01:00:00), so answer() alone changes nothing.
        QStringList items{QStringLiteral("ID_PERIOD=7"),         QStringLiteral("ID_TYPE_PERIOD=2"),
                          QStringLiteral("STATE_PERIOD=3"),      QStringLiteral("ID_SESSION_STAGE=15"),
                          QStringLiteral("SIGN_TIME=0"),         QStringLiteral("LENGTH_PERIOD=01:00:00"),
                          QStringLiteral("REMAIND_PERIOD=0:50:00"), QStringLiteral("PRICE_STEP=2")};
        // The first occurrence of a name wins: changes go first.
        return PeriodStateAnswer::read(record(changes + items));
    }

private slots:
    // QtTest runs init before each test function and each data row; periodSelection 1 and the
    // picker's 01:00:00 match period 2, the second entry of arrPeriodIDs and arrPeriodTimes.
    void init()
    {
        ctx = SessionContext();
        ctx.iSectionID = 2;
        ctx.iSessionID = 1;
        ctx.iCurRole = 5;
        ctx.iCurSessionStage = 15;
        ctx.iCurPeriod = 2;
        ctx.iPeriodState = 3;
        ctx.dPriceStep = 2;
        ctx.iLoadStage = 3;
        ctx.arrPeriodIDs = {1, 2, 3, 4, 5};
        ctx.arrPeriodTimes = {QStringLiteral("00:15:00"), QStringLiteral("01:00:00"), QStringLiteral("00:20:00"),
                              QStringLiteral("00:30:00"), QStringLiteral("00:30:00")};
        state = TradingState();
        view = PeriodStateView();
        view.periodNames = kNames;
        view.periodSelection = 1;
        view.lengthPickerText = QStringLiteral("01:00:00");
        view.windowShown = true;
    }

    void readingDefaultsAndTimes()
    {
        // An empty text gives -1 for the four ids, 0 for the counts and the step, and empty times.
        const PeriodStateAnswer empty = PeriodStateAnswer::read(QString());
        QCOMPARE(empty.ID_PERIOD, -1);
        QCOMPARE(empty.ID_TYPE_PERIOD, -1);
        QCOMPARE(empty.STATE_PERIOD, -1);
        QCOMPARE(empty.ID_SESSION_STAGE, -1);
        QCOMPARE(empty.SIGN_TIME, 0);
        QCOMPARE(empty.COUNT_NEW_MSG, 0);
        QCOMPARE(empty.IS_NEED_CONTROL_DEPOSIT, 0);
        QCOMPARE(empty.PRICE_STEP, 0.0);
        QVERIFY(empty.LENGTH_PERIOD.isEmpty() && empty.REMAIND_PERIOD.isEmpty());

        // Two '#' records: the fields of the second still land in the same answer, and the length
        // keeps only its time once the blanks and the date are cut.
        const PeriodStateAnswer a = PeriodStateAnswer::read(
            QStringLiteral("ID_PERIOD=12") + D + QStringLiteral("LENGTH_PERIOD= 30.12.1899 01:00:00 ") + D
            + QStringLiteral("REMAIND_PERIOD=0:05:00#COUNT_NEW_MSG=3") + D + QStringLiteral("PRICE_STEP=1.25") + D
            + QStringLiteral("IS_NEED_CONTROL_DEPOSIT=1#"));
        QCOMPARE(a.ID_PERIOD, 12);
        QCOMPARE(a.LENGTH_PERIOD, QStringLiteral("01:00:00"));
        QCOMPARE(a.REMAIND_PERIOD, QStringLiteral("0:05:00"));
        QCOMPARE(a.COUNT_NEW_MSG, 3); // the fields of all records form one list
        QCOMPARE(a.PRICE_STEP, 1.25);
        QCOMPARE(a.IS_NEED_CONTROL_DEPOSIT, 1);
    }

    // raw passes through lastEightChars to kept, kept through padTimeText to padded, and kept is
    // converted to seconds, -1 when it holds no time.
    void timeTexts_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("padded");
        QTest::addColumn<int>("seconds");
        QTest::newRow("plain") << QStringLiteral("00:15:00") << QStringLiteral("00:15:00") << QStringLiteral("00:15:00") << 900;
        QTest::newRow("one-digit hour") << QStringLiteral("0:05:00") << QStringLiteral("0:05:00") << QStringLiteral("00:05:00") << 300;
        // 10:30:15 is 10×3600 + 30×60 + 15 = 37815 seconds; the date before it is dropped.
        QTest::newRow("date and blanks") << QStringLiteral("  22.05.2024 10:30:15 ") << QStringLiteral("10:30:15")
                                         << QStringLiteral("10:30:15") << 37815;
        // After the date only seven characters remain, so the hour stays one digit until
        // padTimeText adds the leading 0; 1:30:15 is 3600 + 1800 + 15 = 5415.
        QTest::newRow("date, one-digit hour") << QStringLiteral("22.05.2024 1:30:15") << QStringLiteral("1:30:15")
                                              << QStringLiteral("01:30:15") << 5415;
        // padTimeText prefixes a 0 even to text that holds no time, and to an empty one.
        QTest::newRow("no time") << QStringLiteral("abc") << QStringLiteral("abc") << QStringLiteral("0abc") << -1;
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("0") << -1;
    }

    void timeTexts()
    {
        QFETCH(QString, raw);
        QFETCH(QString, kept);
        QFETCH(QString, padded);
        QFETCH(int, seconds);
        QCOMPARE(lastEightChars(raw), kept);
        QCOMPARE(padTimeText(kept), padded);
        QCOMPARE(timeTextSeconds(kept), seconds);
        // Converting the seconds back must give the padded text, e.g. 300 gives 00:05:00; rows
        // without a time skip this.
        if (seconds >= 0)
            QCOMPARE(secondsToTimeText(seconds), padTimeText(kept));
        // A text starting with a blank is prefixed as well.
        QCOMPARE(padTimeText(QStringLiteral(" 1:00:00")), QStringLiteral("0 1:00:00"));
    }

    void request()
    {
        // The request carries the section and session from the context and the last message id, 44
        // here.
        state.iLastMsgId = 44;
        QCOMPARE(periodStateRequest(ctx, state.iLastMsgId).text(),
                 QStringLiteral("ID_SECTION=2") + D + QStringLiteral("ID_SESSION=1") + D + QStringLiteral("ID_MSG=44#"));
    }

    // Each row sets the role and the step already shown, then answers with a server step; -1 as
    // shown stands for no step set yet.
    void priceStepByRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("server");
        QTest::addColumn<double>("expected"); // -1: sePriceStep untouched
        QTest::newRow("trader follows a change") << 5 << 10.0 << QStringLiteral("12") << 12.0;
        QTest::newRow("buyer role 6 follows") << 6 << 10.0 << QStringLiteral("9.5") << 9.5;
        QTest::newRow("observer follows") << 1 << 10.0 << QStringLiteral("12") << 12.0;
        QTest::newRow("regulator follows") << 10 << 10.0 << QStringLiteral("12") << 12.0;
        QTest::newRow("auctioneer keeps its step") << 4 << 10.0 << QStringLiteral("12") << -1.0;
        QTest::newRow("role 3 keeps its step") << 3 << 10.0 << QStringLiteral("12") << -1.0;
        QTest::newRow("role 8 keeps its step") << 8 << 10.0 << QStringLiteral("12") << -1.0;
        // Roles 3, 4 and 8 keep their own step, except when none is set (-1) and the server's step
        // is positive; a server step of 0 is not taken.
        QTest::newRow("auctioneer takes the first positive step") << 4 << -1.0 << QStringLiteral("12") << 12.0;
        QTest::newRow("auctioneer ignores a zero step") << 4 << -1.0 << QStringLiteral("0") << -1.0;
        // Following roles get an update only when the step changes, including a change down to 0.
        QTest::newRow("trader: unchanged step not re-set") << 5 << 12.0 << QStringLiteral("12") << -1.0;
        QTest::newRow("trader follows down to zero") << 5 << 12.0 << QStringLiteral("0") << 0.0;
    }

    void priceStepByRole()
    {
        QFETCH(int, role);
        QFETCH(double, shown);
        QFETCH(QString, server);
        QFETCH(double, expected);
        ctx.iCurRole = role;
        ctx.dPriceStep = shown;
        // When no step is returned the context keeps the shown one; when one is returned the
        // context already holds it.
        const PeriodStateUpdate u = applyPeriodState(answer({QStringLiteral("PRICE_STEP=") + server}), view, ctx, state);
        QCOMPARE(u.priceStep.has_value(), expected != -1.0);
        if (u.priceStep) {
            QCOMPARE(*u.priceStep, expected);
            QCOMPARE(ctx.dPriceStep, expected);
        } else {
            QCOMPARE(ctx.dPriceStep, shown);
        }
    }

    // Rows give the role and the changed answer fields; timers is a TimerAction as int, box the
    // message text and rebuild the expected result.
    void stopsAndTimers_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("timers");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("rebuild");

        QTest::newRow("trader, session not activated")
            << 5 << QStringList{QStringLiteral("SIGN_TIME=1"), QStringLiteral("STATE_PERIOD=0")}
            << int(TimerAction::StopAllTimers) << QStringLiteral("Торговая сессия не активирована. Попробуйте подключиться позже")
            << false;
        // Role 4 passes SIGN_TIME=1 with state 0, starts timers and returns result true.
        QTest::newRow("the runner is never blocked by SIGN_TIME")
            << 4 << QStringList{QStringLiteral("SIGN_TIME=1"), QStringLiteral("STATE_PERIOD=0")}
            << int(TimerAction::StartTimers) << QString() << true;
        QTest::newRow("auctioneer 3 is") << 3 << QStringList{QStringLiteral("SIGN_TIME=1")}
                                         << int(TimerAction::StopAllTimers)
                                         << QStringLiteral("Торговая сессия не активирована. Попробуйте подключиться позже")
                                         << false;
        QTest::newRow("finished session") << 4 << QStringList{QStringLiteral("ID_SESSION_STAGE=20"), QStringLiteral("STATE_PERIOD=4")}
                                          << int(TimerAction::StopAllTimers) << QStringLiteral("Торговая сессия завершена.")
                                          << false;
        // Stage 25 stops the timers but keeps the stage poll, with no box.
        QTest::newRow("closed session: only the stage poll")
            << 5 << QStringList{QStringLiteral("ID_SESSION_STAGE=25")} << int(TimerAction::StopTimersPollStage)
            << QString() << false;
        QTest::newRow("activated: timers run") << 5 << QStringList() << int(TimerAction::StartTimers) << QString()
                                               << false;
    }

    void stopsAndTimers()
    {
        QFETCH(int, role);
        QFETCH(QStringList, changes);
        QFETCH(int, timers);
        QFETCH(QString, box);
        QFETCH(bool, rebuild);
        ctx.iCurRole = role;
        const PeriodStateUpdate u = applyPeriodState(answer(changes), view, ctx, state);
        QCOMPARE(int(u.timers), timers);
        QCOMPARE(u.boxText, box);
        // An interface reset comes exactly with a box.
        QCOMPARE(u.resetInterface, !box.isEmpty());
        QCOMPARE(u.result, rebuild);
        // A stop leaves the period and the header alone.
        if (!box.isEmpty()) {
            QCOMPARE(ctx.iPeriodState, 3);
            QVERIFY(u.controls.isEmpty());
        }
    }

    // A stage change is reported once; later answers with the same stage only keep the notice.
    void stageAppliedOncePerChange()
    {
        ctx.iCurRole = 4;
        // Stage 29 in period type 1 is a change from 15: it is applied, stored in the context and
        // shows the suspended notice.
        PeriodStateUpdate u = applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=1"), QStringLiteral("ID_SESSION_STAGE=29")}),
                                               view, ctx, state);
        QVERIFY(u.stage.has_value());
        QCOMPARE(u.appliedStage, 29);
        QVERIFY(u.stage->stopPeriodFirst); // the period was active
        QCOMPARE(ctx.iCurSessionStage, 29);
        QCOMPARE(u.controls.visible.value(WindowControl::SuspendedNotice), true);

        // Same stage again: no stage update because the context already holds 29, but the notice
        // stays visible.
        u = applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=1"), QStringLiteral("ID_SESSION_STAGE=29")}), view,
                             ctx, state);
        QVERIFY(!u.stage.has_value());
        QCOMPARE(u.controls.visible.value(WindowControl::SuspendedNotice), true);

        // The address period does not carry the session's stage.
        u = applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=5"), QStringLiteral("ID_SESSION_STAGE=15")}), view,
                             ctx, state);
        // Type 5 ignores its stage 15, so the context keeps 29 and the notice is hidden for this
        // period.
        QVERIFY(!u.stage.has_value());
        QCOMPARE(ctx.iCurSessionStage, 29);
        QCOMPARE(u.controls.visible.value(WindowControl::SuspendedNotice), false);
    }

    void periodChangeResetsTheLotPage()
    {
        // The page fields are set so a reset shows: 40 demands per page, starting at 81.
        state.iCountDemands = 40;
        state.iDemandsStart = 81;
        PeriodStateUpdate u = applyPeriodState(answer(), view, ctx, state);
        QVERIFY(!u.result); // same period, same state
        QVERIFY(!u.resetLotPage);
        QCOMPARE(state.iDemandsStart, 81);

        // A new period type resets the page to 1-40 from iCountDemands, selects index 3 for type 4
        // and names it from kNames.
        u = applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=4")}), view, ctx, state);
        QVERIFY(u.result);
        QVERIFY(u.resetLotPage);
        QCOMPARE(u.lotRangeCaption, QStringLiteral("1-40"));
        QCOMPARE(state.iDemandsStart, 1);
        QCOMPARE(ctx.iCurPeriod, 4);
        QCOMPARE(u.selectPeriodIndex, 3);
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodName), QStringLiteral("Повторные торги"));

        // A state change in the same period still rebuilds but keeps the page; state 2 is shown as
        // a pause.
        u = applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=4"), QStringLiteral("STATE_PERIOD=2")}), view, ctx,
                             state);
        QVERIFY(u.result);
        QVERIFY(!u.resetLotPage);
        QCOMPARE(ctx.iPeriodState, 2);
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodState), QStringLiteral("ПАУЗА"));
    }

    void noPeriodAtStartUp()
    {
        // The start-up ends the program when neither state nor period is reported.
        SessionContext fresh;
        // fresh is a default SessionContext with only section, session, role and stage set.
        fresh.iSectionID = 2;
        fresh.iSessionID = 1;
        fresh.iCurRole = 5;
        fresh.iCurSessionStage = 15;
        const PeriodStateUpdate u = applyPeriodState(
            PeriodStateAnswer::read(QStringLiteral("STATE_PERIOD=0") + D + QStringLiteral("ID_SESSION_STAGE=15#")),
            view, fresh, state);
        // No period type and state 0 give result false, the inactive status, a period-name caption
        // that is set but empty (the "unset" default is not returned), the inactive state caption,
        // no refresh interval and load stage 4.
        QVERIFY(!u.result);
        QCOMPARE(u.statusTexts, QStringList{QStringLiteral("СЕССИЯ НЕ АКТИВНА")});
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodName, QStringLiteral("unset")), QString());
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodState), QStringLiteral("НЕ АКТИВЕН"));
        QCOMPARE(u.serverInfoIntervalSec, -1);
        QCOMPARE(fresh.iLoadStage, 4);
    }

    void headerTexts()
    {
        // Index 2 holds the period-2 interval, read back as serverInfoIntervalSec.
        state.arrRequestFrequency[2] = 5;
        view.auctioneerPanelVisible = false;
        PeriodStateUpdate u = applyPeriodState(answer(), view, ctx, state);
        QCOMPARE(u.serverInfoIntervalSec, 5);
        // 0:50:00 is padded to 00:50:00 in both the caption and the context.
        QCOMPARE(u.controls.captions.value(WindowControl::RemainingTime), QStringLiteral("00:50:00"));
        QCOMPARE(ctx.strRemaindPeriod, QStringLiteral("00:50:00"));
        // Without the auctioneer panel no length caption is produced.
        QVERIFY(!u.controls.captions.contains(WindowControl::PeriodLength));
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodName), QStringLiteral("Торги"));
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodLengthPicker), QStringLiteral("01:00:00"));
        QVERIFY(u.statusTexts.isEmpty());
        QVERIFY(!u.messagesTabCaption);

        view.auctioneerPanelVisible = true;
        // With the panel, a length of 0:45:00 that differs from the picker's 01:00:00 updates the
        // caption, arrPeriodTimes[1] and the picker and adds a notice; three new messages and the
        // deposit flag come through as well.
        u = applyPeriodState(answer({QStringLiteral("LENGTH_PERIOD=0:45:00"), QStringLiteral("COUNT_NEW_MSG=3"),
                                     QStringLiteral("IS_NEED_CONTROL_DEPOSIT=1")}),
                             view, ctx, state);
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodLength), QStringLiteral("00:45:00"));
        // The server changed the length under the picker.
        QCOMPARE(ctx.arrPeriodTimes.at(1), QStringLiteral("00:45:00"));
        QCOMPARE(u.controls.captions.value(WindowControl::PeriodLengthPicker), QStringLiteral("00:45:00"));
        QCOMPARE(u.statusTexts, QStringList{QStringLiteral("Продолжительность периода автоматически изменена")});
        QCOMPARE(u.messagesTabCaption.value_or(QString()), QStringLiteral("Сообщения (3)"));
        QCOMPARE(state.iIsNeedControlDeposit, 1);

        // On the messages page the tab caption is not rewritten.
        view.currentPage = PageMessages;
        u = applyPeriodState(answer({QStringLiteral("COUNT_NEW_MSG=3")}), view, ctx, state);
        QVERIFY(!u.messagesTabCaption);

        // A trader has no length picker: the length is taken without a notice.
        view.auctioneerPanelVisible = false;
        view.lengthPickerText = QStringLiteral("00:45:00");
        u = applyPeriodState(answer({QStringLiteral("LENGTH_PERIOD=0:30:00")}), view, ctx, state);
        QCOMPARE(ctx.arrPeriodTimes.at(1), QStringLiteral("00:30:00"));
        QVERIFY(u.statusTexts.isEmpty());

    }

    // The refresh timer's interval per period: the exchange's PERIODn for 1..4, never
    // under a second; the address-lot period 5 has none of its own; no period keeps
    // the interval the timer worked at, whatever short tick it is at now.
    void refreshInterval_data()
    {
        QTest::addColumn<int>("before"); // period type read just before, 0: none
        QTest::addColumn<int>("period"); // ID_TYPE_PERIOD, -1: no period
        QTest::addColumn<int>("server"); // PERIOD2 of GetSalerBuyerState, used by both periods 2
        QTest::addColumn<int>("seconds"); // -1: the timer keeps its interval
        QTest::addColumn<int>("working"); // the interval a later tick restores
        // Values of 1 and 5 are used as given; 0 and negatives give 15, and 2000000000 gives 300.
        QTest::newRow("period 2") << 0 << 2 << 5 << 5 << 5;
        QTest::newRow("period 2, one second") << 0 << 2 << 1 << 1 << 1;
        QTest::newRow("period 2, zero") << 0 << 2 << 0 << 15 << 15;
        QTest::newRow("period 2, negative") << 0 << 2 << -7 << 15 << 15;
        QTest::newRow("period 2, beyond reason") << 0 << 2 << 2000000000 << 300 << 300;
        QTest::newRow("period 5") << 0 << 5 << 5 << 15 << 15;
        QTest::newRow("period 5 after period 2") << 2 << 5 << 5 << 15 << 15;
        // No period keeps the timer as it is (-1); applyRequestFrequency(-1) then returns the
        // interval set by the earlier period 2, 7 here, or 15 when there was none.
        QTest::newRow("no period after period 2") << 2 << -1 << 7 << -1 << 7;
        QTest::newRow("no period from the start") << 0 << -1 << 7 << -1 << 15;
    }
    void refreshInterval()
    {
        QFETCH(int, before);
        QFETCH(int, period);
        QFETCH(int, server);
        QFETCH(int, seconds);
        QFETCH(int, working);
        state.arrRequestFrequency[2] = server;
        // The earlier answer sets the working interval that the no-period rows expect back.
        if (before > 0)
            applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=%1").arg(before)}), view, ctx, state);
        const PeriodStateUpdate u =
            applyPeriodState(answer({QStringLiteral("ID_TYPE_PERIOD=%1").arg(period)}), view, ctx, state);
        QCOMPARE(u.serverInfoIntervalSec, seconds);
        // The timer's first tick and every page change come back to the working interval.
        QCOMPARE(state.applyRequestFrequency(period), working);
    }

    // Runs GetCurPeriodState against a local HTTP server; status texts are collected from the
    // reporter's signal so refusals can be checked.
    void editedPeriodIsNotRead()
    {
        TestHttpServer server;
        SessionContext c = ctx;
        ErrorReporter reporter(c);
        NetworkWorker worker;
        ServiceGateway gateway(c, reporter, worker);
        ServiceConnection conn;
        conn.BasePath = QStringLiteral("http://") + server.hostPort();
        conn.TimeoutMs = 2000;
        gateway.setConnection(conn);
        QStringList statuses;
        QObject::connect(&reporter, &ErrorReporter::statusShown, [&](const QString &t) { statuses << t; });

        // While the period is being edited the call is skipped without a request and counts as
        // success.
        c.bPeriodEdited = true;
        PeriodStateUpdate u = GetCurPeriodState(gateway, view, c, state);
        QVERIFY(u.skipped && u.result);
        QCOMPARE(server.requestCount(), 0);

        // A refusal: the status line; a rebuild only during the start-up.
        c.bPeriodEdited = false;
        TestHttpServer::Reply reply;
        reply.body = soapAnswer(QStringLiteral("GetPeriodState"), false, QString(), QStringLiteral("Нет доступа"), 3);
        server.setReply(reply);
        u = GetCurPeriodState(gateway, view, c, state);
        QVERIFY(!u.result);
        QCOMPARE(statuses.last(), QStringLiteral("Нет доступа"));
        // With the window hidden the same refusal returns result true.
        view.windowShown = false;
        QVERIFY(GetCurPeriodState(gateway, view, c, state).result);

        // A successful answer moves the context to period 3; the request carries ID_MSG=0 because
        // init reset state.iLastMsgId.
        reply.body = soapAnswer(QStringLiteral("GetPeriodState"), true,
                                record({QStringLiteral("ID_PERIOD=9"), QStringLiteral("ID_TYPE_PERIOD=3"),
                                        QStringLiteral("STATE_PERIOD=1"), QStringLiteral("ID_SESSION_STAGE=15")}));
        server.setReply(reply);
        u = GetCurPeriodState(gateway, view, c, state);
        QVERIFY(u.result);
        QCOMPARE(c.iCurPeriod, 3);
        QVERIFY(server.lastRequest().body.contains("ID_MSG=0#"));

        // Without a section the call fails before sending anything, so the request count stays the
        // same.
        c.iSectionID = -1;
        const int before = server.requestCount();
        view.windowShown = false;
        QVERIFY(!GetCurPeriodState(gateway, view, c, state).result);
        QCOMPARE(statuses.last(), QStringLiteral("Не выбрана секция"));
        QCOMPARE(server.requestCount(), before);
    }

    // Each row is one tick: remaining text, state label, period state and period type in; new
    // remaining text and label out.
    void countdown_data()
    {
        QTest::addColumn<QString>("remaind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("periodState");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("newRemaind");
        QTest::addColumn<QString>("newLabel");

        const QString active = QStringLiteral("АКТИВЕН");
        const QString finished = QStringLiteral("ЗАВЕРШЕН");
        QTest::newRow("counts down") << QStringLiteral("00:05:00") << active << 3 << 2 << QStringLiteral("00:04:59") << active;
        // 1:00:00 reads as 3600 seconds, so one tick gives 3599, written padded as 00:59:59.
        QTest::newRow("one-digit hour") << QStringLiteral("1:00:00") << active << 3 << 2 << QStringLiteral("00:59:59") << active;
        QTest::newRow("reaches zero: finished") << QStringLiteral("00:00:01") << active << 3 << 2 << QStringLiteral("00:00:00")
                                                << finished;
        // The label is matched without regard to case; at 00:00:00 it turns to finished while the
        // time stays at zero.
        QTest::newRow("letter case ignored") << QStringLiteral("00:00:00") << QStringLiteral("Активен") << 3 << 1
                                             << QStringLiteral("00:00:00") << finished;
        // Period type 5 counts down but does not switch the label.
        QTest::newRow("not in the address period") << QStringLiteral("00:00:01") << active << 3 << 5
                                                   << QStringLiteral("00:00:00") << active;
        QTest::newRow("paused: no countdown") << QStringLiteral("00:05:00") << QStringLiteral("ПАУЗА") << 2 << 2
                                              << QStringLiteral("00:05:00") << QStringLiteral("ПАУЗА");
        QTest::newRow("stopped label stays") << QStringLiteral("00:00:00") << QStringLiteral("ОСТАНОВЛЕН") << 1 << 2
                                             << QStringLiteral("00:00:00") << QStringLiteral("ОСТАНОВЛЕН");
        // Text with no time counts as zero, so the label switches at once.
        QTest::newRow("no time reads as zero") << QStringLiteral("...") << active << 3 << 2 << QStringLiteral("00:00:00")
                                               << finished;
    }

    void countdown()
    {
        QFETCH(QString, remaind);
        QFETCH(QString, label);
        QFETCH(int, periodState);
        QFETCH(int, period);
        QFETCH(QString, newRemaind);
        QFETCH(QString, newLabel);
        const CountdownTick t = CurTimerTick(remaind, label, periodState, period);
        QCOMPARE(t.remaindText, newRemaind);
        QCOMPARE(t.periodStateText, newLabel);
    }

    // Rows give the role, the current stage and the polled stage, then the expected stage,
    // activation flag and box.
    void stagePoll_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("polled");
        QTest::addColumn<int>("newStage");
        QTest::addColumn<bool>("activation");
        QTest::addColumn<QString>("box");
        // From 14 to 15 the activation is applied, and role 3 also gets a box.
        QTest::newRow("auctioneer sees the activation") << 3 << 14 << 15 << 15 << true << "Сессия активирована";
        QTest::newRow("trader: activation without a box") << 5 << 30 << 15 << 15 << true << "";
        QTest::newRow("still waiting") << 4 << 14 << 14 << 14 << false << "";
        // From 29 to 15 the stage is updated without an activation.
        QTest::newRow("suspension lifted: stage only") << 4 << 29 << 15 << 15 << false << "";
        QTest::newRow("suspended, still") << 4 << 29 << 29 << 29 << false << "";
        // Stage 25 is the only stage here that stagePollNeeded refuses, and applyStagePoll leaves
        // it at 25 even when 15 is polled.
        QTest::newRow("closed is not polled") << 4 << 25 << 15 << 25 << false << "";
    }

    void stagePoll()
    {
        QFETCH(int, role);
        QFETCH(int, stage);
        QFETCH(int, polled);
        QFETCH(int, newStage);
        QFETCH(bool, activation);
        QFETCH(QString, box);
        ctx.iCurRole = role;
        ctx.iCurSessionStage = stage;
        QCOMPARE(stagePollNeeded(stage), stage != 25);
        const StagePollResult r = applyStagePoll(ctx, polled);
        QCOMPARE(ctx.iCurSessionStage, newStage);
        QCOMPARE(r.applyActivation, activation);
        QCOMPARE(r.boxText, box);
    }

    // Deal timers start for role 4 in period 2, state 3; moving to period 3, to state 2 in period
    // 4, or to role 3 each gives false.
    void createDealsWithTimers()
    {
        ctx.iCurRole = 4;
        QVERIFY(startTimersCreateDeals(ctx));
        ctx.iCurPeriod = 3;
        QVERIFY(!startTimersCreateDeals(ctx));
        ctx.iCurPeriod = 4;
        ctx.iPeriodState = 2;
        QVERIFY(!startTimersCreateDeals(ctx));
        ctx.iPeriodState = 3;
        ctx.iCurRole = 3;
        QVERIFY(!startTimersCreateDeals(ctx));
    }
};

QTEST_GUILESS_MAIN(TestPeriodState)
#include "tst_periodstate.moc"
