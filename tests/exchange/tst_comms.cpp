// Traders list, messages and deposits on the demo session: who receives a message and
// how each reader's counter moves, what each role may see of the traders, and deposit
// control on bids with the amounts the deposit page shows.
#include "BiddingFixture.h"

#include "engine/Deposits.h"
#include "engine/Traders.h"
#include "engine/TradeLimits.h"

using namespace bidtest;

namespace {

// Every login the delivery test polls after a send, in that order. Each reader, the sender
// included, is checked for its new-message count and for the records it receives.
const QStringList kReaders{"makler", "broker", "regulator", "buyer1", "buyer2", "buyer3", "seller1", "observer"};

} // namespace

// Each test starts from a freshly opened fixture session in init and closes it in cleanup, so
// sends, bids and deposit edits in one test do not carry into the next.
class TestComms : public QObject
{
    Q_OBJECT

    Fixture f;

    // Asks GetPeriodState, as login, for the number of messages newer than afterId. A failed
    // answer aborts the whole run through qFatal instead of failing one test. A record without
    // COUNT_NEW_MSG yields -1, which no expected count equals.
    int newCount(const QString &login, qint64 afterId = 0)
    {
        const Answer a = f.trade(login, "GetPeriodState", f.request({{"ID_MSG", QString::number(afterId)}}));
        if (!a.result())
            qFatal("GetPeriodState: %s", qPrintable(a.errMsg()));
        return a.one().intValue("COUNT_NEW_MSG", -1);
    }
    // Returns the records ReceiveMessage gives login after afterId, with 0 asking from the start.
    // delivery relies on a second call from the returned ID_MSG coming back empty.
    QVector<wire::ResponseRecord> receive(const QString &login, qint64 afterId = 0)
    {
        const Answer a = f.trade(login, "ReceiveMessage", f.request({{"ID_MSG", QString::number(afterId)}}));
        if (!a.result())
            qFatal("ReceiveMessage: %s", qPrintable(a.errMsg()));
        return a.records();
    }
    // ID_FIRM is appended only for a non-empty firm. Firm messages therefore carry ID_TO "0" plus
    // ID_FIRM, and every other send omits the firm item.
    Answer send(const QString &login, const QString &to, const QString &text, const QString &firm = {})
    {
        Items items{{"ID_TO", to}, {"MSG_TEXT", text}};
        if (!firm.isEmpty())
            items << qMakePair(QStringLiteral("ID_FIRM"), firm);
        return f.trade(login, "SendMessage", f.request(items));
    }
    // Trader id of a login as a decimal string, so it compares directly with the ID_FROM, ID_TO
    // and ID_TRADER texts in answers.
    QString id(const QString &login) { return QString::number(f.traderId(login)); }

    // Returns (free, locked) for the client in session 1, aborting the run if free plus locked
    // differs from full_amount. Every test reading a deposit thereby also checks that invariant:
    // free 900 and locked 100 must come with full 1000.
    QPair<qint64, qint64> deposit(qint64 client)
    {
        const SqlResult d = f.sql("SELECT free_amount, locked_amount, full_amount FROM deposits WHERE session_id = 1 "
                                  "AND client_id = ?",
                                  {client});
        if (d.value(0, 0).toLongLong() + d.value(0, 1).toLongLong() != d.value(0, 2).toLongLong())
            qFatal("free + locked differs from the full deposit");
        return {d.value(0, 0).toLongLong(), d.value(0, 1).toLongLong()};
    }
    // The deposit tests bid on this lot: the lowest-numbered lot of session 1 with currency_code
    // 933.
    int nationalLot()
    {
        return f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 933 ORDER BY num_lot LIMIT 1")
            .scalar()
            .toInt();
    }

private slots:
    // Runs once before all tests. Without a database folder, or if prepare fails, no later init
    // could open a session.
    void initTestCase()
    {
        QString error;
        QVERIFY(!f.dbs.folder().isEmpty());
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    // Emptying messages after opening makes every count below start at zero instead of including
    // the greeting the demo stores.
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        f.sql("DELETE FROM messages"); // the demo's greeting
    }
    void cleanup() { f.close(); }

