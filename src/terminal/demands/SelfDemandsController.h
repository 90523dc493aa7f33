#pragma once
// The own-demands page at work: loads a page of the firm's own demands into
// sgSelfDemands (colours, marker, paging, display currency), follows the selected
// demand across reloads with its card and the correction panel, and keeps the panel
// as the user left it while he edits it.

#include "market/LotRowState.h"
#include "common/ui/ListPageController.h"

#include <functional>
#include <memory>

class QComboBox;
class QTableWidget;
class QTimer;
class DemandPrices;

class QDialog;

namespace terminal {

class ErrorReporter;
class ServiceGateway;
class CorrectionPanel;
class OwnDemandCardView;
class OwnDemandsModel;
struct Reselection;
struct SessionContext;
struct TradingState;

class SelfDemandsController : public ListPageController
{
    Q_OBJECT
public:
    struct Widgets
    {
        ListPageControls list;              // the page, the grid and paging
        QTableWidget *grid = nullptr;       // sgSelfDemands
        OwnDemandCardView *card = nullptr;   // Panel22
        CorrectionPanel *panel = nullptr;       // the correction panel of the third pane
        QTableWidget *queue = nullptr;      // sgPer3CrossDemands
        QComboBox *currency = nullptr;      // "Валюта отображения"
        QAbstractButton *crossInfo = nullptr; // "Встречные заявки": the third pane
        std::function<bool()> panelOpen;
        std::function<void(bool)> setPanelOpen;
    };

    SelfDemandsController(const Widgets &w, SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter,
                          TradingState &state, QTimer *serverInfoTimer,
                          QObject *parent = nullptr);
    ~SelfDemandsController() override;

    OwnDemandsModel &page() const { return *m_model; }

    void GetSelfDemands(bool update);
    void ClearSelfDemands();
    // `byUser`: the grid had the focus (a click), which drops the panel's edits.
    void sgSelfDemandsSelectCell(int row, bool byUser);
    // One page size for every paged list; the next tick reloads this one.
    void pageSizeChosen() override;
    void cbDemands3CurrencyChange();
    // The grid's double click and btnCross3InfoDemand: the right pane opens or closes.
    void togglePanel();
    // The delivery bases of the current own demand, in a modal dialog.
    void btnCross3BasisesDemandClick();
    // Test seam: shows the dialog instead of running it modally.
    void setShowBasises(std::function<void(QDialog &)> fn) { m_showBasises = std::move(fn); }
    // The counter-demand queue of a demand; true when it is not empty.
    bool GetPer3CrossDemands(int demandId);
    void ClearPer3CrossDemands();
    // `byUser`: the queue had the focus (a click): the loaded terms are ready to send.
    void sgPer3CrossDemandsSelectCell(int row, bool byUser);

    bool bPer3Dirty = false;
    LotRowState rowState(int row) const;
    QString displayCurrency() const;

protected:
    void loadPage() override;
    void afterPageMove() override;

private:
    QString currencyCode() const;
    void dropEdits();
    // After a reload: a demand that left drops the edits, and its panel closes.
    void followDemand(const Reselection &next);
    // The model's rows into the grid; `current` becomes the current row (-1: none).
    void showRows(int current);

    Widgets m_w;
    ServiceGateway &m_gateway;
    TradingState &m_state;
    QTimer *m_serverInfoTimer;
    OwnDemandsModel *m_model;
    std::unique_ptr<DemandPrices> m_selfDemand; // FSelfDemand3
    bool m_filling = false;
    bool m_queueFilling = false;
    QString m_templateId; // ID_TEMPL of the last demand information
    std::function<void(QDialog &)> m_showBasises;
};

} // namespace terminal
