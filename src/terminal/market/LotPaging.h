#pragma once
// Paging of the lot list as its controls show it: the range caption ("31-45"), the
// total caption and the "<<" / ">>" buttons. The captions are the source the
// buttons read, as the period change resets them from outside.

#include <QString>

#include <optional>

namespace terminal {

struct LotPageMove
{
    int start = 1;                   // iDemandsStart
    QString range;                   // rpPanCurDemand
    std::optional<bool> prevVisible; // "<<"; unset: left as it is
    std::optional<bool> nextVisible; // ">>"; unset: left as it is
};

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
