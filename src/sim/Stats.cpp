/*
 * Reduces latency samples to count, median, 99th percentile and maximum. It also records errors
 * and clears the per-window samples between bench steps.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>

namespace sim {

Percentiles percentiles(std::vector<double> samples)
{
    Percentiles p;
    p.count = int(samples.size());
    if (samples.empty())
        return p;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        // Nearest rank: with 10 samples, p99 gives ceil(9.9) - 1 = 9, the largest, and p50 gives
        // 4, the fifth.
        const size_t i = size_t(std::ceil(q * double(samples.size()))) - 1;
        return samples[std::min(i, samples.size() - 1)];
    };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = samples.back();
    return p;
}

void Stats::error(const QString &what)
{
    ++errors;
    ++windowErrors;
    // Only the first 20 messages are kept, while both error counters keep growing.
    if (firstErrors.size() < 20)
        firstErrors << what;
}

void Stats::resetWindow()
{
    periodStateMs.clear();
    bidMs.clear();
    windowVisibleMs.clear();
    windowVisibleSameMs.clear();
    windowVisibleOtherMs.clear();
    windowCalls = 0;
    windowErrors = 0;
}

} // namespace sim
