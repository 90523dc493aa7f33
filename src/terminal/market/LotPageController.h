#pragma once
// The lot page at work: loads the list into the grid and pages, filters and sorts
// it; follows the user's lot choice (buttons, the lot card and the other side
// panels); counts the lots' times down; toggles the side panels and the observed
// list. Binds the page's controls (found by objectName) to the lot logic.

#include "LotPageHooks.h"

#include <QObject>

#include <memory>
#include <optional>

class QTableWidget;

namespace terminal {

class ErrorReporter;
class LotGridView;
class LotListModel;
class LotMarketService;
class ServiceGateway;
class LotCardView;
struct ControlPatch;
struct LotListRequest;
struct LotReselection;
struct LotSidePanels;
struct LotPageState;
struct SessionContext;
struct TradeCall;
struct TradingState;

struct LotPageWidgets
{
    QWidget *page = nullptr;      // the lot page (tsDemands)
    LotGridView *grid = nullptr;  // sgSaleDemands, with its model set
    QTableWidget *filter = nullptr; // sgSaleFilter
    LotCardView *card = nullptr;    // in sbPanAboutDemand
    QWidget *gridPanel = nullptr; // the panel of the grid and its side panels
};

class LotPageController : public QObject
{
    Q_OBJECT
public:
    enum class Sender { Grid, Window }; // who runs the selection handler

    LotPageController(const LotPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                      ErrorReporter &reporter, TradingState &state, LotWindowHooks window,
                      QObject *parent = nullptr);
    ~LotPageController() override;

    LotListModel *model() const { return m_model; }
    LotPageState &lotState() { return *m_lot; }

    // The list
    void GetSaleDemands(bool bUpdate);
    void ClearSaleDemands();
    void countdownTick();

    // The lot choice and the panels
    void sgSaleDemandsSelectCell(int row, Sender sender);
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

    // List controls
    void btnSetFilterClick();
    void btnClearFilterClick();
    void btnNextLotClick();
    void btnPreviousLotClick();
    void cbDemandsCountChange();
    void cbDemandFilterChange();
    void cbCertificateFilterChange();
    void cbDemandsMarketTypeChange();
    void cbSortByChange();
    void cbDemandsCurrencyChange();
    void sgSaleDemandsClick();

    // The side panels right of the grid that are open.
    LotSidePanels openPanels() const;
    // Opens `name` at `percent` of the grid panel's width, the other side panels closed.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename T>
    T *control(const char *name) const;
    QWidget *panel(const char *name) const;
    void applyPatch(const ControlPatch &patch);
    void setCaption(const char *name, const QString &text);
    void setEnabled(const char *name, bool enabled);
    void setVisible(const char *name, bool visible);
    QString caption(const char *name) const;

    LotListRequest currentRequest(bool update) const;
    void refusal(const TradeCall &call);
    void fillGrid(const TradeCall &call);
    bool lotPanelsOpen() const; // a side panel of the selected lot (not the client list)
    // After a reload without the selected lot (`number` as the grid showed it).
    void dropLeftLot(const LotReselection &next, const QString &number);
    void resetToFirstPage();
    void applyMove(int start, const QString &range, std::optional<bool> prev, std::optional<bool> next);
    void clearDirtyFlags();
    void commitSearchEditor();
    void emptySearchRow();
    void contentFilterChanged();
    void updateCurrentLot();
    void fillCard(const wire::ResponseRecord &info);
    // Opens `target` at `percent` of the grid panel's width after closing the others,
    // or closes it (with the lot panels) when it is open; true when it was opened.
    bool togglePanel(const char *target, int percent);

    LotPageWidgets m_w;
    SessionContext &m_ctx;
    ErrorReporter &m_reporter;
    TradingState &m_state;
    LotWindowHooks m_window;
    std::unique_ptr<LotMarketService> m_service;
    LotListModel *m_model = nullptr;
    std::unique_ptr<LotPageState> m_lot;
};

} // namespace terminal
