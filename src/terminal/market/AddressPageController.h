#pragma once
// The address lots of period 5 at work (page 6): the list with its approval status,
// paged, searched, filtered and sorted on the exchange; the card of the chosen lot with
// seller and buyer; the staff's approval of the session's address deals. It shares the
// page size and page position with the lot list and has its own search values and lot.
// The page's state is AddressPageModel's; its controls are typed members of
// AddressPageWidgets, which the address lots page builds.

#include "AddressPageModel.h"
#include "LotFilterControls.h"
#include "LotPanelControls.h"
#include "common/ui/ListPageController.h"

#include <memory>

class QTimer;
class QComboBox;
class QTableWidget;
class DemandPrices;

namespace terminal {

class AddressCardView;
class ErrorReporter;
class ServiceGateway;
struct SessionContext;
struct TradeCall;
struct TradingState;

struct AddressPageWidgets
{
    ListPageControls list;           // the page, the grid, paging, search row, refresh time
    QTableWidget *grid = nullptr;    // sgSaleDemandsAdress
    AddressCardView *card = nullptr; // in cardPanel
    QWidget *cardPanel = nullptr;    // sbPanAboutDemandAdress
    QWidget *gridPanel = nullptr;    // the grid row: the card opens at half its width
    LotFilterControls filters;       // without the market type
    QAbstractButton *infoDemand = nullptr;   // "О заявке"
    QAbstractButton *approveDeals = nullptr; // "Одобрить"
};

class AddressPageController : public ListPageController
{
    Q_OBJECT
public:
    enum Column {
        ColStatus = AddressLotRow::ColStatus,
        ColLot = AddressLotRow::ColLot,
        ColCurrency = AddressLotRow::ColCurrency,
        ColPcc = AddressLotRow::ColPcc,
        ColCost = AddressLotRow::ColCost,
        ColumnCount = AddressLotRow::ColumnCount
    };

    AddressPageController(const AddressPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                          ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer,
                          QObject *parent = nullptr);
    ~AddressPageController() override;

    AddressPageModel &page() const { return *m_model; }

    void GetSaleDemandsAdr(bool bUpdate);
    void ClearSaleDemandsAdr();
    // Requests the lot of grid row `row` and, when the card is open, fills it.
    void sgSaleDemandsSelectCellAdr(int row);
    void btnInfoDemandAdrClick(); // also the grid's double click
    void btnAdressDealsClick();

    // "Отображать" and "Наличие сертификата".
    void contentFilterChanged();

    bool cardOpen() const;
    // The lot id of a grid row; -1 for an empty row.
    int rowDemand(int row) const { return m_model->idAt(row); }
    const DemandPrices *demand() const { return FDemandAdr.get(); }
    // The request a load sends (without the session key), with the filter as it stands.
    QString requestText(bool update);

protected:
    void loadPage() override;
    void searchTaken(const QStringList &values) override;

private:
    QString displayCurrency() const;
    void fillGrid(const TradeCall &call);
    void showRows();
    void refusal(const TradeCall &call);
    // Makes the reselected row current and asks its lot; a card on a lot that left closes.
    void followLot(const Reselection &next, const QString &number);
    void fillCard(const QString &response);
    void openCard();
    void closeCard();

    AddressPageWidgets m_w;
    ServiceGateway &m_gateway;
    TradingState &m_state;
    QTimer *m_serverInfoTimer = nullptr; // paused while a lot's information is read
    AddressPageModel *m_model;
    std::unique_ptr<DemandPrices> FDemandAdr;
};

} // namespace terminal
