#pragma once
// Figures the exchange keeps about itself, written out in the Prometheus text exposition
// format (version 0.0.4). Counters, gauges and duration histograms are atomics; a family
// finds its labelled child under a shared lock, so recording costs a lookup and an atomic
// add. Nothing here includes the exchange's other folders: every layer may record.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace exchange::metrics {

using LabelValues = std::vector<QString>;

class Counter
{
public:
    void inc(quint64 n = 1) { m_value.fetch_add(n, std::memory_order_relaxed); }
    quint64 value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<quint64> m_value{0};
};

class Gauge
{
public:
    void set(qint64 v) { m_value.store(v, std::memory_order_relaxed); }
    void add(qint64 d) { m_value.fetch_add(d, std::memory_order_relaxed); }
    qint64 value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_value{0};
};

// Durations: bucket bounds in seconds, the sum kept in nanoseconds.
class Histogram
{
public:
    explicit Histogram(const std::vector<double> &boundsSeconds);
    void observeNs(qint64 ns);
    void observeSeconds(double seconds) { observeNs(qint64(seconds * 1e9)); }

    struct Snapshot
    {
        std::vector<quint64> cumulative; // one per bound, then +Inf (= count)
        double sumSeconds = 0;
    };
    Snapshot snapshot() const;
    const std::vector<double> &bounds() const { return m_bounds; }

    // Request latencies and lock waits: 0.5 ms to 10 s.
    static const std::vector<double> &latencyBounds();

private:
    std::vector<double> m_bounds;
    std::vector<qint64> m_boundsNs;
    std::unique_ptr<std::atomic<quint64>[]> m_buckets; // per bucket, not cumulative; last: above all bounds
    std::atomic<quint64> m_sumNs{0};
};

// Writes the text format: HELP and TYPE once per family, then its samples.
class Exposition
{
public:
    enum class Type { Counter, Gauge, Histogram };

    void family(const QByteArray &name, const QByteArray &help, Type type);
    void sample(const QByteArray &name, const std::vector<QByteArray> &labelNames, const LabelValues &labelValues,
                double value);
    void histogram(const QByteArray &name, const std::vector<QByteArray> &labelNames, const LabelValues &labelValues,
                   const Histogram &h);
    QByteArray text() const { return m_out; }

    // A label value as the format quotes it: backslash, double quote and line feed escaped.
    static QByteArray escapeLabelValue(const QString &value);
    static QByteArray escapeHelp(const QByteArray &help);
    static QByteArray number(double value);

private:
    QByteArray m_out;
};

class FamilyBase
{
public:
    FamilyBase(QByteArray name, QByteArray help, Exposition::Type type, std::vector<QByteArray> labels);
    virtual ~FamilyBase() = default;
    virtual void write(Exposition &out) const = 0;
    const QByteArray &name() const { return m_name; }

protected:
    QByteArray m_name;
    QByteArray m_help;
    Exposition::Type m_type;
    std::vector<QByteArray> m_labels;
};

// One metric by its label values. A family holds at most kMaxChildren label sets: past
// that, new ones are counted under "_other" in every label, so a surprising value can
// never make the page grow without bound.
template <class T>
class Family : public FamilyBase
{
public:
    static constexpr size_t kMaxChildren = 2000;

    template <class... Args>
    Family(QByteArray name, QByteArray help, Exposition::Type type, std::vector<QByteArray> labels, Args... args)
        : FamilyBase(std::move(name), std::move(help), type, std::move(labels)),
          m_make([args...] { return std::make_unique<T>(args...); })
    {
        if (m_labels.empty())
            with({}); // a family without labels shows from the start, at zero
    }

    T &with(const LabelValues &values)
    {
        {
            std::shared_lock<std::shared_mutex> read(m_lock);
            const auto it = m_children.find(values);
            if (it != m_children.end())
                return *it->second;
        }
        std::unique_lock<std::shared_mutex> write(m_lock);
        LabelValues key = values;
        key.resize(m_labels.size());
        if (m_children.size() >= kMaxChildren && !m_children.count(key))
            key.assign(m_labels.size(), QStringLiteral("_other"));
        auto &slot = m_children[key];
        if (!slot)
            slot = m_make();
        return *slot;
    }
    T &plain() { return with({}); }

    void write(Exposition &out) const override
    {
        std::shared_lock<std::shared_mutex> read(m_lock);
        if (m_children.empty())
            return;
        out.family(m_name, m_help, m_type);
        for (const auto &child : m_children)
            writeOne(out, child.first, *child.second);
    }

private:
    void writeOne(Exposition &out, const LabelValues &values, const Counter &c) const
    {
        out.sample(m_name, m_labels, values, double(c.value()));
    }
    void writeOne(Exposition &out, const LabelValues &values, const Gauge &g) const
    {
        out.sample(m_name, m_labels, values, double(g.value()));
    }
    void writeOne(Exposition &out, const LabelValues &values, const Histogram &h) const
    {
        out.histogram(m_name, m_labels, values, h);
    }

    std::function<std::unique_ptr<T>()> m_make;
    mutable std::shared_mutex m_lock;
    std::map<LabelValues, std::unique_ptr<T>> m_children;
};

// The process's instruments, written out in the order they were made.
class Registry
{
public:
    Family<Counter> &counter(const char *name, const char *help, std::vector<QByteArray> labels = {});
    Family<Gauge> &gauge(const char *name, const char *help, std::vector<QByteArray> labels = {});
    Family<Histogram> &histogram(const char *name, const char *help, std::vector<QByteArray> labels = {},
                                 const std::vector<double> &bounds = Histogram::latencyBounds());

    void write(Exposition &out) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<FamilyBase>> m_families;
};

Registry &registry();

// A label value from a free text: lower case, runs of anything but letters and digits
// as one '_', at most 40 characters ("wrong credentials" -> "wrong_credentials").
QString slug(const QString &text);

// Nanoseconds on the steady clock, for durations.
qint64 steadyNs();

} // namespace exchange::metrics
