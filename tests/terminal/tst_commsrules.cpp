// The messages frame's and the deposit frame's rules without widgets: naming the
// participants, taking a batch of messages (with one reload of the traders), the text
// and recipient of a message, the reply target, the deposit buttons and control mark.
#include "comms/DepositRules.h"
#include "comms/MessageBook.h"

#include <QtTest>

using namespace terminal;

namespace {

// Wraps a list of "KEY=value" strings into a response record; every fixture in this file is built
// through it.
wire::ResponseRecord rec(const QStringList &fields)
{
    return wire::ResponseRecord(fields);
}

// Builds one trader record per id. The firm name and firm id come from the id's last character, so
// "11" and "21" both fall in "Фирма 1" with ID_FIRM=1, while "12" falls in "Фирма 2".
QVector<wire::ResponseRecord> traders(const QStringList &ids)
{
    QVector<wire::ResponseRecord> all;
    for (const QString &id : ids)
        all << rec({"FIO_TRADER=Трейдер " + id, "ID_TRADER=" + id, "NAME_FIRM=Фирма " + id.right(1),
                    "ID_FIRM=" + id.right(1)});
    return all;
}

// Builds one message record with a fixed time of 10:00:00. The from and to fields take either a
// trader id or one of the negative codes that names() below maps: -1 for everyone, -2 for the
// auctioneer.
wire::ResponseRecord message(int id, const QString &from, const QString &to, const QString &text)
{
    return rec({"ID_MSG=" + QString::number(id), "ID_FROM=" + from, "ID_TO=" + to, "MSG_TIME=10:00:00",
                "MSG_TEXT=" + text});
}

} // namespace

