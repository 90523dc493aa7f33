#pragma once
// Colours of the lot grid as the form gives them (0x00BBGGRR colour numbers are
// turned into QColor where they are used): the list grids' look and the marks of
// own, corrected and led lots.

#include "common/ui/GridLook.h"

namespace terminal::lotcolour {

using gridlook::colour;
using gridlook::kGridBack;
using gridlook::kGridText;
using gridlook::kHeaderBack;
using gridlook::kHeaderText;
using gridlook::kSelectedBack;
using gridlook::kSelectedText;
inline constexpr unsigned int kCorrected = 0xC04040;         // dark blue text
inline constexpr unsigned int kCorrectedSelected = 0xFFC0C0; // light blue text
inline constexpr unsigned int kOwn = 0x1C772E;               // green text
inline constexpr unsigned int kOwnSelected = 0x80FFFF;       // light yellow text
inline constexpr unsigned int kOwnBack = 0xEEEEEE;           // light grey background
inline constexpr unsigned int kOwnLeads = 0x008000;          // countdown of a lot the firm leads
inline constexpr unsigned int kOtherLeads = 0xFF0000;        // countdown of any other lot

} // namespace terminal::lotcolour
