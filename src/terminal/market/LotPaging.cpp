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
    return QString::number(first) + u'-' + QString::number(last);
}

LotPageMove LotPaging::firstPage(int count)
{
    LotPageMove m;
    m.start = 1;
    m.range = rangeText(1, count);
    m.prevVisible = false;
    m.nextVisible = true;
    return m;
}

bool LotPaging::nextVisibleAfterSearch(int count, int start, const QString &totalCaption)
{
    return count + start - 1 < total(totalCaption);
}

std::optional<LotPageMove> LotPaging::next(const QString &range, const QString &totalCaption, int count,
                                           int start, bool gridHasRows)
{
    const int all = total(totalCaption);
    if (totalCaption.trimmed() == QLatin1String("0") || count + start - 1 >= all || !gridHasRows)
        return std::nullopt;
    LotPageMove m;
    m.start = rangeLast(range) + 1;
    m.range = rangeText(m.start, m.start + count - 1);
    if (m.start > 1)
        m.prevVisible = true;
    if (count + m.start - 1 >= all) {
        m.nextVisible = false;
        m.range = rangeText(m.start, all);
    }
    return m;
}

std::optional<LotPageMove> LotPaging::previous(const QString &range, const QString &totalCaption, int count)
{
    if (totalCaption.trimmed() == QLatin1String("0"))
        return std::nullopt;
    LotPageMove m;
    m.start = qMax(1, rangeFirst(range) - count);
    m.range = rangeText(m.start, m.start + count - 1);
    if (m.start == 1)
        m.prevVisible = false;
    if (m.start + count - 1 < total(totalCaption))
        m.nextVisible = true;
    return m;
}

} // namespace terminal
