#pragma once
// Paging of a list as its controls show it: the range caption ("31-45"), the total
// caption and the "<<" / ">>" buttons, for a list whose captions are the source the
// buttons read (the traders list). The rules are common/ListPaging's; the list pages
// keep their paging in ListPaging itself.

#include "common/ListPaging.h"

#include <QString>

#include <optional>

namespace terminal {

using LotPageMove = PageMove;

class LotPaging
{
public:
    // Back to the first page: "1-" + count, "<<" hidden, ">>" shown (filters,
    // page size, period change).
    static LotPageMove firstPage(int count);
    // After a search has loaded the first page: ">>" is shown exactly when more
    // lots follow the page.
    static bool nextVisibleAfterSearch(int count, int start, const QString &totalCaption);
    // ">>" (also PageDown on the last row): nothing while the total reads "0", the
    // page is the last one or the grid has no rows.
    static std::optional<LotPageMove> next(const QString &range, const QString &totalCaption, int count,
                                           int start, bool gridHasRows);
    // "<<" (also PageUp on the first row): nothing while the total reads "0".
    static std::optional<LotPageMove> previous(const QString &range, const QString &totalCaption, int count);

    static QString rangeText(int first, int last);
};

} // namespace terminal
