// What the store puts into a database: demo data, imported lots, operators' user
// commands.

#include "demo/DemoData.h"
#include "store/CsvReader.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/LotWriter.h"
#include "commands/OperatorCommands.h"
#include "store/PasswordHash.h"

#include "Money.h"
#include "TestDatabases.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace exchange;

namespace {

// Runs a query and returns its first value as an int. The tests use it for COUNT(*) results and
// also to read a single id, stage or currency code. A failed query only logs its error, so the
// comparison that follows is what reports the failure.
int count(Database *db, const QString &sql, const QVariantList &params = {})
{
    const SqlResult r = db->exec(sql, params);
    if (!r.ok)
        qWarning() << r.error;
    return r.scalar().toInt();
}

// A digest of the generated lots, independent of ids and clock.
QByteArray lotDigest(Database *db)
{
    // Only business columns of lots and their sorts are selected, never row ids or times. Rows are
    // ordered by session, lot number and slot, so two databases filled the same way feed identical
    // bytes into the hash.
    const SqlResult r = db->exec(QStringLiteral(
        "SELECT l.session_id, l.num_lot, l.name_good, l.wood, l.diameter, l.size_good, l.sort, l.currency_code, "
        "l.vat_rate, l.stat_term, s.slot, s.quantity, s.start_price, s.price_step "
        "FROM lots l JOIN lot_sorts s ON s.lot_id = l.id ORDER BY l.session_id, l.num_lot, s.slot"));
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Each value goes in as its text followed by '|', so adjacent values stay apart. For example,
    // values "1","23" and "12","3" hash differently. A NULL becomes an empty text.
    for (const QVariantList &row : r.rows)
        for (const QVariant &v : row)
            h.addData(v.toString().toUtf8() + '|');
    return h.result().toHex();
}

} // namespace

// QtTest runs the private slots in declaration order on one shared demo database. The demo checks
// compare exact lot and trader counts, so they must come before the import and user slots, which
// add lots to session 1 and add traders.
class TestStoreData : public QObject
{
    Q_OBJECT

private slots:
    // Creates the demo database as a file, opens a pool on it and performs the first demo fill.
    // Every later check then reads through m_db.
    void initTestCase();

    void demoDataContents();
    void demoLotsAreConsistent();
    void priceStep_data();
    void priceStep();
    void demoPasswordsVerify();
    // Runs after the content checks, so the second fill meets a fully loaded database.
    void demoFillIsDeterministicAndOnlyOnce();

    void csvRecords_data();
    void csvRecords();

    void importGoodFile();
    void importAddressLot();
    void importRefusesBadFile_data();
    void importRefusesBadFile();

    void userAddAndList();
    void userAddRefusals_data();
    void userAddRefusals();
    void userDemoAddsBuyersOnce();
    void userPasswdReadsStdinAndClosesSessions();
    void userCertBindsFingerprint();

private:
    // Runs an operator command against the shared file database.
    int command(const QStringList &args, const QByteArray &input = {}, QString *out = nullptr, QString *err = nullptr)
    {
        // In-memory buffers stand in for standard input, output and error. The command reads the
        // given bytes as its input, and whatever it prints can be compared afterwards.
        QBuffer in, o, e;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        // The command gets only the buffers and the database URL, so it opens its own connection
        // to the file. What it commits is then read back through m_db.
        OperatorCommands commands(&in, &o, &e);
        // Across the tests, 0 means success, 1 means the request was refused for its content or
        // data, and 2 means the arguments themselves were wrong.
        const int status = commands.run(args, m_url);
        if (out)
            *out = QString::fromUtf8(o.data());
        if (err)
            *err = QString::fromUtf8(e.data());
        return status;
    }
    QString writeFile(const QString &name, const QByteArray &data)
    {
        // Files land in the temporary directory. QTemporaryDir removes that directory when the
        // test object is destroyed.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // On failure an empty path is returned and the test goes on; the command then fails on
        // that path.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(data);
        return path;
    }
    qint64 firmId(const QString &shortName)
    {
        // Looks a firm up by its short name so tests need not know the ids the demo fill assigned.
        return m_db->exec(QStringLiteral("SELECT id FROM firms WHERE name_sh = ?"), {shortName}).scalar().toLongLong();
    }

    QTemporaryDir m_dir;
    // Creates named test databases and hands out their URLs. It is used here for the demo database
    // and for the two fresh ones in the determinism test.
    TestDatabases m_dbs;
    // URL of the demo database, passed to every operator command.
    QString m_url;
    // Owns the pool for the lifetime of the test object; m_db is taken from it.
    std::unique_ptr<DatabasePool> m_pool; // the demo database, a file so commands can open it too
    // Not owned: set from m_pool in initTestCase and used by every check.
    Database *m_db = nullptr;
};

void TestStoreData::initTestCase()
{
    // Every import and certificate test writes its input files into this directory.
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_dbs.create(QStringLiteral("demo"), &error), qPrintable(error));
    m_url = m_dbs.url(QStringLiteral("demo"));
    m_pool = DatabasePool::open(m_url, &error);
    QVERIFY2(m_pool, qPrintable(error));
    QString note;
    // The note tells a first fill, which must say "loaded", apart from a repeated one, which says
    // "already"; demoFillIsDeterministicAndOnlyOnce checks the second case.
    QVERIFY2(fillDemoData(*m_pool, &error, &note), qPrintable(error));
    QVERIFY2(note.contains(QLatin1String("loaded")), qPrintable(note));
    // The connection is taken after the fill, so all checks see the filled data.
    m_db = m_pool->forThisThread();
}

