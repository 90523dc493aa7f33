#pragma once

namespace exchange {

// Sort slots of a lot (goods 0..5).
inline constexpr int kLotSlots = 6;

} // namespace exchange
