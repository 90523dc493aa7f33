/*
 * Wires the correction panel into the lot page. The constructor binds the panel to the session, to
 * a CorrectionService it owns, to the reporter, to the trading state and to the lot state's
 * edit-dirty flag, then routes the panel and button signals. Opening and closing go through the
 * lot controller's side-panel calls, and each one first discards the panel's unsaved edits. An
 * accepted correction or a successful withdrawal reloads the sale demands.
 */
#include "LotPageCorrections.h"

#include "CorrectionPanel.h"
#include "CorrectionService.h"
#include "app/SessionContext.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPanelControls.h"
#include "market/LotPageState.h"
#include "market/LotTexts.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

#include <QAbstractButton>

namespace terminal {

LotPageCorrections::LotPageCorrections(LotPageController *lots, LotGridView *grid, CorrectionPanel *panel,
                                       const LotPanelControls &controls, SessionContext &ctx, ServiceGateway &gateway,
                                       ErrorReporter &reporter, TradingState &state, QObject *parent)
    : QObject(parent),
      m_lots(lots),
      m_grid(grid),
      m_panel(panel),
      m_infoDemand(controls.infoDemand),
      m_compareDemands(controls.compareDemands),
      m_service(new CorrectionService(gateway, ctx, this)),
      m_reporter(reporter)
{
    CorrectionPanel::Binding b;
    b.ctx = &ctx;
    b.service = m_service;
    b.reporter = &reporter;
    b.state = &state;
    // The panel gets the address of the lot state's edit-dirty flag, so that lot state must
    // outlive the panel.
    b.dirty = &lots->lotState().dirty.bEditDirty;
    // A callback rather than a value, so the panel gets the display currency current at the moment
    // it asks.
    b.displayCurrency = [lots] { return lots->GetDisplayCurrency(); };
    m_panel->bind(b);
    // After an accepted correction the sale demands are reloaded with the argument true, the same
    // reload a withdrawal uses.
    connect(m_panel, &CorrectionPanel::correctionAccepted, lots, [lots] { lots->GetSaleDemands(true); });
    // "Закрыть" reopens wider than the header's ">".
    connect(m_panel, &CorrectionPanel::closeClicked, this, [this] { toggle(69); });
    connect(m_panel, &CorrectionPanel::headerClicked, this, [this] { toggle(50); });
    // The panel is refilled each time the lot controller reports correction info it has read.
    connect(lots, &LotPageController::correctionInfoRead, m_panel, &CorrectionPanel::fill);
    // Either button may be missing from the controls; a missing one is simply left unconnected.
    if (controls.editDemand)
        connect(controls.editDemand, &QAbstractButton::clicked, this, [this] { btnEditDemandClick(); });
    if (controls.delLastBuyDemand)
        connect(controls.delLastBuyDemand, &QAbstractButton::clicked, this, [this] { btnDelLastBuyDemandClick(); });
}

void LotPageCorrections::toggle(int percent)
{
    // Unsaved edits are dropped on both paths, closing as well as opening.
    m_panel->discardEdits();
    if (m_lots->openPanels().edit)
        m_lots->closeLotPanels();
    else
        m_lots->openSidePanel("sbPanEditDemand", percent);
}

void LotPageCorrections::btnEditDemandClick()
{
    m_panel->discardEdits();
    if (m_infoDemand)
        m_infoDemand->setText(lottext::btnInfoDemand());
    if (m_compareDemands)
        m_compareDemands->setText(lottext::btnCompareDemands());
    // The edit button also toggles: it resets both captions first, then closes an open panel, or
    // else opens it at 71 percent and reselects the current grid row as if the window had selected
    // it.
    if (m_lots->openPanels().edit) {
        m_lots->closeLotPanels();
        return;
    }
    m_lots->openSidePanel("sbPanEditDemand", 71);
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
}

void LotPageCorrections::btnDelLastBuyDemandClick()
{
    const int demandId = m_lots->model()->rowState(m_grid->currentRow()).iDemand;
    // A row without a positive demand id has nothing to withdraw, so no question is asked.
    if (demandId <= 0)
        return;
    if (MessageBox::question(m_grid->window(), QStringLiteral("Снять заявку на покупку?"), QStringLiteral("Заявки"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    const TradeCall c = m_service->delLastBuyDemand(demandId);
    // If the gateway did not make the call, nothing is shown. A refusal shows its message in a
    // box. On success the message goes to the status line and the sale demands are reloaded.
    if (!c.called)
        return;
    if (!c.result) {
        MessageBox::information(m_grid->window(), c.ErrMsg);
        return;
    }
    m_reporter.ShowStatus(c.ErrMsg);
    m_lots->GetSaleDemands(true);
}

} // namespace terminal
