#pragma once
// Page 2, the deals: list controls, the search row over lot and deal code, the deals
// grid and the deal card beside it.

#include "common/ui/ListPage.h"

class QTableWidget;

namespace terminal {

class PanelButton;

class DealsPage : public ListPage
{
    Q_OBJECT
public:
    explicit DealsPage(QWidget *parent = nullptr);

    QTableWidget *sgDeals() const { return m_grid; }
    QTableWidget *sgDealFilter() const { return m_filter; }

    void clearList() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    QTableWidget *m_grid = nullptr;
    QTableWidget *m_filter = nullptr;
    QWidget *m_searchBar = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
};

} // namespace terminal
