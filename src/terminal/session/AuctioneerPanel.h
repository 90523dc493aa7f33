#pragma once
// The auctioneer's panel above the pages: period start/pause/stop, the period and its
// length, the demand time, the price step, fixing and removing deals, and the session
// stage buttons. Layout only: the trading window binds the controls.

#include <QFrame>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTimeEdit;

namespace terminal {

class ControlTable;
class PanelButton;

class AuctioneerPanel : public QFrame
{
    Q_OBJECT
public:
    explicit AuctioneerPanel(QWidget *parent = nullptr);

    PanelButton *btnStartPeriod = nullptr;
    PanelButton *btnPausePeriod = nullptr;
    PanelButton *btnStopPeriod = nullptr;
    PanelButton *btnDelDeal = nullptr;
    QComboBox *cbPeriods = nullptr;
    QLabel *lbLengthPeriodTime = nullptr;
    QTimeEdit *dtpLengthPerodTime = nullptr;
    PanelButton *btnSetPeriod = nullptr;
    QTimeEdit *dtTradeTime = nullptr;
    PanelButton *btnSetTradeTime = nullptr;
    PanelButton *btnFixDeals = nullptr;
    PanelButton *pnCloseSession = nullptr;
    QDoubleSpinBox *sePriceStep = nullptr;
    PanelButton *btnSetPriceStep = nullptr;
    PanelButton *pnSuspend = nullptr;
    PanelButton *pnActSession = nullptr;
    QCheckBox *RzChSpecAdmissionDeposit = nullptr;

    // Its controls under their keys.
    void bind(ControlTable &table);

private:
    QWidget *m_lengthCaption = nullptr;
    QWidget *m_tradeBox = nullptr;
    QWidget *m_stepBox = nullptr;
};

} // namespace terminal
