/*
 * Returns empty for a blank response; otherwise each line feed becomes two CR LF pairs.
 */
#include "MessageBoardNotices.h"

namespace terminal {

QString MessageBoardNotices(const QString &response)
{
    if (response.trimmed().isEmpty())
        return {};
    QString text = response;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n\r\n"));
    return text;
}

} // namespace terminal
