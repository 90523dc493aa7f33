#pragma once
// A period instance of a session as stored: remaining time is derived from the clock,
// never counted down in storage.

#include <QtGlobal>

namespace exchange {

struct PeriodRow
{
    qint64 id = -1;
    int sessionId = 0;
    int type = -1;
    int state = 0; // 0 not active, 1 stopped, 2 paused, 3 active, 4 finished
    qint64 lengthSec = 0;
    qint64 startedAtMs = 0; // when the current run began (state 3)
    qint64 consumedMs = 0;  // time used by earlier runs
};

namespace period {
inline constexpr int NotActive = 0;
inline constexpr int Stopped = 1;
inline constexpr int Paused = 2;
inline constexpr int Active = 3;
inline constexpr int Finished = 4;
} // namespace period

} // namespace exchange
