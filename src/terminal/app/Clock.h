#pragma once
// The terminal's one source of time: panels, timers and rules ask it instead of the
// system, so tests set and move the time instead of waiting for it.

#include <QDateTime>

namespace terminal {

struct SessionContext;

class Clock
{
public:
    virtual ~Clock();

    static QDateTime now();
    static QDate today();
    // The exchange's wall clock as the session knows it: our time moved by the shift
    // the last time check measured; our own time while none has been read.
    static QDateTime exchangeNow(const SessionContext &ctx);

protected:
    Clock() = default;
    virtual QDateTime localNow() const;
    // The clock the static calls ask; null puts the system's back.
    static void install(const Clock *clock);
};

// A clock that stands still until moved; it answers while it lives.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start);
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    void set(const QDateTime &t) { m_now = t; }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

protected:
    QDateTime localNow() const override { return m_now; }

private:
    QDateTime m_now;
    const Clock *m_previous;
};

} // namespace terminal
