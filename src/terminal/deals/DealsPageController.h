#pragma once
// The deals page at work: loads the unit list and the deals into the grid, pages,
// filters and sorts them, shows the selected deal's card, lets exchange staff
// cancel a deal and writes the deal information documents. Binds the page's
// controls (found by objectName) to the deal logic.

#include "common/Records.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTableWidget;
class QTimer;

namespace terminal {

class DealGridView;
class DealListModel;
class DealService;
class ErrorReporter;
class ServiceGateway;
class DealCardView;
struct ControlPatch;
struct SessionContext;
struct TradeCall;
struct TradingState;

struct DealPageWidgets
{
    QWidget *page = nullptr;        // tsDeals
    DealGridView *grid = nullptr;   // sgDeals, with its model set
    QTableWidget *filter = nullptr; // sgDealFilter
    DealCardView *card = nullptr;     // in sbPanInfoDeal
    QWidget *gridPanel = nullptr;   // the grid and its card
};

// What the page needs from the window and the desktop; tests replace the desktop.
struct DealWindowHooks
{
    QTimer *serverInfoTimer = nullptr;                  // off while a card or documents load
    std::function<QString()> documentsFolder;           // the user's documents folder
    std::function<void(const QString &)> openDocument;  // with the desktop's program for it
    std::function<QDate()> today;
};

class DealsPageController : public QObject
{
    Q_OBJECT
public:
    DealsPageController(const DealPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                        ErrorReporter &reporter, TradingState &state, DealWindowHooks hooks,
                        QObject *parent = nullptr);
    ~DealsPageController() override;

    DealListModel *model() const { return m_model; }
    DealWindowHooks &hooks() { return m_hooks; }
    const ShipperList &shippersDeal() const { return m_shippersDeal; }
    QStringList filterValues() const { return m_filterValues; }

    // The list
    bool GetDealsUnits();
    void GetDealsList();
    void ClearDeals();
    // GetDealsUnits, then GetDealsList when a unit is chosen (timer ticks, after fixing deals).
    void reload();

    // List controls
    void btnNextDealClick();
    void btnPreviousDealClick();
    void cbDealsCountChange(); // also the order
    void cbDealFilterChange();
    void cbDealsMarketTypeChange();
    void cbDealsUnitChange();
    void cbDealsCurrencyChange(); // also the display currency
    void btnSetDealFilterClick();
    void btnClearDealFilterClick();
    void headerPressed(int column);

    // The deal, its card and its documents
    void sgDealsSelectCell(int row);
    void btnInfoDealClick();
    void RzPanel3Click();
    void btnDealShippersClick();
    void btnDelDealClick();
    void btnDealAccountListClick();
    bool cardOpen() const;

    // The display currency: empty for "Валюта сделки".
    QString displayCurrency() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename T>
    T *control(const char *name) const;
    void applyPatch(const ControlPatch &patch);
    void setCaption(const char *name, const QString &text);
    QString caption(const char *name) const;
    void applyMove(int start, const QString &range, std::optional<bool> prev, std::optional<bool> next);
    void resetToFirstPage();
    void emptyFilterRow();
    void showTotals(const QString &record);
    void syncSortColumn();
    // Writes one deal's document; false ends the run (the reason was shown).
    bool writeDocument(int row, const QString &folder, QStringList *written);

    DealPageWidgets m_w;
    SessionContext &m_ctx;
    ErrorReporter &m_reporter;
    TradingState &m_state;
    DealWindowHooks m_hooks;
    std::unique_ptr<DealService> m_service;
    DealListModel *m_model = nullptr;
    QStringList m_filterValues{QString(), QString()};
    QStringList m_units; // name, code pairs of GetDealsEdIzm
    ShipperList m_shippersDeal;
    bool m_filling = false;
};

} // namespace terminal
