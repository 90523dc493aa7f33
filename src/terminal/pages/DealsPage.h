#pragma once
// Page 2, the deals: list controls and totals, the search row over lot and deal
// code, the deals grid with the deal card beside it, and the card and document
// buttons under it.

#include "common/ui/ListPage.h"

class QTableWidget;

namespace terminal {

class DealGridView;
class DealsPageController;
class ErrorReporter;
class PanelButton;
class ServiceGateway;
class DealCardView;
struct DealWindowHooks;
struct SessionContext;
struct TradingState;

class DealsPage : public ListPage
{
    Q_OBJECT
public:
    explicit DealsPage(QWidget *parent = nullptr);

    DealGridView *sgDeals() const { return m_grid; }
    QTableWidget *sgDealFilter() const { return m_filter; }
    DealCardView *dealCard() const { return m_card; }
    QWidget *gridPanel() const { return m_panel; }

    // The deals list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              const DealWindowHooks &hooks);
    DealsPageController *deals() const { return m_deals; }
    void setDealsCaptions(const QStringList &captions);

    void clearList() override;  // ClearDeals
    void reloadList() override; // GetDealsUnits, then GetDealsList

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    DealGridView *m_grid = nullptr;
    DealCardView *m_card = nullptr;
    DealsPageController *m_deals = nullptr;
    QTableWidget *m_filter = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_panel = nullptr;
    PanelButton *m_setFilter = nullptr;
    PanelButton *m_clearFilter = nullptr;
};

} // namespace terminal
