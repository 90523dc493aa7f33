#pragma once
// Paging of a list page (lots, own demands, address lots, deals, traders): the shown
// range ("31-60"), the total, and whether "<<" and ">>" show. The rules work on
// numbers; ListPaging keeps one page's state, its start in the window-wide state.

#include <QString>

#include <optional>

namespace terminal {

// One step of a paging control; an unset visibility leaves that button as it is.
struct PageMove
{
    int start = 1;                   // the first row of the page, 1-based
    int last = 0;                    // the last row the range names
    QString range;                   // "start-last"
    std::optional<bool> prevVisible; // "<<"
    std::optional<bool> nextVisible; // ">>"
};

namespace paging {

QString rangeText(int first, int last);
// Back to the first page: "1-" + count, "<<" hidden, ">>" shown (filters, page size,
// period change, a list that became empty).
PageMove firstPage(int count);
// After a search has loaded its first page: ">>" shows exactly when more rows follow.
bool nextVisibleAfterSearch(int count, int start, int total);
// ">>" (also PageDown on the last row) from a range ending at `last`: nothing while the
// total is 0, the page is the last one or the grid has no rows.
std::optional<PageMove> next(int last, int total, int count, int start, bool gridHasRows);
// "<<" (also PageUp on the first row) from a range starting at `first`: nothing while
// the total is 0.
std::optional<PageMove> previous(int first, int total, int count);

} // namespace paging

// The paging state of one list page. Its start lives in the window-wide state (the lot
// and address lists share theirs, a period change puts it back to 1); the page size is
// the window's one for every list.
class ListPaging
{
public:
    ListPaging(int &start, int &count);

    int start() const { return *m_start; }
    int count() const { return *m_count; }
    int total() const { return m_total; }
    int first() const { return m_first; }
    int last() const { return m_last; }
    QString range() const { return paging::rangeText(m_first, m_last); }
    QString totalText() const { return QString::number(m_total); }
    bool previousVisible() const { return m_prev; }
    bool nextVisible() const { return m_next; }

    void setTotal(int total) { m_total = total; }
    // The window's page size, for every paged list.
    void setCount(int count) { *m_count = count; }
    // The moves; false when nothing moved.
    void firstPage();
    // A search starts at the first page: "<<" hides, ">>" waits for the answer.
    void searchFirstPage();
    bool next(bool gridHasRows);
    bool previous();
    // After the search's page was loaded: ">>" shows when more rows follow.
    void afterSearch();

private:
    void apply(const PageMove &m);

    int *m_start;
    int *m_count;
    int m_total = 0;
    int m_first = 1;
    int m_last;
    bool m_prev = false;
    bool m_next = true;
};

} // namespace terminal
