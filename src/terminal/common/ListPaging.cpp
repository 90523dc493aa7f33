/*
 * Computes paging steps as plain numbers and applies them to one page's state, whose start and
 * page size live in shared variables reached through pointers. Each move builds a PageMove, and
 * apply copies it in, leaving a button's visibility alone where the move left it unset.
 */
#include "ListPaging.h"

#include <QtGlobal>

namespace terminal {

namespace paging {

QString rangeText(int first, int last)
{
    return QString::number(first) + u'-' + QString::number(last);
}

PageMove firstPage(int count)
{
    PageMove m;
    m.start = 1;
    m.last = count;
    m.range = rangeText(1, count);
    m.prevVisible = false;
    m.nextVisible = true;
    return m;
}

bool nextVisibleAfterSearch(int count, int start, int total)
{
    return count + start - 1 < total;
}

std::optional<PageMove> next(int last, int total, int count, int start, bool gridHasRows)
{
    // Example with page size 30 and total 75: from 1-30 this gives 31-60; from 31-60 the range is
    // cut to 61-75 and ">>" hides.
    if (total == 0 || count + start - 1 >= total || !gridHasRows)
        return std::nullopt;
    PageMove m;
    m.start = last + 1;
    m.last = m.start + count - 1;
    if (m.start > 1)
        m.prevVisible = true;
    if (count + m.start - 1 >= total) {
        m.nextVisible = false;
        m.last = total;
    }
    m.range = rangeText(m.start, m.last);
    return m;
}

std::optional<PageMove> previous(int first, int total, int count)
{
    if (total == 0)
        return std::nullopt;
    PageMove m;
    // Never goes below row 1, and only sets "<<" hidden at the first page; otherwise its
    // visibility stays as it was.
    m.start = qMax(1, first - count);
    m.last = m.start + count - 1;
    m.range = rangeText(m.start, m.last);
    if (m.start == 1)
        m.prevVisible = false;
    if (m.start + count - 1 < total)
        m.nextVisible = true;
    return m;
}

} // namespace paging

ListPaging::ListPaging(int &start, int &count) : m_start(&start), m_count(&count), m_last(count) {}

void ListPaging::apply(const PageMove &m)
{
    *m_start = m.start;
    m_first = m.start;
    m_last = m.last;
    if (m.prevVisible)
        m_prev = *m.prevVisible;
    if (m.nextVisible)
        m_next = *m.nextVisible;
}

void ListPaging::firstPage()
{
    apply(paging::firstPage(count()));
}

void ListPaging::searchFirstPage()
{
    PageMove m = paging::firstPage(count());
    // Left unset so ">>" keeps its state until afterSearch decides it from the new total.
    m.nextVisible.reset();
    apply(m);
}

bool ListPaging::next(bool gridHasRows)
{
    const auto m = paging::next(m_last, m_total, count(), start(), gridHasRows);
    if (m)
        apply(*m);
    return bool(m);
}

bool ListPaging::previous()
{
    const auto m = paging::previous(m_first, m_total, count());
    if (m)
        apply(*m);
    return bool(m);
}

void ListPaging::afterSearch()
{
    m_next = paging::nextVisibleAfterSearch(count(), start(), m_total);
}

} // namespace terminal
