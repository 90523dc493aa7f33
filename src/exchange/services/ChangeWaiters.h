#pragma once
// Terminals waiting for a change of what they show (WaitForChange), by trading session.
// A batch of committed changes wakes, in one pass, every waiter of a session it touches
// that may see them (a message only its readers); a timer answers the waits that ran
// out. No thread is held meanwhile: a waiter is just the function that answers it.
//
// A waiter not woken by a batch of its session (nothing in it it may see) is moved past
// it, so its next wait starts from there.
//
// Versions are the data version (LotListQuery::dataVersion). Each batch comes with a
// version that counts all of its changes; the last batches are kept, so a wait that
// comes back with a version they cover learns at once what it missed.

#include "store/ChangeNotes.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wire {
class AnswerWriter;
}

namespace exchange {

class ChangeWaiters
{
public:
    struct Limits
    {
        int perAddress = 200; // waits held at once for one client address
        int perInstance = 5000;
    };
    struct Caller
    {
        int sessionId = 0;
        qint64 traderId = 0;
        qint64 firmId = 0;
        bool staff = false; // reads every message of the session
        QString address;
        // Whose wait it is: a newer wait of the same key ends it ("nothing new"), so a
        // terminal that shows other lots now waits anew without a second wait held.
        QString key;
        // The lots the caller's page shows, when it reloads for no other: a change of
        // lots or counter demands that names only other lots does not wake it. None:
        // every such change does.
        std::optional<QSet<qint64>> shows;
    };
    struct Answer
    {
        qint64 version = 0;
        int kinds = 0;     // change:: bits; 0: nothing new
        bool busy = false; // not held (limits, stopping, changes not heard): poll instead
        // With change::Lots or change::Counters: the lots changed (their counter demands
        // too), when every one is named and there are at most kMaxNamedLots; empty: any
        // lot may have changed, lists included.
        QVector<qint64> lots;

        static Answer of(qint64 version, int kinds, bool busy = false)
        {
            Answer a;
            a.version = version;
            a.kinds = kinds;
            a.busy = busy;
            return a;
        }
    };
    static constexpr int kMaxNamedLots = 64;
    // The longest a wait is held.
    static constexpr int kLongestWaitSec = 25;
    // A page of the lot list shows at most this many lots.
    static constexpr int kMostShown = 500;
    // SHOWS: lot ids separated by commas, an empty text showing no lot; nullopt when
    // malformed or too long (badShowsText() says why).
    static std::optional<QSet<qint64>> readShows(const QString &text);
    static QString badShowsText();
    using Deliver = std::function<void(const Answer &)>;

    explicit ChangeWaiters(Limits limits);
    ~ChangeWaiters(); // answers whoever still waits
    ChangeWaiters(const ChangeWaiters &) = delete;
    ChangeWaiters &operator=(const ChangeWaiters &) = delete;

    // Whether every writer's commits come as batches (PostgreSQL: all instances and
    // operator commands announce them). When not (SQLite: another process, an operator
    // command, writes unheard), a database ahead of every batch is told as everything.
    void setHearsEveryWriter(bool hears);

    // From the database: every change after `version` will come in a batch; the
    // changes may go unseen (lost) until the next listening().
    void listening(qint64 version);
    void lost();
    void publish(const ChangeBatch &batch);

    // A wait of `caller`, who saw `since`, the database being at `current` now. Either
    // answered at once (returned), or `take()` gives the function that answers it later
    // (within `seconds`); a null one answers at once too.
    std::optional<Answer> wait(const Caller &caller, qint64 since, qint64 current, int seconds,
                               const std::function<Deliver()> &take);

    // A graceful stop: every waiter is answered "nothing new" now, later waits at once.
    void releaseAll();
    // The waits held now, once the batches published so far woke theirs.
    int waiting() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// An answer's fields as WaitForChange and the change streams write them: VERSION,
// CHANGED, BUSY and, when the changed lots are known, LOTS.
void writeChangeAnswer(wire::AnswerWriter &w, const ChangeWaiters::Answer &a);

} // namespace exchange
