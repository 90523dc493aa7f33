#pragma once
// Page 6, the address lots of period 5: list controls, search row, the grid and the
// lot card beside it.

#include "common/ui/ListPage.h"
#include "market/AddressPageController.h"

class QTimer;
class QLabel;
class QTableWidget;

namespace terminal {

class ControlTable;

class ErrorReporter;
class ServiceGateway;
struct SessionContext;
struct TradingState;

class AddressLotsPage : public ListPage
{
    Q_OBJECT
public:
    explicit AddressLotsPage(QWidget *parent = nullptr);

    QTableWidget *sgSaleDemandsAdress() const { return m_w.grid; }
    QTableWidget *sgSaleFilterAdr() const { return m_w.list.search; }
    QWidget *gridPanel() const { return m_w.gridPanel; }
    QWidget *cardPanel() const { return m_w.cardPanel; }
    // The page's controls, typed.
    const AddressPageWidgets &widgets() const { return m_w; }

    // The list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              QTimer *serverInfoTimer);
    AddressPageController *lots() const { return m_lots; }

    void clearList() override;  // ClearSaleDemandsAdr
    // Adds the page's controls, and its panels', that the session logic decides about
    // to the window's table.
    void bindControls(ControlTable &table) const;
    void reloadList() override; // GetSaleDemandsAdr(true)

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    AddressPageWidgets m_w;
    QLabel *m_searchCaption = nullptr;
    AddressPageController *m_lots = nullptr;
};

} // namespace terminal