void TestStoreData::demoDataContents()
{
    // These counts must equal the demo constants exactly. They would break if imported lots or
    // added traders were already present.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM sessions WHERE section_id = 2")),
             demo::kSessionCount);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots WHERE session_id = 1")),
             demo::kTradingSessionLots + demo::kTradingSessionAddressLots);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots WHERE session_id = 2")),
             demo::kPendingSessionLots);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM traders")), demo::kUserCount);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM currencies")), demo::kCurrencyCount);

    // Session 1: activated, export type with the EXPORT market, period 2 ready to start.
    const SqlResult s1 = m_db->exec(QStringLiteral(
        "SELECT s.stage, s.session_type, p.type_period, p.state FROM sessions s "
        "JOIN periods p ON p.session_id = s.id AND p.is_current = 1 WHERE s.id = 1"));
    QCOMPARE(s1.size(), 1);
    // Stage, session type and current period type are compared with fixed codes. The period state
    // is allowed to be either of two values.
    QCOMPARE(s1.value(0, 0).toInt(), 15);
    QCOMPARE(s1.value(0, 1).toInt(), 10);
    QCOMPARE(s1.value(0, 2).toInt(), 2);
    QVERIFY(s1.value(0, 3).toInt() == 0 || s1.value(0, 3).toInt() == 1);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM session_market_types WHERE session_id = 1 "
                                        "AND market_type = 'EXPORT'")),
             1);
    // count() reads the stage of session 2 here, not a count.
    QCOMPARE(count(m_db, QStringLiteral("SELECT stage FROM sessions WHERE id = 2")), 14);
    // Session 1 has five period types configured.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM session_period_types WHERE session_id = 1")), 5);

    // Currencies: one national, one without decimals, a course for every ordered pair.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM currencies WHERE is_national = 1")), 1);
    // Reads the national currency's code through count(), which returns the scalar as an int.
    QCOMPARE(count(m_db, QStringLiteral("SELECT code FROM currencies WHERE is_national = 1")), 933);
    QVERIFY(count(m_db, QStringLiteral("SELECT COUNT(*) FROM currencies WHERE decimals = 0")) >= 1);
    // One course row is needed for each ordered pair of distinct currencies. With n currencies
    // that is n × (n − 1); for example, 4 currencies give 12 rows.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM cross_courses WHERE session_id = 1")),
             demo::kCurrencyCount * (demo::kCurrencyCount - 1));
    // Converting there and back returns the amount.
    const SqlResult there = m_db->exec(QStringLiteral(
        "SELECT a.count_in, a.count_out, b.count_in, b.count_out FROM cross_courses a JOIN cross_courses b "
        "ON b.session_id = a.session_id AND b.val_in = a.val_out AND b.val_out = a.val_in "
        "WHERE a.session_id = 1 AND a.val_in = 840 AND a.val_out = 392"));
    QCOMPARE(there.size(), 1);
    // A row is read as count_in units of val_in being worth count_out units of val_out. So 100
    // units of 840 become count_out × 100 / count_in units of 392. For instance, a row of 1 → 150
    // turns 100 into 15000.
    const double jpy = there.value(0, 1).toDouble() * (100.0 / there.value(0, 0).toDouble());
    // The reverse pair must bring the amount back to 100 within 1e-9. With a reverse row of 150 →
    // 1, 15000 × 1 / 150 gives 100.
    QVERIFY(qAbs(there.value(0, 3).toDouble() * (jpy / there.value(0, 2).toDouble()) - 100.0) < 1e-9);

    // Reference data the terminal looks up.
    for (const char *key : {"grdPoroda", "grdDiameter", "grdSize", "grdLocation", "grdPcc", "grdSectionDealList",
                            "grdLocationDealList"})
        QVERIFY2(count(m_db, QStringLiteral("SELECT COUNT(*) FROM grid_captions WHERE grid_key = ?"), {key}) == 1, key);
    // Period 32 is the delivery-by-dates term that importGoodFile and the "by dates without dates"
    // refusal also rely on.
    QCOMPARE(m_db->exec(QStringLiteral("SELECT term FROM delivery_periods WHERE id = 32")).scalar().toString(),
             QStringLiteral("по датам"));
    QVERIFY(count(m_db, QStringLiteral("SELECT COUNT(*) FROM delivery_periods WHERE is_long_term = 1")) >= 1);
    // Each listed table must hold at least one row. The table name is spliced in with arg because
    // a bound parameter cannot name a table.
    for (const char *table : {"delivery_conditions", "volumes", "payment_moments", "payment_conditions",
                              "finance_sources", "form_captions", "message_templates", "notices"})
        QVERIFY2(count(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) > 0, table);

    // Participants: a buyer firm with a resident and a non-resident client, every
    // client with a branch, deposits for the session's clients.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM (SELECT c.firm_id FROM clients c JOIN firms f ON "
                                        "f.id = c.firm_id WHERE f.side = 1 GROUP BY c.firm_id HAVING COUNT(*) = 2 "
                                        "AND SUM(c.is_resident) = 1) x")),
             1);
    // Every client must have at least one branch. A client with none would appear in the NOT
    // EXISTS subquery and make the count non-zero.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM clients c WHERE NOT EXISTS "
                                        "(SELECT 1 FROM branches b WHERE b.client_id = c.id)")),
             0);
    // This only compares totals: there must be as many session-1 deposits as clients in the whole
    // database.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM deposits WHERE session_id = 1")),
             count(m_db, QStringLiteral("SELECT COUNT(*) FROM clients")));

    // Roles and sides of the demo users.
    const SqlResult users = m_db->exec(
        QStringLiteral("SELECT t.login, t.role, f.side FROM traders t JOIN firms f ON f.id = t.firm_id"));
    // Maps each login to its (role, firm side). value() returns a (0, 0) pair for a missing login,
    // so an absent demo user fails the comparison instead of crashing.
    QHash<QString, QPair<int, int>> roles;
    for (const QVariantList &row : users.rows)
        roles.insert(row[0].toString(), {row[1].toInt(), row[2].toInt()});
    QCOMPARE(roles.value(QStringLiteral("makler")).first, 4);
    QCOMPARE(roles.value(QStringLiteral("broker")).first, 3);
    // For seller2 and buyer3 both the role and the firm side are fixed; the other users are
    // checked on role only.
    QCOMPARE(roles.value(QStringLiteral("seller2")), qMakePair(5, 2));
    QCOMPARE(roles.value(QStringLiteral("buyer3")), qMakePair(6, 1));
    QCOMPARE(roles.value(QStringLiteral("observer")).first, 1);
    QCOMPARE(roles.value(QStringLiteral("regulator")).first, 10);
}

