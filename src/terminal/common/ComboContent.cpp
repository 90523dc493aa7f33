/*
 * Looks up item texts of a combo box and lists them, both in the items' stored order.
 */
#include "ComboContent.h"

#include <QStringList>

namespace terminal {

int ComboContent::indexOfText(const QString &text) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).text == text)
            return i;
    return -1;
}

QStringList ComboContent::texts() const
{
    QStringList list;
    list.reserve(items.size());
    for (const ComboItem &item : items)
        list << item.text;
    return list;
}

} // namespace terminal
