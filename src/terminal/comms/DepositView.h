#pragma once
// "Задаток": the frame of page 4. A paged, searchable list of the session's firm clients
// with their deposits and whether deposit control applies to them; the exchange staff
// also switch control for the session or for one client.

#include "common/ListPaging.h"
#include "DepositRules.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace terminal {

class ControlTable;

class PanelButton;
class ServiceGateway;

using TCBSendCurrentStateProcedure = std::function<void(const QString &)>;

class DepositView : public QWidget
{
    Q_OBJECT
public:
    DepositView(QWidget *owner, int sessionId, ServiceGateway &tradeIntf,
              TCBSendCurrentStateProcedure sendCurrentState);

    void GetFirmsDeposit(int isNeedControlDeposit);
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    void btnNextPageClick();
    void btnPreviousPageClick();
    void cbFirmsCountChange();
    void btnFirmsSetFilterClick();
    void btnFirmsClearFilterClick();
    void btnCurFirmClick();
    void btnAllFirmClick();
    void sgFirmsSelectCell(int row);

    const FirmDeposits &FFirmsDepositInfo() const { return m_rows; }
    int FRecordNumber() const { return m_recordNumber; }
    int FIsNeedControlDeposit() const { return m_isNeedControlDeposit; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void showPaging();
    void updateButtons();
    void placeSearch();
    // Asks the button's caption + "?"; true on "Да".
    bool confirm(const PanelButton *button);
    // After a switch: reload, report, update the buttons.
    void afterSwitch(bool called, bool ok, const QString &errMsg);

    int m_sessionId;
    ServiceGateway &m_gateway;
    QString m_formCaption;
    QString m_firmId;
    QString m_clientId;
    int m_recordNumber = 1;
    int m_pageCount = 30;
    ListPaging m_paging{m_recordNumber, m_pageCount};
    int m_isNeedControlDeposit = 0;
    FirmDeposits m_rows;
    TCBSendCurrentStateProcedure m_sendCurrentState;

    QTableWidget *m_grid = nullptr;
    QLabel *m_range = nullptr;
    QLabel *m_total = nullptr;
    QAbstractButton *m_prev = nullptr;
    QAbstractButton *m_next = nullptr;
    QComboBox *m_count = nullptr;
    QLabel *m_filterLabel = nullptr;
    QLineEdit *m_firmName = nullptr;
    QLineEdit *m_clientName = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
    QWidget *m_actions = nullptr;
    PanelButton *m_curFirm = nullptr;
    PanelButton *m_allFirm = nullptr;
    QWidget *m_searchRow = nullptr;
};

} // namespace terminal
