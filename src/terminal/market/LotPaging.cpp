#include "LotPaging.h"

namespace terminal {

namespace {

int total(const QString &caption)
{
    return caption.trimmed().toInt();
}

// The numbers around '-' in a range caption; the one after it is read from at
// most six characters, as the caption was always written.
int rangeFirst(const QString &range)
{
    const int dash = range.indexOf(u'-');
    return (dash < 0 ? range : range.left(dash)).trimmed().toInt();
}

int rangeLast(const QString &range)
{
    const int dash = range.indexOf(u'-');
    return dash < 0 ? 0 : range.mid(dash + 1, 6).trimmed().toInt();
}

} // namespace

QString LotPaging::rangeText(int first, int last)
{
    return paging::rangeText(first, last);
}

LotPageMove LotPaging::firstPage(int count)
{
    return paging::firstPage(count);
}

bool LotPaging::nextVisibleAfterSearch(int count, int start, const QString &totalCaption)
{
    return paging::nextVisibleAfterSearch(count, start, total(totalCaption));
}

std::optional<LotPageMove> LotPaging::next(const QString &range, const QString &totalCaption, int count, int start,
                                           bool gridHasRows)
{
    return paging::next(rangeLast(range), total(totalCaption), count, start, gridHasRows);
}

std::optional<LotPageMove> LotPaging::previous(const QString &range, const QString &totalCaption, int count)
{
    return paging::previous(rangeFirst(range), total(totalCaption), count);
}

} // namespace terminal
