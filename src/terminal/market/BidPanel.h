#pragma once
// The bid panel "Заявка на покупку" beside the lot grid (sbPanBuyDemand): a bid on
// the selected lot in bid mode, a counter demand in counter mode. The price moves
// only by steps of the lot's price model; the submission is BuyDemandRequest's.

#include <QWidget>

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

class ErrorReporter;
class LotGridView;
class LotPageController;
class ServiceGateway;
struct BuyDemandInput;
struct LotPageState;
struct SessionContext;
struct TradingState;

class BidPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BidPanel(QWidget *parent = nullptr);
    ~BidPanel() override;

    // Plugs the panel into the lot page: its fill, its opening button, the prices
    // of a new basis.
    void bind(LotPageController *lots, LotGridView *grid, SessionContext &ctx, ServiceGateway &gateway,
              ErrorReporter &reporter, TradingState &state);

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
    bool financeWanted() const;
    QString priceStepText() const;
    LotPageState &lot() const;

    LotPageController *m_lots = nullptr;
    LotGridView *m_grid = nullptr;
    SessionContext *m_ctx = nullptr;
    ServiceGateway *m_gateway = nullptr;
    ErrorReporter *m_reporter = nullptr;
    TradingState *m_state = nullptr;
    int m_demandKindId = 0; // iDemandKindId
    int m_filledLot = -1;   // the lot id the panel was filled for
    int m_financeCount = 0; // iFinanceCount
    bool m_filled = false;  // btnOKBuyDemand tag: 0 while the panel is being filled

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
