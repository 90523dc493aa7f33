#pragma once
// The lot page's part in corrections and withdrawals: the correction panel beside the
// lot grid ("Скорректировать", period 1) and the auctioneer's "Снять последнюю заявку
// на покупку" (periods 2 and 4).

#include <QObject>

#include <functional>

class QAbstractButton;

namespace terminal {

class ErrorReporter;
class LotGridView;
class LotPageController;
class ServiceGateway;
class CorrectionPanel;
class CorrectionService;
struct LotPanelControls;
struct SessionContext;
struct TradingState;

class LotPageCorrections : public QObject
{
    Q_OBJECT
public:
    LotPageCorrections(LotPageController *lots, LotGridView *grid, CorrectionPanel *panel,
                       const LotPanelControls &controls, SessionContext &ctx, ServiceGateway &gateway,
                       ErrorReporter &reporter, TradingState &state,
                       QObject *parent = nullptr);

    void btnEditDemandClick();
    void btnDelLastBuyDemandClick();

private:
    // Opens the panel at `percent` of the grid panel's width, or closes it with the
    // other lot panels when it is open.
    void toggle(int percent);

    LotPageController *m_lots;
    LotGridView *m_grid;
    CorrectionPanel *m_panel;
    QAbstractButton *m_infoDemand;
    QAbstractButton *m_compareDemands;
    CorrectionService *m_service;
    ErrorReporter &m_reporter;
};

} // namespace terminal
