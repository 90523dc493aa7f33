/*
 * Each address's bucket refills only when take() touches it: the tokens earned since its last
 * visit are added, capped at the burst, and a clock that steps back adds none. forgetIdle() runs
 * under take()'s lock, and only when a new address finds the table full.
 */
#include "AddressRateLimit.h"

#include <algorithm>

namespace exchange {

void AddressRateLimit::forgetIdle(qint64 nowMs)
{
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        // A bucket that would be full by now is dropped. For example, rate 2, burst 5, 2 tokens
        // and 1500 ms idle give 2 + 3 = 5.
        if (it->tokens + (nowMs - it->atMs) / 1000.0 * m_rate >= m_burst)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}

bool AddressRateLimit::take(const QString &address, qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_buckets.find(address);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_maxAddresses) {
            forgetIdle(nowMs);
            if (m_buckets.size() >= m_maxAddresses)
                return false;
        }
        it = m_buckets.insert(address, Bucket{m_burst, nowMs});
    }
    Bucket &b = *it;
    b.tokens = std::min(m_burst, b.tokens + std::max<qint64>(0, nowMs - b.atMs) / 1000.0 * m_rate);
    b.atMs = nowMs;
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

} // namespace exchange
