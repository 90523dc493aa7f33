// The metrics text itself: label values escaped as the format wants them, histograms
// whose buckets add up under concurrent writers, a family that cannot grow without bound.
#include "metrics/Metrics.h"

#include <QtTest>

#include <thread>
#include <vector>

using namespace exchange::metrics;

// Shares one SQLite-backed exchange started in initTestCase; the drain, reload and two-instance
// tests start processes of their own.
class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void escapesLabelValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("AddEngDemand") << QByteArray("AddEngDemand");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QByteArray("a\\\"b");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QByteArray("a\\\\b");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a\\nb");
        // Each character is escaped exactly once, so the backslash that the quote escape adds is
        // not itself escaped again.
        QTest::newRow("all, escaped once") << QStringLiteral("\\\"\n") << QByteArray("\\\\\\\"\\n");
        QTest::newRow("utf-8") << QStringLiteral("Сделка") << QStringLiteral("Сделка").toUtf8();
    }

    void escapesLabelValues()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        Exposition out;
        out.family("t_total", "help with \\ and\nbreak", Exposition::Type::Counter);
        // The second label has an empty value and is expected to be left out of the sample line;
        // the HELP text gets its backslash doubled and its line feed written as \n, with no change
        // to quotes.
        out.sample("t_total", {"op", "empty"}, {value, QString()}, 3);
        QCOMPARE(out.text(), QByteArray("# HELP t_total help with \\\\ and\\nbreak\n# TYPE t_total counter\n"
                                        "t_total{op=\"")
                                 + written + "\"} 3\n");
    }

    void histogramBucketsAddUp()
    {
        Histogram h({0.001, 0.01});
        std::vector<std::thread> writers;
        // Four writers × 10000 observations = 40000. For each writer, i % 3 == 0 happens 3334
        // times (0.5 ms) and each of the other two cases happens 3333 times (5 ms and 50 ms).
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&h] {
                for (int i = 0; i < 10000; ++i)
                    h.observeNs(i % 3 == 0 ? 500'000 : i % 3 == 1 ? 5'000'000 : 50'000'000);
            });
        for (auto &w : writers)
            w.join();
        Exposition out;
        out.family("d_seconds", "d", Exposition::Type::Histogram);
        out.histogram("d_seconds", {}, {}, h);
        const QByteArray text = out.text();
        // Buckets are cumulative: 4 × 3334 = 13336 are at or below 0.001 s, and adding 4 × 3333 =
        // 13332 gives 26668 at or below 0.01 s.
        QVERIFY2(text.contains("d_seconds_bucket{le=\"0.001\"} 13336\n"), text.constData());
        QVERIFY2(text.contains("d_seconds_bucket{le=\"0.01\"} 26668\n"), text.constData());
        QVERIFY2(text.contains("d_seconds_bucket{le=\"+Inf\"} 40000\n"), text.constData());
        QVERIFY2(text.contains("d_seconds_count 40000\n"), text.constData());
        // 13336 × 0.0005 + 13332 × 0.005 + 13332 × 0.05 = 6.668 + 66.66 + 666.6 = 739.928 s; a
        // lost update in any writer would change one of these figures.
        QVERIFY2(text.contains("d_seconds_sum 739.928\n"), text.constData());
    }

    void familyStaysBounded()
    {
        Registry r;
        Family<Counter> &f = r.counter("c_total", "c", {"reason"});
        // kMaxChildren + 10 distinct label values: the first kMaxChildren each get a child of
        // their own, and the 10 beyond the cap are counted together under "_other".
        for (size_t i = 0; i < Family<Counter>::kMaxChildren + 10; ++i)
            f.with({QString::number(i)}).inc();
        f.with({QStringLiteral("0")}).inc(); // one it already has still counts as itself
        Exposition out;
        r.write(out);
        const QByteArray text = out.text();
        QVERIFY(text.contains("c_total{reason=\"0\"} 2\n"));
        QVERIFY2(text.contains("c_total{reason=\"_other\"} 10\n"), text.right(200).constData());
        // One line per kept child, one for "_other", plus the HELP and TYPE lines.
        QCOMPARE(text.count('\n'), int(Family<Counter>::kMaxChildren) + 1 + 2);
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words") << QStringLiteral("wrong credentials") << QStringLiteral("wrong_credentials");
        // Case is lowered, each run of spaces and punctuation becomes one underscore, and no
        // underscore is left at either end.
        QTest::newRow("punctuation runs") << QStringLiteral("  Held -- back! ") << QStringLiteral("held_back");
        // Longer text is cut to 40 characters.
        QTest::newRow("long") << QString(60, u'x') << QString(40, u'x');
    }

    void slugs()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(exchange::metrics::slug(text), slug);
    }
};

QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
