#include "Formats.h"

#include <QLocale>

namespace terminal::formats {

void initProcessFormats()
{
    QLocale ru(QLocale::Russian, QLocale::Russia);
    // Spin boxes and validators read numbers through the locale: keep "." and no grouping.
    ru.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    QLocale::setDefault(ru);
}

} // namespace terminal::formats
