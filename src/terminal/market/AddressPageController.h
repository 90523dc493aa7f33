#pragma once
// The address lots of period 5 at work (page 6): the list with its approval status,
// paged, searched, filtered and sorted on the exchange; the card of the chosen lot with
// seller and buyer; the staff's approval of the session's address deals. It shares the
// page size and page position with the lot list and has its own search values and lot.

#include "LotPageHooks.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class QTableWidget;
class DemandPrices;

namespace wire {
class RequestWriter;
}

namespace terminal {

class ErrorReporter;
class ServiceGateway;
struct ControlPatch;
struct LotReselection;
struct SessionContext;
struct TradeCall;
struct TradingState;

struct AddressPageWidgets
{
    QWidget *page = nullptr;        // tsDemandsAdress
    QTableWidget *grid = nullptr;   // sgSaleDemandsAdress
    QTableWidget *filter = nullptr; // sgSaleFilterAdr
    QWidget *card = nullptr;        // sbPanAboutDemandAdress
    QWidget *gridPanel = nullptr;   // Panel54's grid row: the card opens at half its width
};

class AddressPageController : public QObject
{
    Q_OBJECT
public:
    enum Column { ColStatus = 0, ColLot = 1, ColCurrency = 10, ColPcc = 12, ColCost = 13, ColumnCount = 14 };

    AddressPageController(const AddressPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                          ErrorReporter &reporter, TradingState &state, LotWindowHooks window,
                          QObject *parent = nullptr);
    ~AddressPageController() override;

    void GetSaleDemandsAdr(bool bUpdate);
    void ClearSaleDemandsAdr();
    // Requests the lot of grid row `row` and, when the card is open, fills it.
    void sgSaleDemandsSelectCellAdr(int row);
    void btnInfoDemandAdrClick(); // also the grid's double click
    void btnAdressDealsClick();

    void btnSetFilterAdrClick();
    void btnClearFilterAdrClick();
    void btnNextLotAdrClick();
    void btnPreviousLotAdrClick();
    void cbDemandsCountAdrChange();
    void cbDemandFilterAdrChange();
    void cbCertificateFilterAdrChange();
    void cbSortByAdrChange();
    void cbDemandsCurrencyAdrChange();

    bool cardOpen() const;
    // The lot id of a grid row; -1 for an empty row.
    int rowDemand(int row) const;
    const DemandPrices *demand() const { return FDemandAdr.get(); }
    // The request a load sends (without the session key).
    QString requestText(bool update) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename T>
    T *control(const char *name) const;
    wire::RequestWriter listWriter(bool update) const;
    void applyPatch(const ControlPatch &patch);
    void setCaption(const char *name, const QString &text);
    QString caption(const char *name) const;
    QString displayCurrency() const;
    void applyMove(int start, const QString &range, std::optional<bool> prev, std::optional<bool> next);
    void resetToFirstPage();
    void fillGrid(const TradeCall &call);
    void refusal(const TradeCall &call);
    // Makes the reselected row current and asks its lot; a card on a lot that left closes.
    void followLot(const LotReselection &next, const QString &number);
    void clearCard();
    void fillCard(const QString &response);
    void openCard();
    void closeCard();
    void contentFilterChanged();
    void commitSearchEditor();

    AddressPageWidgets m_w;
    SessionContext &m_ctx;
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    TradingState &m_state;
    LotWindowHooks m_window;
    QStringList arrSaleFilterAdr;
    QVector<int> m_rowDemand; // iDemand of each grid row
    std::unique_ptr<DemandPrices> FDemandAdr;
};

} // namespace terminal