class TestCommsRules : public QObject
{
    Q_OBJECT

private slots:
    // Negative ids name the special participants. -3 is a firm and needs its name passed as
    // firmTo. A known trader reads as "trader (firm)". An unknown id, or a firm without a name,
    // gives an empty string.
    void names_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("firmTo");
        QTest::addColumn<QString>("name");
        QTest::newRow("all") << qint64(-1) << "" << "Всем";
        QTest::newRow("auctioneer") << qint64(-2) << "" << "Маклер";
        QTest::newRow("a known trader") << qint64(11) << "" << "Трейдер 11 (Фирма 1)";
        QTest::newRow("an unknown trader") << qint64(99) << "" << "";
        QTest::newRow("a firm") << qint64(-3) << "Фирма 2" << "Фирма: Фирма 2";
        QTest::newRow("a firm without its name") << qint64(-3) << "" << "";
    }
    void names()
    {
        QFETCH(qint64, id);
        QFETCH(QString, firmTo);
        QFETCH(QString, name);
        MessageBook book;
        // The first load returns true because there was no list before it.
        QVERIFY(book.setTraders(traders({"11", "12"}), false));
        QCOMPARE(book.nameOf(id, firmTo), name);
    }

    void tradersRebuiltOnlyWhenAsked()
    {
        MessageBook book;
        // The list is kept in the given order 11, 21, 12, which spans two firms: "Фирма 1" for 11
        // and 21, "Фирма 2" for 12.
        QVERIFY(book.setTraders(traders({"11", "21", "12"}), false));
        QCOMPARE(book.FFirms(), (QStringList{"Фирма 1", "Фирма 2"}));
        // FTraders is flat, with four entries per trader: name, id, firm and activity. Three
        // traders give 12 entries.
        QCOMPARE(book.FTraders().size(), 12);
        QCOMPARE(book.FTraders().mid(0, 4), (QStringList{"Трейдер 11", "11", "Фирма 1", "0"}));
        // Without the rebuild flag a second load returns false and leaves the list as it was,
        // which the three traders still listed under "ВСЕ" confirm.
        QVERIFY(!book.setTraders(traders({"13"}), false));
        QCOMPARE(book.tradersOf("ВСЕ").size(), 3);
        QCOMPARE(book.tradersOf("Фирма 2"), (QVector<QPair<QString, QString>>{{"12", "Трейдер 12"}}));
        QCOMPARE(book.firmIdOf("Фирма 2"), qint64(2));
        // Only trader 21 is known, so only he changes. The unknown id 99 alters none of the
        // entries checked below.
        book.setActivity({rec({"ID_TRADER=21", "IS_ACTIVE=1"}), rec({"ID_TRADER=99", "IS_ACTIVE=1"})});
        // Entry 7 is the fourth field of the second trader (21): indexes 4 to 7 belong to him, and
        // his activity becomes "1". Entry 3 belongs to trader 11, who stays "0".
        QCOMPARE(book.FTraders().at(7), QString("1"));
        QCOMPARE(book.FTraders().at(3), QString("0"));
        // With the flag set the list is rebuilt and the call returns true. An empty firm then
        // lists the one remaining trader.
        QVERIFY(book.setTraders(traders({"13"}), true));
        QCOMPARE(book.tradersOf(QString()).size(), 1);
    }

    // A batch whose second message names a trader known only after the reload: every
    // message once, in order; the newest id follows what was taken.
    void batchWithAnUnknownTrader()
    {
        MessageBook book;
        book.setTraders(traders({"11"}), false);
        const QVector<wire::ResponseRecord> batch{message(5, "-2", "-1", "один"), message(6, "12", "-2", "два"),
                                                  message(7, "-2", "11", "три")};
        // Message 6 names trader 12, who is not yet known, so taking stops there. The return value
        // 1 is that message's index in the batch, and only message 5 is stored.
        const int failed = book.takeMessages(batch, 0);
        QCOMPARE(failed, 1);
        QCOMPARE(book.messageCount(), 1);
        QCOMPARE(book.FLastMessageID(), 5u);
        book.setTraders(traders({"11", "12"}), true);
        // Passing the failed index resumes at message 6. The return value -1 means the whole rest
        // of the batch was taken.
        QCOMPARE(book.takeMessages(batch, failed), -1);
        QCOMPARE(book.messageCount(), 3);
        // FMessages holds five fields per message: id, sender name, recipient name, time and text.
        // mid(5, 5) is therefore the second message.
        QCOMPARE(book.FMessages().mid(5, 5), (QStringList{"6", "Трейдер 12 (Фирма 2)", "Маклер", "10:00:00", "два"}));
        QCOMPARE(book.FLastMessageID(), 7u);
        // The same batch again adds nothing.
        QCOMPARE(book.takeMessages(batch, 0), -1);
        QCOMPARE(book.messageCount(), 3);
    }

    void textToSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // A "\r\n" pair turns into a single blank, not two.
        QTest::newRow("line breaks become blanks") << "a\nb\r\nc" << "a b c";
        QTest::newRow("450 characters cut to 400") << QString(450, u'x') << QString(400, u'x');
        QTest::newRow("plain") << "Торги возобновлены." << "Торги возобновлены.";
    }
    void textToSend()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(MessageBook::textToSend(typed), sent);
    }

    void recipient_data()
    {
        // A hidden "send to all" control means the sender is a trader, and in the row shown the
        // message goes to the auctioneer (-2) whatever the checkbox says. When the control is
        // visible, checked sends to everyone (-1) and unchecked sends to the selected trader,
        // which is 0 if nobody is selected.
        QTest::addColumn<bool>("sendAllVisible");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<qint64>("curTrader");
        QTest::addColumn<qint64>("to");
        QTest::newRow("a trader writes to the auctioneer") << false << false << qint64(11) << qint64(-2);
        QTest::newRow("auctioneer to all") << true << true << qint64(11) << qint64(-1);
        QTest::newRow("auctioneer to the selected trader") << true << false << qint64(11) << qint64(11);
        QTest::newRow("auctioneer with nobody selected") << true << false << qint64(0) << qint64(0);
    }
    void recipient()
    {
        QFETCH(bool, sendAllVisible);
        QFETCH(bool, checked);
        QFETCH(qint64, curTrader);
        QFETCH(qint64, to);
        QCOMPARE(MessageBook::recipientOf(sendAllVisible, checked, curTrader), to);
    }

    // A firm change keeps the chosen trader while the new choice lists him.
    void traderAfterFirmChange_data()
    {
        QTest::addColumn<qint64>("trader");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<qint64>("kept");
        // By the last-character rule, trader 21 belongs to "Фирма 1". So "Фирма 2" drops him,
        // while "ВСЕ" and an empty firm keep him.
        QTest::newRow("all firms keep him") << qint64(21) << "ВСЕ" << qint64(21);
        QTest::newRow("no firm chosen keeps him") << qint64(21) << "" << qint64(21);
        QTest::newRow("his own firm keeps him") << qint64(21) << "Фирма 1" << qint64(21);
        QTest::newRow("another firm drops him") << qint64(21) << "Фирма 2" << qint64(0);
        QTest::newRow("nobody chosen") << qint64(0) << "Фирма 1" << qint64(0);
        QTest::newRow("a trader no longer listed") << qint64(99) << "ВСЕ" << qint64(0);
    }
    void traderAfterFirmChange()
    {
        QFETCH(qint64, trader);
        QFETCH(QString, firm);
        QFETCH(qint64, kept);
        MessageBook book;
        QVERIFY(book.setTraders(traders({"11", "21", "12"}), false));
        QCOMPARE(book.traderAfterFirmChange(trader, firm), kept);
    }

    void reply_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("who");
        // The counterpart is whichever side is not the auctioneer, with the firm in parentheses
        // stripped. Messages with no trader on either side give an empty string.
        QTest::newRow("from a trader") << "Иванов И. И. (Фирма)" << "Маклер" << "Иванов И. И.";
        QTest::newRow("the auctioneer to a trader") << "Маклер" << "Петров П. (Фирма)" << "Петров П.";
        QTest::newRow("the auctioneer to all") << "Маклер" << "Всем" << "";
        QTest::newRow("the auctioneer to the auctioneer") << "Маклер" << "Маклер" << "";
    }
    void reply()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, who);
        QCOMPARE(MessageBook::replyCounterpart(from, to), who);
    }

    void depositButtons_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("state"); // of the selected row; -1: no rows
        QTest::addColumn<bool>("curEnabled");
        QTest::addColumn<QString>("curCaption");
        QTest::addColumn<QString>("allCaption");
        QTest::addColumn<QString>("mark");
        // The caption for all rows follows only the control flag. The current-row button and the
        // mark follow the selected row's state: 0 means included and shows "+", 1 means excluded
        // and shows "-". Without rows the button is disabled and has no caption.
        QTest::newRow("control off") << 0 << 0 << false << "" << "Включить контроль всем" << "-";
        QTest::newRow("control on, included") << 1 << 0 << true << "Отключить контроль"
                                              << "Отключить контроль всем" << "+";
        QTest::newRow("control on, excluded") << 1 << 1 << true << "Включить контроль" << "Отключить контроль всем"
                                              << "-";
        QTest::newRow("control on, no rows") << 1 << -1 << false << "" << "Отключить контроль всем" << "";
    }
    void depositButtons()
    {
        QFETCH(int, control);
        QFETCH(int, state);
        QFETCH(bool, curEnabled);
        QFETCH(QString, curCaption);
        QFETCH(QString, allCaption);
        QFETCH(QString, mark);
        // Only a nonnegative state adds a row, so the "no rows" case passes an empty list. The
        // last argument 0 is the selected row's index.
        FirmDeposits rows;
        if (state >= 0) {
            FirmDepositRecord r;
            r.State = quint8(state);
            rows << r;
        }
        const DepositButtons b = DepositRules::buttons(control, rows, 0);
        QCOMPARE(b.curEnabled, curEnabled);
        QCOMPARE(b.curCaption, curCaption);
        QVERIFY(b.allEnabled);
        QCOMPARE(b.allCaption, allCaption);
        if (state >= 0)
            QCOMPARE(DepositRules::controlMark(control, quint8(state)), mark);
    }

    void depositRecordRead()
    {
        // IS_EXCLUDED_FROM_DEPOSIT_CTRL carries the State. Its text "x" here checks how a
        // non-numeric value is read.
        const FirmDepositRecord r = FirmDepositRecord::from(
            rec({"ID_FIRM=3", "FIRM_NAME_SH=Фирма", "ID_CLIENT=7", "CLIENT_NAME_SH=Клиент", "NAME_CODE_VAL=USD",
                 "FULL_DEPOSIT=100.00", "FREE_DEPOSIT=80.00", "LOCK_DEPOSIT=20.00",
                 "IS_EXCLUDED_FROM_DEPOSIT_CTRL=x"}));
        QCOMPARE(r.ClientID, QString("7"));
        QCOMPARE(r.LockDeposit, QString("20.00"));
        QCOMPARE(r.State, quint8(0)); // not a number reads as 0
    }
};

QTEST_GUILESS_MAIN(TestCommsRules)
#include "tst_commsrules.moc"
