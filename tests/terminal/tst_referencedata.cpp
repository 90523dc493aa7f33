// The session choice and the reference data: readers with their edge cases against
// scripted answers, the filter combos, and the whole start-up sequence against a
// real exchange.
#include "ExchangeProcess.h"
#include "SessionTestRig.h"
#include "TestHttpServer.h"
#include "common/ReferenceLists.h"
#include "session/PeriodState.h"
#include "session/ReferenceData.h"
#include "session/SessionChoice.h"
#include "session/StartupSteps.h"
#include "trading/TradingState.h"

#include <QtTest>

using namespace terminal;

namespace {

const QChar D(wire::kDel);

// Records written as "A=1|B=2" joined by '#'.
QString records(const QStringList &list)
{
    QString text;
    for (QString r : list)
        text += r.replace(u'|', D) + u'#';
    return text;
}

QString requestOf(const TestHttpServer &server)
{
    const wire::SoapReadResult r = wire::readSoapEnvelope(server.lastRequest().body);
    const wire::SoapValue *v = r.message.part(QStringLiteral("Request"));
    return v ? QString(v->text).replace(D, u'|') : QStringLiteral("<none>");
}

QString describe(const ComboContent &c)
{
    QStringList items;
    for (const ComboItem &i : c.items)
        items << QStringLiteral("%1(%2)").arg(i.text).arg(i.id);
    return items.join(QStringLiteral(", ")) + QStringLiteral(" @%1").arg(c.selected)
           + (c.enabled ? QString() : QStringLiteral(" off"));
}

} // namespace

class TestReferenceData : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    ExchangeProcess exchange; // started by the first test that needs it
    std::unique_ptr<SessionTestRig> rig;
    TradingState state;

    void answer(const QString &op, bool result, const QString &response, const QString &errMsg = {}, int errCode = 0)
    {
        TestHttpServer::Reply reply;
        reply.body = tradeAnswer(op, result, response, errMsg, errCode);
        server.setReply(reply);
    }

    ReferenceLists &lists() { return state.lists; }

