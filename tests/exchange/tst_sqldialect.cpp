// The SQL forms that differ between SQLite and PostgreSQL: their text for both drivers,
// and that both read a lot's text alike. The SQLite forms run on SQLite; the PostgreSQL
// patterns are checked with QRegularExpression, which reads the parts they use (classes,
// anchors, bounds, backslash-escaped ASCII punctuation) as PostgreSQL does.

#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/SqlDialect.h"

#include <QRegularExpression>
#include <QtTest>

using namespace exchange;

Q_DECLARE_METATYPE(SqlDriver)

class TestSqlDialect : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabasePool> m_pool;

    Database &sqlite() { return *m_pool->forThisThread(); }

    // The regular expression inside PostgreSQL's leading-number form.
    static QString numberRegex()
    {
        const QString sql = SqlDialect::numericOf(SqlDriver::PostgreSql, QStringLiteral("x"));
        const int from = sql.indexOf(QLatin1String("FROM '")) + 6;
        return sql.mid(from, sql.indexOf(QLatin1String("')"), from) - from);
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_pool = DatabasePool::open(QStringLiteral(":memory:"), &error);
        QVERIFY2(m_pool, qPrintable(error));
    }

    void forms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<SqlDriver>("driver");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const auto lite = SqlDriver::Sqlite;
        const auto pg = SqlDriver::PostgreSql;
        QTest::newRow("contains, SQLite") << "condition" << lite << "l.wood" << "l.wood GLOB ?";
        QTest::newRow("contains, PostgreSQL") << "condition" << pg << "l.wood" << "l.wood ~ ?";
        QTest::newRow("number, SQLite") << "number" << lite << "l.diameter"
                                        << "CAST(REPLACE(l.diameter, ',', '.') AS REAL)";
        QTest::newRow("number, PostgreSQL")
            << "number" << pg << "l.diameter"
            << "COALESCE(CAST(SUBSTRING(REPLACE(l.diameter, ',', '.') FROM "
               "'^\\s*([-+]{0,1}([0-9]{1,30}(\\.[0-9]{0,30}){0,1}|\\.[0-9]{1,30})([eE][-+]{0,1}[0-9]{1,2}){0,1})') "
               "AS DOUBLE PRECISION), 0)";
        QTest::newRow("pattern of nothing, SQLite") << "pattern" << lite << "" << "";
        QTest::newRow("pattern of nothing, PostgreSQL") << "pattern" << pg << "" << "";
        QTest::newRow("letters, SQLite") << "pattern" << lite << "Ель2" << "*[еЕёЁ][лЛ][ьЬ]2*";
        QTest::newRow("letters, PostgreSQL") << "pattern" << pg << "Ель2" << "[еЕёЁ][лЛ][ьЬ]2";
        QTest::newRow("wildcards, SQLite") << "pattern" << lite << "5% [*?]._\\" << "*5% [[][*][?]]._\\*";
        QTest::newRow("wildcards, PostgreSQL") << "pattern" << pg << "5% [*?]._\\"
                                               << "5\\%\\ \\[\\*\\?\\]\\.\\_\\\\";
    }
    void forms()
    {
        QFETCH(QString, form);
        QFETCH(SqlDriver, driver);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString sql = form == QLatin1String("condition") ? SqlDialect::containsCondition(driver, input)
                            : form == QLatin1String("number")  ? SqlDialect::numericOf(driver, input)
                                                               : SqlDialect::containsPattern(driver, input);
        QCOMPARE(sql, expected);
    }

    void containsFindsTypedTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("other case") << "Доска обрезная" << "ОБРЕЗ" << true;
        QTest::newRow("е for ё") << "Ёлка" << "елк" << true;
        QTest::newRow("ё for е") << "ель" << "ЁЛЬ" << true;
        QTest::newRow("latin") << "Pine AB" << "ne a" << true;
        QTest::newRow("absent") << "Сосна" << "ель" << false;
        QTest::newRow("percent and bracket") << "Доска 50% [сорт*]" << "50% [с" << true;
        QTest::newRow("star is no wildcard") << "abc" << "a*c" << false;
        QTest::newRow("star itself") << "a*c" << "a*c" << true;
        QTest::newRow("question mark") << "abc" << "?" << false;
        QTest::newRow("dot") << "abc" << "." << false;
        QTest::newRow("dot itself") << "2.5" << "2.5" << true;
        QTest::newRow("alternation") << "a" << "a|b" << false;
        QTest::newRow("group and anchors") << "x(^y$)" << "(^y$)" << true;
        QTest::newRow("braces") << "aaa" << "a{2}" << false;
        QTest::newRow("backslash") << "a\\b" << "\\b" << true;
        QTest::newRow("backslash is no escape") << "ab" << "\\b" << false;
        QTest::newRow("quote") << "it's" << "'s" << true;
    }
    void containsFindsTypedTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        const SqlResult lite =
            sqlite().exec(QStringLiteral("SELECT CASE WHEN ") + SqlDialect::containsCondition(SqlDriver::Sqlite, QStringLiteral("?"))
                              + QStringLiteral(" THEN 1 ELSE 0 END"),
                          {text, SqlDialect::containsPattern(SqlDriver::Sqlite, typed)});
        QVERIFY2(lite.ok, qPrintable(lite.error));
        QCOMPARE(lite.scalar().toInt() == 1, found);
        const QRegularExpression pg(SqlDialect::containsPattern(SqlDriver::PostgreSql, typed));
        QVERIFY2(pg.isValid(), qPrintable(pg.errorString()));
        QCOMPARE(pg.match(text).hasMatch(), found);
    }

    void leadingNumberAsSqliteReadsIt_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *t : {"14-18", "2,5-4,0", "6", "abc", "", ".", "-", "5.", "-.5", "+7", "  8 mm", "1.2.3",
                              "1e3", "1e-2x", "1e", "007", "0x10", "٣"})
            QTest::addRow("\"%s\"", t) << QString::fromUtf8(t);
    }
    void leadingNumberAsSqliteReadsIt()
    {
        QFETCH(QString, text);
        const SqlResult lite =
            sqlite().exec(QStringLiteral("SELECT ") + SqlDialect::numericOf(SqlDriver::Sqlite, QStringLiteral("?")), {text});
        QVERIFY2(lite.ok, qPrintable(lite.error));
        const QRegularExpression pg(numberRegex());
        QVERIFY2(pg.isValid(), qPrintable(pg.errorString()));
        const QRegularExpressionMatch m = pg.match(QString(text).replace(u',', u'.'));
        const double pgValue = m.hasMatch() ? m.captured(1).toDouble() : 0;
        QCOMPARE(pgValue, lite.scalar().toDouble());
    }
};

QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
