#pragma once
// The lot page at work: loads the list into the grid and pages, filters and sorts
// it; follows the user's lot choice (buttons, the lot card and the other side
// panels); counts the lots' times down; toggles the side panels and the observed
// list. The page's state is LotPageModel's; its controls are typed members of
// LotPageWidgets, which the lot page builds.

#include "LotFilterControls.h"
#include "LotPanelControls.h"
#include "LotSelection.h"
#include "common/ui/ListPageController.h"

#include <memory>

class QTimer;
class QComboBox;

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ErrorReporter;
class LotCardView;
class LotGridView;
class LotListModel;
class LotMarketService;
class LotPageModel;
class ServiceGateway;
struct LotListRequest;
struct LotPageState;
struct SessionContext;
struct TradeCall;
struct TradingState;

// The side panels right of the lot grid.
enum class LotSidePanel { Card, Buy, Edit, Cross, Compare, Basis, Clients };

struct LotPageWidgets
{
    ListPageControls list;           // the page, the grid, paging, search row, refresh time
    LotGridView *grid = nullptr;     // sgSaleDemands, with its model set
    LotCardView *card = nullptr;     // in sbPanAboutDemand
    QWidget *gridPanel = nullptr;    // the panel of the grid and its side panels
    QWidget *sidePanels[7] = {};     // by LotSidePanel
    LotFilterControls filters;
    // The buttons under the grid.
    QAbstractButton *infoDemand = nullptr;
    QAbstractButton *addDemand = nullptr;
    QAbstractButton *addAlterDemand = nullptr;
    QAbstractButton *editDemand = nullptr;
    QAbstractButton *delLastBuyDemand = nullptr;
    QAbstractButton *crossDemand = nullptr;
    QAbstractButton *compareDemands = nullptr;
    QAbstractButton *basisesDemand = nullptr;
    QAbstractButton *setObserved = nullptr;
    // The selected lot and its time to the deal.
    QLabel *curLot = nullptr;
    QLabel *curLotTime = nullptr;

    QWidget *sidePanel(LotSidePanel which) const { return sidePanels[int(which)]; }
};

class LotPageController : public ListPageController
{
    Q_OBJECT
public:
    enum class Sender { Grid, Window }; // who runs the selection handler

    LotPageController(const LotPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                      ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer,
                      QObject *parent = nullptr);
    ~LotPageController() override;

    LotListModel *model() const;
    LotPageModel &page() const { return *m_model; }
    LotPageState &lotState() { return *m_lot; }

    // The list
    void GetSaleDemands(bool bUpdate);
    // Rows the exchange pushed (list records of lots on the page): the page is current
    // with them in, as after a reload.
    void applyRows(const QString &records);
    void ClearSaleDemands();
    void countdownTick();

    // The lot choice and the panels
    void sgSaleDemandsSelectCell(int row, Sender sender);
    // Makes `lotId` the selected lot, as a click on its row; false when it is not listed.
    bool selectLot(int lotId);
    void btnInfoDemandClick();
    void btnHideInfoDemandClick(); // the card's own ">"
    void btnCompareDemandsClick();
    void btnBasisesDemandClick();
    void btnSetObservedClick();
    void btnInfoShippersClick();

    // Prices of the selected lot at a delivery basis (mode 2 the bid panel, 1 and 3
    // the correction and own-demand panels); false when they were not received.
    bool GetBasisPrices(const QString &basis, int mode);
    // The display currency: empty for "Валюта заявки", else its name / code.
    QString GetDisplayCurrency() const;
    QString GetDisplayCurrencyCode() const;

    // The list's own controls beside the paging and the search row.
    void contentFilterChanged(); // "Отображать", "Наличие сертификата", "Тип рынка"
    void cbSortByChange();
    void cbDemandsCurrencyChange();
    void sgSaleDemandsClick();

    // The side panels right of the grid that are open.
    LotSidePanels openPanels() const;
    // Opens a side panel at `percent` of the grid panel's width, the other side panels
    // closed; by its objectName for the panels that name it (sbPanBuyDemand...).
    void openSidePanel(LotSidePanel which, int percent);
    void openSidePanel(const char *name, int percent);
    void closeLotPanels();

signals:
    // The selected lot's demand information, for the panel that is open beside the grid
    // (the card fills itself).
    void counterInfoRead(const wire::ResponseRecord &info);
    void correctionInfoRead(const wire::ResponseRecord &info);
    void bidInfoRead(const wire::ResponseRecord &info);
    void comparisonRequested(bool isCorrected, int demandId, int sessionId, const QString &response);
    void basisesRequested(int demandId, const QString &templateId, const QString &currencyCode, bool showLimits);
    // GetBasisPrices moved FDemand to a basis: mode 2 the bid panel, 1 and 3 the
    // correction and own-demand panels take the prices.
    void basisPricesApplied(int mode);
    // The display currency changes: the counter demand follows before the list reloads,
    // the correction or bid panel after it.
    void displayCurrencyChanging(const QString &currency);
    void displayCurrencyChanged();
    // The lot page dropped the panels' edits (a page move, a search, a lot chosen).
    void editsDropped();

protected:
    void loadPage() override;
    void afterPageMove() override;
    void searchTaken(const QStringList &values) override;

private:
    void refusal(const TradeCall &call);
    void fillGrid(const TradeCall &call);
    bool lotPanelsOpen() const; // a side panel of the selected lot (not the client list)
    // After a reload without the selected lot (`number` as the grid showed it).
    void dropLeftLot(const Reselection &next, const QString &number);
    void clearDirtyFlags();
    void updateCurrentLot();
    void showButtonStates(const LotButtonStates &states);
    void fillCard(const wire::ResponseRecord &info);
    // The card's "История", when the exchange answers GetBidHistory.
    void showBidHistory();
    void setPanelWidth(LotSidePanel which, int percent);
    // Opens `target` at `percent` of the grid panel's width after closing the others,
    // or closes it (with the lot panels) when it is open; true when it was opened.
    bool togglePanel(LotSidePanel target, int percent);

    LotPageWidgets m_w;
    TradingState &m_state;
    QTimer *m_serverInfoTimer = nullptr; // paused while a lot's information is read
    bool m_bidHistorySupported = true;   // false once the exchange did not know the operation
    std::unique_ptr<LotMarketService> m_service;
    LotPageModel *m_model;
    std::unique_ptr<LotPageState> m_lot;
    bool m_filling = false; // the grid is being refilled: its selection events do nothing
};

} // namespace terminal
