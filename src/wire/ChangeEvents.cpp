/*
 * Buffers the bytes of a change stream and cuts them into events. `feed` appends bytes. `next`
 * reads a decimal length up to a line feed, waits until that many bytes have arrived, and then
 * `eventOf` splits the UTF-8 text at the first record separator into head and rows. A bad or
 * oversized length sets a failure flag, after which both calls do nothing.
 */
#include "ChangeEvents.h"

namespace wire {

void ChangeEventReader::feed(const QByteArray &bytes)
{
    if (m_failed)
        return;
    // Consumed bytes are dropped only once they make up at least half the buffer, so the buffer
    // does not grow without end and is not shifted on every feed. For example, with m_at 600 and a
    // size of 1000, the first 600 bytes go.
    if (m_at > 0 && m_at * 2 >= m_data.size()) {
        m_data.remove(0, m_at);
        m_at = 0;
    }
    m_data += bytes;
}

std::optional<ChangeEvent> ChangeEventReader::next()
{
    if (m_failed)
        return std::nullopt;
    const int eol = m_data.indexOf('\n', m_at);
    if (eol < 0) {
        // A length is a few digits: more without a line feed is no stream of ours.
        if (m_data.size() - m_at > 12)
            m_failed = true;
        return std::nullopt;
    }
    bool ok = false;
    const QByteArray digits = m_data.mid(m_at, eol - m_at);
    // More than 10 characters skip toInt, so ok stays false and the stream fails. An empty length
    // line fails too, since toInt of nothing reports failure.
    const int length = digits.size() <= 10 ? digits.toInt(&ok) : 0;
    if (!ok || length < 0 || length > kLongestEvent) {
        m_failed = true;
        return std::nullopt;
    }
    // The body is not whole yet. m_at stays at the start of the length line, so a later call
    // parses the same length again after more bytes are fed.
    if (m_data.size() - (eol + 1) < length)
        return std::nullopt;
    const QString text = QString::fromUtf8(m_data.constData() + eol + 1, length);
    m_at = eol + 1 + length;
    return eventOf(text);
}

bool ChangeEvent::carriesRows() const
{
    return head.has(QStringLiteral("ROWS"));
}

ResponseRecord ChangeEvent::headBesideRows() const
{
    QStringList fields;
    for (const QString &f : head.fields()) {
        // Fields keep their order and only the CHANGED field is rebuilt. For example,
        // CHANGED=lots,status,counters becomes CHANGED=status. When every kind is removed, the
        // field stays as CHANGED= with nothing after it.
        if (!f.startsWith(QLatin1String("CHANGED="))) {
            fields << f;
            continue;
        }
        QStringList kinds = head.value(QStringLiteral("CHANGED")).split(u',', Qt::SkipEmptyParts);
        kinds.removeAll(QStringLiteral("lots"));
        kinds.removeAll(QStringLiteral("counters"));
        fields << QStringLiteral("CHANGED=") + kinds.join(u',');
    }
    return ResponseRecord(fields);
}

ChangeEvent ChangeEventReader::eventOf(const QString &text)
{
    ChangeEvent e;
    const int end = text.indexOf(QChar(kRecordSep));
    // The head text keeps the separator itself and the rows start after it. With no separator, the
    // whole text is the head and rows stays empty.
    e.head = readOneList(end < 0 ? text : text.left(end + 1));
    if (end >= 0)
        e.rows = text.mid(end + 1);
    return e;
}

} // namespace wire
