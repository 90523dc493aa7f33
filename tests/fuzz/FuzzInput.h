#pragma once
// Shared by the fuzz targets: the input as text, and a check that stops the run when an
// invariant breaks (a crash the fuzzer keeps as a finding).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
}

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
