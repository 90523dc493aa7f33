#pragma once
// The correction panel of a seller's demand: "Корректировка заявки" beside the lot grid
// in period 1 (controls named ...Edit..., apply "Применить") and the editable copy on
// the own-demands page in period 3 (controls named ...Per3..., apply "Скорректировать").
// It holds its own price model, payment terms and shippers; prices move by the model's
// steps, volumes never above the lot's; the submission is CorrectionRequest's.

#include "CorrectionRules.h"
#include "common/Records.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class DemandPrices;

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ControlTable;

class ErrorReporter;
class CorrectionService;
struct CorrectionInput;
struct SessionContext;
struct TradingState;

class CorrectionPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { LotPage, OwnDemands };

    struct Binding
    {
        SessionContext *ctx = nullptr;
        CorrectionService *service = nullptr;
        ErrorReporter *reporter = nullptr;
        TradingState *state = nullptr;
        bool *dirty = nullptr;                    // bEditDirty / bPer3Dirty
        std::function<QString()> displayCurrency; // empty: the demand's own
        std::function<int()> cardSortCount;       // own-demands page: sorts of the card with a volume
        std::function<ShownDemand()> ownDemandShown; // own-demands page: what the card shows
    };

    explicit CorrectionPanel(Kind kind, QWidget *parent = nullptr);
    ~CorrectionPanel() override;
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    void bind(const Binding &b);
    // The period a correction goes to: the index into the session's periods the window
    // has chosen, -1 for none (then the current period).
    void setPeriodChoice(std::function<int()> chosenPeriodIndex);
    Kind kind() const { return m_kind; }
    int demandId() const { return m_demandId; } // the demand of the last fill; 0: none

    // Fills the panel from a demand-information answer; it is clean afterwards.
    void fill(const wire::ResponseRecord &info);
    // Own-demands page: the cost, the delivery condition and the payment terms are open
    // for the firm's own demand only.
    void setOwnDemand(bool own);
    // Period 3: a counter demand's quantities, prices and terms replace the copy's; the
    // own demand stays what it is compared with (limits, before record). `byUser`: the
    // queue had the focus, so the loaded terms are ready to be sent.
    void fillFromCounter(const wire::ResponseRecord &info, bool byUser);
    // HighlightPer3Changes: what differs from the demand as the server holds it, red.
    void highlightChanges();
    const ShipperList &shippers() const { return m_shippers; }
    const ShipperList &counterShippers() const { return m_alterShippers; }
    // The display currency changed: the model and the shown prices follow.
    void changeCurrency(const QString &currency);
    // What the apply button would send.
    CorrectionInput input() const;
    // btnOKEditDemandClick / btnEditDemand3Click.
    void apply();
    // Navigation dropped the user's edits: clean, apply disabled.
    void discardEdits();
    bool isFilled() const { return m_filled; }
    DemandPrices *demand() const { return m_demand.get(); }

    // The user's changes, as the panel's handlers see them (tests drive these).
    void seCostButtonClick(int direction); // +1 up, -1 down
    void volumeChanged(int slot);

signals:
    void correctionAccepted();   // the exchange took it: the list shows the new version
    void closeClicked();         // "Закрыть", the edits dropped
    void headerClicked();        // the header's ">", the edits dropped
    void basisesClicked();       // own-demands page: "Базисы поставки"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString name(const char *lotPage, const char *ownDemands) const;
    void build();
    void markDirty();
    void recalc();
    void arrangeDelivery();
    void showDeliveryTerms(const wire::ResponseRecord &info);
    void delivConditionChange();
    void delivPeriodChange();
    void saleConditionChange();
    void priceExit(int slot);
    void valueExit(int slot);
    void payConditionClick();
    void shippersClick();
    void sumVolumes();
    void applyShippersToSorts();
    void selectDeliveryCondition(const QString &condition);
    DemandData panelData() const;

    Kind m_kind;
    Binding m_b;
    std::function<int()> m_chosenPeriodIndex;
    std::unique_ptr<DemandPrices> m_demand;
    DemandData m_before;
    PayConditionData m_pay;
    ShipperList m_shippers;
    ShipperList m_alterShippers; // the counter demand's, on the own-demands page
    wire::Money m_selfCost;        // the own demand's cost as it was filled
    bool m_filled = false; // the apply button's tag: 0 while the panel is being filled
    int m_demandId = 0;

    QLabel *m_caption = nullptr;
    QLabel *m_demandLabel = nullptr;
    QLabel *m_crossMark = nullptr; // "ВСТРЕЧНАЯ"
    QLabel *m_numLot = nullptr;
    QLabel *m_valuta = nullptr;
    QLabel *m_act = nullptr;
    QLabel *m_priceStep = nullptr;
    QLabel *m_startPrice = nullptr;
    QLabel *m_curPrice = nullptr;
    QLabel *m_sumAct = nullptr;
    QLabel *m_limit[6] = {};
    QString m_limitText[6]; // the lot's volume per listed sort: the limit of a correction
    QLabel *m_startPriceSlot[6] = {};
    QLabel *m_sortCaption[6] = {};
    QLabel *m_sort = nullptr;
    QLabel *m_sizeGood = nullptr;
    QLabel *m_poroda = nullptr;
    QLabel *m_diameter = nullptr;
    QLabel *m_sortFieldCaption = nullptr;
    QLabel *m_sizeGoodCaption = nullptr;
    QLabel *m_porodaCaption = nullptr;
    QLabel *m_diameterCaption = nullptr;
    QDoubleSpinBox *m_value[6] = {};
    QDoubleSpinBox *m_price[6] = {};
    QDoubleSpinBox *m_actSlot[6] = {};
    QDoubleSpinBox *m_cost[6] = {};
    QLineEdit *m_lotValue = nullptr;
    QDoubleSpinBox *m_seCost = nullptr;
    QComboBox *m_client = nullptr;
    QComboBox *m_branch = nullptr;
    QComboBox *m_delivCondition = nullptr;
    QComboBox *m_delivPeriod = nullptr;
    QComboBox *m_delivMethod = nullptr;
    QDateEdit *m_dateFrom = nullptr;
    QDateEdit *m_dateTo = nullptr;
    QComboBox *m_saleCondition = nullptr;
    QLabel *m_saleCaption = nullptr;
    QLineEdit *m_payCondition = nullptr;
    QPlainTextEdit *m_nameGood = nullptr;
    QPlainTextEdit *m_addInfo = nullptr;
    QPushButton *m_shippersButton = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace terminal
