#pragma once
// Requests per client address as a token bucket: `burst` at once, then `perSecond`.
// Thread-safe. The table is bounded: when full, addresses idle long enough to have a
// full bucket again are forgotten (they lose nothing), and if none are, the newcomer is
// refused, so a flood from many addresses cannot grow memory without bound.

#include <QHash>
#include <QString>

#include <mutex>

namespace exchange {

class AddressRateLimit
{
public:
    AddressRateLimit(double perSecond, double burst, int maxAddresses = 65536)
        : m_rate(perSecond), m_burst(burst), m_maxAddresses(maxAddresses)
    {
    }

    // Takes one token of `address` at time `nowMs`; false when it has none left.
    bool take(const QString &address, qint64 nowMs);

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 atMs = 0;
    };
    void forgetIdle(qint64 nowMs);

    const double m_rate;
    const double m_burst;
    const int m_maxAddresses;
    std::mutex m_mutex;
    QHash<QString, Bucket> m_buckets;
};

} // namespace exchange
