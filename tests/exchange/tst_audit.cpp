// The audit trail: every staff and operator action leaves one row, written in the
// transaction of the action (no row without the change, no change without the row), rows
// cannot be changed or removed, and the operator reads them as a table or as CSV.
#include "BiddingFixture.h"

#include "commands/OperatorCommands.h"

#include <QBuffer>

using namespace bidtest;

class TestAudit : public QObject
{
    Q_OBJECT

    Fixture f;

    // Ordered by id, so the list follows the order in which rows were written.
    QStringList actions()
    {
        QStringList all;
        for (const QVariantList &r : f.sql("SELECT action FROM audit_log ORDER BY id").rows)
            all << r.value(0).toString();
        return all;
    }
    int rows() { return f.sql("SELECT COUNT(*) FROM audit_log").scalar().toInt(); }
    Answer ok(const QString &login, const char *op, const Items &items)
    {
        // A failure only warns, with its message; the caller still asserts on result() and sees
        // the reason in the log.
        const Answer a = f.trade(login, op, f.request(items));
        if (!a.result())
            qWarning("%s: %s", op, qPrintable(a.errMsg()));
        return a;
    }

    // An operator command on the test database; its output in `out`.
    int command(const QStringList &args, QString *out = nullptr, const QByteArray &input = {})
    {
        // Standard input is fed from input, and standard output and standard error go to in-memory
        // buffers, so a command can run inside the test without a console.
        QByteArray inBytes = input, outBytes, errBytes;
        QBuffer in(&inBytes), o(&outBytes), e(&errBytes);
        in.open(QIODevice::ReadOnly);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        OperatorCommands commands(&in, &o, &e);
        const int rc = commands.run(args, f.url());
        if (out)
            *out = QString::fromUtf8(outBytes);
        // Standard error is shown only when the command fails.
        if (rc != 0)
            qWarning("%s", errBytes.constData());
        return rc;
    }

