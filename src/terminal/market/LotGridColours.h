#pragma once
// Colours of the lot grid as the form gives them (0x00BBGGRR colour numbers are
// turned into QColor where they are used).

namespace terminal::lotcolour {

inline constexpr unsigned int kGridBack = 0xD4D4D4;
inline constexpr unsigned int kGridText = 0x363636;
inline constexpr unsigned int kHeaderBack = 0x696969;
inline constexpr unsigned int kHeaderText = 0x73D8F9;
inline constexpr unsigned int kCorrected = 0xC04040;         // dark blue text
inline constexpr unsigned int kCorrectedSelected = 0xFFC0C0; // light blue text
inline constexpr unsigned int kOwn = 0x1C772E;               // green text
inline constexpr unsigned int kOwnSelected = 0x80FFFF;       // light yellow text
inline constexpr unsigned int kOwnBack = 0xEEEEEE;           // light grey background
inline constexpr unsigned int kSelectedBack = 0x6A240A;      // the selection's dark blue
inline constexpr unsigned int kSelectedText = 0xFFFFFF;
inline constexpr unsigned int kOwnLeads = 0x008000;          // countdown of a lot the firm leads
inline constexpr unsigned int kOtherLeads = 0xFF0000;        // countdown of any other lot

} // namespace terminal::lotcolour
