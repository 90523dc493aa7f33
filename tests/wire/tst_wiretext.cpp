/*
 * Tests the wire text format carried inside SOAP string parts: KEY=value items joined by D, with
 * records ended by '#'. RequestWriter builds request text, validates keys and values and appends a
 * chosen Terminator. readRecords and readOneList parse responses into ResponseRecord objects,
 * whose lookup ignores key case and whose typed getters fall back to a default. AnswerWriter
 * produces answer text, and formatDecimal, parseDecimal, sanitizeUserValue and SplitListValue
 * cover number and list handling.
 */
#include "WireText.h"

#include <QtTest>

using namespace wire;

static const QChar D(kDel);

class TestWireText : public QObject
{
    Q_OBJECT
private slots:
    // The same two items are written under each Terminator. Hash appends '#', None appends
    // nothing, TrailingDel appends D, and DelHash appends D followed by '#'.
    void terminators_data()
    {
        QTest::addColumn<int>("terminator");
        QTest::addColumn<QString>("expected");
        const QString items = QStringLiteral("ID_SECTION=2") + D + QStringLiteral("ID_SESSION=41");
        QTest::newRow("hash") << int(Terminator::Hash) << items + u'#';
        QTest::newRow("none") << int(Terminator::None) << items;
        QTest::newRow("trailing del") << int(Terminator::TrailingDel) << items + D;
        QTest::newRow("del hash") << int(Terminator::DelHash) << items + D + u'#';
    }
    void terminators()
    {
        QFETCH(int, terminator);
        QFETCH(QString, expected);
        RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 41);
        QVERIFY(w.isValid());
        QCOMPARE(w.text(Terminator(terminator)), expected);
    }

    // A value holding '#', D, CR or LF would split the item or record on the wire, and keys must
    // be upper case without '='. One bad item in the middle makes the whole writer invalid, even
    // though the later add calls still chain.
    void forbiddenValuesRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("hash") << "NAME" << "a#b";
        QTest::newRow("del") << "NAME" << QString(QStringLiteral("a") + D + QStringLiteral("ID_SESSION=1"));
        QTest::newRow("cr") << "NAME" << "a\rb";
        QTest::newRow("lf") << "NAME" << "a\nb";
        QTest::newRow("key with =") << "A=B" << "x";
        QTest::newRow("lower-case key") << "name" << "x";
    }
    void forbiddenValuesRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(key, value).add(QStringLiteral("LAST"), 1);
        QVERIFY(!w.isValid());
        QVERIFY(!w.error().isEmpty());
    }

    // sanitizeUserValue drops '#' and D and turns CR LF and a lone LF into one space each:
    // 'X\r\nY\nZ' becomes 'X Y Z'. The lower-case lookup afterwards also shows that reading
    // ignores key case.
    void sanitizedUserValueIsAccepted()
    {
        const QString typed = QStringLiteral("сосна#1") + D + QStringLiteral("X\r\nY\nZ");
        const QString clean = sanitizeUserValue(typed);
        QCOMPARE(clean, QStringLiteral("сосна1X Y Z"));
        RequestWriter w;
        w.add(QStringLiteral("NAME_GOOD"), clean);
        QVERIFY(w.isValid());
        QCOMPARE(readOneList(w.text()).value(QStringLiteral("name_good")), clean);
    }

    // addFragment takes pre-joined items, ending in D here, verbatim but still checks each item,
    // so a '#' inside a value makes the writer invalid.
    void fragmentItemsAreChecked()
    {
        RequestWriter ok;
        ok.addFragment(QStringLiteral("STAT_TERM=5") + D + QStringLiteral("DELIVERY_METHOD=1") + D)
            .add(QStringLiteral("USL_OPL"), QStringLiteral("x"));
        QVERIFY(ok.isValid());
        QCOMPARE(ok.text(), QStringLiteral("STAT_TERM=5") + D + QStringLiteral("DELIVERY_METHOD=1") + D
                                + QStringLiteral("USL_OPL=x#"));
        RequestWriter bad;
        bad.addFragment(QStringLiteral("USL_OPL=a#b") + D);
        QVERIFY(!bad.isValid());
    }

    // formatDecimal gives a plain decimal without an exponent or trailing zeros. 0.1 + 0.2, which
    // is slightly above 0.3 as a double, prints as 0.3, and 1e16 prints all seventeen digits.
    void decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << 1500.0 << "1500";
        QTest::newRow("fraction") << 12.5 << "12.5";
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("negative") << -2.35 << "-2.35";
        QTest::newRow("small") << 0.00001 << "0.00001";
        QTest::newRow("large") << 1e16 << "10000000000000000";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void decimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatDecimal(value), text);
        bool ok = false;
        // For the noise row, parsing '0.3' cannot equal the noisy input, so the result is compared
        // with 0.3 instead.
        QCOMPARE(parseDecimal(text, &ok), QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("binary noise") ? 0.3 : value);
        QVERIFY(ok);
    }

    // An empty value is present, so has is true, but it is not numeric and intValue returns the
    // default. A missing key gives an empty string and the default as well.
    void oneRecordWithEmptyAndMissingFields()
    {
        const QString response = QStringLiteral("A=1") + D + QStringLiteral("B=") + u'#';
        const auto records = readRecords(response);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].value(QStringLiteral("A")), QStringLiteral("1"));
        QVERIFY(records[0].has(QStringLiteral("B")));
        QCOMPARE(records[0].value(QStringLiteral("B")), QString());
        QCOMPARE(records[0].intValue(QStringLiteral("B"), 7), 7);
        QCOMPARE(records[0].intValue(QStringLiteral("C"), -1), -1);
        QCOMPARE(records[0].value(QStringLiteral("C")), QString());
    }

    // Lookup ignores case, splits only at the first '=', takes the first of duplicate keys, needs
    // the whole key to match, and keeps CR LF inside a value because only D and '#' delimit.
    void lookup_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("case ignored") << "id_session=41#" << "ID_SESSION" << "41";
        QTest::newRow("value keeps later =") << "USL_OPL=a=b=c#" << "USL_OPL" << "a=b=c";
        QTest::newRow("first wins") << QString(QStringLiteral("X=1") + D + QStringLiteral("X=2")) << "X" << "1";
        QTest::newRow("prefix is not a match") << "ID_SESSION_TYPE=7#" << "ID_SESSION" << "";
        QTest::newRow("multi-line value whole") << "MSG=line1\r\nline2#" << "MSG" << "line1\r\nline2";
    }
    void lookup()
    {
        QFETCH(QString, response);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(readRecords(response).value(0).value(name), value);
    }

    // '#' ends each record. 'A=1##B=2#' yields three records with an empty middle one. Only a
    // single trailing empty piece is dropped, so 'A=1##' yields two.
    void recordCounts_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("closing hash") << "A=1#B=2#" << 2;
        QTest::newRow("no closing hash") << "A=1#B=2" << 2;
        QTest::newRow("empty middle record kept") << "A=1##B=2#" << 3;
        QTest::newRow("only one trailing dropped") << "A=1##" << 2;
    }
    void recordCounts()
    {
        QFETCH(QString, response);
        QFETCH(int, count);
        QCOMPARE(readRecords(response).size(), count);
    }

    // intValue trims blanks, so ' 42 ' gives 42. Any other non-integer text, empty text, or a
    // value beyond int range gives the default -5.
    void malformedNumbersGiveDefault_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("good") << " 42 " << 42;
        QTest::newRow("letters") << "4x2" << -5;
        QTest::newRow("decimal") << "4.5" << -5;
        QTest::newRow("empty") << "" << -5;
        QTest::newRow("overflow") << "99999999999" << -5;
    }
    void malformedNumbersGiveDefault()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ResponseRecord({QStringLiteral("N=") + text}).intValue(QStringLiteral("N"), -5), expected);
    }

    // Only '.' is accepted as the decimal point; the comma form falls back to the default.
    void doubleDefault()
    {
        const ResponseRecord r({QStringLiteral("P=12.50"), QStringLiteral("Q=12,5")});
        QCOMPARE(r.doubleValue(QStringLiteral("P"), -1), 12.5);
        QCOMPARE(r.doubleValue(QStringLiteral("Q"), -1), -1.0);
    }

    // readOneList merges records: STAGE keeps 15 from the first record, while EXTRA, which appears
    // only in the second, is still found.
    void oneListReading()
    {
        const QString response = QStringLiteral("STAGE=15") + D + QStringLiteral("MSG=a#STAGE=20") + D
                                 + QStringLiteral("EXTRA=x#");
        const ResponseRecord r = readOneList(response);
        QCOMPARE(r.intValue(QStringLiteral("STAGE"), 0), 15);
        QCOMPARE(r.value(QStringLiteral("EXTRA")), QStringLiteral("x"));
    }

    // AnswerWriter removes '#' and D from values, as the NAME read back shows, but keeps CR LF.
    // endRecord separates records, and an unused writer gives empty text.
    void answerWriterRoundTrip()
    {
        AnswerWriter w;
        w.field(QStringLiteral("ID"), 1).field(QStringLiteral("NAME"), QStringLiteral("Ель #1") + D + QStringLiteral("x"));
        w.endRecord();
        w.field(QStringLiteral("ID"), 2).field(QStringLiteral("PRICE"), 12.5).field(QStringLiteral("MSG"), QStringLiteral("a\r\nb"));
        const auto records = readRecords(w.text());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].value(QStringLiteral("NAME")), QStringLiteral("Ель 1x"));
        QCOMPARE(records[1].doubleValue(QStringLiteral("PRICE"), 0), 12.5);
        QCOMPARE(records[1].value(QStringLiteral("MSG")), QStringLiteral("a\r\nb"));
        QCOMPARE(AnswerWriter().text(), QString());
    }

    // SplitListValue splits at the '~a7d@' separator and strips the double quotes around an
    // element. A lone quote is kept as it is, and empty input gives an empty list.
    void splitListValue()
    {
        QCOMPARE(SplitListValue(QStringLiteral("\"12\"~a7d@\"Порт Рига\"~a7d@13~a7d@Клайпеда")),
                 QStringList({"12", "Порт Рига", "13", "Клайпеда"}));
        QCOMPARE(SplitListValue(QString()), QStringList());
        QCOMPARE(SplitListValue(QStringLiteral("\"")), QStringList({"\""}));
    }
};

QTEST_GUILESS_MAIN(TestWireText)
#include "tst_wiretext.moc"
