// Cost of one lot-list refresh on the terminal's side: a 60-lot answer read into the
// grid's model (row states, cell texts, price formatting), and one countdown second.
// Aim: well under 5 ms per refill, so a refresh never shows in the window.
#include "common/ReferenceLists.h"
#include "market/LotListModel.h"

#include "WireText.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using terminal::LotListModel;

namespace {

// Builds the 60-lot answer with varied row states: SELF_DEMAND on multiples of 7 (8 lots),
// TIME_LIFE, BUYING and BUY_COUNT 3 on every third lot (20 lots), BUY_SELF on multiples of 6,
// ALTER_DEMAND on multiples of 5, PR_CORRECT on multiples of 11.
QString salePage()
{
    // Indexed by lot % 4, so lot 1 is EUR, 2 BYN, 3 JPY, 4 USD, and the cycle repeats.
    const char *const currencies[] = {"USD", "EUR", "BYN", "JPY"};
    wire::AnswerWriter w;
    for (int lot = 1; lot <= 60; ++lot) {
        // ID_DEMAND is 1000 plus the lot number and PRICE grows by 113.37 per lot, e.g. lot 1
        // gives 26800.8 + 113.37 = 26914.17 with two decimals.
        w.field(QStringLiteral("ID_DEMAND"), 1000 + lot)
            .field(QStringLiteral("NUM_LOT"), lot)
            .field(QStringLiteral("SELF_DEMAND"), lot % 7 == 0 ? 1 : 0)
            .field(QStringLiteral("NAME_GOOD"), QStringLiteral("Пиловочник хвойный"))
            .field(QStringLiteral("SIZE_GOOD"), QStringLiteral("3,0-6,0"))
            .field(QStringLiteral("WOOD"), QStringLiteral("Сосна"))
            .field(QStringLiteral("SORT"), QStringLiteral("1, 2, 3"))
            .field(QStringLiteral("LOT_VALUE"), lot * 10.5)
            .field(QStringLiteral("LOT_ED_IZM"), QStringLiteral("м3"))
            .field(QStringLiteral("PRICE_ED_IZM"), QStringLiteral("м3"))
            .field(QStringLiteral("GOOD_PRICE"), QStringLiteral("185.40"))
            .field(QStringLiteral("PRICE"), QString::number(26800.8 + lot * 113.37, 'f', 2))
            .field(QStringLiteral("PRICE_STEP"), QStringLiteral("2"))
            .field(QStringLiteral("DIAMETER"), QStringLiteral("26-30"))
            .field(QStringLiteral("PCC"), lot % 10 == 7 ? 1 : 0)
            .field(QStringLiteral("VALUTA"), QLatin1String(currencies[lot % 4]))
            .field(QStringLiteral("ACT"), QStringLiteral("20"))
            .field(QStringLiteral("TIME_LIFE"), lot % 3 == 0 ? QStringLiteral("00:14:59") : QString())
            .field(QStringLiteral("BUYING"), lot % 3 == 0 ? 1 : 0)
            .field(QStringLiteral("BUY_SELF"), lot % 6 == 0 ? 1 : 0)
            .field(QStringLiteral("ALTER_DEMAND"), lot % 5 == 0 ? 1 : 0)
            .field(QStringLiteral("OBSERVED_DEMAND"), 0)
            .field(QStringLiteral("COMBINED_LOT"), 1)
            .field(QStringLiteral("LOCATION"), QStringLiteral(" Северное лесничество, кв. 12 "))
            .field(QStringLiteral("BUY_COUNT"), lot % 3 == 0 ? 3 : 0)
            .field(QStringLiteral("PR_CORRECT"), lot % 11 == 0 ? 1 : 0)
            .endRecord();
    }
    // The page comes back as one wire text, the same form fill() receives as the server's answer.
    return w.text();
}

// The currencies the grid's price formatting reads.
ReferenceLists references()
{
    ReferenceLists lists;
    // A flat list of twenty entries, five per currency, with the currency name second in each
    // group, covering each name salePage cycles through.
    lists.slCurrencies.append(QStringList{"933", "BYN", "2", "1", "0", "840", "USD", "2", "0", "1", "978", "EUR", "2",
                                          "0", "0", "392", "JPY", "0", "0", "0"});
    return lists;
}

} // namespace

// References and page are built once outside the loop, so only fill() is timed; the same model is
// refilled each pass, so every pass after the first replaces rows already present.
static void BM_RefillGridSixtyLots(benchmark::State &state)
{
    const ReferenceLists lists = references();
    const QString page = salePage();
    LotListModel model;
    for (auto _ : state) {
        const int rows = model.fill(lists, page, 60, QString());
        // Keeping the returned count stops the call from being optimised away.
        benchmark::DoNotOptimize(rows);
    }
    // Reports the row count the last refill left in the model.
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_RefillGridSixtyLots)->Unit(benchmark::kMicrosecond);

// Each pass refills the model with timing paused, so every timed tick starts from freshly filled
// rows rather than from whatever earlier ticks left.
static void BM_CountdownSecond(benchmark::State &state)
{
    const ReferenceLists lists = references();
    LotListModel model;
    model.fill(lists, salePage(), 60, QString());
    for (auto _ : state) {
        // The page build and refill are excluded from the measured time.
        state.PauseTiming();
        model.fill(lists, salePage(), 60, QString());
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.countdownTick());
    }
}
BENCHMARK(BM_CountdownSecond)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The Qt application object exists for the whole run, before any model is built.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown command-line arguments end the run with code 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
