#pragma once
// The look of the trading window's list grids: light grey cells with dark text, a dark
// grey header with light yellow captions, the selection in dark blue. Colour numbers
// are the form's 0x00BBGGRR.

#include <QColor>

namespace terminal::gridlook {

inline constexpr unsigned int kGridBack = 0xD4D4D4;
inline constexpr unsigned int kGridText = 0x363636;
inline constexpr unsigned int kHeaderBack = 0x696969;
inline constexpr unsigned int kHeaderText = 0x73D8F9;
inline constexpr unsigned int kSelectedBack = 0x6A240A; // the selection's dark blue
inline constexpr unsigned int kSelectedText = 0xFFFFFF;

inline QColor colour(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

} // namespace terminal::gridlook
