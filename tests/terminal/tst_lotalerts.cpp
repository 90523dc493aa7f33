// What a trader is told while away from the screen: each event once, nothing about a lot
// that left the list, nothing a setting turned off.
#include "app/IniFile.h"
#include "market/LotAlerts.h"
#include "market/LotListModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

// "7+" own lead, "7-" another's, "7-o" watched, "7-s" the firm's own sale, "7+:45" with 45 s left.
QVector<LotSnapshot> list(const QStringList &items)
{
    QVector<LotSnapshot> out;
    for (const QString &item : items) {
        LotSnapshot l;
        const QString head = item.section(u':', 0, 0);
        // The lot id is the text before the first '+' or '-'. For "7-o:30" the head is "7-o", the
        // sign is at index 1, so the id is 7.
        l.lotId = head.left(head.indexOf(QRegularExpression(QStringLiteral("[+-]")))).toInt();
        l.lotNumber = QString::number(l.lotId);
        // '+' and 's' are looked for anywhere in the head, while only a trailing 'o' marks a
        // watched lot. So "7-s" is a lot another leads that is the firm's own sale.
        l.ownLeads = head.contains(u'+');
        l.observed = head.endsWith(u'o');
        l.ownSale = head.contains(u's');
        // Seconds left are read after the colon, so "7+:45" gives 45. Without a colon a lot has
        // 300 s, which raises no ending alert in these rows.
        l.secondsLeft = item.contains(u':') ? item.section(u':', 1).toInt() : 300;
        out << l;
    }
    return out;
}

// Keeps only the alert texts, in the order LotAlerts returned them.
QStringList told(const QVector<Alert> &alerts)
{
    QStringList out;
    for (const Alert &a : alerts)
        out << a.text;
    return out;
}

} // namespace

class TestLotAlerts : public QObject
{
    Q_OBJECT

private slots:
    // Lists shown one after another, and what each showing tells.
    void listsShown_data()
    {
        QTest::addColumn<QList<QStringList>>("showings");
        QTest::addColumn<QList<QStringList>>("expected");
        const QString outbid7 = QStringLiteral("Ваша заявка на лот №7 перебита");
        auto ending = [](int lot, int s) {
            return QStringLiteral("До окончания торгов по лоту №%1 осталось %2 с").arg(lot).arg(s);
        };
        QTest::newRow("outbid once") << QList<QStringList>{{"7+"}, {"7-"}, {"7-"}}
                                     << QList<QStringList>{{}, {outbid7}, {}};
        QTest::newRow("lead taken back, outbid again")
            << QList<QStringList>{{"7+"}, {"7-"}, {"7+"}, {"7-"}} << QList<QStringList>{{}, {outbid7}, {}, {outbid7}};
        // The lot missing from the middle showing comes back outbid, and that tells nothing.
        QTest::newRow("a lot that left the list") << QList<QStringList>{{"7+"}, {}, {"7-"}}
                                                  << QList<QStringList>{{}, {}, {}};
        QTest::newRow("never led") << QList<QStringList>{{"7-"}, {"7-"}} << QList<QStringList>{{}, {}};
        // A countdown alerts once: at 60 s but not at 120 s. The rise to 300 s after being outbid
        // starts a new countdown, so 50 s alerts again.
        QTest::newRow("ending once per countdown")
            << QList<QStringList>{{"7+:120"}, {"7+:60"}, {"7+:59"}, {"7-:300"}, {"7-:50"}}
            << QList<QStringList>{{}, {ending(7, 60)}, {}, {outbid7}, {ending(7, 50)}};
        QTest::newRow("ending of a watched lot") << QList<QStringList>{{"8-o:30"}, {"8-o:29"}}
                                                 << QList<QStringList>{{ending(8, 30)}, {}};
        QTest::newRow("not of a lot neither bid on nor watched") << QList<QStringList>{{"9-:30"}}
                                                                 << QList<QStringList>{{}};
        // A countdown already at 0 is over and tells nothing.
        QTest::newRow("not when the countdown is over") << QList<QStringList>{{"7+:0"}} << QList<QStringList>{{}};
    }
    // One LotAlerts follows all the showings of a row, so each expected list depends on the
    // showings before it. "outbid once" tells on the first 7- after 7+ and nothing on the repeat.
    void listsShown()
    {
        QFETCH(QList<QStringList>, showings);
        QFETCH(QList<QStringList>, expected);
        LotAlerts alerts;
        for (int i = 0; i < showings.size(); ++i)
            QCOMPARE(told(alerts.listShown(list(showings.at(i)))), expected.at(i));
    }

