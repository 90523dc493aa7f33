#pragma once
// "Грузоотправители": the shippers of a demand with the volumes per sort of the
// selected one; editing actions may exclude shippers from (or return them to) a
// counter demand or correction. A second list (the counter demand's) is shown
// below with the shippers of both lists marked.

#include "common/Records.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace terminal {

class ShippersView : public QDialog
{
    Q_OBJECT
public:
    ShippersView(QWidget *parent, int action, const ShipperList &shippers, const ShipperList &alter = {});
    ~ShippersView() override;

    const ShipperList &shippers() const { return m_shippers; }
    const ShipperList &shippersBase() const { return m_base; }
    const ShipperList &shippersAlter() const { return m_alter; }

    // EditShippers: on "OK" the dialog's list replaces `shippers`; otherwise the
    // inclusion is restored from the list as passed in. True when saved.
    static bool EditShippers(QWidget *parent, int action, ShipperList &shippers, const ShipperList &alter = {});

    void selectShipper(int row);
    void btnActionClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void FillGrids();
    void fillShipperGrid(QTableWidget *grid, const ShipperList &list, bool main);
    void paintRow(QTableWidget *grid, const ShipperList &list, int row, bool main);
    void ShowSortValues(QTableWidget *grid, const ShipperList &list, int row);
    void UpdateActionButton(int row);

    int m_action = 0;
    ShipperList m_shippers;
    ShipperList m_base;
    ShipperList m_alter;

    QTableWidget *m_grid = nullptr;
    QTableWidget *m_sortValues = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_alterPane = nullptr;
    QTableWidget *m_gridAlter = nullptr;
    QTableWidget *m_sortValuesAlter = nullptr;
    QLabel *m_totalAlter = nullptr;
    QPushButton *m_actionButton = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace terminal
