// Cost of the protocol layer per call: reading a page of 60 lots, encoding a
// request envelope, decoding an answer envelope.
#include "Operations.h"
#include "SoapCodec.h"
#include "WireText.h"

#include <benchmark/benchmark.h>

using namespace wire;

// Writes the wire text directly: per lot sixteen key=value fields joined by the kDel character;
// QString::arg prints doubles in their shortest form, so lot 1 gives LOT_VALUE=10.5 and lot 2
// gives LOT_VALUE=21 and CUR_PRICE=99.25.
static QString salePage()
{
    const QChar del(kDel);
    QString out;
    for (int lot = 1; lot <= 60; ++lot) {
        QStringList f;
        f << QStringLiteral("ID_DEMAND=%1").arg(1000 + lot) << QStringLiteral("NUM_LOT=%1").arg(lot)
          << QStringLiteral("NAME_GOOD=Пиловочник хвойных пород") << QStringLiteral("PORODA=Сосна")
          << QStringLiteral("DIAMETER=26-34") << QStringLiteral("SIZE_GOOD=6.0")
          << QStringLiteral("LOCATION=Минская обл., Борисовский лесхоз") << QStringLiteral("LOT_VALUE=%1").arg(lot * 10.5)
          << QStringLiteral("START_PRICE=%1").arg(95.5 + lot) << QStringLiteral("CUR_PRICE=%1").arg(97.25 + lot)
          << QStringLiteral("VAL_NAME_ENG=EUR") << QStringLiteral("TIME_LIFE=%1").arg(lot * 7)
          << QStringLiteral("BUY_COUNT=%1").arg(lot % 5) << QStringLiteral("IS_SELF=0") << QStringLiteral("PCC=1")
          << QStringLiteral("OBSERVED=0");
        // Every record, the last included, ends with '#'.
        out += f.join(del) + u'#';
    }
    return out;
}

// Times parsing the whole page plus three field reads per record, 180 lookups in all; the reads
// are summed so none can be optimised away.
static void BM_ReadSalePage(benchmark::State &state)
{
    const QString page = salePage();
    for (auto _ : state) {
        const auto records = readRecords(page);
        double sum = 0;
        for (const ResponseRecord &r : records)
            sum += r.doubleValue(QStringLiteral("CUR_PRICE"), 0) + r.intValue(QStringLiteral("NUM_LOT"), 0)
                   + r.value(QStringLiteral("NAME_GOOD")).size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadSalePage);

static void BM_EncodeRequest(benchmark::State &state)
{
    // The operation is looked up once, outside the timed loop.
    const OperationInfo *op = englServ().find(QStringLiteral("GetSaleDemands"));
    for (auto _ : state) {
        // Each pass builds the request text, wraps it with the auth header into a request message
        // and writes the envelope, so all three steps are timed together.
        RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 41).add(QStringLiteral("CUR_DEMAND"), 1)
            .add(QStringLiteral("COUNT_DEMANDS"), 30).add(QStringLiteral("NAME_GOOD"), QStringLiteral("сосна"));
        const QByteArray xml = writeSoapRequest(
            makeRequest(englServ(), *op, {SoapValue::string(QStringLiteral("Request"), w.text())},
                        {authHeader(QStringLiteral("5F2C9A41D07B4E3A9C11E8F0A2B3C4D5"))}));
        benchmark::DoNotOptimize(xml.size());
    }
}
BENCHMARK(BM_EncodeRequest);

// The answer envelope is built once with the page as Response and counts 120 and 60; only
// readSoapEnvelope is timed.
static void BM_DecodeSaleAnswer(benchmark::State &state)
{
    const OperationInfo *op = englServ().find(QStringLiteral("GetSaleDemands"));
    const QByteArray xml = writeSoapResponse(makeResponse(englServ(), *op, SoapValue::boolean({}, true),
                                                          {SoapValue::string(QStringLiteral("Response"), salePage()),
                                                           SoapValue::integer(QStringLiteral("AllCount"), 120),
                                                           SoapValue::integer(QStringLiteral("FindCount"), 60)}));
    // The envelope size in bytes is reported beside the timing so speed can be related to input
    // size.
    state.counters["bytes"] = double(xml.size());
    for (auto _ : state) {
        const SoapReadResult r = readSoapEnvelope(xml);
        benchmark::DoNotOptimize(r.message.parts.size());
    }
}
BENCHMARK(BM_DecodeSaleAnswer);

// The exchange's side: a page of 60 lots written as an answer envelope.
static void BM_EncodeSaleAnswer(benchmark::State &state)
{
    const OperationInfo *op = englServ().find(QStringLiteral("GetSaleDemands"));
    // The same message as the decode benchmark, built once, so this is its writing counterpart and
    // only writeSoapResponse is timed.
    const SoapMessage answer = makeResponse(englServ(), *op, SoapValue::boolean({}, true),
                                            {SoapValue::string(QStringLiteral("Response"), salePage()),
                                             SoapValue::integer(QStringLiteral("AllCount"), 120),
                                             SoapValue::integer(QStringLiteral("FindCount"), 60)});
    for (auto _ : state) {
        const QByteArray xml = writeSoapResponse(answer);
        benchmark::DoNotOptimize(xml.size());
    }
}
BENCHMARK(BM_EncodeSaleAnswer);

// No Qt application object is created here, unlike the lot-grid benchmark's own main.
BENCHMARK_MAIN();
