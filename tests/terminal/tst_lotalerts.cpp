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

// "7+" own lead, "7-" another's, "7-o" watched, "7+:45" with 45 s left.
QVector<LotSnapshot> list(const QStringList &items)
{
    QVector<LotSnapshot> out;
    for (const QString &item : items) {
        LotSnapshot l;
        const QString head = item.section(u':', 0, 0);
        l.lotId = head.left(head.indexOf(QRegularExpression(QStringLiteral("[+-]")))).toInt();
        l.lotNumber = QString::number(l.lotId);
        l.ownLeads = head.contains(u'+');
        l.observed = head.endsWith(u'o');
        l.secondsLeft = item.contains(u':') ? item.section(u':', 1).toInt() : 300;
        out << l;
    }
    return out;
}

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
        QTest::newRow("a lot that left the list") << QList<QStringList>{{"7+"}, {}, {"7-"}}
                                                  << QList<QStringList>{{}, {}, {}};
        QTest::newRow("never led") << QList<QStringList>{{"7-"}, {"7-"}} << QList<QStringList>{{}, {}};
        QTest::newRow("ending once per countdown")
            << QList<QStringList>{{"7+:120"}, {"7+:60"}, {"7+:59"}, {"7-:300"}, {"7-:50"}}
            << QList<QStringList>{{}, {ending(7, 60)}, {}, {outbid7}, {ending(7, 50)}};
        QTest::newRow("ending of a watched lot") << QList<QStringList>{{"8-o:30"}, {"8-o:29"}}
                                                 << QList<QStringList>{{ending(8, 30)}, {}};
        QTest::newRow("not of a lot neither bid on nor watched") << QList<QStringList>{{"9-:30"}}
                                                                 << QList<QStringList>{{}};
        QTest::newRow("not when the countdown is over") << QList<QStringList>{{"7+:0"}} << QList<QStringList>{{}};
    }
    void listsShown()
    {
        QFETCH(QList<QStringList>, showings);
        QFETCH(QList<QStringList>, expected);
        LotAlerts alerts;
        for (int i = 0; i < showings.size(); ++i)
            QCOMPARE(told(alerts.listShown(list(showings.at(i)))), expected.at(i));
    }

    void settingsTurnKindsOff()
    {
        LotAlerts alerts;
        AlertSettings s;
        s.outbid = false;
        s.ending = false;
        s.messages = false;
        alerts.setSettings(s);
        alerts.listShown(list({"7+:120"}));
        QVERIFY(alerts.listShown(list({"7-:30"})).isEmpty());
        QVERIFY(alerts.unreadMessages(3).isEmpty());
    }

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
    void countdownCells()
    {
        QFETCH(QString, cell);
        QTEST(LotListModel::countdownSeconds(cell), "seconds");
    }

    void settingsFromTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Alerts]\nOutbid=false\nEndingSeconds=1\nSound=1\n");
        f.close();
        AlertSettings s = AlertSettings::read(IniFile(path));
        QVERIFY(!s.outbid && s.ending && s.messages && s.sound);
        QCOMPARE(s.endingSeconds, AlertSettings::kMinEndingSeconds);
        s.endingSeconds = 90;
        QVERIFY(IniFile::writeValues(path, QStringLiteral("Alerts"), s.iniValues()));
        const AlertSettings back = AlertSettings::read(IniFile(path));
        QCOMPARE(back.endingSeconds, 90);
        QVERIFY(!back.outbid && back.sound);
    }
};

QTEST_GUILESS_MAIN(TestLotAlerts)
#include "tst_lotalerts.moc"
