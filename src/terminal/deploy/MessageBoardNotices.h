#pragma once

#include <QString>

namespace terminal {

// The board's text for a GetNotices response: empty when there is nothing but blanks
// (no board is shown), otherwise the notices with an empty line between them.
QString MessageBoardNotices(const QString &response);

} // namespace terminal
