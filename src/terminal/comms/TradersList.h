#pragma once
// Loads page 3, the traders registered for the session, into the traders page and pages
// it (GetTradersList, ClearTraders and the page's handlers).

#include <QObject>

class QAbstractButton;
class QLabel;
class QTableWidget;

namespace terminal {

class ErrorReporter;
class PanelButton;
class ServiceGateway;
class TradersPage;
struct SessionContext;
struct TradingState;

class TradersList : public QObject
{
    Q_OBJECT
public:
    TradersList(TradersPage &page, ServiceGateway &gateway, ErrorReporter &reporter, const SessionContext &ctx,
                TradingState &state);

    void GetTradersList();
    void ClearTraders();
    void btnNextTraderClick();
    void btnPreviousTraderClick();
    void cbTradersCountChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TradersPage &m_page;
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    const SessionContext &m_ctx;
    TradingState &m_state;
    QTableWidget *m_grid;
    QLabel *m_count;
    QLabel *m_range;
    QLabel *m_total;
    QAbstractButton *m_prev;
    QAbstractButton *m_next;
};

} // namespace terminal
