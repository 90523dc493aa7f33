#pragma once
// Page 0, the lots: list controls, search row, the lot grid with its side panels
// and the action buttons under it.

#include "common/ui/ListPage.h"
#include "market/LotPageController.h"

#include <QStringList>

class QTimer;
class QAbstractButton;
class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace terminal {

class ControlTable;

class ErrorReporter;
class LotGridView;
class LotPageCorrections;
class LotPageCounters;
class CrossColumns;
class PanelButton;
class ServiceGateway;
class BidPanel;
class CorrectionPanel;
class LotCardView;
struct SessionContext;
struct TradingState;

class DemandsPage : public ListPage
{
    Q_OBJECT
public:
    explicit DemandsPage(QWidget *parent = nullptr);

    LotGridView *sgSaleDemands() const { return m_grid; }
    LotCardView *lotCard() const { return m_card; }
    BidPanel *buyPanel() const { return m_buy; }
    CorrectionPanel *editPanel() const { return m_edit; }
    LotPageCorrections *corrections() const { return m_corrections; }
    LotPageCounters *counters() const { return m_counters; }
    QTableWidget *sgSaleFilter() const { return m_filter; }
    QTableWidget *sgCrossDemands() const { return m_cross; }
    QWidget *gridPanel() const { return m_panel8; } // the panel that holds the grid and its side panels
    QListWidget *lbClientsList() const { return m_clients; }
    QComboBox *cbDemandFilter() const { return m_w.filters.demandFilter; }
    // The page's controls, typed.
    const LotPageWidgets &widgets() const { return m_w; }
    QWidget *sidePanel(LotSidePanel which) const { return m_w.sidePanel(which); }

    // The side panels of this page, in the order the toggles close them.
    QList<QWidget *> sidePanels() const;

    // The lot list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              QTimer *serverInfoTimer);
    LotPageController *lots() const { return m_lots; }
    void setSaleDemandsCaptions(const QStringList &captions);

    void clearList() override;   // ClearSaleDemands
    // Adds the page's controls, and its panels', that the session logic decides about
    // to the window's table.
    void bindControls(ControlTable &table) const;
    void reloadList() override;  // GetSaleDemands(true)
    // The lot list back to its first page (a period change).
    void resetToFirstPage();
    // One second of the lots' countdown (UpdateTimeDemandTimer, page 0 only).
    void countdownTick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchRow();

    LotPageWidgets m_w;
    LotGridView *m_grid = nullptr;
    LotCardView *m_card = nullptr;
    BidPanel *m_buy = nullptr;
    CorrectionPanel *m_edit = nullptr;
    LotPageCorrections *m_corrections = nullptr;
    LotPageCounters *m_counters = nullptr;
    CrossColumns *m_crossColumns = nullptr;
    LotPageController *m_lots = nullptr;
    QTableWidget *m_filter = nullptr;
    QTableWidget *m_cross = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_panel8 = nullptr;
    QListWidget *m_clients = nullptr;
    QAbstractButton *m_clientsButton = nullptr; // "Список клиентов"
    QAbstractButton *m_clientsClose = nullptr;  // the list's ">"
    QLabel *m_searchCaption = nullptr;
    LotPanelControls m_panelControls; // the controls the panels beside the grid use
};

} // namespace terminal
