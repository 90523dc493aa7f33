#pragma once
// Loads page 3, the traders registered for the session, into the traders page; the
// list-page base pages it (GetTradersList, ClearTraders).

#include "common/ui/ListPageController.h"

class QLabel;
class QTableWidget;

namespace terminal {

class ListPageModel;
class ServiceGateway;
class TradersPage;
struct TradingState;

class TradersList : public ListPageController
{
    Q_OBJECT
public:
    TradersList(TradersPage &page, ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                TradingState &state);

    void GetTradersList();
    void ClearTraders();

protected:
    void loadPage() override { GetTradersList(); }
    bool gridHasRows() const override;

private:
    TradersPage &m_view;
    ServiceGateway &m_gateway;
    TradingState &m_state;
    QTableWidget *m_grid;
    QLabel *m_count;
};

} // namespace terminal