    // When the firm's deals are worth asking for, and which deals are told: steps are
    // "L:<list>" (a list shown), "D:<deal ids>" (the firm's deals read) or "N:" (a reading
    // that got no list).
    void deals_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected"); // per step: "due" / "-" after a list, deals told after a reading
        // The first reading only records what exists: 1 and 2 are never told, and the later
        // reading tells just 3.
        QTest::newRow("first reading is old news") << QStringList{"D:1,2", "L:7-", "D:1,2,3"}
                                                   << QStringList{"", "-", "3"};
        QTest::newRow("led lot leaves the list") << QStringList{"D:", "L:7+", "L:7+", "L:", "D:5"}
                                                  << QStringList{"", "-", "-", "due", "5"};
        // A led lot whose countdown reaches 0 makes deals due once. The same lot still at 0 after
        // the reading does not make them due again.
        QTest::newRow("countdown out on a led lot, once")
            << QStringList{"D:", "L:7+:3", "L:7+:0", "D:", "L:7+:0", "D:6"} << QStringList{"", "-", "due", "", "-", "6"};
        // A deal that appears twice in one reading is told once.
        QTest::newRow("own sale leaves the list") << QStringList{"D:", "L:7-s", "L:", "D:4,4"}
                                                  << QStringList{"", "-", "due", "4"};
        QTest::newRow("another's lot leaves quietly") << QStringList{"D:", "L:7-", "L:"} << QStringList{"", "-", "-"};
        // The failed reading does not count as the first one, and it clears the due state. D:5 is
        // then the first real reading and tells nothing, and the next reading tells only 6.
        QTest::newRow("a failed reading waits for the next cue and is no first reading")
            << QStringList{"N:", "L:7+", "L:", "D:5", "D:5,6"} << QStringList{"", "-", "due", "", "6"};
    }
    // Before anything is read, deals are due. "N" records a failed reading, "L" shows a one-lot or
    // empty list and compares the due state, and any other step reads the listed deal ids, each
    // becoming deal "Б-"+id on lot 7. After every reading nothing is due.
    void deals()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        LotAlerts alerts;
        QVERIFY(alerts.dealsDue()); // nothing read yet
        for (int i = 0; i < steps.size(); ++i) {
            // mid(2) strips the two-character prefix. For "L:7+:3" the rest, "7+:3", keeps its own
            // colon for list().
            const QString arg = steps.at(i).mid(2);
            if (steps.at(i).startsWith(u'N')) {
                alerts.dealsNotRead();
                QVERIFY(!alerts.dealsDue());
                continue;
            }
            if (steps.at(i).startsWith(u'L')) {
                alerts.listShown(list(arg.isEmpty() ? QStringList() : QStringList{arg}));
                QCOMPARE(alerts.dealsDue() ? QStringLiteral("due") : QStringLiteral("-"), expected.at(i));
                continue;
            }
            QVector<DealSnapshot> deals;
            // SkipEmptyParts makes "D:" an empty reading rather than a deal with id 0.
            for (const QString &id : arg.split(u',', Qt::SkipEmptyParts))
                deals.append({id.toInt(), QStringLiteral("Б-") + id, QStringLiteral("7")});
            QStringList ids;
            for (const Alert &a : alerts.dealsShown(deals)) {
                QCOMPARE(a.kind, AlertKind::Deal);
                QCOMPARE(a.text, QStringLiteral("Заключена сделка №Б-%1 по лоту №7").arg(a.dealId));
                ids << QString::number(a.dealId);
            }
            QCOMPARE(ids.join(u','), expected.at(i));
            QVERIFY(!alerts.dealsDue());
        }
    }

    // Every kind is turned off. An outbid with 30 s left (also an ending), three unread messages,
    // and deal 9 after an empty first reading all tell nothing.
    void settingsTurnKindsOff()
    {
        LotAlerts alerts;
        AlertSettings s;
        s.outbid = false;
        s.ending = false;
        s.messages = false;
        s.deals = false;
        alerts.setSettings(s);
        alerts.listShown(list({"7+:120"}));
        QVERIFY(alerts.listShown(list({"7-:30"})).isEmpty());
        QVERIFY(alerts.unreadMessages(3).isEmpty());
        // An empty first reading, so deal 9 in the next reading counts as new.
        alerts.dealsShown({});
        QVERIFY(alerts.dealsShown({{9, QStringLiteral("9"), QStringLiteral("7")}}).isEmpty());
    }

    // The same unread count is told only once. A count of 0 resets it, so the next count of 1 is
    // told again, with the singular text.
    void unreadMessages()
    {
        LotAlerts alerts;
        QCOMPARE(told(alerts.unreadMessages(2)), QStringList{"Новых сообщений: 2"});
        QVERIFY(alerts.unreadMessages(2).isEmpty());
        QVERIFY(alerts.unreadMessages(0).isEmpty()); // read
        QCOMPARE(told(alerts.unreadMessages(1)), QStringList{"Новое сообщение"});
    }

    void countdownCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("seconds");
        QTest::newRow("bids and time") << "3 / 00:04:59" << 299;
        QTest::newRow("hours") << "01:00:01" << 3601;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("not a time") << "3 / --:--:--" << -1;
    }
    // A bid count and " / " may come before the time: "3 / 00:04:59" gives 4×60+59 = 299 and
    // "01:00:01" gives 3601. An empty cell or dashes give -1.
    void countdownCells()
    {
        QFETCH(QString, cell);
        QTEST(LotListModel::countdownSeconds(cell), "seconds");
    }

    // Keys missing from the file keep their defaults, so Messages stays on. EndingSeconds=1 comes
    // back as kMinEndingSeconds, and Sound=1 and Deals=0 read as true and false. Written back with
    // 90 s and read again, all values survive.
    void settingsFromTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Alerts]\nOutbid=false\nEndingSeconds=1\nSound=1\nDeals=0\n");
        f.close();
        AlertSettings s = AlertSettings::read(IniFile(path));
        QVERIFY(!s.outbid && s.ending && s.messages && s.sound && !s.deals);
        QCOMPARE(s.endingSeconds, AlertSettings::kMinEndingSeconds);
        s.endingSeconds = 90;
        QVERIFY(IniFile::writeValues(path, QStringLiteral("Alerts"), s.iniValues()));
        const AlertSettings back = AlertSettings::read(IniFile(path));
        QCOMPARE(back.endingSeconds, 90);
        QVERIFY(!back.outbid && back.sound && !back.deals);
    }
};

QTEST_GUILESS_MAIN(TestLotAlerts)
#include "tst_lotalerts.moc"
