#pragma once
// Bounds on what a trader may send: every request value is checked against these
// before it reaches arithmetic, a query or storage.

namespace exchange::limits {

// Characters of a text a trader stores (payment condition, additional information,
// basis name of a bid or counter demand).
inline constexpr int kStoredText = 2000;
// Characters of a lot list filter value: a search text becomes a pattern of up to ten
// bytes per character, far below what the database accepts.
inline constexpr int kSearchText = 500;
// Largest quantity of a sort a request may name (far above any lot).
inline constexpr double kQuantity = 1e12;
// Quantities are kept to four decimals.
inline constexpr int kQuantityDecimals = 4;
// Counter demands of one buyer firm waiting on one lot.
inline constexpr int kLiveCounterDemands = 5;
// Shippers one counter demand may name.
inline constexpr int kShippers = 100;
// Messages one trader may write in one session, and how many one answer carries (the
// terminal asks again from the newest it has).
inline constexpr int kMessagesPerSender = 5000;
inline constexpr int kMessageBatch = 500;
// Message templates one answer carries.
inline constexpr int kTemplates = 200;
// Rows of one page of the traders and deposit lists.
inline constexpr int kListPage = 100;

} // namespace exchange::limits
