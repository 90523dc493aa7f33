#pragma once
// Number and date conventions of the whole program: "." decimal, " " thousands,
// dates "dd.MM.yyyy". Amounts are formatted by common/DisplayFormat, not the locale.

#include <QString>

namespace terminal::formats {

inline constexpr char16_t DecimalSeparator = u'.';
inline constexpr char16_t ThousandSeparator = u' ';
inline const QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
inline const QString TimeFormat = QStringLiteral("H:mm:ss");

// Russian texts (month and day names) for the whole process; set once at start.
void initProcessFormats();

} // namespace terminal::formats
