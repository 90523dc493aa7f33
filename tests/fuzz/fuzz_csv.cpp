// Lot files as the operator's import reads them: any bytes give records or an error.
#include "FuzzInput.h"
#include "store/CsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    QVector<exchange::CsvReader::Record> records;
    QString error;
    const bool ok = exchange::CsvReader::parse(text, exchange::CsvReader::detectDelimiter(text), &records, &error);
    fuzz::require(ok || !error.isEmpty());
    int line = 0;
    for (const auto &r : records) {
        fuzz::require(r.line > line); // records in order, each on a line of its own
        line = r.line;
    }
    return 0;
}