void TestStoreData::demoLotsAreConsistent()
{
    // One to six sorts per lot (exactly one in the single-sort session 2).
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM (SELECT l.id FROM lots l LEFT JOIN lot_sorts s ON "
                                        "s.lot_id = l.id GROUP BY l.id HAVING COUNT(s.slot) NOT BETWEEN 1 AND 6) x")),
             0);
    // In session 2 there are as many sort rows as lots. Together with the one-to-six rule above,
    // this means exactly one sort per lot.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_sorts s JOIN lots l ON l.id = s.lot_id "
                                        "WHERE l.session_id = 2")),
             demo::kPendingSessionLots);
    // At least one lot has more than three sorts, so lots with many sorts are always exercised.
    QVERIFY(count(m_db, QStringLiteral("SELECT MAX(c) FROM (SELECT COUNT(*) c FROM lot_sorts GROUP BY lot_id) x")) > 3);
    // Exactly one base basis per lot, and prices on every basis for every sort.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots l WHERE (SELECT COUNT(*) FROM lot_bases b "
                                        "WHERE b.lot_id = l.id AND b.is_basic = 1) <> 1")),
             0);
    // Every pairing of a lot's basis with one of its sorts needs a price row. The LEFT JOIN leaves
    // p.basis_id NULL wherever one is missing.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_bases b JOIN lot_sorts s ON s.lot_id = b.lot_id "
                                        "LEFT JOIN lot_basis_prices p ON p.basis_id = b.id AND p.slot = s.slot "
                                        "WHERE p.basis_id IS NULL")),
             0);
    // Several currencies, each one a currency of the lot's session.
    QVERIFY(count(m_db, QStringLiteral("SELECT COUNT(DISTINCT currency_code) FROM lots WHERE session_id = 1")) >= 4);
    // A lot's currency must be one listed for its own session, not merely one that exists.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots l WHERE NOT EXISTS (SELECT 1 FROM "
                                        "session_currencies c WHERE c.session_id = l.session_id AND "
                                        "c.currency_code = l.currency_code)")),
             0);
    // Shippers split the quantities of their lot exactly.
    QVERIFY(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_shippers")) > 0);
    // For each sort of a lot that has shippers, the shippers' quantities for that slot must add up
    // to the sort's quantity within 1e-9. COALESCE turns a slot that no shipper covers into 0, so
    // it counts as a mismatch.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_sorts s WHERE EXISTS (SELECT 1 FROM lot_shippers h "
                                        "WHERE h.lot_id = s.lot_id) AND ABS(s.quantity - (SELECT COALESCE(SUM(q.quantity), 0) "
                                        "FROM lot_shipper_sorts q JOIN lot_shippers h ON h.id = q.shipper_id "
                                        "WHERE h.lot_id = s.lot_id AND q.slot = s.slot)) > 1e-9")),
             0);

    // Per-sort prices: rounded to the currency, step as the session percentage says,
    // totals kept with the lot.
    const SqlResult r = m_db->exec(QStringLiteral(
        "SELECT s.start_price, s.cur_price, s.price_step, c.decimals, ss.price_step_pct "
        "FROM lot_sorts s JOIN lots l ON l.id = s.lot_id JOIN currencies c ON c.code = l.currency_code "
        "JOIN sessions ss ON ss.id = l.session_id"));
    // The query covers the sorts of every session, so there must be more rows than the trading
    // session has lots.
    QVERIFY(r.size() > demo::kTradingSessionLots);
    for (const QVariantList &row : r.rows) {
        // Whole smallest units of the currency.
        const qint64 startUnits = row[0].toLongLong();
        const qint64 stepUnits = row[2].toLongLong();
        QVERIFY(startUnits > 0);
        // At fill time the current price has not moved from the start price.
        QCOMPARE(row[1].toLongLong(), startUnits);
        // The step is the nearest unit to start × percentage / 100, at least one unit.
        const double wanted = double(startUnits) * row[4].toDouble() / 100;
        // A one-unit step passes whenever the exact value is below 1.5, which covers the floor of
        // one unit: 9 units at 5 % want 0.45 and get 1. Any other step must lie within half a unit
        // of the exact value; for example, 1234 at 2.5 % want 30.85 and get 31.
        QVERIFY2(stepUnits == 1 ? wanted < 1.5 : std::fabs(double(stepUnits) - wanted) <= 0.5 + 1e-9,
                 qPrintable(QStringLiteral("start %1, step %2").arg(row[0].toString(), row[2].toString())));
    }
    // A lot's lot_value must equal the sum of its sorts' quantities.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots l WHERE ABS(l.lot_value - (SELECT SUM(quantity) "
                                        "FROM lot_sorts s WHERE s.lot_id = l.id)) > 1e-9")),
             0);
}

void TestStoreData::priceStep_data()
{
    // Each row gives the start price as text, the session percentage, the currency's decimals and
    // the expected step as text.
    QTest::addColumn<QString>("start");
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << "100" << 5.0 << 2 << "5.00";
    QTest::newRow("rounded up") << "12.34" << 5.0 << 2 << "0.62";     // 0.617
    // 10.10 × 5 % is exactly 0.505, and the half is rounded away from zero to 0.51.
    QTest::newRow("half away") << "10.10" << 5.0 << 2 << "0.51";      // 0.505
    QTest::newRow("below half") << "70.10" << 0.5 << 2 << "0.35";     // 0.3505
    // As a double, 2.675 is slightly below 2.675, so rounding a double product would give 2.67.
    // Expecting 2.68 means the step is rounded on the exact decimal value.
    QTest::newRow("binary half") << "26.75" << 10.0 << 2 << "2.68";   // 2.675, below it as a double
    QTest::newRow("precision 0") << "1234" << 2.5 << 0 << "31";       // 30.85
    // 0.01 × 5 % is 0.0005, far below one unit, and is raised to the smallest unit, 0.01.
    QTest::newRow("at least one unit") << "0.01" << 5.0 << 2 << "0.01";
    QTest::newRow("at least one whole unit") << "9" << 5.0 << 0 << "1"; // 0.45
    // At 100 % the step equals the whole price, so large prices must not lose their last digit.
    QTest::newRow("whole price") << "999999.99" << 100.0 << 2 << "999999.99";
}

void TestStoreData::priceStep()
{
    QFETCH(QString, start);
    QFETCH(double, percent);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // The price is parsed at the currency's decimals, and the step keeps that precision. For
    // example, 100 at 2 decimals gives "5.00", not "5".
    const auto price = wire::Money::parse(start, decimals);
    QVERIFY(price);
    // An empty result would mean no step could be made; every row here expects one.
    const auto step = LotWriter::priceStep(*price, percent);
    QVERIFY(step);
    QCOMPARE(step->decimals(), decimals);
    QCOMPARE(step->toText(), expected);
}

void TestStoreData::demoPasswordsVerify()
{
    // Each demo user's password equals its login. The verifier must accept the digest of the login
    // and reject that of another word.
    for (const char *login : demo::kUsers) {
        const QByteArray verifier =
            m_db->exec(QStringLiteral("SELECT password_verifier FROM traders WHERE login = ?"), {login})
                .scalar()
                .toString()
                .toLatin1();
        // checkVerifier is given md5Hex of the plain password, not the password itself, so
        // verifiers are made over that digest.
        QVERIFY2(PasswordHash::checkVerifier(verifier, PasswordHash::md5Hex(QString::fromLatin1(login))), login);
        QVERIFY2(!PasswordHash::checkVerifier(verifier, PasswordHash::md5Hex(QStringLiteral("wrong"))), login);
    }
}

