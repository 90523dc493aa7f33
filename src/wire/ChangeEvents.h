#pragma once
// The events of a change stream as they arrive: each is its length in bytes (decimal), a
// line feed, and that many bytes of answer text in UTF-8 — a first record saying what
// changed, then any rows.

#include "WireText.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace wire {

struct ChangeEvent
{
    ResponseRecord head; // VERSION, CHANGED, BUSY, LOTS, ROWS
    QString rows;        // the records after it, as a list answer's text

    // The page's changed rows came with it (ROWS), the page is current with them in.
    bool carriesRows() const;
    // The head as what is left to reload beside the rows: CHANGED without `lots` and
    // `counters`, which the rows show.
    ResponseRecord headBesideRows() const;
};

class ChangeEventReader
{
public:
    // Longer is no event of ours: the stream is dropped.
    static constexpr int kLongestEvent = 4 << 20;

    void feed(const QByteArray &bytes);
    // The next whole event; nullopt when none is whole yet, or after a failure.
    std::optional<ChangeEvent> next();
    // What came is no stream of events (a length that is no number, or too long).
    bool failed() const { return m_failed; }

    // An event's text split into its first record and the rest.
    static ChangeEvent eventOf(const QString &text);

private:
    QByteArray m_data;
    int m_at = 0;
    bool m_failed = false;
};

} // namespace wire
