/*
 * Keeps counters and latency histograms in memory and renders them in the Prometheus text
 * exposition format. A histogram counts nanosecond observations into atomic per-bucket totals that
 * are not cumulative, and turns them cumulative only when a snapshot is taken. Exposition builds
 * the text: HELP and TYPE lines, escaped label values and number formatting. Registry owns every
 * family behind one mutex and writes them in the order they were registered. slug and steadyNs are
 * helpers for building label values and timing calls.
 */
#include "Metrics.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace exchange::metrics {

// One more bucket than bounds, with the last one as +Inf. Sorting here means bounds may be given
// in any order, and each bound is converted once to whole nanoseconds so observeNs compares
// integers; for example, 0.0025 becomes 2,500,000.
Histogram::Histogram(const std::vector<double> &boundsSeconds)
    : m_bounds(boundsSeconds), m_buckets(new std::atomic<quint64>[boundsSeconds.size() + 1])
{
    std::sort(m_bounds.begin(), m_bounds.end());
    for (double b : m_bounds)
        m_boundsNs.push_back(qint64(std::llround(b * 1e9)));
    for (size_t i = 0; i <= m_bounds.size(); ++i)
        m_buckets[i].store(0, std::memory_order_relaxed);
}

void Histogram::observeNs(qint64 ns)
{
    // A negative duration is counted as 0, which lands in the first bucket.
    ns = std::max<qint64>(ns, 0);
    // lower_bound finds the first bound at or above ns, giving "less or equal" buckets. With
    // latencyBounds, 1,000,000 ns lands at index 1 (le 0.001), and 11 s lands past every bound at
    // index 14 (+Inf).
    const size_t i = size_t(std::lower_bound(m_boundsNs.begin(), m_boundsNs.end(), ns) - m_boundsNs.begin());
    m_buckets[i].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in integer nanoseconds, so every addition is exact, and is converted to
    // seconds only in snapshot.
    m_sumNs.fetch_add(quint64(ns), std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::snapshot() const
{
    // Each bucket read once and summed here, so that the +Inf bucket is the count and
    // every bucket holds at most the next one, however writers interleave.
    Snapshot s;
    quint64 running = 0;
    for (size_t i = 0; i <= m_bounds.size(); ++i) {
        running += m_buckets[i].load(std::memory_order_relaxed);
        s.cumulative.push_back(running);
    }
    // The sum is read after the buckets with no lock held, so an observation arriving mid-snapshot
    // can appear in the sum but not yet in the counts.
    s.sumSeconds = double(m_sumNs.load(std::memory_order_relaxed)) / 1e9;
    return s;
}

const std::vector<double> &Histogram::latencyBounds()
{
    // Bounds in seconds, from 0.5 ms to 10 s: 14 bounds, giving 15 buckets once +Inf is added.
    static const std::vector<double> bounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                            0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    return bounds;
}

QByteArray Exposition::escapeLabelValue(const QString &value)
{
    // Escapes work byte by byte on UTF-8. Bytes of multi-byte characters are all 0x80 or above, so
    // they never match a backslash, quote or newline and pass through unchanged.
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// HELP text escapes only backslash and newline; quotes stay as they are, as the exposition format
// allows there.
QByteArray Exposition::escapeHelp(const QByteArray &help)
{
    QByteArray out;
    for (const char c : help) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray Exposition::number(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Whole values print as plain integers, such as counts like 42. The 1e15 limit keeps the
    // qint64 conversion in range and within the span where a double holds every integer exactly.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QByteArray::number(qint64(value));
    // The shortest text that reads back as the same number: 0.0005, not 0.00050000000000000001.
    char text[32];
    // 32 bytes exceed the longest shortest-form text of a double, so to_chars does not run out of
    // room.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, int(end - text));
}

void Exposition::family(const QByteArray &name, const QByteArray &help, Type type)
{
    m_out += "# HELP " + name + ' ' + escapeHelp(help) + '\n';
    m_out += "# TYPE " + name + ' '
        + (type == Type::Counter ? "counter" : type == Type::Gauge ? "gauge" : "histogram") + '\n';
}

namespace {

// Names and values are paired by position, stopping at whichever list is shorter. The extra label
// (le for buckets) goes last and is not escaped, because its caller passes text made by number().
QByteArray labelText(const std::vector<QByteArray> &names, const LabelValues &values, const QByteArray &extraName = {},
                     const QByteArray &extraValue = {})
{
    QByteArray out;
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        // An empty value is the same as no label: left out.
        if (values[i].isEmpty())
            continue;
        out += (out.isEmpty() ? "" : ",") + names[i] + "=\"" + Exposition::escapeLabelValue(values[i]) + '"';
    }
    if (!extraName.isEmpty())
        out += (out.isEmpty() ? "" : ",") + extraName + "=\"" + extraValue + '"';
    // With no labels the braces are dropped, so a sample reads "name 3"; otherwise it reads
    // name{service="x",operation="y"} 3.
    return out.isEmpty() ? out : '{' + out + '}';
}

} // namespace

void Exposition::sample(const QByteArray &name, const std::vector<QByteArray> &labelNames,
                        const LabelValues &labelValues, double value)
{
    m_out += name + labelText(labelNames, labelValues) + ' ' + number(value) + '\n';
}

void Exposition::histogram(const QByteArray &name, const std::vector<QByteArray> &labelNames,
                           const LabelValues &labelValues, const Histogram &h)
{
    // One snapshot feeds both the buckets and _count, so _count always equals the +Inf bucket.
    // With latencyBounds, index 0 prints le="0.0005" and index 14 prints le="+Inf".
    const Histogram::Snapshot s = h.snapshot();
    const std::vector<double> &bounds = h.bounds();
    for (size_t i = 0; i < s.cumulative.size(); ++i) {
        const QByteArray le = i < bounds.size() ? number(bounds[i]) : QByteArray("+Inf");
        m_out += name + "_bucket" + labelText(labelNames, labelValues, "le", le) + ' ' + number(double(s.cumulative[i]))
            + '\n';
    }
    const QByteArray labels = labelText(labelNames, labelValues);
    m_out += name + "_sum" + labels + ' ' + number(s.sumSeconds) + '\n';
    m_out += name + "_count" + labels + ' ' + number(double(s.cumulative.back())) + '\n';
}

FamilyBase::FamilyBase(QByteArray name, QByteArray help, Exposition::Type type, std::vector<QByteArray> labels)
    : m_name(std::move(name)), m_help(std::move(help)), m_type(type), m_labels(std::move(labels))
{
}

Family<Counter> &Registry::counter(const char *name, const char *help, std::vector<QByteArray> labels)
{
    // The family is built before the lock is taken, so only the append is serialised. The returned
    // reference stays valid as the vector grows, because unique_ptr keeps each family at a fixed
    // address.
    auto f = std::make_unique<Family<Counter>>(name, help, Exposition::Type::Counter, std::move(labels));
    Family<Counter> &ref = *f;
    std::lock_guard<std::mutex> lock(m_lock);
    m_families.push_back(std::move(f));
    return ref;
}

Family<Gauge> &Registry::gauge(const char *name, const char *help, std::vector<QByteArray> labels)
{
    auto f = std::make_unique<Family<Gauge>>(name, help, Exposition::Type::Gauge, std::move(labels));
    Family<Gauge> &ref = *f;
    std::lock_guard<std::mutex> lock(m_lock);
    m_families.push_back(std::move(f));
    return ref;
}

Family<Histogram> &Registry::histogram(const char *name, const char *help, std::vector<QByteArray> labels,
                                       const std::vector<double> &bounds)
{
    auto f = std::make_unique<Family<Histogram>>(name, help, Exposition::Type::Histogram, std::move(labels), bounds);
    Family<Histogram> &ref = *f;
    std::lock_guard<std::mutex> lock(m_lock);
    m_families.push_back(std::move(f));
    return ref;
}

void Registry::write(Exposition &out) const
{
    // The lock is held for the whole write, so a family registered during a scrape waits and
    // appears only in the next one.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto &f : m_families)
        f->write(out);
}

Registry &registry()
{
    static Registry r;
    return r;
}

// Lowercases the text, keeps letters and digits, and turns each run of other characters between
// them into one underscore, so there is never a leading or trailing underscore. It stops once the
// result reaches 40 characters (41 if an underscore and a character are added together). "Bad
// Request: 400!" becomes "bad_request_400".
QString slug(const QString &text)
{
    QString out;
    bool gap = false;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            if (gap && !out.isEmpty())
                out += u'_';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
        if (out.size() >= 40)
            break;
    }
    return out;
}

// A steady clock never goes backwards when the wall clock is changed. Its epoch is arbitrary, so
// only differences between two readings are meaningful, as in durations passed to observeNs.
qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace exchange::metrics