void TestStoreData::demoFillIsDeterministicAndOnlyOnce()
{
    QString error, note;
    const int lotsBefore = count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots"));
    // A repeated fill must succeed, report "already" and change nothing. The lot count stays the
    // same and makler still exists only once.
    QVERIFY2(fillDemoData(*m_pool, &error, &note), qPrintable(error));
    QVERIFY2(note.contains(QLatin1String("already")), qPrintable(note));
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots")), lotsBefore);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM traders WHERE login = 'makler'")), 1);

    // Two fills of fresh databases give the same lots.
    QVERIFY2(m_dbs.create(QStringLiteral("first"), &error) && m_dbs.create(QStringLiteral("second"), &error),
             qPrintable(error));
    // Two new databases, each filled exactly once.
    auto first = DatabasePool::open(m_dbs.url(QStringLiteral("first")), &error);
    auto second = DatabasePool::open(m_dbs.url(QStringLiteral("second")), &error);
    // Equal digests show that filling produces the same lot contents every time; only ids and
    // times, which the digest leaves out, may differ.
    QVERIFY(fillDemoData(*first, &error) && fillDemoData(*second, &error));
    const QByteArray digest = lotDigest(first->forThisThread());
    QVERIFY(!digest.isEmpty());
    QCOMPARE(lotDigest(second->forThisThread()), digest);
}

void TestStoreData::csvRecords_data()
{
    // Each row gives the CSV text, the starting line of every record, the fields of the last
    // record, and a fragment of the expected error. The error is empty when parsing must succeed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");   // line number of each record
    QTest::addColumn<QStringList>("lastFields");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << QStringLiteral("a,b\n1,2\n") << QStringList{"1", "2"} << QStringList{"1", "2"}
                           << QString();
    // Quoted fields may hold the delimiter and doubled quotes, which collapse to one quote. CRLF
    // line ends work like plain newlines.
    QTest::newRow("quoted delimiter and quotes")
        << QStringLiteral("a,b\r\n\"x,y\",\"say \"\"hi\"\"\"\r\n") << QStringList{"1", "2"}
        << QStringList{"x,y", "say \"hi\""} << QString();
    QTest::newRow("line break inside a field")
        << QString(QChar(0xFEFF)) + QStringLiteral("a,b\n\"one\r\ntwo\",c\n\nlast,row") << QStringList{"1", "2", "5"}
        << QStringList{"last", "row"} << QString();
    // A row made only of delimiters yields three empty fields, not a shorter record.
    QTest::newRow("empty fields") << QStringLiteral("a;b;c\n;;\n") << QStringList{"1", "2"}
                                  << QStringList{"", "", ""} << QString();
    QTest::newRow("unterminated quote") << QStringLiteral("a,b\n1,2\n\"open,3\n4,5\n") << QStringList{}
                                        << QStringList{} << QStringLiteral("line 3");
}

void TestStoreData::csvRecords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, lastFields);
    QFETCH(QString, error);
    QVector<CsvReader::Record> records;
    QString parseError;
    // detectDelimiter picks the separator from the text itself, which is how the semicolon rows
    // parse with no delimiter given.
    const bool ok = CsvReader::parse(text, CsvReader::detectDelimiter(text), &records, &parseError);
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        QVERIFY2(parseError.contains(error), qPrintable(parseError));
        return;
    }
    QStringList got;
    // The line recorded for each record is where the record starts, so a record spanning two lines
    // counts once.
    for (const CsvReader::Record &r : records)
        got << QString::number(r.line);
    QCOMPARE(got, lines);
    QCOMPARE(records.constLast().fields, lastFields);
    // Only the multi-line row is checked here: a CR LF inside a quoted field is stored as a single
    // "\n".
    if (text.contains(QLatin1String("one")))
        QCOMPARE(records.at(1).fields.at(0), QStringLiteral("one\ntwo"));
}

