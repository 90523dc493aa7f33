#pragma once
// Page 1, own demands of period 3: the list with the card of the selected demand, the
// counter-demand queue of that demand and the correction panel, side by side in one
// splitter.

#include "common/ui/ListPage.h"
#include "demands/SelfDemandsController.h"

#include <functional>

class QSplitter;
class QTableWidget;
class QTimer;

namespace terminal {

class ControlTable;

class ErrorReporter;
class SelfDemandsController;
class ServiceGateway;
class CorrectionPanel;
class OwnDemandCardView;
struct SessionContext;
struct TradingState;

class Demands3Page : public ListPage
{
    Q_OBJECT
public:
    explicit Demands3Page(QWidget *parent = nullptr);

    QTableWidget *sgSelfDemands() const { return m_grid; }
    QTableWidget *sgPer3CrossDemands() const { return m_cross; }
    QSplitter *splDemandPer3() const { return m_splitter; }
    CorrectionPanel *per3Panel() const { return m_panel; }
    SelfDemandsController *selfDemands() const { return m_controller; }
    // The splitter's third pane (the correction panel host).
    void setThirdPaneVisible(bool on);
    bool thirdPaneVisible() const;

    // The list at work: the window binds it to the session once it exists.
    void bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
              QTimer *serverInfoTimer);

    void clearList() override;  // ClearSelfDemands
    // Adds the page's controls, and its panels', that the session logic decides about
    // to the window's table.
    void bindControls(ControlTable &table) const;
    void reloadList() override; // GetSelfDemands(true)

private:
    SelfDemandsController::Widgets m_w;
    QTableWidget *m_grid = nullptr;
    QTableWidget *m_cross = nullptr;
    QSplitter *m_splitter = nullptr;
    OwnDemandCardView *m_card = nullptr;
    CorrectionPanel *m_panel = nullptr;
    SelfDemandsController *m_controller = nullptr;
};

} // namespace terminal
