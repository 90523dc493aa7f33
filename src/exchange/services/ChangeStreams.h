#pragma once
// Change streams: one long answer per terminal (POST <trading service path>/changes)
// that carries every change of what the terminal shows as it commits, each with the
// changed rows of its lot page, where a wait costs a call for each change. A stream is a
// wait (ChangeWaiters) the exchange renews itself after each event, so it wakes for what
// a wait would wake for.
//
// Each event is its length in bytes, a line feed, and an answer text: first a record
// VERSION, CHANGED, BUSY and LOTS as WaitForChange answers them, and ROWS when the
// changed rows of the page follow as list records (the page is then current without a
// reload). Changes that follow an event are gathered a moment (kGatherMs, longer when
// the instance serves many streams); an event with nothing changed comes at least every
// 25 s. BUSY=1 ends the stream: the terminal waits or polls.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace exchange {

class ChangeWaiters;
class Database;
struct Principal;
struct TradingEngine;

// Where a stream's events go: the server's answer, written as they come.
class ChangeSink
{
public:
    virtual ~ChangeSink() = default;
    // False once closed: by close(), the client's going, the server's stopping, or a
    // reader too far behind. What is written goes out on send().
    virtual bool write(const QByteArray &bytes) = 0;
    virtual void send() = 0;
    virtual void close() = 0;
    // Called once, from whichever thread, when the sink can no longer be written.
    virtual void onClosed(std::function<void()> closed) = 0;
};

class ChangeStreams
{
public:
    struct Request
    {
        QByteArray authorization; // the header's value
        QString peer;             // "address:port"
        QByteArray body;
    };
    struct Answer
    {
        int status = 200; // else refused, with `text`, before anything was written
        QString text;
        QString logDetail; // never secrets
    };

    // Whose key `key` is; false: no live key (or the storage failed).
    using Authenticate = std::function<bool(Database &db, const QString &key, Principal *who)>;
    // Changes after an event are gathered this long at least; longer with many streams,
    // so that an instance sends about `eventsPerSecond` events in all.
    static constexpr int kGatherMs = 100;
    static constexpr int kEventsPerSecond = 12000;
    // A stream ends after this long: the terminal opens another (its key checked anew,
    // and a balancer in front of several instances may send it elsewhere).
    static constexpr int kLongestStreamSec = 600;

    ChangeStreams(TradingEngine &engine, ChangeWaiters *waiters, std::function<Database *()> database,
                  Authenticate authenticate, int eventsPerSecond = kEventsPerSecond);
    ~ChangeStreams(); // ends every stream
    ChangeStreams(const ChangeStreams &) = delete;
    ChangeStreams &operator=(const ChangeStreams &) = delete;

    // A stream's request: the session key as "Authorization: Bearer KEY"; the body the
    // wait's items (ID_SESSION, VERSION, SHOWS) and, for a lot page, LIST (the list's
    // operation) with that list request's items. Its events go to `sink` from the first
    // on; refused with a plain text (400, 401, 503) before the stream starts.
    Answer open(const Request &request, const std::shared_ptr<ChangeSink> &sink);
    int streaming() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace exchange
