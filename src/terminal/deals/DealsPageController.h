#pragma once
// The deals page at work: loads the unit list and the deals into the grid, pages,
// filters and sorts them, shows the selected deal's card, lets exchange staff
// cancel a deal and writes the deal information documents. The page's state is
// DealPageModel's; its controls are typed members of DealPageWidgets, which the
// deals page builds.

#include "common/Records.h"
#include "common/ui/ListPageController.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QTimer;

namespace terminal {

class DealCardView;
class DealGridView;
class DealListModel;
class DealPageModel;
class DealService;
class ErrorReporter;
class ServiceGateway;
struct SessionContext;
struct TradeCall;
struct TradingState;

struct DealPageWidgets
{
    ListPageControls list;           // the page, the grid, paging and the search row
    DealGridView *grid = nullptr;    // sgDeals, with its model set
    DealCardView *card = nullptr;    // in cardPanel
    QWidget *cardPanel = nullptr;    // sbPanInfoDeal
    QWidget *gridPanel = nullptr;    // the grid and its card
    QComboBox *dealFilter = nullptr;      // "Отображать"
    QComboBox *order = nullptr;           // "Сортировка по"
    QComboBox *sumCurrency = nullptr;     // "Валюта / Сумма сделок"
    QComboBox *unit = nullptr;            // "Ед. изм. / Объем сделок"
    QComboBox *marketType = nullptr;      // "Тип рынка"
    QComboBox *displayCurrency = nullptr; // "Валюта отображения"
    QLabel *sum = nullptr;                // rpPanSumDeals
    QLabel *volume = nullptr;             // rpPanVolDeals
    QAbstractButton *infoDeal = nullptr;    // "О сделке"
    QAbstractButton *accountList = nullptr; // the deal information documents
    QAbstractButton *protocol = nullptr;    // "Протокол торгов"
};

// Opens `path` with the desktop's program for its type; false when none took it.
bool openWithDesktop(const QString &path);

// What the page needs from the window and the desktop; tests replace the desktop.
struct DealWindowHooks
{
    QTimer *serverInfoTimer = nullptr;                  // off while a card or documents load
    std::function<QString()> documentsFolder;           // the user's documents folder
    std::function<bool(const QString &)> openFile = openWithDesktop;
    std::function<QDate()> today;
    std::function<void(QDialog &)> runDialog; // empty: exec()
};

class DealsPageController : public ListPageController
{
    Q_OBJECT
public:
    DealsPageController(const DealPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                        ErrorReporter &reporter, TradingState &state, DealWindowHooks hooks,
                        QObject *parent = nullptr);
    ~DealsPageController() override;

    DealListModel *model() const;
    DealPageModel &page() const { return *m_model; }
    DealWindowHooks &hooks() { return m_hooks; }
    const ShipperList &shippersDeal() const { return m_shippersDeal; }
    // The search values the list request sends: lot number, deal code.
    QStringList filterValues() const;

    // The list
    bool GetDealsUnits();
    void GetDealsList();
    void ClearDeals();
    // GetDealsUnits, then GetDealsList when a unit is chosen (timer ticks, after fixing deals).
    void reload();

    // The list's own controls beside the paging and the search row.
    void pageSizeChosen() override; // also the order
    void cbDealFilterChange();      // also the market type
    void cbDealsUnitChange();
    void headerPressed(int column);

    // The deal, its card and its documents
    void sgDealsSelectCell(int row);
    void btnInfoDealClick();
    void RzPanel3Click();
    void btnDealShippersClick();
    void btnDelDealClick();
    void btnDealAccountListClick();
    // The session's results protocol, shown and saved as a workbook.
    void btnResultsProtocolClick();
    bool cardOpen() const;

    // The display currency: empty for "Валюта сделки".
    QString displayCurrency() const;

protected:
    void loadPage() override;
    bool gridHasRows() const override;
    void searchTaken(const QStringList &values) override;
    void runSearch() override;

private:
    void readFilter();
    void showTotals();
    void syncSortColumn();
    void setCardOpen(bool open, int width);
    // The page's rows whose documents this user may write.
    QVector<int> documentRows() const;
    // Writes one deal's document; false ends the run (the reason was shown).
    bool writeDocument(int row, const QString &folder, QStringList *written);

    DealPageWidgets m_w;
    TradingState &m_state;
    DealWindowHooks m_hooks;
    std::unique_ptr<DealService> m_service;
    DealPageModel *m_model;
    ShipperList m_shippersDeal;
    bool m_filling = false;
    bool m_protocolSupported = true; // until the exchange says it has no such operation
};

} // namespace terminal
