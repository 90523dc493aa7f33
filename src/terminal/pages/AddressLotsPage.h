#pragma once
// Page 6, the address lots of period 5: list controls, search row, the grid and the
// lot card beside it.

#include "common/ui/ListPage.h"

class QTableWidget;

namespace terminal {

class AddressPageController;
class ErrorReporter;
class PanelButton;
class ServiceGateway;
struct LotWindowHooks;
struct SessionContext;
struct TradingState;

class AddressLotsPage : public ListPage
{
    Q_OBJECT
public:
    explicit AddressLotsPage(QWidget *parent = nullptr);

    QTableWidget *sgSaleDemandsAdress() const { return m_grid; }
    QTableWidget *sgSaleFilterAdr() const { return m_filter; }
    QWidget *gridPanel() const { return m_panel; }

    // The list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              const LotWindowHooks &window);
    AddressPageController *lots() const { return m_lots; }

    void clearList() override;  // ClearSaleDemandsAdr
    void reloadList() override; // GetSaleDemandsAdr(true)

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();
    void buildCard(QWidget *host);

    QTableWidget *m_grid = nullptr;
    QTableWidget *m_filter = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_panel = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
    AddressPageController *m_lots = nullptr;
};

} // namespace terminal
