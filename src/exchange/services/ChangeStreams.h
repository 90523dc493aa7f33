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

#include "server/HttpMessages.h"

#include <functional>
#include <memory>

namespace exchange {

class ChangeWaiters;
class Database;
struct Principal;
struct TradingEngine;

class ChangeStreams
{
public:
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
    // operation) with that list request's items. Refused with a plain text (400, 401,
    // 503) before the stream starts.
    ServerReply open(const ServerRequest &request);
    int streaming() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace exchange
