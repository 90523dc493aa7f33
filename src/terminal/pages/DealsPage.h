#pragma once
// Page 2, the deals: list controls and totals, the search row over lot and deal
// code, the deals grid with the deal card beside it, and the card and document
// buttons under it.

#include "common/ui/ListPage.h"
#include "deals/DealsPageController.h"

class QTableWidget;

namespace terminal {

class ControlTable;

class ErrorReporter;
class ServiceGateway;
struct SessionContext;
struct TradingState;

class DealsPage : public ListPage
{
    Q_OBJECT
public:
    explicit DealsPage(QWidget *parent = nullptr);

    DealGridView *sgDeals() const { return m_w.grid; }
    QTableWidget *sgDealFilter() const { return m_w.list.search; }
    DealCardView *dealCard() const { return m_w.card; }
    QWidget *gridPanel() const { return m_w.gridPanel; }
    // The page's controls, typed.
    const DealPageWidgets &widgets() const { return m_w; }

    // The deals list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              const DealWindowHooks &hooks);
    DealsPageController *deals() const { return m_deals; }
    void setDealsCaptions(const QStringList &captions);

    void clearList() override;  // ClearDeals
    // Adds the page's controls, and its panels', that the session logic decides about
    // to the window's table.
    void bindControls(ControlTable &table) const;
    void reloadList() override; // GetDealsUnits, then GetDealsList

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    DealPageWidgets m_w;
    DealsPageController *m_deals = nullptr;
};

} // namespace terminal