void TestStoreData::importGoodFile()
{
    // The import takes numeric firm ids in seller_firm, so the firms are looked up by name and
    // their ids written into the file.
    const qint64 seller1 = firmId(QStringLiteral("Северолес"));
    const qint64 seller2 = firmId(QStringLiteral("Заречный ЛПХ"));
    // Row 1 has quoted fields containing commas, three delivery terms joined by '|', two bases
    // (the second with a price difference "=+3.5") and two sorts. Row 2 leaves num_lot, vat,
    // market_type and delivery_terms empty, doubles the quotes in its name, breaks its location
    // over two lines and fills only sort slot 2.
    const QByteArray csv = QStringLiteral(
        "session,num_lot,seller_firm,name,wood,diameter,size,sort,location,currency,vat,pcc,certificate,template,"
        "market_type,bases,delivery_term,delivery_terms,delivery_from,delivery_to,payment,qty1,price1,qty2,price2\n"
        "1,501,%1,Пиловочник хвойный,Сосна,20-24,\"6,0\",\"1, 2\",\"Северное лесничество, кв. 1\",USD,,0,1,1,export,"
        "FCA ст. Сосновка|CPT порт Северный=+3.5,2,1|2|3,,,Предоплата 100%,10.5,80.00,20,70.5\n"
        "1,,%2,\"Брус \"\"экстра\"\"\",Ель,100х100,\"6,0\",2,\"ст. Боровая\nсклад\",933,,1,,2,,FCA склад продавца,"
        "32,,01.06.2030,30.09.2030,,,,15,400\n")
                                 .arg(seller1)
                                 .arg(seller2)
                                 .toUtf8();
    const QString path = writeFile(QStringLiteral("good.csv"), csv);
    QString out, err;
    QCOMPARE(command({"lots", "import", path}, {}, &out, &err), 0);
    // Both rows must import.
    QVERIFY2(out.contains(QLatin1String("2 lots imported")), qPrintable(out + err));

    const SqlResult a = m_db->exec(QStringLiteral(
        "SELECT id, seller_firm_id, seller_client_id, currency_code, vat_rate, market_type, lot_value, start_cost, "
        "term_ids, delivery_method, has_certificate, location, usl_opl FROM lots WHERE session_id = 1 AND num_lot = 501"));
    QCOMPARE(a.size(), 1);
    QCOMPARE(a.value(0, 1).toLongLong(), seller1);
    // The file has no client column, so the import attaches one of the seller firm's own clients.
    QVERIFY(a.value(0, 2).toLongLong() > 0); // the firm's own client
    // The currency given as USD is stored by its numeric code.
    QCOMPARE(a.value(0, 3).toInt(), 840);
    // An empty vat on this lot is stored as "0".
    QCOMPARE(a.value(0, 4).toString(), QStringLiteral("0"));
    // The lower-case "export" in the file is stored in upper case.
    QCOMPARE(a.value(0, 5).toString(), QStringLiteral("EXPORT"));
    // The lot value is the sum of the sort quantities: 10.5 + 20 = 30.5.
    QCOMPARE(a.value(0, 6).toDouble(), 30.5);
    // Start cost is quantity times price summed over the sorts: 10.5 × 80.00 + 20 × 70.50 = 840 +
    // 1410 = 2250.00.
    QCOMPARE(a.value(0, 7).toLongLong(), 225000); // 2250.00 USD in cents
    // The '|'-separated delivery_terms are stored comma-separated.
    QCOMPARE(a.value(0, 8).toString(), QStringLiteral("1,2,3"));
    QCOMPARE(a.value(0, 9).toInt(), 1);
    QCOMPARE(a.value(0, 10).toInt(), 1);
    QCOMPARE(a.value(0, 11).toString(), QStringLiteral("Северное лесничество, кв. 1"));
    QCOMPARE(a.value(0, 12).toString(), QStringLiteral("Предоплата 100%"));
    const qint64 lotA = a.value(0, 0).toLongLong();
    const SqlResult sorts =
        m_db->exec(QStringLiteral("SELECT slot, quantity, start_price, price_step FROM lot_sorts WHERE lot_id = ? "
                                  "ORDER BY slot"),
                   {lotA});
    QCOMPARE(sorts.size(), 2);
    QCOMPARE(sorts.value(0, 0).toInt(), 1);
    QCOMPARE(sorts.value(0, 3).toLongLong(), 160); // 2 % of 80.00
    // 2 % of 70.50 is 1.41, so the step is 141 cents. Both steps follow session 1's step
    // percentage of 2.
    QCOMPARE(sorts.value(1, 3).toLongLong(), 141);
    // The "=+3.5" on the second basis becomes a price difference of 350 smallest units, i.e. 3.50
    // in the lot currency; it is checked here for slot 2.
    QCOMPARE(m_db->exec(QStringLiteral("SELECT p.price_diff FROM lot_basis_prices p JOIN lot_bases b ON "
                                       "b.id = p.basis_id WHERE b.lot_id = ? AND b.is_basic = 0 AND p.slot = 2"),
                        {lotA})
                 .scalar()
                 .toLongLong(),
             350);

    // Second row: next free number, national currency (VAT 20), delivery by dates.
    const SqlResult b = m_db->exec(QStringLiteral(
        "SELECT name_good, vat_rate, stat_term, term_ids, delivery_method, delivery_date_begin, delivery_date_end, "
        "location, pcc, market_type FROM lots WHERE session_id = 1 AND num_lot = 502"));
    QCOMPARE(b.size(), 1);
    // Doubled quotes in the quoted name collapse to one quote.
    QCOMPARE(b.value(0, 0).toString(), QStringLiteral("Брус \"экстра\""));
    QCOMPARE(b.value(0, 1).toString(), QStringLiteral("20"));
    QCOMPARE(b.value(0, 2).toInt(), 32);
    // With delivery_terms empty, the term list falls back to the single delivery_term.
    QCOMPARE(b.value(0, 3).toString(), QStringLiteral("32"));
    QCOMPARE(b.value(0, 4).toInt(), 3);
    // Dates given as dd.MM.yyyy are stored as yyyy-MM-dd.
    QCOMPARE(b.value(0, 5).toString(), QStringLiteral("2030-06-01"));
    QCOMPARE(b.value(0, 6).toString(), QStringLiteral("2030-09-30"));
    // The line break inside the quoted location is kept in the stored text.
    QCOMPARE(b.value(0, 7).toString(), QStringLiteral("ст. Боровая\nсклад"));
    QCOMPARE(b.value(0, 8).toInt(), 1);
    // An empty market_type is stored as NULL, not as an empty string.
    QVERIFY(b.value(0, 9).isNull());
}

void TestStoreData::importRefusesBadFile_data()
{
    QTest::addColumn<QString>("csv");   // %S seller firm, %B buyer firm
    QTest::addColumn<QString>("expected");

    const QString header = QStringLiteral("session,num_lot,seller_firm,name,currency,bases,qty0,price0\n");
    const QString good = QStringLiteral("1,601,%S,Балансы,USD,FCA ст. Еловая,10,50\n");
    QTest::newRow("unknown currency") << header + good + "1,602,%S,Балансы,XYZ,FCA ст. Еловая,10,50\n"
                                      << QStringLiteral("line 3: currency: unknown currency \"XYZ\"");
    QTest::newRow("buyer as seller") << header + good + "1,602,%B,Балансы,USD,FCA ст. Еловая,10,50\n"
                                     << QStringLiteral("line 3: seller_firm: firm %B is not a seller");
    // A sort needs both a quantity and a price; a quantity alone is refused.
    QTest::newRow("quantity without price") << header + good + "1,602,%S,Балансы,USD,FCA ст. Еловая,10,\n"
                                            << QStringLiteral("line 3: sort slot 0 needs both");
    // 50.005 has three decimals, more than the currency allows.
    QTest::newRow("price finer than the currency") << header + good + "1,602,%S,Балансы,USD,FCA ст. Еловая,10,50.005\n"
                                                   << QStringLiteral("line 3: slot 0: price 50.005 needs more than 2");
    QTest::newRow("bad number") << header + good + "1,602,%S,Балансы,USD,FCA ст. Еловая,ten,50\n"
                                << QStringLiteral("line 3: qty0: \"ten\"");
    // Duplicate numbers within one file are caught before anything is written, and the message
    // names both lines.
    QTest::newRow("number twice in the file") << header + good + "1,601,%S,Балансы,USD,FCA ст. Еловая,10,50\n"
                                              << QStringLiteral("line 3: num_lot 601 is also on line 2");
    // Lot number 5 already exists in session 1 from the demo fill.
    QTest::newRow("number already in the session")
        << header + good + "1,5,%S,Балансы,USD,FCA ст. Еловая,10,50\n"
        << QStringLiteral("line 3: num_lot 5 already exists in session 1");
    QTest::newRow("by dates without dates")
        << QStringLiteral("session,seller_firm,name,currency,bases,delivery_term,qty0,price0\n"
                          "1,%S,Балансы,USD,FCA ст. Еловая,32,10,50\n")
        << QStringLiteral("line 2: delivery by dates (term 32) needs");
    QTest::newRow("line after a multi-line field")
        << header + "1,601,%S,\"Балансы\nеловые\",USD,FCA ст. Еловая,10,50\n1,602,%S,Балансы,USD,,10,50\n"
        << QStringLiteral("line 4: bases: at least one");
    // The header is checked before any rows, so an unknown column alone is enough to fail.
    QTest::newRow("unknown column") << QStringLiteral("session,seller_firm,name,currency,bases,colour\n")
                                    << QStringLiteral("line 1: unknown column \"colour\"");
    QTest::newRow("missing column") << QStringLiteral("session,seller_firm,name,bases,qty0,price0\n1,%S,x,y,1,1\n")
                                    << QStringLiteral("required column \"currency\" is missing");
    QTest::newRow("unclosed quote") << header + good + "1,602,%S,\"Балансы,USD,FCA ст. Еловая,10,50\n"
                                    << QStringLiteral("line 3: a quoted field is not closed");
    // trimmed removes the header's newline before the buyer columns are appended.
    const QString addressHeader = header.trimmed() + QStringLiteral(",buyer_firm,buyer_accepted\n");
    // Naming a firm that is not a buyer as buyer_firm is refused.
    QTest::newRow("address lot for a seller")
        << addressHeader + "1,602,%S,Балансы,USD,FCA ст. Еловая,10,50,%S,1\n"
        << QStringLiteral("line 2: buyer_firm: firm");
    // buyer_accepted is refused unless buyer_firm is also given.
    QTest::newRow("acceptance without a buyer") << addressHeader + "1,602,%S,Балансы,USD,FCA ст. Еловая,10,50,,0\n"
                                                << QStringLiteral("line 2: buyer_accepted: only with buyer_firm");
}

