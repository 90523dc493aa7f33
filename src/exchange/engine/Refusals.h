#pragma once
// ErrCodes of refusals (the terminal shows ErrMsg; a few callers look at the code).

namespace exchange::refusal {
inline constexpr int General = 1;
inline constexpr int NoSession = 2;
inline constexpr int WrongRole = 3;
inline constexpr int WrongStage = 4;
inline constexpr int WrongPeriod = 5;
inline constexpr int NotFound = 6;
inline constexpr int BadRequest = 7;
inline constexpr int Storage = 8;
} // namespace exchange::refusal
