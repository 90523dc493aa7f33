#pragma once
// Page 3, the traders registered for the session (read-only, paged).

#include "common/ui/ListPage.h"
#include "common/ui/ListPageController.h"

class QLabel;
class QTableWidget;

namespace terminal {

class TradersPage : public ListPage
{
    Q_OBJECT
public:
    explicit TradersPage(QWidget *parent = nullptr);

    QTableWidget *sgTraders() const { return m_grid; }
    // The page's controls, typed: the count of traders, the paging and the page size.
    QLabel *traderCount() const { return m_count; }
    const ListPageControls &controls() const { return m_list; }

    void clearList() override;

private:
    QTableWidget *m_grid = nullptr;
    QLabel *m_count = nullptr;
    ListPageControls m_list;
};

} // namespace terminal
