#pragma once
// What the session logic decides about the trading window's controls, keyed by a typed
// name: the logic stays free of widgets, and the window binds every key to its widget
// once (a key without a widget is a fault its tests see, not a silent no-op).

#include "common/ComboContent.h"

#include <QMap>
#include <QString>

namespace terminal {

// Page indexes of the trading window.
enum TradingPage {
    PageDemands = 0,
    PageDemands3 = 1,
    PageDeals = 2,
    PageTraders = 3,
    PageDeposit = 4,
    PageMessages = 5,
    PageDemandsAdress = 6
};

enum class WindowControl {
    // Header
    ExchangeName,
    ExchangeNameShade,
    SessionName,
    Version,
    SellerCaption,
    BuyerCaption,
    ViewerCaption,
    PeriodName,
    PeriodState,
    RemainingTime,
    RemainingGroup,
    SuspendedNotice,
    // Auctioneer panel
    AuctioneerPanel,
    Periods,
    PeriodLengthCaption,
    PeriodLengthPicker,
    PeriodLength,
    SetPeriod,
    TradeTimeGroup,
    TradeTime,
    SetTradeTime,
    StartPeriod,
    PausePeriod,
    StopPeriod,
    FixDeals,
    PriceStepGroup,
    Suspend,
    ActivateSession,
    CloseSession,
    DepositAdmission,
    // Pages and their panels
    LotInfo,
    LotCompare,
    DealInfo,
    DeleteLastBid,
    CounterDemand,
    EditLot,
    AddressDeals,
    AddBid,
    AddAlternativeBid,
    ClientsListButton,
    DealAccountList,
    DealBuyerCaption,
    DealSellerCaption,
    DealBuyerName,
    DealSellerName,
    DepositActions,
    PriceStepCaption,
    AddressLotInfo,
    ClientsListClose,
    AddressCardClose,
    LotsFilter,
    AddressFilter,
    DealsFilter,
    DealsOrder,
    NumberEdit,
    DateEdit,
    ExtraSortSlot, // the price, volume and cost controls of sort slots 2..6
    // Side panels
    LotCardPanel,
    CounterPanel,
    CorrectionPanel,
    BidPanel,
    ComparePanel,
    BasesPanel,
    DealCardPanel,
    AddressCardPanel,
    // Lists filled from the reference data
    LotsCurrency,
    OwnDemandsCurrency,
    AddressCurrency,
    DealsDisplayCurrency,
    DealsCurrency,
    LotsMarketType,
    DealsMarketType,
    BidClient,
    CorrectionClient,
    Period3Client,
    ClientsList,
    BidFinance,
};

struct WindowPatch
{
    QMap<WindowControl, bool> visible;
    QMap<WindowControl, bool> enabled;
    QMap<WindowControl, QString> captions; // labels, buttons, time pickers ("hh:mm:ss")
    QMap<WindowControl, bool> checked;

    bool isEmpty() const { return visible.isEmpty() && enabled.isEmpty() && captions.isEmpty() && checked.isEmpty(); }
    // Later changes win.
    void merge(const WindowPatch &other)
    {
        for (auto it = other.visible.cbegin(); it != other.visible.cend(); ++it)
            visible.insert(it.key(), it.value());
        for (auto it = other.enabled.cbegin(); it != other.enabled.cend(); ++it)
            enabled.insert(it.key(), it.value());
        for (auto it = other.captions.cbegin(); it != other.captions.cend(); ++it)
            captions.insert(it.key(), it.value());
        for (auto it = other.checked.cbegin(); it != other.checked.cend(); ++it)
            checked.insert(it.key(), it.value());
    }
};

using WindowCombos = QMap<WindowControl, ComboContent>;

} // namespace terminal
