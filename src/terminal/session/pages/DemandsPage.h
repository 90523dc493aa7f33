#pragma once
// Page 0, the lots: list controls, search row, the lot grid with its side panels
// and the action buttons under it.

#include "ListPage.h"

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace terminal {

class PanelButton;

class DemandsPage : public ListPage
{
    Q_OBJECT
public:
    explicit DemandsPage(QWidget *parent = nullptr);

    QTableWidget *sgSaleDemands() const { return m_grid; }
    QTableWidget *sgSaleFilter() const { return m_filter; }
    QTableWidget *sgCrossDemands() const { return m_cross; }
    QWidget *gridPanel() const { return m_panel8; } // the panel that holds the grid and its side panels
    QListWidget *lbClientsList() const { return m_clients; }
    QComboBox *cbDemandFilter() const { return m_demandFilter; }

    // The side panels of this page, in the order the toggles close them.
    QList<QWidget *> sidePanels() const;

    void clearList() override;
    // One second of the lots' countdown (UpdateTimeDemandTimer, page 0 only); the lot
    // list fills it in with its rows.
    virtual void countdownTick() {}

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    QTableWidget *m_grid = nullptr;
    QTableWidget *m_filter = nullptr;
    QTableWidget *m_cross = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_panel8 = nullptr;
    QListWidget *m_clients = nullptr;
    QComboBox *m_demandFilter = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
};

} // namespace terminal
