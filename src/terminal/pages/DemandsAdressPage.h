#pragma once
// Page 6, the address lots of period 5: list controls, search row, the grid and the
// lot card beside it.

#include "common/ui/ListPage.h"

class QTableWidget;

namespace terminal {

class PanelButton;

class DemandsAdressPage : public ListPage
{
    Q_OBJECT
public:
    explicit DemandsAdressPage(QWidget *parent = nullptr);

    QTableWidget *sgSaleDemandsAdress() const { return m_grid; }
    QTableWidget *sgSaleFilterAdr() const { return m_filter; }
    QWidget *gridPanel() const { return m_panel; }

    void clearList() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    QTableWidget *m_grid = nullptr;
    QTableWidget *m_filter = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_panel = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
};

} // namespace terminal
