#include "LotPageCorrections.h"

#include "CorrectionPanel.h"
#include "app/SessionContext.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPageState.h"
#include "market/LotTexts.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

#include <QAbstractButton>

namespace terminal {

namespace {

wire::RequestWriter lastBuyDemandWriter(const SessionContext &ctx, int demandId)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEMAND"), demandId);
    return w;
}

} // namespace

LotPageCorrections::LotPageCorrections(LotPageController *lots, LotGridView *grid, CorrectionPanel *panel,
                                       SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter,
                                       TradingState &state, std::function<QString()> priceStepText, QObject *parent)
    : QObject(parent), m_lots(lots), m_grid(grid), m_panel(panel), m_ctx(ctx), m_gateway(gateway), m_reporter(reporter)
{
    CorrectionPanel::Binding b;
    b.ctx = &ctx;
    b.gateway = &gateway;
    b.reporter = &reporter;
    b.state = &state;
    b.dirty = &lots->lotState().dirty.bEditDirty;
    b.displayCurrency = [lots] { return lots->GetDisplayCurrency(); };
    b.priceStepText = std::move(priceStepText);
    b.reloadList = [lots] { lots->GetSaleDemands(true); };
    // "Закрыть" reopens wider than the header's ">".
    b.closeClicked = [this] { toggle(69); };
    b.headerClicked = [this] { toggle(50); };
    m_panel->bind(b);
    lots->panelHooks().fillEdit = [this](const wire::ResponseRecord &info) { m_panel->fill(info); };
    QWidget *window = grid->window();
    if (auto *edit = window->findChild<QAbstractButton *>(QStringLiteral("btnEditDemand")))
        connect(edit, &QAbstractButton::clicked, this, [this] { btnEditDemandClick(); });
    if (auto *del = window->findChild<QAbstractButton *>(QStringLiteral("btnDelLastBuyDemand")))
        connect(del, &QAbstractButton::clicked, this, [this] { btnDelLastBuyDemandClick(); });
}

QString LotPageCorrections::lastBuyDemandRequest(const SessionContext &ctx, int demandId)
{
    return lastBuyDemandWriter(ctx, demandId).text(wire::Terminator::Hash);
}

void LotPageCorrections::toggle(int percent)
{
    m_panel->discardEdits();
    if (m_lots->openPanels().edit)
        m_lots->closeLotPanels();
    else
        m_lots->openSidePanel("sbPanEditDemand", percent);
}

void LotPageCorrections::btnEditDemandClick()
{
    m_panel->discardEdits();
    QWidget *window = m_grid->window();
    if (auto *b = window->findChild<QAbstractButton *>(QStringLiteral("btnInfoDemand")))
        b->setText(lottext::btnInfoDemand());
    if (auto *b = window->findChild<QAbstractButton *>(QStringLiteral("btnCompareDemands")))
        b->setText(lottext::btnCompareDemands());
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
    if (demandId <= 0)
        return;
    if (MessageBox::question(m_grid->window(), QStringLiteral("Снять заявку на покупку?"), QStringLiteral("Заявки"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    const TradeCall c = m_gateway.call(QStringLiteral("DelEngLastBuyDemandById"), lastBuyDemandWriter(m_ctx, demandId),
                                       wire::Terminator::Hash, ContextGuard::Session, OnRefusal::Silent,
                                       OnFailure::ShowException);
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
