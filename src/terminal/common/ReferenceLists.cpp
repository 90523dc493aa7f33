/*
 * Case-insensitive line search and out-of-range-tolerant line reads over a flat reference list.
 */
#include "ReferenceLists.h"

int RefList::indexOf(const QString &text) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString RefList::value(int index) const
{
    return m_lines.value(index);
}