// An address lot: offered to the buyer firm's own client, its acceptance as the file says.
void TestStoreData::importAddressLot()
{
    const qint64 buyer = firmId(QStringLiteral("Деревообработка-Плюс"));
    // The sort uses slot 1, and buyer_accepted 0 must be stored as given.
    const QString csv = QStringLiteral("session,num_lot,seller_firm,name,currency,bases,qty1,price1,buyer_firm,buyer_accepted\n"
                                       "1,701,%1,Балансы,BYN,FCA ст. Еловая,10,50,%2,0\n")
                            .arg(firmId(QStringLiteral("Северолес")))
                            .arg(buyer);
    QString out, err;
    QCOMPARE(command({"lots", "import", writeFile(QStringLiteral("address.csv"), csv.toUtf8())}, {}, &out, &err), 0);
    // One query joins the deal and the buyer client. It checks the address flag, the buyer firm,
    // the client's firm, acceptance, status and whether a branch was chosen.
    const SqlResult r = m_db->exec(
        QStringLiteral("SELECT l.is_address, ad.buyer_firm_id, c.firm_id, ad.buyer_accepted, ad.status, "
                       "ad.buyer_branch_id IS NOT NULL FROM lots l JOIN address_deals ad ON ad.lot_id = l.id "
                       "JOIN clients c ON c.id = ad.buyer_client_id WHERE l.session_id = 1 AND l.num_lot = 701"));
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.value(0, 0).toInt(), 1);
    QCOMPARE(r.value(0, 1).toLongLong(), buyer);
    // The import picks a client that belongs to the buyer firm itself.
    QCOMPARE(r.value(0, 2).toLongLong(), buyer);
    QCOMPARE(r.value(0, 3).toInt(), 0);
    QCOMPARE(r.value(0, 4).toInt(), 0);
    QCOMPARE(r.value(0, 5).toInt(), 1);
}

void TestStoreData::importRefusesBadFile()
{
    QFETCH(QString, csv);
    QFETCH(QString, expected);
    const QString seller = QString::number(firmId(QStringLiteral("Озёрный лесхоз")));
    const QString buyer = QString::number(firmId(QStringLiteral("ТимберЭкспорт")));
    // The placeholders become real firm ids. %B is replaced in the expected message too, because
    // the message names the buyer firm by id.
    csv.replace(QLatin1String("%S"), seller).replace(QLatin1String("%B"), buyer);
    expected.replace(QLatin1String("%B"), buyer);

    const int lots = count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots"));
    const int sorts = count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_sorts"));
    const QString path = writeFile(QStringLiteral("bad.csv"), csv.toUtf8());
    QString out, err;
    // A refused file returns status 1 and reports the failing line on standard error.
    QCOMPARE(command({"lots", "import", path}, {}, &out, &err), 1);
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY(err.contains(QLatin1String("nothing imported")));
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lots")), lots);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM lot_sorts")), sorts);
}

void TestStoreData::userAddAndList()
{
    // The firm id is kept as text because it is passed as an argument and then compared with the
    // stored firm_id read as a string.
    const QString firm = QString::number(firmId(QStringLiteral("Деревообработка-Плюс")));
    QString out, err;
    QCOMPARE(command({"user", "add", "buyer9", "--role", "6", "--firm", firm, "--name", "Иванов И. И.", "--password",
                      "Secret9"},
                     {}, &out, &err),
             0);
    QVERIFY2(out.contains(QLatin1String("buyer9 added")), qPrintable(out + err));
    const SqlResult r = m_db->exec(
        QStringLiteral("SELECT role, firm_id, full_name, password_verifier FROM traders WHERE login = 'buyer9'"));
    QCOMPARE(r.value(0, 0).toInt(), 6);
    QCOMPARE(r.value(0, 1).toString(), firm);
    QCOMPARE(r.value(0, 2).toString(), QStringLiteral("Иванов И. И."));
    // The stored verifier matches the digest of the password given with --password.
    QVERIFY(PasswordHash::checkVerifier(r.value(0, 3).toByteArray(), PasswordHash::md5Hex(QStringLiteral("Secret9"))));

    // The password may also come on standard input.
    QCOMPARE(command({"user", "add", "watcher", "--role=1", "--firm=2", "--password-stdin"}, "w@tch\n", &out, &err), 0);
    // The watcher account used the --option=value form. Its password came from input, and the
    // trailing newline is not part of it.
    QVERIFY(PasswordHash::checkVerifier(
        m_db->exec(QStringLiteral("SELECT password_verifier FROM traders WHERE login = 'watcher'")).scalar().toByteArray(),
        PasswordHash::md5Hex(QStringLiteral("w@tch"))));

    // The listing shows both the newly added trader and the demo users.
    QCOMPARE(command({"user", "list"}, {}, &out, &err), 0);
    QVERIFY(out.contains(QLatin1String("buyer9")));
    QVERIFY(out.contains(QLatin1String("makler")));
    QVERIFY2(!out.contains(QLatin1String("argon2")), "verifiers must not be listed");
}