    // Each row sends one message and lists who must see it as new. The sender is never listed,
    // because delivery expects him to get his message back once without it ever counting as new.
    void delivery_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("to");   // a login, "firm:<login>", "all" or "auctioneer"
        QTest::addColumn<QStringList>("receivers"); // readers besides the sender who get it
        QTest::addColumn<QString>("fromId"); // "auctioneer" or "sender"

        const QStringList staff{"makler", "broker", "regulator"};
        // Messages from the auctioneer to one trader or to a firm also reach broker and regulator,
        // besides the addressee.
        QTest::newRow("auctioneer to one trader") << "makler" << "buyer1" << QStringList{"broker", "regulator", "buyer1"}
                                                  << "auctioneer";
        QTest::newRow("auctioneer to a firm") << "makler" << "firm:buyer2"
                                              << QStringList{"broker", "regulator", "buyer2"} << "auctioneer";
        QTest::newRow("auctioneer to all") << "makler" << "all"
                                           << QStringList{"broker", "regulator", "buyer1", "buyer2", "buyer3",
                                                          "seller1", "observer"}
                                           << "auctioneer";
        QTest::newRow("trader to the auctioneer") << "buyer1" << "auctioneer" << staff << "sender";
        // A broker writing to the auctioneer reaches makler and regulator. The broker himself only
        // gets it back as sender.
        QTest::newRow("broker to the auctioneer") << "broker" << "auctioneer" << QStringList{"makler", "regulator"}
                                                  << "sender";
    }

    void delivery()
    {
        QFETCH(QString, sender);
        QFETCH(QString, to);
        QFETCH(QStringList, receivers);
        QFETCH(QString, fromId);

        // Maps the row's target to the wire id: "all" gives -1, "auctioneer" -2, a firm target 0,
        // and a login its trader id. For example, "firm:buyer2" sends ID_TO 0 with ID_FIRM set to
        // buyer2's firm.
        QString toId = to == "all" ? "-1" : to == "auctioneer" ? "-2" : to.startsWith("firm:") ? "0" : id(to);
        // mid(5) drops the five-character "firm:" prefix to get the login whose firm is addressed.
        const QString firm = to.startsWith("firm:") ? QString::number(f.firmOf(to.mid(5))) : QString();
        // The text holds a tab and Cyrillic letters, so comparing it on receipt shows both survive
        // the round trip unchanged.
        const Answer sent = send(sender, toId, "Проверка\tсвязи", firm);
        QVERIFY2(sent.result(), qPrintable(sent.errMsg()));

        for (const QString &reader : kReaders) {
            const bool gets = receivers.contains(reader);
            // The count is taken before receive, since receiving marks the message read. Receivers
            // see exactly 1; everyone else, the sender included, sees 0.
            QCOMPARE(newCount(reader), gets ? 1 : 0);
            const auto got = receive(reader);
            // The sender also gets one record back, although it never counted as new for him.
            QCOMPARE(got.size(), gets || reader == sender ? 1 : 0);
            if (!got.isEmpty()) {
                QCOMPARE(got.first().value("MSG_TEXT"), QString("Проверка\tсвязи"));
                // Messages from the auctioneer arrive with ID_FROM -2 instead of his trader id.
                // Other senders appear under their own id.
                QCOMPARE(got.first().value("ID_FROM"), fromId == "auctioneer" ? QString("-2") : id(sender));
                // A firm message comes back with ID_TO -3 rather than the 0 it was sent with. All
                // other messages keep the id they were sent to.
                QCOMPARE(got.first().value("ID_TO"), to.startsWith("firm:") ? QString("-3") : toId);
                // Received once: nothing new after it, nothing more from its id on.
                QVERIFY(receive(reader, got.first().intValue("ID_MSG", 0)).isEmpty());
            }
            // The count asked from id 0 drops to 0 once received, so the read state is kept on the
            // server and not only through the afterId the terminal passes.
            QCOMPARE(newCount(reader), 0);
        }
    }

    // Each row is a send that must fail with errCode and store nothing. Forbidden sender/target
    // pairs expect 3, a target that is the sender or unknown expects 6, and a zero target or
    // unusable text expects 7.
    void refusedSends_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("errCode");

        QTest::newRow("trader to another firm's trader") << "buyer1" << "buyer2" << "привет" << 3;
        QTest::newRow("trader to all") << "buyer1" << "-1" << "привет" << 3;
        QTest::newRow("observer") << "observer" << "-2" << "привет" << 3;
        QTest::newRow("regulator") << "regulator" << "-2" << "привет" << 3;
        QTest::newRow("auctioneer to nobody") << "makler" << "0" << "привет" << 7;
        QTest::newRow("auctioneer to himself") << "makler" << "makler" << "привет" << 6;
        QTest::newRow("auctioneer to an unknown id") << "makler" << "999999" << "привет" << 6;
        // Text made of spaces only is refused like empty text.
        QTest::newRow("empty text") << "makler" << "-1" << "  " << 7;
        // One character longer than limits::kStoredText, so the refusal comes at the first length
        // over the limit.
        QTest::newRow("text over the limit") << "makler" << "-1"
                                             << QString(limits::kStoredText + 1, u'я') << 7;
    }

    void refusedSends()
    {
        QFETCH(QString, sender);
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(int, errCode);
        // A target starting with a letter is a login and is replaced by its trader id. Numeric
        // targets such as "-1", "0" or "999999" are sent as they stand.
        const bool login = !to.isEmpty() && to.at(0).isLetter();
        const Answer a = send(sender, login ? id(to) : to, text);
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), errCode);
        QVERIFY(!a.errMsg().isEmpty());
        // init emptied the messages table, so a count of 0 shows the refused send wrote nothing.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM messages").scalar().toInt(), 0);
    }

    // Several messages: the counter follows what the terminal has, a batch comes in order.
    void counterFollowsTheNewestReceived()
    {
        // Three messages from the auctioneer to buyer1, none received yet.
        for (const char *text : {"один", "два", "три"})
            QVERIFY(send("makler", id("buyer1"), text).result());
        QCOMPARE(newCount("buyer1"), 3);
        const auto all = receive("buyer1");
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(2).value("MSG_TEXT"), QString("три"));
        // ID_MSG grows with sending order, so the batch comes oldest first.
        QVERIFY(all.at(0).intValue("ID_MSG", 0) < all.at(1).intValue("ID_MSG", 0));
        // Counting from the newest received id gives 0: the counter counts only messages after the
        // id the terminal passes.
        QCOMPARE(newCount("buyer1", all.at(2).intValue("ID_MSG", 0)), 0);
        QVERIFY(send("makler", "-1", "четыре").result());
        // A broadcast sent after that id counts as new for buyer1 as well.
        QCOMPARE(newCount("buyer1", all.at(2).intValue("ID_MSG", 0)), 1);
        // The sender's own message is never new to him.
        QCOMPARE(newCount("makler"), 0);
    }

    // The request string is written by hand here rather than built with f.request.
    void templatesForTheAuctioneer()
    {
        const Answer a = f.trade("makler", "GetMessageTempl", "ID_SOFT=4#");
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        const QStringList texts = a.response().split(u'#', Qt::SkipEmptyParts);
        // Templates come back '#'-separated, four of them. The first holding no '=' shows they are
        // bare texts, not key=value items.
        QCOMPARE(texts.size(), 4);
        QVERIFY(!texts.first().contains(u'='));
        const Answer trader = f.trade("buyer1", "GetMessageTempl", "ID_SOFT=4#");
        QVERIFY(!trader.result());
        QCOMPARE(trader.errCode(), 3);
    }

    // seesList governs both GetInfoTraders and GetActiveTraders. Every login in names must appear
    // among the GetAllTraders ids, and none in notNamed may.
    void tradersByRole_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("seesList");        // GetInfoTraders, GetActiveTraders
        QTest::addColumn<QStringList>("names");    // logins GetAllTraders names
        QTest::addColumn<QStringList>("notNamed");

        // The auctioneer of role 4 is never named by id: his messages come from "Маклер".
        const QStringList everyone{"broker", "buyer1", "buyer2", "buyer3", "seller1", "seller2"};
        // Only the auctioneer's view leaves out observer and regulator. Every other role leaves
        // out makler.
        QTest::newRow("auctioneer") << "makler" << true << everyone << QStringList{"makler", "observer", "regulator"};
        QTest::newRow("broker") << "broker" << true << everyone << QStringList{"makler"};
        QTest::newRow("regulator") << "regulator" << true << everyone << QStringList{"makler"};
        // A buyer is named only himself and the broker, never the other buyers or the sellers.
        QTest::newRow("buyer") << "buyer1" << false << QStringList{"broker", "buyer1"}
                               << QStringList{"makler", "buyer2", "buyer3", "seller1", "seller2"};
        QTest::newRow("seller") << "seller1" << false << QStringList{"broker", "seller1"}
                                << QStringList{"makler", "seller2", "buyer1"};
        // The observer gets a successful GetAllTraders naming none of the six.
        QTest::newRow("observer") << "observer" << false << QStringList{} << everyone;
    }

    void tradersByRole()
    {
        QFETCH(QString, login);
        QFETCH(bool, seesList);
        QFETCH(QStringList, names);
        QFETCH(QStringList, notNamed);
        // Registers exactly three traders in the session, which is why the visible list below
        // holds 3.
        for (const char *who : {"buyer1", "buyer2", "seller1"})
            QVERIFY(f.trade(who, "SetSessionForTrader", f.request({})).result());

        const Answer list = f.trade(login, "GetInfoTraders", f.request({{"CUR_TRADER", "1"}, {"COUNT_TRADERS", "30"}}));
        const Answer active = f.trade(login, "GetActiveTraders", f.request({}));
        QCOMPARE(list.result(), seesList);
        QCOMPARE(active.result(), seesList);
        if (seesList) {
            // With room for 30, all three registered traders come back, so the total and the page
            // count agree.
            QCOMPARE(list.allCount(), 3);
            QCOMPARE(list.findCount(), 3);
            QStringList logins;
            for (const auto &r : list.records())
                logins << r.value("CURRENT_NAME");
            QVERIFY(logins.contains("buyer2"));
            QVERIFY(!list.records().first().value("FIO").isEmpty());
        } else {
            QCOMPARE(list.errCode(), 3);
            // A refused role gets an empty body from both list operations, not just a failed
            // result.
            QVERIFY(list.response().isEmpty() && active.response().isEmpty());
        }

        const Answer all = f.trade(login, "GetAllTraders", f.request({}));
        QVERIFY2(all.result(), qPrintable(all.errMsg()));
        QSet<QString> ids;
        for (const auto &r : all.records())
            ids << r.value("ID_TRADER");
        for (const QString &n : names)
            QVERIFY2(ids.contains(id(n)), qPrintable(n));
        for (const QString &n : notNamed)
            QVERIFY2(!ids.contains(id(n)), qPrintable(n));
    }

    void tradersPagedAndActive()
    {
        for (const char *who : {"buyer1", "buyer2", "buyer3", "seller1"})
            QVERIFY(f.trade(who, "SetSessionForTrader", f.request({})).result());
        // Four traders are registered. A page starting at trader 3 with size 2 holds the third and
        // fourth, so 2 found out of 4.
        const Answer second = f.trade("makler", "GetInfoTraders", f.request({{"CUR_TRADER", "3"}, {"COUNT_TRADERS", "2"}}));
        QVERIFY(second.result());
        QCOMPARE(second.allCount(), 4);
        QCOMPARE(second.findCount(), 2);

        // IS_ACTIVE of the login in makler's GetActiveTraders, or -1 when the login has no row
        // there.
        auto activeOf = [&](const QString &login) {
            for (const auto &r : f.trade("makler", "GetActiveTraders", f.request({})).records())
                if (r.value("ID_TRADER") == id(login))
                    return r.intValue("IS_ACTIVE", -1);
            return -1;
        };
        QCOMPARE(activeOf("buyer1"), 1);
        // Moves the fixture clock one second past Traders::kActiveMs. After that, only a trader
        // who makes a request again counts as active.
        f.clock.advance(Traders::kActiveMs + 1000);
        // This GetPeriodState request refreshes buyer1's activity. buyer2 registered but has sent
        // nothing since the advance, so it drops to 0.
        newCount("buyer1"); // buyer1's terminal polls, buyer2's does not
        QCOMPARE(activeOf("buyer1"), 1);
        QCOMPARE(activeOf("buyer2"), 0);
        // observer never called SetSessionForTrader, so it has no row at all.
        QCOMPARE(activeOf("observer"), -1); // never registered
    }

    // Cost in minor units with its decimals, a percentage share, an optional course (countIn 0
    // meaning none), the deposit's decimals, and the expected share in deposit units.
    void shareOfCost_data()
    {
        QTest::addColumn<qint64>("costUnits");
        QTest::addColumn<int>("costDecimals");
        QTest::addColumn<double>("pct");
        QTest::addColumn<double>("countIn"); // 0: same currency
        QTest::addColumn<double>("countOut");
        QTest::addColumn<int>("depositDecimals");
        QTest::addColumn<qint64>("units");

        // 1234567 units at 2 decimals is 12345.67. 10 % of it is 1234.567, rounded to 1234.57,
        // which is 123457 units.
        QTest::newRow("10 % in one currency") << qint64(1234567) << 2 << 10.0 << 0.0 << 0.0 << 2 << qint64(123457);
        // 5 units is 0.05. Its 10 % is 0.005, and half a unit rounds up to 0.01, which is 1 unit.
        QTest::newRow("half a unit goes up") << qint64(5) << 2 << 10.0 << 0.0 << 0.0 << 2 << qint64(1);
        QTest::newRow("below half goes down") << qint64(4) << 2 << 10.0 << 0.0 << 0.0 << 2 << qint64(0);
        QTest::newRow("fractional share") << qint64(100000) << 2 << 7.5 << 0.0 << 0.0 << 2 << qint64(7500);
        // 1000.00 at 10 % is 100.00. Multiplied by countOut over countIn, 3.2 / 1, it becomes
        // 320.00, which is 32000 units.
        QTest::newRow("through a course") << qint64(100000) << 2 << 10.0 << 1.0 << 3.2 << 2 << qint64(32000);
        // 100.00 times 1 / 3 is 33.333…, kept at 33.33, which is 3333 units.
        QTest::newRow("course dividing by three") << qint64(100000) << 2 << 10.0 << 3.0 << 1.0 << 2 << qint64(3333);
        // 123.45 at 10 % is 12.345. Times 100 it is 1234.5, which rounds half up to 1235 whole
        // units in a currency without decimals.
        QTest::newRow("to a currency without decimals") << qint64(12345) << 2 << 10.0 << 1.0 << 100.0 << 0
                                                        << qint64(1235);
        // A zero share still gives a result, 0, rather than no value.
        QTest::newRow("zero share") << qint64(100000) << 2 << 0.0 << 0.0 << 0.0 << 2 << qint64(0);
    }

    void shareOfCost()
    {
        QFETCH(qint64, costUnits);
        QFETCH(int, costDecimals);
        QFETCH(double, pct);
        QFETCH(double, countIn);
        QFETCH(double, countOut);
        QFETCH(int, depositDecimals);
        QFETCH(qint64, units);
        // The countIn 0 of same-currency rows is passed as no course at all.
        const std::optional<DepositCourse> course =
            countIn > 0 ? std::optional<DepositCourse>(DepositCourse{countIn, countOut}) : std::nullopt;
        QCOMPARE(depositShareUnits(costUnits, costDecimals, pct, course, depositDecimals), std::optional<qint64>(units));
    }

    void shareOutOfRange()
    {
        // The largest unit amount at 100 % through a course of 1e6 leaves the range, so no value
        // comes back.
        QVERIFY(!depositShareUnits(wire::Decimal::kMaxUnits, 2, 100, DepositCourse{1, 1e6}, 2));
        // A course with countIn 0 gives no value instead of a division by zero.
        QVERIFY(!depositShareUnits(100, 2, 10, DepositCourse{0, 1}, 2));
        // A negative percentage gives no value.
        QVERIFY(!depositShareUnits(100, 2, -1, std::nullopt, 2));
    }

    // The free deposit is set to need plus freeDelta, so 0 is exactly enough and -1 is one unit
    // short.
    void depositControl_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<int>("freeDelta"); // free deposit in units against what the bid needs
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("locks");

        // With control off, a bid beyond the free deposit passes and locks nothing.
        QTest::newRow("off, over the free deposit") << 0 << false << -1 << true << false;
        QTest::newRow("on, within") << 1 << false << 0 << true << true;
        QTest::newRow("on, over") << 1 << false << -1 << false << false;
        // An excluded client passes while short, with nothing locked.
        QTest::newRow("on, excluded, over") << 1 << true << -1 << true << false;
    }

    void depositControl()
    {
        QFETCH(int, control);
        QFETCH(bool, excluded);
        QFETCH(int, freeDelta);
        QFETCH(bool, accepted);
        QFETCH(bool, locks);
        QVERIFY(f.setPeriod(2, 3));
        const int num = nationalLot();
        const qint64 client = f.clientOf("buyer1");
        const QString ref = QString::number(f.firmOf("buyer1"));
        QVERIFY(f.trade("makler", "SetNeedControlDeposit", f.request({{"NCD_SIGN", QString::number(control)}}))
                    .result());
        const Answer ex = f.trade("makler", "SetExcludedFDC",
                                  f.request({{"ID_FIRM", ref}, {"ID_CLIENT", QString::number(client)},
                                             {"EXCLUDED_FDC_SIGN", excluded ? "1" : "0"}}));
        QVERIFY2(ex.result(), qPrintable(ex.errMsg()));
        // The needed share is 10 % of the lot's cost, rounded to 2 decimals, in units. For
        // example, a cost of 1000.00 needs 100.00, which is 10000 units.
        const qint64 need = unitsOf(wire::roundMoney(f.costOfSorts(num) * 0.10, 2), 2);
        // full and free are set equal with nothing locked, keeping free plus locked equal to full
        // so deposit() accepts the row.
        f.sql("UPDATE deposits SET full_amount = ?, free_amount = ?, locked_amount = 0 WHERE session_id = 1 AND "
              "client_id = ?",
              {need + freeDelta, need + freeDelta, client});
        const auto before = deposit(client);
        const Answer a = f.bid(num, "buyer1", 0);
        QCOMPARE(a.result(), accepted);
        if (!accepted) {
            QVERIFY(a.errMsg().startsWith("Недостаточно свободного задатка"));
            // The refusal must name the needed amount in the grouped money text the server writes.
            QVERIFY(a.errMsg().contains(wire::Money::fromUnits(need, 2)->toGroupedText()));
        }
        const auto after = deposit(client);
        // A locking bid moves exactly need from free to locked. Otherwise locked stays 0 and free
        // is unchanged.
        QCOMPARE(after.second, locks ? need : 0);
        QCOMPARE(after.first, before.first - (locks ? need : 0));

        // The deposit page shows the same amounts and the control mark.
        const Answer page = f.trade("makler", "GetFirmDepositInfo",
                                    f.request({{"FIRM_NAME_SH", ""}, {"CLIENT_NAME_SH", ""}, {"CUR_RECORD", "1"},
                                               {"COUNT_RECORDS", "60"}}));
        QVERIFY(page.result());
        bool found = false;
        // Only buyer1's client row is checked. Its FREE_DEPOSIT and LOCK_DEPOSIT must equal the
        // table amounts as 2-decimal text, and its exclusion mark must match the row's data.
        for (const auto &r : page.records()) {
            if (r.value("ID_CLIENT") != QString::number(client))
                continue;
            found = true;
            QCOMPARE(r.value("FREE_DEPOSIT"), wire::Decimal::fromUnits(after.first, 2)->toText(2));
            QCOMPARE(r.value("LOCK_DEPOSIT"), wire::Decimal::fromUnits(after.second, 2)->toText(2));
            QCOMPARE(r.intValue("IS_EXCLUDED_FROM_DEPOSIT_CTRL", -1), excluded ? 1 : 0);
        }
        QVERIFY(found);
        // The trader's own period state reports the same control sign the auctioneer set.
        QCOMPARE(f.trade("buyer1", "GetPeriodState", f.request({})).one().intValue("IS_NEED_CONTROL_DEPOSIT", -1),
                 control);
    }

    // Outbid or its deal cancelled, a bid gives its deposit back in full.
    void lockReleased()
    {
        QVERIFY(f.setPeriod(2, 3));
        QVERIFY(f.trade("makler", "SetNeedControlDeposit", f.request({{"NCD_SIGN", "1"}})).result());
        const int num = nationalLot();
        const qint64 c1 = f.clientOf("buyer1"), c2 = f.clientOf("buyer2");
        const auto start1 = deposit(c1), start2 = deposit(c2);
        // With control on, buyer1's bid locks part of his deposit.
        QVERIFY(f.bid(num, "buyer1", 0).result());
        QVERIFY(deposit(c1).second > 0);
        // After buyer2 bids on the same lot, buyer1's pair is back to exactly its start values and
        // buyer2 now holds a lock.
        QVERIFY(f.bid(num, "buyer2", 1).result());
        QCOMPARE(deposit(c1), start1);
        QVERIFY(deposit(c2).second > 0);

        // The clock moves 301 seconds before deals are created, and the query below must then find
        // a deal for the lot.
        f.clock.advance(301 * 1000);
        QVERIFY(f.trade("makler", "Create_Deals_For_Sched", f.request({})).result());
        const QString deal = f.sql("SELECT id FROM deals WHERE lot_id = ?", {f.lotId(num)}).scalar().toString();
        QVERIFY(!deal.isEmpty());
        // While the deal exists, buyer2's lock stays in place.
        QVERIFY(deposit(c2).second > 0); // the deal keeps it
        QVERIFY(f.trade("makler", "DelDeal", f.request({{"ID_DEAL", deal}, {"START_CUR_SIGN", "2"}})).result());
        // Deleting the deal returns buyer2's free and locked amounts to exactly where they
        // started.
        QCOMPARE(deposit(c2), start2);
    }

    void depositPageByRole_data()
    {
        QTest::addColumn<QString>("login");
        // Counted as distinct ID_FIRM values on the first 30 records.
        QTest::addColumn<int>("firms"); // distinct firms listed
        QTest::newRow("auctioneer") << "makler" << 6;
        QTest::newRow("regulator") << "regulator" << 6;
        QTest::newRow("buyer") << "buyer1" << 1;
        QTest::newRow("observer") << "observer" << 0;
    }

    void depositPageByRole()
    {
        QFETCH(QString, login);
        QFETCH(int, firms);
        const Answer page = f.trade(login, "GetFirmDepositInfo",
                                    f.request({{"FIRM_NAME_SH", ""}, {"CLIENT_NAME_SH", ""}, {"CUR_RECORD", "1"},
                                               {"COUNT_RECORDS", "30"}}));
        QVERIFY2(page.result(), qPrintable(page.errMsg()));
        QSet<QString> seen;
        for (const auto &r : page.records())
            seen << r.value("ID_FIRM");
        QCOMPARE(seen.size(), firms);
        // A buyer's single firm must be his own.
        if (login == "buyer1")
            QVERIFY(seen.contains(QString::number(f.firmOf("buyer1"))));
        // Every role's rows fit in 30, so the page holds everything and found equals all.
        QCOMPARE(page.allCount(), page.findCount());
    }

    void depositPagedAndSearched()
    {
        // Builds a GetFirmDepositInfo request as makler with firm and client search texts, a
        // 1-based first record and a page size.
        const auto ask = [&](const QString &firm, const QString &client, int first, int count) {
            return f.trade("makler", "GetFirmDepositInfo",
                           f.request({{"FIRM_NAME_SH", firm}, {"CLIENT_NAME_SH", client},
                                      {"CUR_RECORD", QString::number(first)}, {"COUNT_RECORDS", QString::number(count)}}));
        };
        const Answer all = ask("", "", 1, 30);
        QCOMPARE(all.allCount(), 7);
        // Starting at record 6 with size 5 leaves only records 6 and 7 of 7. The first is the
        // sixth of the full list, index 5.
        const Answer second = ask("", "", 6, 5);
        QCOMPARE(second.allCount(), 7);
        QCOMPARE(second.findCount(), 2);
        QCOMPARE(second.records().first().value("ID_CLIENT"), all.records().at(5).value("ID_CLIENT"));
        // A client search text narrows the list to the single matching client, whose deposit is in
        // USD.
        const Answer byClient = ask("", "holzhandel", 1, 30);
        QCOMPARE(byClient.allCount(), 1);
        QCOMPARE(byClient.records().first().value("NAME_CODE_VAL"), QString("USD"));
        // A firm search text one character over limits::kSearchText is refused.
        QVERIFY(!ask(QString(limits::kSearchText + 1, u'a'), "", 1, 30).result());
    }

    // Each row must fail with its code and leave both the control sign and every exclusion
    // untouched.
    void depositSwitchesForTheAuctioneerOnly_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("errCode");
        QTest::newRow("buyer switches control") << "buyer1" << "SetNeedControlDeposit" << "1" << 3;
        QTest::newRow("regulator switches control") << "regulator" << "SetNeedControlDeposit" << "1" << 3;
        QTest::newRow("buyer excludes") << "buyer1" << "SetExcludedFDC" << "1" << 3;
        QTest::newRow("bad control sign") << "makler" << "SetNeedControlDeposit" << "2" << 7;
        QTest::newRow("bad exclusion sign") << "makler" << "SetExcludedFDC" << "-1" << 7;
    }

    void depositSwitchesForTheAuctioneerOnly()
    {
        QFETCH(QString, login);
        QFETCH(QString, op);
        QFETCH(QString, sign);
        QFETCH(int, errCode);
        const QString client = QString::number(f.clientOf("buyer1"));
        const QString firm = QString::number(f.firmOf("buyer1"));
        // One request carries NCD_SIGN and the exclusion items together, so the same row data
        // serves both operations.
        const Answer a = f.trade(login, op,
                                 f.request({{"NCD_SIGN", sign}, {"ID_FIRM", firm}, {"ID_CLIENT", client},
                                            {"EXCLUDED_FDC_SIGN", sign}}));
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), errCode);
        // need_control_deposit stays 0 and no deposit row is excluded, so a refused call changed
        // nothing.
        QCOMPARE(f.sql("SELECT need_control_deposit FROM sessions WHERE id = 1").scalar().toInt(), 0);
        QCOMPARE(f.sql("SELECT SUM(excluded) FROM deposits").scalar().toInt(), 0);
    }

    // Excluding buyer1's client under buyer2's firm fails with 6, because client and firm must
    // belong together.
    void exclusionNeedsTheClientsOwnFirm()
    {
        const Answer a = f.trade("makler", "SetExcludedFDC",
                                 f.request({{"ID_FIRM", QString::number(f.firmOf("buyer2"))},
                                            {"ID_CLIENT", QString::number(f.clientOf("buyer1"))},
                                            {"EXCLUDED_FDC_SIGN", "1"}}));
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 6);
    }
};

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// a class defined in this .cpp.
QTEST_GUILESS_MAIN(TestComms)
#include "tst_comms.moc"