private slots:
    void init()
    {
        state = TradingState();
        rig = std::make_unique<SessionTestRig>(QStringLiteral("http://") + server.hostPort());
        rig->ctx.iSessionID = 7;
        rig->ctx.iLoadStage = 2;
    }

    void sessionsRead()
    {
        const SessionList list = readSessions(records(
            {QStringLiteral("ID_SESSION=3|NAME_SESSION=Первая|ID_TYPE_MARKET=1|TYPE_SESSION=2|ID_SESSION_TYPE=10|"
                            "IS_SPEC_ADMISSION_WITH_DEPOSIT=1"),
             QStringLiteral("ID_SESSION=5|NAME_SESSION=Вторая")}));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].IdSessionType, 10);
        QCOMPARE(list[0].IsSpecAdmissionWithDeposit, 1);
        QCOMPARE(list[1].IdSession, 5);
        QCOMPARE(list[1].IdTypeMarket, 0);
        QCOMPARE(list[1].IsSpecAdmissionWithDeposit, 0); // missing: the special-deposit box starts unchecked
    }

    void sessionChoice()
    {
        SessionContext &ctx = rig->ctx;
        ctx = SessionContext();
        ctx.iSectionID = 2;
        SessionChoice choice(rig->gateway, rig->reporter, ctx);

        // One session: taken at once.
        answer(QStringLiteral("GetSessions"), true,
               records({QStringLiteral("ID_SESSION=3|NAME_SESSION=Одна|ID_SESSION_TYPE=7|IS_SPEC_ADMISSION_WITH_DEPOSIT=1")}));
        QCOMPARE(choice.Init(), 1);
        QCOMPARE(requestOf(server), QStringLiteral("ID_SECTION=2|ID_TYPE_MARKET=0#"));
        QCOMPARE(ctx.iSessionID, 3);
        QCOMPARE(ctx.strSessionName, QStringLiteral("Одна"));
        QCOMPARE(ctx.iSessionTypeID, 7);
        QCOMPARE(ctx.iSpecAdmissionWithDeposit, 1);
        QCOMPARE(ctx.iLoadStage, 2);

        // Three sessions: nothing chosen until "Выбрать"; the first is preselected.
        ctx = SessionContext();
        ctx.iSectionID = 2;
        answer(QStringLiteral("GetSessions"), true,
               records({QStringLiteral("ID_SESSION=1|NAME_SESSION=A"), QStringLiteral("ID_SESSION=2|NAME_SESSION=B"),
                        QStringLiteral("ID_SESSION=4|NAME_SESSION=C")}));
        QCOMPARE(choice.Init(), 3);
        QCOMPARE(ctx.iSessionID, -1);
        QCOMPARE(describe(choice.cbSessions()), QStringLiteral("A(1), B(2), C(4) @0"));
        QVERIFY(choice.btnInputClick(0));
        QCOMPARE(ctx.iSessionID, 1);
        QVERIFY(!choice.btnInputClick(3));

        // A refusal is not shown; no section: nothing asked.
        answer(QStringLiteral("GetSessions"), false, QString(), QStringLiteral("Торговые сессии не найдены"), 4);
        QCOMPARE(choice.Init(), 0);
        QVERIFY(rig->statuses.isEmpty());
        const int asked = server.requestCount();
        ctx.iSectionID = -1;
        QCOMPARE(choice.Init(), 0);
        QCOMPARE(server.requestCount(), asked);
    }

    void sessionStage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("errMsg");
        QTest::addColumn<int>("errCode");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("canLogin");
        QTest::newRow("activated") << 200 << "ID_SESSION_STAGE=15#" << "" << 0 << 15 << 0;
        QTest::newRow("no stage field") << 200 << "X=1#" << "" << 0 << 14 << 0;
        QTest::newRow("malformed stage") << 200 << "ID_SESSION_STAGE=x#" << "" << 0 << 14 << 0;
        QTest::newRow("a text with ErrCode 0 does not block") << 200 << "ID_SESSION_STAGE=29#" << "Внимание" << 0 << 29 << 0;
        QTest::newRow("blocked firm") << 200 << "ID_SESSION_STAGE=15#" << "Допуск приостановлен" << 11 << 15 << 11;
        // The failure's own text becomes the message (shown after the server-error text).
        QTest::newRow("server failure") << 500 << "" << "Сервер ответил ошибкой (HTTP 500)" << 0 << 14 << 1;
    }

    void sessionStage()
    {
        QFETCH(int, status);
        QFETCH(QString, response);
        QFETCH(QString, errMsg);
        QFETCH(int, errCode);
        QFETCH(int, stage);
        QFETCH(int, canLogin);
        TestHttpServer::Reply reply;
        reply.status = status;
        // The Boolean result is not looked at.
        reply.body = status == 200 ? tradeAnswer(QStringLiteral("GetSessionStage"), errCode == 0, response, errMsg, errCode)
                                   : QByteArray("failure");
        server.setReply(reply);
        SessionChoice choice(rig->gateway, rig->reporter, rig->ctx);
        int can = -5;
        QString message = QStringLiteral("old");
        QCOMPARE(choice.GetSessionStage(can, message), stage);
        QCOMPARE(can, canLogin);
        QCOMPARE(message, errMsg);
        QCOMPARE(requestOf(server).isEmpty(), false);
        QCOMPARE(rig->statuses.isEmpty() && rig->boxes.isEmpty(), status == 200);
    }

    void registration()
    {
        SessionChoice choice(rig->gateway, rig->reporter, rig->ctx);
        answer(QStringLiteral("SetSessionForTrader"), false, QString(), QStringLiteral("Не удалось"), 5);
        choice.SetSessionForTrader();
        QCOMPARE(requestOf(server), QStringLiteral("ID_SECTION=2|ID_SESSION=7#"));
        QCOMPARE(rig->statuses, QStringList{QStringLiteral("Не удалось")});
        const int asked = server.requestCount();
        rig->ctx.iSessionID = -1;
        choice.SetSessionForTrader();
        QCOMPARE(rig->statuses.last(), QStringLiteral("Не выбрана сессия"));
        QCOMPARE(server.requestCount(), asked);
    }

    void tradingSide_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("frequency");
        QTest::newRow("buyer") << "BUYER_STATE=1|PERIOD1=15|PERIOD2=5|PERIOD3=10|PERIOD4=5" << 1 << "15 5 10 5";
        QTest::newRow("0 is a seller, PERIOD3 missing") << "BUYER_STATE=0|PERIOD1=20|PERIOD2=5|PERIOD4=7" << 2
                                                        << "20 5 15 7";
        QTest::newRow("missing side") << "PERIOD2=3" << 2 << "15 3 15 15";
        QTest::newRow("no record: the defaults") << "" << 2 << "15 15 15 15";
        QTest::newRow("no polling loop, no endless wait")
            << "BUYER_STATE=1|PERIOD1=0|PERIOD2=-4|PERIOD3=100000|PERIOD4=1" << 1 << "15 15 300 1";
    }

    void tradingSide()
    {
        QFETCH(QString, response);
        QFETCH(int, side);
        QFETCH(QString, frequency);
        rig->ctx.iSalerBuyerState = side == 1 ? 2 : 1;
        answer(QStringLiteral("GetSalerBuyerState"), true, response.isEmpty() ? QString() : records({response}));
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        loader.GetSalerBuyer();
        QCOMPARE(requestOf(server), QStringLiteral("ID_SESSION=7#"));
        QCOMPARE(rig->ctx.iSalerBuyerState, side);
        const auto &f = state.arrRequestFrequency;
        QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(f[1]).arg(f[2]).arg(f[3]).arg(f[4]), frequency);
    }

    void periods()
    {
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        QStringList five;
        for (int i = 1; i <= 5; ++i)
            five << QStringLiteral("ID_TYPE_PERIOD=%1|NAME_TYPE_PERIOD=P%1|TIME_PERIOD=00:%2:00").arg(i).arg(10 + i);
        five[2] = QStringLiteral("NAME_TYPE_PERIOD=P3|TIME_PERIOD=  30.12.1899 00:20:00  ");
        answer(QStringLiteral("GetPeriods"), true, records(five));
        loader.GetPeriods();
        QCOMPARE(requestOf(server), QStringLiteral("ID_SECTION=2|ID_SESSION=7|ID_TYPE_MARKET=0#"));
        QVERIFY(rig->ctx.bFivePeriods);
        QCOMPARE(rig->ctx.arrPeriodIDs, (QVector<int>{1, 2, -1, 4, 5}));
        QCOMPARE(rig->ctx.arrPeriodTimes.at(2), QStringLiteral("00:20:00"));
        QCOMPARE(rig->ctx.arrPeriodTimes.at(4), QStringLiteral("00:15:00"));
        QCOMPARE(describe(loader.combo(WindowControl::Periods)), QStringLiteral("P1(1), P2(2), P3(-1), P4(4), P5(5) @0"));
        QCOMPARE(rig->ctx.iLoadStage, 3);

        answer(QStringLiteral("GetPeriods"), true, records(five.mid(0, 4)));
        loader.GetPeriods();
        QVERIFY(!rig->ctx.bFivePeriods);
        QCOMPARE(rig->ctx.arrPeriodIDs.size(), 4);
        QCOMPARE(loader.takeCombos().value(WindowControl::Periods).items.size(), 4);
        QVERIFY(loader.takeCombos().isEmpty());

        // While the auctioneer edits, the list is left alone.
        const int asked = server.requestCount();
        rig->ctx.bPeriodEdited = true;
        loader.GetPeriods();
        QCOMPARE(server.requestCount(), asked);
        rig->ctx.bPeriodEdited = false;
        rig->ctx.iSectionID = -1;
        loader.GetPeriods();
        QCOMPARE(rig->statuses.last(), QStringLiteral("Не выбрана секция"));
        QCOMPARE(server.requestCount(), asked);
    }

    void clients_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<QString>("buy");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("clientsButton");

        const QString one = QStringLiteral("ID_CLIENT=11|NAME_CLIENT=Клиент А|IS_REZIDENT=1");
        const QString two = QStringLiteral("ID_CLIENT=12|NAME_CLIENT=Клиент Б|IS_REZIDENT=0");
        QTest::newRow("buyer with one client") << 1 << QStringList{one} << "Клиент А(11) @0 off" << " @-1 off" << true;
        QTest::newRow("buyer with two clients") << 1 << QStringList{one, two} << "Клиент А(11), Клиент Б(12) @0"
                                                << " @-1 off" << true;
        QTest::newRow("buyer without clients") << 1 << QStringList() << " @-1 off" << " @-1 off" << false;
        QTest::newRow("seller with one client") << 2 << QStringList{one} << " @-1 off" << "Клиент А(11) @0" << false;
        QTest::newRow("seller without clients") << 2 << QStringList() << " @-1 off" << " @-1 off" << false;
    }

    void clients()
    {
        QFETCH(int, side);
        QFETCH(QStringList, clients);
        QFETCH(QString, buy);
        QFETCH(QString, edit);
        QFETCH(bool, clientsButton);
        rig->ctx.iSalerBuyerState = side;
        // The exchange refuses an empty client list.
        if (clients.isEmpty())
            answer(QStringLiteral("GetBuyerClients"), false, QString(), QStringLiteral("Клиенты не найдены"), 4);
        else
            answer(QStringLiteral("GetBuyerClients"), true, records(clients));
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        loader.GetBuyerClients();
        QCOMPARE(requestOf(server), QStringLiteral("ID_SESSION=7|ID_NAPRAV=%1#").arg(side));
        QCOMPARE(describe(loader.combo(WindowControl::BidClient)), buy);
        QCOMPARE(describe(loader.combo(WindowControl::CorrectionClient)), edit);
        QCOMPARE(describe(loader.combo(WindowControl::Period3Client)), edit);
        QCOMPARE(loader.combo(WindowControl::ClientsList).items.size(), clients.size());
        QCOMPARE(loader.controls().enabled.value(WindowControl::ClientsListButton, false), clientsButton);
        QCOMPARE(state.FClients.size(), clients.size() * 3);
        if (!clients.isEmpty())
            QCOMPARE(state.FClients.mid(0, 3), (QStringList{"11", "Клиент А", "1"}));
    }

    void currencies()
    {
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        answer(QStringLiteral("GetAllCurrency"), true,
               records({QStringLiteral("CODE_VAL=933|VAL_NAME_ENG=byn|PRECISION=2|IS_NATIONAL_CURRENCY=1|IS_PREFFERED=0"),
                        QStringLiteral("CODE_VAL=840|VAL_NAME_ENG=Usd|PRECISION=2|IS_NATIONAL_CURRENCY=0|IS_PREFFERED=1")}));
        QVERIFY(loader.GetCurrencyList());
        QCOMPARE(requestOf(server), QStringLiteral("ID_SESSION=7"));
        QCOMPARE(lists().slCurrencies.lines(),
                 (QStringList{"933", "BYN", "2", "1", "0", "840", "USD", "2", "0", "1"}));
        QCOMPARE(describe(loader.combo(WindowControl::LotsCurrency)),
                 QStringLiteral("Валюта заявки(-1), byn(933), Usd(840) @0"));
        QCOMPARE(loader.combo(WindowControl::OwnDemandsCurrency).items.size(), 3);
        QCOMPARE(loader.combo(WindowControl::AddressCurrency).items.size(), 3);
        QCOMPARE(describe(loader.combo(WindowControl::DealsDisplayCurrency)),
                 QStringLiteral("Валюта сделки(-1), byn(933), Usd(840) @0"));

        // Session currencies: the preferred one is selected.
        answer(QStringLiteral("GetSessionCurrency"), true,
               records({QStringLiteral("CODE_VAL=933|VAL_NAME_ENG=byn|PRECISION=2|IS_NATIONAL_CURRENCY=1|IS_PREFFERED=0"),
                        QStringLiteral("CODE_VAL=840|VAL_NAME_ENG=usd|PRECISION=2|IS_NATIONAL_CURRENCY=0|IS_PREFFERED=1"),
                        QStringLiteral("CODE_VAL=978|VAL_NAME_ENG=eur|PRECISION=2|IS_NATIONAL_CURRENCY=0|IS_PREFFERED=0")}));
        QVERIFY(loader.GetSessionCurrencyList());
        QCOMPARE(describe(loader.combo(WindowControl::DealsCurrency)), QStringLiteral("byn(933), usd(840), eur(978) @1"));
        QCOMPARE(lists().slSessionCurrencies.value(6), QStringLiteral("USD"));

        answer(QStringLiteral("GetAllKurVal"), true, records({QStringLiteral("VAL_IN=usd|VAL_OUT=byn|COUNT_IN=1|COUNT_OUT=3")}));
        QVERIFY(loader.GetCurrencyCrossCourses());
        QCOMPARE(lists().slCrossCourses.lines(), (QStringList{"USD", "BYN", "1", "3"}));

        answer(QStringLiteral("GetAllCurrency"), false, QString(), QStringLiteral("Валюты не найдены"), 4);
        QVERIFY(!loader.GetCurrencyList());
        QCOMPARE(rig->statuses.last(), QStringLiteral("Валюты не найдены"));
    }

    void marketTypes_data()
    {
        QTest::addColumn<int>("sessionType");
        QTest::addColumn<QString>("response");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("export preselected, type 10")
            << 10 << "ID_MARKET_TYPE=INTERNAL|MARKET_TYPE_NAME=Внутренний#ID_MARKET_TYPE=EXPORT|MARKET_TYPE_NAME=Экспорт"
            << 2 << true;
        QTest::newRow("no EXPORT: no selection") << 10 << "ID_MARKET_TYPE=INTERNAL|MARKET_TYPE_NAME=Внутренний" << -1
                                                << true;
        QTest::newRow("other session types: locked") << 7 << "ID_MARKET_TYPE=EXPORT|MARKET_TYPE_NAME=Экспорт" << 1
                                                     << false;
    }

    void marketTypes()
    {
        QFETCH(int, sessionType);
        QFETCH(QString, response);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        rig->ctx.iSessionTypeID = sessionType;
        answer(QStringLiteral("GetDealsTypeMarket"), true, records(response.split(u'#')));
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        QVERIFY(loader.GetMarketTypes());
        const ComboContent demands = loader.combo(WindowControl::LotsMarketType);
        const ComboContent deals = loader.combo(WindowControl::DealsMarketType);
        QCOMPARE(demands.items.first().text, QStringLiteral("Все"));
        QCOMPARE(demands.items.first().id, -1);
        QCOMPARE(demands.selected, selected);
        QCOMPARE(demands.enabled, enabled);
        QCOMPARE(deals.texts(), demands.texts());
        QCOMPARE(deals.selected, 0);
        QCOMPARE(deals.enabled, enabled);
        QCOMPARE(lists().slMarketTypes.count(), (demands.items.size() - 1) * 2);
    }

    void windowLists()
    {
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        answer(QStringLiteral("GetAllDelivery"), true, records({QStringLiteral("DELIVERY_TERMS=FCA|STAT_DELIV=3")}));
        QVERIFY(loader.GetDeliveryConditions());
        QCOMPARE(state.FDeliveryConditions.size(), 1);
        QCOMPARE(state.FDeliveryConditions.first().id, 3);

        // A successful call with no record still ends the program; the check is on the list.
        answer(QStringLiteral("GetVolumes"), true, QString());
        lists().slDeliveryPeriods.append(QStringList{"1", "в течение 10 дней", "0", "10"});
        QCOMPARE(loader.loadWindowLists(),
                 QStringLiteral("Возникла ошибка при получении объёмов поставки. Пожалуйста, перезапустите программу."));
        QVERIFY(rig->statuses.isEmpty() && rig->boxes.isEmpty());
        lists() = ReferenceLists();
        QCOMPARE(loader.loadWindowLists(),
                 QStringLiteral("Возникла ошибка при получении сроков поставки. Пожалуйста, перезапустите программу."));

        answer(QStringLiteral("GetPaymentConditions"), true,
               records({QStringLiteral("ID_PAYMENT_CONDITION=1|ID_VOLUME=1|ID_PAYMENT_TYPE=3|ID_MOMENT_PREPAYMENT=|ID_MOMENT_DELAY=2")}));
        QVERIFY(loader.GetPaymentConditionList());
        QCOMPARE(lists().slPaymentConditions.lines(), (QStringList{"1", "1", "3", "", "2"}));
    }

    void finance()
    {
        ReferenceDataLoader loader(rig->gateway, rig->ctx, state);
        answer(QStringLiteral("GetAllFinance"), true,
               records({QStringLiteral("ID_FINANCE=1|NAME_FINANCE=Собственные"), QStringLiteral("ID_FINANCE=2|NAME_FINANCE=Кредит")}));
        QCOMPARE(describe(loader.FGetAllFinance(55, 1)), QStringLiteral("Собственные(1), Кредит(2) @1"));
        QCOMPARE(requestOf(server), QStringLiteral("ID_DEMAND=55|"));
        QCOMPARE(state.iFinanceCount, 2);
        answer(QStringLiteral("GetAllFinance"), false, QString(), QStringLiteral("Нет"), 4);
        QCOMPARE(describe(loader.FGetAllFinance(55, 1)), QStringLiteral(" @-1"));
        QCOMPARE(state.iFinanceCount, 0);
    }

    void filters_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("expected");
        const QString full = QStringLiteral("Все(0), Встречные(1), Скорректированные(3), Торгуемые(2), Наблюдаемые(6), "
                                            "Многобазисные(7), С корректируемой ценой(8) @0");
        for (int role : {1, 3, 4, 8, 10})
            QTest::newRow(qPrintable(QStringLiteral("role %1").arg(role))) << role << 1 << 2 << full;
        QTest::newRow("seller in period 1: own lots") << 5 << 1 << 2
                                                      << "Все(0), Свои на продажу(4), Скорректированные(3), Наблюдаемые(6), "
                                                         "Многобазисные(7), С корректируемой ценой(8) @1";
        QTest::newRow("seller in period 2: all") << 6 << 2 << 2
                                                 << "Все(0), Свои на продажу(4), Скорректированные(3), Наблюдаемые(6), "
                                                    "Многобазисные(7), С корректируемой ценой(8) @0";
        QTest::newRow("buyer in period 1: all") << 6 << 1 << 1
                                                << "Все(0), Свои на покупку(5), Скорректированные(3), Наблюдаемые(6), "
                                                   "Многобазисные(7), С корректируемой ценой(8) @0";
        QTest::newRow("other role") << 2 << 1 << 2 << "Все(0), Наблюдаемые(6) @0";
    }

    void filters()
    {
        QFETCH(int, role);
        QFETCH(int, period);
        QFETCH(int, side);
        QFETCH(QString, expected);
        QCOMPARE(describe(ReferenceDataLoader::FillDemandFilter(role, period, side)), expected);
    }

    void otherFilters()
    {
        QCOMPARE(describe(ReferenceDataLoader::FillDemandFilterAdr()),
                 QStringLiteral("Все(0), Одобрены(9), Не одобрены(10), Не рассмотрены(11) @0"));
        QCOMPARE(describe(ReferenceDataLoader::FillDealFilter(5)), QStringLiteral("Свои(1) @0"));
        QCOMPARE(describe(ReferenceDataLoader::FillDealFilter(6)), QStringLiteral("Свои(1) @0"));
        QCOMPARE(describe(ReferenceDataLoader::FillDealFilter(4)), QStringLiteral("Все(0), Реестр неблагонадежных(3) @0"));
        QCOMPARE(describe(ReferenceDataLoader::FillDealFilter(9)), QStringLiteral("Все(0), Реестр неблагонадежных(3) @0"));
    }

    void startupEndsWithoutSessions()
    {
        SessionContext &ctx = rig->ctx;
        ctx = SessionContext();
        ctx.iSectionID = 2;
        SessionChoice choice(rig->gateway, rig->reporter, ctx);
        ReferenceDataLoader loader(rig->gateway, ctx, state);
        QStringList fatal;
        struct Window : StartupView
        {
            QStringList &fatalTexts;
            explicit Window(QStringList &f) : fatalTexts(f) {}
            void fatal(const QString &t) override { fatalTexts << t; }
        } ui(fatal);
        answer(QStringLiteral("GetSessions"), false, QString(), QStringLiteral("Торговые сессии не найдены"), 4);
        StartupSteps steps(rig->gateway, rig->reporter, ctx, state, choice, loader, ui);
        QCOMPARE(steps.run(), StartupResult::Terminate);
        QCOMPARE(fatal, QStringList{QStringLiteral("Не найдены торговые сессии. Программа будет завершена!")});

        fatal.clear();
        answer(QStringLiteral("GetSessions"), true,
               records({QStringLiteral("ID_SESSION=1|NAME_SESSION=A"), QStringLiteral("ID_SESSION=2|NAME_SESSION=B")}));
        StartupSteps again(rig->gateway, rig->reporter, ctx, state, choice, loader, ui);
        QCOMPARE(again.run(), StartupResult::Terminate);
        QCOMPARE(fatal, QStringList{QStringLiteral("Торговая сессия не выбрана. Программа будет завершена!")});
        QCOMPARE(server.requestCount() > 0, true);
    }

    // The start-up sequence from the session choice on, against a real exchange.
    void startupAgainstTheExchange_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("buyClients");
        QTest::addColumn<QString>("editClients");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("buyer with two clients") << "buyer1" << 6 << 1
                                                << "ООО «ТимберЭкспорт», Holzhandel Nord GmbH" << "" << QStringList();
        QTest::newRow("buyer with one client") << "buyer2" << 6 << 1 << "ЗАО «Деревообработка-Плюс»" << ""
                                               << QStringList();
        QTest::newRow("seller") << "seller1" << 5 << 2 << "" << "ООО «Северолес»" << QStringList();
        // The exchange's own firm has no clients or branches by design: nothing to tell.
        QTest::newRow("auctioneer") << "makler" << 4 << 2 << "" << "" << QStringList();
        QTest::newRow("observer") << "observer" << 1 << 2 << "" << "" << QStringList();
    }

    void startupAgainstTheExchange()
    {
        QFETCH(QString, user);
        QFETCH(int, role);
        QFETCH(int, side);
        QFETCH(QString, buyClients);
        QFETCH(QString, editClients);
        QFETCH(QStringList, statuses);

        if (!exchange.isRunning())
            QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        SessionTestRig real(exchange.baseUrl());
        SessionContext &ctx = real.ctx;
        ctx.strSessionKey = loginToExchange(exchange.baseUrl(), user);
        QVERIFY(!ctx.strSessionKey.isEmpty());
        ctx.iCurRole = role;
        ctx.dPriceStep = -1;
        TradingState st;
        SessionChoice choice(real.gateway, real.reporter, ctx);
        ReferenceDataLoader loader(real.gateway, ctx, st);

        // The window around the start-up: what it is handed is recorded.
        struct Window : StartupView
        {
            SessionTestRig &real;
            SessionContext &ctx;
            TradingState &st;
            SessionChoice &choice;
            ReferenceDataLoader &loader;
            WindowCombos applied;
            WindowPatch patch;
            QStringList fatalTexts;
            QList<TimerAction> timerActions;
            bool finished = false;

            Window(SessionTestRig &r, SessionContext &c, TradingState &s, SessionChoice &ch, ReferenceDataLoader &l)
                : real(r), ctx(c), st(s), choice(ch), loader(l)
            {
            }
            bool showSessionChooser() override
            {
                const ComboContent sessions = choice.cbSessions();
                return choice.btnInputClick(sessions.selected);
            }
            void fatal(const QString &t) override { fatalTexts << t; }
            void infoBox(const QString &t) override { fatalTexts << t; }
            void timers(TimerAction a) override { timerActions << a; }
            void apply(const WindowPatch &p) override { patch.merge(p); }
            void applyCombos(const WindowCombos &c, const WindowPatch &p) override
            {
                for (auto it = c.cbegin(); it != c.cend(); ++it)
                    applied.insert(it.key(), it.value());
                patch.merge(p);
            }
            bool getCurPeriodState() override
            {
                PeriodStateView view;
                view.periodNames = applied.value(WindowControl::Periods).texts();
                return GetCurPeriodState(real.gateway, view, ctx, st).result;
            }
            bool finishWindow() override
            {
                finished = loader.GetDeliveryConditions() && loader.loadWindowLists().isEmpty();
                return finished;
            }
        } ui(real, ctx, st, choice, loader);
        const WindowCombos &applied = ui.applied;
        const WindowPatch &patch = ui.patch;
        const QStringList &fatal = ui.fatalTexts;
        const QList<TimerAction> &timers = ui.timerActions;
        const bool &finished = ui.finished;
        StartupSteps steps(real.gateway, real.reporter, ctx, st, choice, loader, ui);
        QCOMPARE(steps.run(), StartupResult::Continue);
        QVERIFY2(fatal.isEmpty(), qPrintable(fatal.join(u'\n')));
        QVERIFY2(real.boxes.isEmpty(), qPrintable(real.boxes.join(u'\n')));
        QVERIFY(finished);

        // The first of the two sessions: activated, trading period 2 waiting.
        QCOMPARE(ctx.iSessionID, 1);
        QCOMPARE(ctx.iSessionTypeID, 10);
        QCOMPARE(ctx.iCurSessionStage, 15);
        QCOMPARE(patch.captions.value(WindowControl::SessionName),
                 QStringLiteral("С е с с и я:  Торговая сессия № 1 (внешний рынок)"));
        QCOMPARE(patch.checked.value(WindowControl::DepositAdmission, true), false);
        QCOMPARE(patch.enabled.value(WindowControl::CloseSession, false), role == 4);
        QVERIFY(ctx.bFivePeriods);
        QCOMPARE(ctx.arrPeriodTimes.at(0), QStringLiteral("00:15:00"));
        QCOMPARE(ctx.iCurPeriod, 2);
        QCOMPARE(ctx.iPeriodState, 0);
        QCOMPARE(ctx.iLoadStage, 4);
        QCOMPARE(ctx.dPriceStep, 2.0);
        QCOMPARE(ctx.iSalerBuyerState, side);
        QCOMPARE(st.arrRequestFrequency[2], 2);
        QCOMPARE(st.arrRequestFrequency[3], 10);
        QCOMPARE(st.arrRequestFrequency[4], 2);

        QCOMPARE(applied.value(WindowControl::LotsCurrency).items.size(), 6);
        QCOMPARE(applied.value(WindowControl::DealsCurrency).items.size(), 5);
        const ComboContent deals = applied.value(WindowControl::DealsCurrency);
        QCOMPARE(deals.items.at(deals.selected).id, 840);
        const ComboContent market = applied.value(WindowControl::LotsMarketType);
        QCOMPARE(market.items.at(market.selected).text, QStringLiteral("Экспорт"));
        QVERIFY(market.enabled);
        QCOMPARE(applied.value(WindowControl::Periods).items.at(1).text, QStringLiteral("Торги"));

        const ComboContent buy = applied.value(WindowControl::BidClient);
        QCOMPARE(buy.texts().join(QStringLiteral(", ")), buyClients);
        QCOMPARE(buy.enabled, buy.items.size() > 1);
        QCOMPARE(patch.enabled.value(WindowControl::ClientsListButton, false), side == 1);
        const ComboContent edit = applied.value(WindowControl::CorrectionClient);
        QCOMPARE(edit.texts().join(QStringLiteral(", ")), editClients);
        QCOMPARE(edit.enabled, !editClients.isEmpty());

        QCOMPARE(st.gridCaption(QStringLiteral("grdPoroda")), QStringLiteral("Порода"));
        QCOMPARE(st.gridCaption(QStringLiteral("GRDSIZE")), QStringLiteral("Длина, м"));
        QCOMPARE(st.gridCaption(QStringLiteral("grdMissing")), QString());
        QCOMPARE(st.FCaptions.mid(0, 3), (QStringList{"1", "lblPoroda", "Порода"}));
        QCOMPARE(st.FCaptions.size(), 90);
        QCOMPARE(st.lists.slBranches.isEmpty(), buyClients.isEmpty() && editClients.isEmpty());
        QCOMPARE(st.lists.slPaymentMoments.count(), 12);
        QCOMPARE(describe(loader.FGetAllFinance(1, 0)).left(22), QStringLiteral("Собственные средства(1"));
        QCOMPARE(real.statuses, statuses);
    }
};

QTEST_GUILESS_MAIN(TestReferenceData)
#include "tst_referencedata.moc"