void TestStoreData::userAddRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Each row gives the arguments, the standard input, the expected status and an error fragment.
    // %SELLER% is replaced with a seller firm's id at run time.
    QTest::newRow("existing login") << QStringList{"user", "add", "makler", "--role", "4", "--firm", "1", "--password", "x"}
                                    << QByteArray() << 1 << QStringLiteral("already exists");
    QTest::newRow("buyer role at a seller firm")
        << QStringList{"user", "add", "newbie", "--role", "6", "--firm", "%SELLER%", "--password", "x"} << QByteArray()
        << 1 << QStringLiteral("needs a buyer firm");
    QTest::newRow("unknown firm") << QStringList{"user", "add", "newbie", "--role", "1", "--firm", "999", "--password", "x"}
                                  << QByteArray() << 1 << QStringLiteral("no firm 999");
    // Argument errors return 2: an unaccepted role, an unknown option or an unknown subcommand.
    // Refusals that depend on the data or the input return 1.
    QTest::newRow("unknown role") << QStringList{"user", "add", "newbie", "--role", "7", "--firm", "1"} << QByteArray()
                                  << 2 << QStringLiteral("--role");
    QTest::newRow("unknown option") << QStringList{"user", "add", "newbie", "--role", "1", "--firm", "1", "--admin"}
                                    << QByteArray() << 2 << QStringLiteral("unknown option --admin");
    // No --password is given, so the password is taken from the input. A bare newline gives an
    // empty password, which is refused.
    QTest::newRow("empty password") << QStringList{"user", "add", "newbie", "--role", "1", "--firm", "1"}
                                    << QByteArray("\n") << 1 << QStringLiteral("empty password");
    // For an unknown subcommand the error text shows the usage, which mentions "user add".
    QTest::newRow("unknown command") << QStringList{"user", "delete", "makler"} << QByteArray() << 2
                                     << QStringLiteral("user add");
}

void TestStoreData::userAddRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, message);
    // replaceInStrings substitutes inside every argument, not only whole ones.
    args.replaceInStrings(QStringLiteral("%SELLER%"), QString::number(firmId(QStringLiteral("Северолес"))));
    const int users = count(m_db, QStringLiteral("SELECT COUNT(*) FROM traders"));
    QString out, err;
    QCOMPARE(command(args, input, &out, &err), status);
    QVERIFY2(err.contains(message), qPrintable(err));
    // A refused add must not leave a trader behind.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM traders")), users);
}

void TestStoreData::userDemoAddsBuyersOnce()
{
    QString out, err;
    // 25 traders at 10 per firm need three firms, holding 10, 10 and 5. Logins are the prefix
    // followed by a four-digit number, such as bot0001.
    QCOMPARE(command({"user", "demo", "25", "--per-firm", "10", "--prefix", "bot", "--password", "pw"}, {}, &out, &err),
             0);
    QVERIFY2(out.contains(QLatin1String("25 demo traders added")), qPrintable(out + err));
    // Three buyer firms, each with a client, a branch and a deposit in every session.
    const SqlResult r = m_db->exec(QStringLiteral(
        "SELECT COUNT(DISTINCT t.firm_id), MIN(f.side), MAX(f.side), MIN(t.role), MAX(t.role), COUNT(*) FROM traders t "
        "JOIN firms f ON f.id = t.firm_id WHERE t.login LIKE 'bot%'"));
    // Three distinct firms are used, all on side 1 and all traders with role 6.
    QCOMPARE(r.value(0, 0).toInt(), 3);
    QCOMPARE(r.value(0, 1).toInt(), 1);
    QCOMPARE(r.value(0, 2).toInt(), 1);
    QCOMPARE(r.value(0, 3).toInt(), 6);
    QCOMPARE(r.value(0, 4).toInt(), 6);
    QCOMPARE(r.value(0, 5).toInt(), 25);
    // bot0001–bot0010 fill the first firm, so bot0011 opens the second demo buyer firm.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM traders t JOIN firms f ON f.id = t.firm_id WHERE "
                                        "t.login = 'bot0011' AND f.name_sh = 'Демо-покупатель 2'")),
             1);
    // Each demo firm gets one client branch, three in all.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM branches b JOIN clients c ON c.id = b.client_id JOIN "
                                        "firms f ON f.id = c.firm_id WHERE f.reg_number LIKE 'Д-bot-%'")),
             3);
    // Each of the three firms gets a deposit with free money in every session, so the total is 3 ×
    // the number of sessions.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM deposits d JOIN firms f ON f.id = d.firm_id WHERE "
                                        "f.reg_number LIKE 'Д-bot-%' AND d.free_amount > 0")),
             3 * count(m_db, QStringLiteral("SELECT COUNT(*) FROM sessions")));
    QVERIFY(PasswordHash::checkVerifier(
        m_db->exec(QStringLiteral("SELECT password_verifier FROM traders WHERE login = 'bot0025'")).scalar().toByteArray(),
        PasswordHash::md5Hex(QStringLiteral("pw"))));

    // Again with more: the existing ones and their firms stay, the new ones join them.
    QCOMPARE(command({"user", "demo", "30", "--prefix", "bot", "--password", "pw"}, {}, &out, &err), 0);
    // The count is a total, not an increment: asking for 30 with 25 already present adds 5.
    QVERIFY2(out.contains(QLatin1String("5 demo traders added, 25 there already")), qPrintable(out + err));
    // No new firms are created with that registration prefix; the five new traders join the
    // existing three.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM firms WHERE reg_number LIKE 'Д-bot-%'")), 3);

    // Load-test accounts may get the cheapest verifier; it still checks the password.
    QCOMPARE(command({"user", "demo", "1", "--prefix", "load", "--password", "pw", "--light-verifier"}, {}, &out, &err), 0);
    const QByteArray light =
        m_db->exec(QStringLiteral("SELECT password_verifier FROM traders WHERE login = 'load0001'")).scalar().toByteArray();
    QVERIFY(PasswordHash::checkVerifier(light, PasswordHash::md5Hex(QStringLiteral("pw"))));
    QVERIFY(!PasswordHash::checkVerifier(light, PasswordHash::md5Hex(QStringLiteral("pW"))));
    // The cheap verifier still checks the password exactly but is flagged for rehashing.
    QVERIFY(PasswordHash::needsRehash(light));

    // A zero count, a prefix starting with a digit and a negative per-firm value are all argument
    // errors, so each returns status 2.
    for (const QStringList &bad : {QStringList{"user", "demo", "0", "--password", "x"},
                                   QStringList{"user", "demo", "5", "--prefix", "1x", "--password", "x"},
                                   QStringList{"user", "demo", "5", "--per-firm", "-2", "--password", "x"}})
        QCOMPARE(command(bad, {}, &out, &err), 2);
}