    // Makes every audit_log insert fail, as a full disk or a broken connection would.
    void breakTheTrail()
    {
        // Both forms abort every insert into audit_log: SQLite raises inside its trigger, and
        // PostgreSQL needs a trigger function first.
        if (f.db().driver() == SqlDriver::Sqlite) {
            f.sql("CREATE TRIGGER audit_log_broken BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'broken'); "
                  "END");
        } else {
            f.sql("CREATE FUNCTION audit_log_broken() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                  "'broken'; END $$");
            f.sql("CREATE TRIGGER audit_log_broken BEFORE INSERT ON audit_log FOR EACH ROW EXECUTE FUNCTION "
                  "audit_log_broken()");
        }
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
    }
    void cleanup() { f.close(); }

    // A trading day of the auctioneer's: each of his actions is one row in order, with
    // him, his role and address; the traders' own bids and messages are not staff actions.
    void aTradingDayOnRecord()
    {
        const QString lot = QString::number(f.lotId(1));
        QVERIFY(ok("makler", "SetPriceStep", {{"PRICE_STEP", "3"}}).result());
        QVERIFY(ok("makler", "SetTradeTime", {{"TRADE_TIME", "00:10:00"}}).result());
        QVERIFY(ok("makler", "SetPeriodState", {{"ID_PERIOD", "2"}, {"STATE", "3"}}).result());
        // The traders' bids are made here but must not appear among the actions checked below.
        QVERIFY(f.bid(1, "buyer1", 0).result());
        QVERIFY(f.bid(1, "buyer2", 1).result());
        QVERIFY(ok("makler", "DelEngLastBuyDemandById", {{"ID_DEMAND", lot}}).result());
        QVERIFY(ok("makler", "SetPeriodState", {{"ID_PERIOD", "2"}, {"STATE", "2"}}).result());
        QVERIFY(ok("makler", "FixedDeals", {{"ID_TYPE_PERIOD", "2"}}).result());
        // The fixed deal of lot 1, cancelled next with its lot back at the start price.
        const QString deal = f.sql("SELECT id FROM deals WHERE lot_id = ?", {lot}).scalar().toString();
        QVERIFY(ok("makler", "DelDeal", {{"ID_DEAL", deal}, {"START_CUR_SIGN", "1"}}).result());
        QVERIFY(ok("makler", "SendMessage", {{"ID_TO", "-1"}, {"MSG_TEXT", "Перерыв 10 минут"}}).result());
        // A trader's message is not a staff action, so it adds no row.
        QVERIFY(ok("buyer1", "SendMessage", {{"ID_TO", "-2"}, {"MSG_TEXT", "Вопрос"}}).result());
        QVERIFY(ok("makler", "SetNeedControlDeposit", {{"NCD_SIGN", "1"}}).result());
        QVERIFY(ok("makler", "SetExcludedFDC",
                   {{"ID_FIRM", QString::number(f.firmOf("buyer1"))},
                    {"ID_CLIENT", QString::number(f.clientOf("buyer1"))},
                    {"EXCLUDED_FDC_SIGN", "1"}})
                    .result());
        QVERIFY(ok("makler", "SetSessionStage", {{"ID_SESSION_STAGE", "29"}}).result());

        QCOMPARE(actions(), (QStringList{"session.price_step", "session.trade_time", "period.start", "bid.remove",
                                         "period.pause", "deal.fix", "deal.cancel", "message.send", "deposit.control",
                                         "deposit.exclusion", "session.stage"}));
        // DISTINCT over the four columns gives a single row only if every action shares the same
        // actor, role, address and session.
        const SqlResult who = f.sql("SELECT DISTINCT actor_login, actor_role, client_address, session_id FROM audit_log");
        QCOMPARE(who.size(), 1);
        QCOMPARE(who.rows.constFirst(), (QVariantList{"makler", 4, "192.0.2.10", 1}));

        const auto row = [&](const char *action) {
            return f.sql("SELECT object, before_text, after_text FROM audit_log WHERE action = ?", {action}).rows.value(0);
        };
        QCOMPARE(row("session.price_step"), (QVariantList{"", "2", "3"}));
        // Values are stored as text: a trade time of 00:10:00 is recorded as 600 seconds, up from
        // 300.
        QCOMPARE(row("session.trade_time"), (QVariantList{"", "300", "600"}));
        QCOMPARE(row("session.stage"), (QVariantList{"", "15", "29"}));
        // mid(1) drops the object column and keeps only the before and after texts.
        QCOMPARE(row("deposit.exclusion").mid(1),
                 (QVariantList{QStringLiteral("{\"excluded\":0,\"firm\":%1}").arg(f.firmOf("buyer1")),
                               QStringLiteral("{\"excluded\":1,\"firm\":%1}").arg(f.firmOf("buyer1"))}));
        QCOMPARE(row("bid.remove").value(0).toString(), "lot:" + lot);
        QCOMPARE(row("deal.fix").value(0).toString(), "deal:" + deal);
        QCOMPARE(row("deal.cancel").value(0).toString(), "deal:" + deal);
        QVERIFY(row("deal.cancel").value(2).toString().contains("start price"));
        QVERIFY(row("period.pause").value(2).toString().contains("\"state\":2"));
        QVERIFY(row("message.send").value(2).toString().contains("Перерыв 10 минут"));

        // Refused calls change nothing, so they leave nothing.
        QVERIFY(!f.trade("buyer1", "SetPriceStep", f.request({{"PRICE_STEP", "5"}})).result());
        QVERIFY(!f.trade("makler", "SetPriceStep", f.request({{"PRICE_STEP", "500"}})).result());
        // Both refused calls leave the count at the eleven actions listed above.
        QCOMPARE(rows(), 11);
    }

    // Address approvals: one row per lot decided, approved or not.
    void addressDecisionsOnRecord()
    {
        // Period 5 is given a length of one hour and then started, which approval requires.
        QVERIFY(ok("makler", "SetPeriod", {{"ID_PERIOD", "5"}, {"TIME_LENGTH", "01:00:00"}}).result());
        QVERIFY(ok("makler", "SetPeriodState", {{"ID_PERIOD", "5"}, {"STATE", "3"}}).result());
        QVERIFY(ok("makler", "SetAddressDeals", {}).result());
        const int lots = f.sql("SELECT COUNT(*) FROM address_deals").scalar().toInt();
        QVERIFY(lots > 1);
        // One row per address lot, whether approved or declined.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM audit_log WHERE action IN ('address.approve', 'address.decline')")
                     .scalar()
                     .toInt(),
                 lots);
        // Each approve row is joined to its lot through the object 'lot:' followed by the lot id.
        // The comma after the deal id keeps deal 1 from matching 12.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM audit_log a JOIN address_deals d ON a.object = 'lot:' || d.lot_id "
                       "WHERE a.action = 'address.approve' AND a.after_text LIKE '%\"deal\":' || d.deal_id || ',%'")
                     .scalar()
                     .toInt(),
                 f.sql("SELECT COUNT(*) FROM address_deals WHERE status = 1").scalar().toInt());
    }

    // When the record cannot be written the action is not taken either.
    void noChangeWithoutItsRecord_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("state"); // a query whose answer must not move
        QTest::newRow("price step") << "SetPriceStep" << Items{{"PRICE_STEP", "4"}}
                                    << "SELECT price_step_pct FROM sessions WHERE id = 1";
        QTest::newRow("stage") << "SetSessionStage" << Items{{"ID_SESSION_STAGE", "29"}}
                               << "SELECT stage FROM sessions WHERE id = 1";
        QTest::newRow("period start") << "SetPeriodState" << Items{{"ID_PERIOD", "2"}, {"STATE", "3"}}
                                      << "SELECT state FROM periods WHERE session_id = 1 AND is_current = 1";
        QTest::newRow("message") << "SendMessage" << Items{{"ID_TO", "-1"}, {"MSG_TEXT", "всем"}}
                                 << "SELECT COUNT(*) FROM messages";
    }
    void noChangeWithoutItsRecord()
    {
        QFETCH(QString, op);
        QFETCH(Items, items);
        QFETCH(QString, state);
        // Read before the trail is broken, so the comparison shows whether the action changed
        // anything.
        const QVariant before = f.sql(state).scalar();
        breakTheTrail();
        QVERIFY(!f.trade("makler", op, f.request(items)).result());
        QCOMPARE(f.sql(state).scalar(), before);
        QCOMPARE(rows(), 0);
    }

    // The regulator (and the staff) read the session's trail through the service, page
    // by page; traders are refused, and bad bounds change nothing.
    void regulatorReadsTheTrail()
    {
        QVERIFY(ok("makler", "SetPriceStep", {{"PRICE_STEP", "3"}}).result());
        QVERIFY(ok("makler", "SetTradeTime", {{"TRADE_TIME", "00:10:00"}}).result());
        const Answer all = f.trade("regulator", "GetAuditTrail", f.request({}));
        QVERIFY2(all.result(), qPrintable(all.errMsg()));
        QCOMPARE(all.records().size(), 2);
        QCOMPARE(all.records().first().value("ACTION"), QStringLiteral("session.price_step"));
        QCOMPARE(all.records().first().value("LOGIN"), QStringLiteral("makler"));
        QCOMPARE(all.records().first().value("AFTER"), QStringLiteral("3"));
        const QString first = all.records().first().value("ID");
        // AFTER_ID starts after the first record and COUNT 1 limits the page, so only the second
        // record comes back.
        const Answer next = f.trade("regulator", "GetAuditTrail", f.request({{"AFTER_ID", first}, {"COUNT", "1"}}));
        QCOMPARE(next.records().size(), 1);
        QCOMPARE(next.records().first().value("ACTION"), QStringLiteral("session.trade_time"));
        QCOMPARE(f.trade("regulator", "GetAuditTrail", f.request({{"SINCE", "2999-01-01T00:00:00Z"}})).records().size(), 0);
        QVERIFY(f.trade("makler", "GetAuditTrail", f.request({})).result());
        // Error code 7 is a bad bound: a COUNT of 0 or 501, an AFTER_ID that is not a number, or a
        // SINCE that is not a timestamp.
        for (const Items &bad : {Items{{"COUNT", "0"}}, Items{{"COUNT", "501"}}, Items{{"AFTER_ID", "x"}},
                                 Items{{"SINCE", "вчера"}}})
            QCOMPARE(f.trade("regulator", "GetAuditTrail", f.request(bad)).errCode(), 7);
        QVERIFY(!f.trade("buyer1", "GetAuditTrail", f.request({})).result());
    }

    void rowsCannotBeChangedOrRemoved()
    {
        QVERIFY(ok("makler", "SetPriceStep", {{"PRICE_STEP", "3"}}).result());
        // exec must fail for each change, whichever driver is in use.
        QVERIFY(!f.db().exec("UPDATE audit_log SET after_text = '1'").ok);
        QVERIFY(!f.db().exec("UPDATE audit_log SET actor_login = 'broker'").ok);
        QVERIFY(!f.db().exec("DELETE FROM audit_log").ok);
        // TRUNCATE is tried only on PostgreSQL.
        if (f.db().driver() == SqlDriver::PostgreSql)
            QVERIFY(!f.db().exec("TRUNCATE audit_log").ok);
        QCOMPARE(f.sql("SELECT actor_login, after_text FROM audit_log").rows.value(0), (QVariantList{"makler", "3"}));
    }

    // Operator commands are on record as the operator at this machine, never with a secret.
    void operatorCommandsOnRecord()
    {
        const QString firm = QString::number(f.firmOf("buyer1"));
        QCOMPARE(command({"user", "add", "clerk", "--role", "6", "--firm", firm, "--password", "Secret-1"}), 0);
        QCOMPARE(command({"user", "passwd", "clerk", "--password-stdin"}, nullptr, "Secret-2\n"), 0);
        // Adding a user who already exists fails with code 1 and leaves no row, so only two
        // actions are recorded.
        QCOMPARE(command({"user", "add", "clerk", "--role", "6", "--firm", firm, "--password", "x"}), 1);
        QCOMPARE(actions(), (QStringList{"user.add", "user.passwd"}));
        const SqlResult r = f.sql("SELECT actor_role, client_address, object, before_text || after_text FROM audit_log");
        for (const QVariantList &row : r.rows) {
            // Operator commands are recorded with role 0 and the address "local".
            QCOMPARE(row.value(0).toInt(), 0);
            QCOMPARE(row.value(1).toString(), "local");
            QCOMPARE(row.value(2).toString(), "user:clerk");
            // The secrets given and any password hash text must not appear in either the before or
            // the after text.
            QVERIFY(!row.value(3).toString().contains("Secret"));
            QVERIFY(!row.value(3).toString().contains("argon2"));
        }
    }

    void auditCommandFiltersAndQuotes()
    {
        QVERIFY(ok("makler", "SendMessage", {{"ID_TO", "-1"}, {"MSG_TEXT", "Лот \"7\", снят продавцом"}}).result());
        QVERIFY(ok("makler", "SetPriceStep", {{"PRICE_STEP", "3"}}).result());
        // An hour passes between the two price steps, so that --since below can separate them.
        f.clock.advance(3600 * 1000);
        QVERIFY(ok("makler", "SetPriceStep", {{"PRICE_STEP", "4"}}).result());

        QString csv;
        QCOMPARE(command({"audit", "--csv"}, &csv), 0);
        const QStringList lines = csv.split("\r\n");
        QCOMPARE(lines.value(0), "id,time,session,actor,role,address,action,object,before,after");
        // The message's quotes are doubled and its comma stays inside the field.
        QVERIFY2(lines.value(1).contains(",makler,4,192.0.2.10,message.send,message:"), qPrintable(lines.value(1)));
        // The message's own quotes are doubled, and the whole JSON field is quoted, so its comma
        // stays inside it.
        QVERIFY2(lines.value(1).endsWith(R"(,,"{""text"":""Лот \""7\"", снят продавцом"",""to"":-1}")"),
                 qPrintable(lines.value(1)));
        QCOMPARE(lines.size(), 5); // header, three records, the empty rest after the last CRLF

        QString text;
        QCOMPARE(command({"audit"}, &text), 0);
        // The plain form of the same three records has four line breaks.
        QCOMPARE(text.count('\n'), 4);
        // Sixty seconds before now, after the hour jump, so only the second price step is newer;
        // the output then has two lines.
        const QString since = QDateTime::fromMSecsSinceEpoch(f.clock.nowMs() - 60000, Qt::UTC).toString(Qt::ISODate);
        QCOMPARE(command({"audit", "--since", since}, &text), 0);
        QCOMPARE(text.count('\n'), 2);
        // The fields are separated by tabs; the object is empty, and the price step went from 3 to
        // 4.
        QVERIFY(text.contains("session.price_step\t\t3\t4"));
        // No records belong to session 2, so only one line is printed.
        QCOMPARE(command({"audit", "--session", "2"}, &text), 0);
        QCOMPARE(text.count('\n'), 1);

        // Bad arguments end the command with code 2: an unreadable date, session 0, a missing
        // value or an unknown option.
        for (const QStringList &bad : {QStringList{"audit", "--since", "yesterday"}, QStringList{"audit", "--session", "0"},
                                       QStringList{"audit", "--session"}, QStringList{"audit", "--all"}})
            QCOMPARE(command(bad), 2);
    }
};

QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
