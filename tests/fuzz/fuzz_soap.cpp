// SOAP envelopes as both programs read them: requests at the exchange, answers at the
// terminal. Hostile nesting and floods are refused by the limits, never by a crash.
#include "SoapCodec.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    wire::SoapLimits limits;
    limits.maxDepth = 32;
    limits.maxElements = 5000;
    const wire::SoapReadResult r = wire::readSoapEnvelope(xml, limits);
    if (r.ok && !r.isFault) {
        // Whatever was read can be written again.
        (void)wire::writeSoapRequest(r.message);
    }
    return 0;
}