void TestStoreData::userPasswdReadsStdinAndClosesSessions()
{
    // count() reads the trader's id here.
    const int id = count(m_db, QStringLiteral("SELECT id FROM traders WHERE login = 'seller2'"));
    // Inserts an unrevoked session key for seller2 directly, so the passwd command has a session
    // to close. Its times only need to be valid column values.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO session_keys (key_hash, trader_id, firm_id, role, created_ms, "
                                      "last_use_ms, expires_ms) SELECT 'k1', id, firm_id, role, 0, 0, 1 FROM traders "
                                      "WHERE id = ?"),
                       {id})
                .ok);
    QString out, err;
    // The new password arrives on input with CRLF. Both characters are stripped, and its non-ASCII
    // letters survive.
    QCOMPARE(command({"user", "passwd", "seller2"}, "n3w-Пароль\r\n", &out, &err), 0);
    const QByteArray v =
        m_db->exec(QStringLiteral("SELECT password_verifier FROM traders WHERE id = ?"), {id}).scalar().toByteArray();
    QVERIFY(PasswordHash::checkVerifier(v, PasswordHash::md5Hex(QStringLiteral("n3w-Пароль"))));
    // The old password, which was the login in the demo data, no longer verifies.
    QVERIFY(!PasswordHash::checkVerifier(v, PasswordHash::md5Hex(QStringLiteral("seller2"))));
    // Changing the password marks the trader's existing session keys as revoked.
    QCOMPARE(count(m_db, QStringLiteral("SELECT revoked FROM session_keys WHERE key_hash = 'k1'")), 1);

    // An unknown login is refused with status 1.
    QCOMPARE(command({"user", "passwd", "nobody", "--password", "x"}, {}, &out, &err), 1);
    QVERIFY(err.contains(QLatin1String("no user")));
}

void TestStoreData::userCertBindsFingerprint()
{
    // Self-signed test certificate; subject with UTF-8 names.
    const QByteArray pem =
        "-----BEGIN CERTIFICATE-----\n"
        "MIICGTCCAb+gAwIBAgIUcmsuZh/m46GEPq/VCUGyyqaEBG0wCgYIKoZIzj0EAwIw\n"
        "YTELMAkGA1UEBhMCQlkxGzAZBgNVBAoMEtCh0LXQstC10YDQvtC70LXRgTE1MDMG\n"
        "A1UEAwws0JvQtdGB0L3QuNC60L7QsiDQn9Cw0LLQtdC7INCY0LLQsNC90L7QstC4\n"
        "0YcwIBcNMjYxMjEyMTc1NTE2WhgPMjEyNjExMTgxNzU1MTZaMGExCzAJBgNVBAYT\n"
        "AkJZMRswGQYDVQQKDBLQodC10LLQtdGA0L7Qu9C10YExNTAzBgNVBAMMLNCb0LXR\n"
        "gdC90LjQutC+0LIg0J/QsNCy0LXQuyDQmNCy0LDQvdC+0LLQuNGHMFkwEwYHKoZI\n"
        "zj0CAQYIKoZIzj0DAQcDQgAEyaphLlJ208ot2BaMqEsVUedZV3fRxHH8jn7hrhL0\n"
        "6FahjPDvGMl/FDtWpkCqWZt8V8W6LXYJzRIThS/5yKUEkKNTMFEwHQYDVR0OBBYE\n"
        "FP0RbThgqGmCRh1/ssLVw4+7JzV4MB8GA1UdIwQYMBaAFP0RbThgqGmCRh1/ssLV\n"
        "w4+7JzV4MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIhAKYFvMHQ\n"
        "thsmN6cCjJpFFfeuN+eGXXSwkCTtmze9Rrx/AiASJGdIXggEMqaqQ6SBtmfQKmGT\n"
        "PwQl7eT0FT5+A00pkg==\n"
        "-----END CERTIFICATE-----\n";
    const QString path = writeFile(QStringLiteral("seller1.pem"), pem);
    QString out, err;
    // Binding stores the certificate's fingerprint as lower-case hex along with its subject as
    // text.
    QCOMPARE(command({"user", "cert", "seller1", path}, {}, &out, &err), 0);
    const SqlResult r =
        m_db->exec(QStringLiteral("SELECT cert_sha256, cert_subject FROM traders WHERE login = 'seller1'"));
    QCOMPARE(r.value(0, 0).toString(),
             QStringLiteral("812e42c0e0510094893c4c83ce1ec5ed568be1867e7fd73c346ea3f79ef726e7"));
    // The subject is written with its most specific part first, CN then O then C, and its UTF-8
    // names are kept.
    QCOMPARE(r.value(0, 1).toString(), QStringLiteral("CN=Лесников Павел Иванович,O=Северолес,C=BY"));

    // One certificate, one trader.
    QCOMPARE(command({"user", "cert", "seller2", path}, {}, &out, &err), 1);
    QVERIFY2(err.contains(QLatin1String("already bound to \"seller1\"")), qPrintable(err));
    // A file that holds no certificate is refused with status 1.
    QCOMPARE(command({"user", "cert", "seller1", writeFile(QStringLiteral("junk.pem"), "junk")}, {}, &out, &err), 1);
    QVERIFY2(err.contains(QLatin1String("not a certificate")), qPrintable(err));

    // --remove clears the binding, leaving the fingerprint NULL.
    QCOMPARE(command({"user", "cert", "seller1", "--remove"}, {}, &out, &err), 0);
    QVERIFY(m_db->exec(QStringLiteral("SELECT cert_sha256 FROM traders WHERE login = 'seller1'")).scalar().isNull());
}

QTEST_GUILESS_MAIN(TestStoreData)
#include "tst_storedata.moc"
