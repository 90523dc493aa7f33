#pragma once
// The bid panel "Заявка на покупку" beside the lot grid (sbPanBuyDemand): a bid on
// the selected lot in bid mode, a counter demand in counter mode. The price moves
// only by steps of the lot's price model; the submission is BuyDemandRequest's.

#include "BidPanelRules.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ControlTable;

class ErrorReporter;
class LotGridView;
class LotPageController;
class LotPanelService;
struct BuyDemandInput;
struct LotPanelControls;
struct LotPageState;
struct SessionContext;
struct TradingState;

class BidPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BidPanel(QWidget *parent = nullptr);
    ~BidPanel() override;
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    // Plugs the panel into the lot page: its fill, its opening buttons, the prices
    // of a new basis.
    void bind(LotPageController *lots, LotGridView *grid, const LotPanelControls &controls, SessionContext &ctx,
              LotPanelService &service, ErrorReporter &reporter, TradingState &state);

    bool isBidMode() const;
    bool isOpen() const;

    void btnAddDemandClick();
    void btnAddAlterDemandClick();
    void btnCancelBuyDemandClick();
    void fill(const wire::ResponseRecord &info);
    void seBuyCostButtonClick(int direction); // +1 up, -1 down
    void btnOKBuyDemandClick();
    void RecalcBuyPanel();
    bool FGetAllFinance();

    // What "Подать заявку" would send.
    BuyDemandInput input() const;
    // After a submission the window's timer gives the buttons back.
    void releaseButtons();

signals:
    // The bid panel opens in bid mode: the correction's edits are dropped.
    void bidOpening();
    // A submission took the buttons; the window's timer gives them back.
    void buttonsHeld();

private:
    void build();
    void onBuyDemandChange(QObject *sender);
    void cbBuyDelivConditionChange();
    void cbBuyDelivPeriodChange();
    void cbBuyDelivPeriodMethodChange();
    void cbBuySaleConditionChange();
    void arrangeDelivery();
    void onBuyPriceExit(int slot);
    void onBuyValueExit(int slot);
    void beBuyPayConditionButtonClick();
    void btnBuyShippersClick();
    void ApplyShippersToSorts();
    void updateFinanceVisibility();
    void showFinance(bool shown);
    bool financeWanted() const;
    void resetCardCaptions();
    void setMode(BidMode mode);
    LotPageState &lot() const;

    LotPageController *m_lots = nullptr;
    LotGridView *m_grid = nullptr;
    QAbstractButton *m_infoDemand = nullptr;
    QAbstractButton *m_compareDemands = nullptr;
    SessionContext *m_ctx = nullptr;
    LotPanelService *m_service = nullptr;
    ErrorReporter *m_reporter = nullptr;
    TradingState *m_state = nullptr;
    BidMode m_mode = BidMode::Bid;
    int m_demandKindId = 0; // iDemandKindId
    int m_filledLot = -1;   // the lot id the panel was filled for
    QString m_lotNumber;    // its number as the exchange names it
    int m_financeCount = 0; // iFinanceCount
    bool m_filled = false;  // btnOKBuyDemand tag: 0 while the panel is being filled
    bool m_withShippers = false; // the lot names its shippers
    bool m_financeShown = false;
    std::array<int, 6> m_goodIds{}; // the goods of the lot's sorts

    QLabel *m_caption = nullptr;
    QLabel *m_demand = nullptr;
    QLabel *m_numLot = nullptr;
    QLabel *m_valuta = nullptr;
    QLabel *m_act = nullptr;
    QLabel *m_priceStep = nullptr;
    QLabel *m_startPrice = nullptr;
    QLabel *m_curPrice = nullptr;
    QLabel *m_sumAct = nullptr;
    QLabel *m_financeCaption = nullptr;
    QLabel *m_salerCaption = nullptr;
    QLabel *m_saleCaption = nullptr;
    QLabel *m_sizeGood = nullptr;
    QLabel *m_sort = nullptr;
    QLabel *m_poroda = nullptr;
    QLabel *m_diameter = nullptr;
    QLabel *m_edIzm = nullptr;
    QLabel *m_sizeGoodCaption = nullptr;
    QLabel *m_sortCaption = nullptr;
    QLabel *m_porodaCaption = nullptr;
    QLabel *m_diameterCaption = nullptr;
    QLabel *m_slotCaption[6] = {};
    QLabel *m_startValue[6] = {};
    QLabel *m_startPriceSlot[6] = {};
    QDoubleSpinBox *m_value[6] = {};
    QDoubleSpinBox *m_price[6] = {};
    QDoubleSpinBox *m_actSlot[6] = {};
    QDoubleSpinBox *m_cost[6] = {};
    QWidget *m_sortLine[6][7] = {}; // caption and cells of each sort's line
    QLineEdit *m_lotValue = nullptr;
    QDoubleSpinBox *m_seBuyCost = nullptr;
    QComboBox *m_client = nullptr;
    QComboBox *m_branch = nullptr;
    QComboBox *m_delivCondition = nullptr;
    QComboBox *m_delivPeriod = nullptr;
    QComboBox *m_delivMethod = nullptr;
    QDateEdit *m_dateFrom = nullptr;
    QDateEdit *m_dateTo = nullptr;
    QComboBox *m_saleCondition = nullptr;
    QComboBox *m_finance = nullptr;
    QLineEdit *m_payCondition = nullptr;
    QPlainTextEdit *m_nameGood = nullptr;
    QPlainTextEdit *m_addInfo = nullptr;
    QPlainTextEdit *m_nameSaler = nullptr;
    QPushButton *m_shippers = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace terminal
