#pragma once
// What the lot page needs from the trading window, and the hooks through which the
// panels beside the lot grid (bid, correction, counter demands, comparison,
// delivery bases, shippers) take part in a selection. A hook that is not set means
// that panel does not exist yet: the page then does nothing for it.

#include <QString>

#include <functional>

class QTimer;

namespace wire {
class ResponseRecord;
}

namespace terminal {

struct LotWindowHooks
{
    QTimer *serverInfoTimer = nullptr;       // paused while a lot's information is read
    std::function<void()> refreshView;       // SetViewByRolePeriod(iCurRole, iCurPeriod, false)
    std::function<QString()> exchangeTime;   // the exchange clock as the header shows it
    std::function<QString()> priceStepText;  // the session's price step, without "%"
};

struct LotPanelHooks
{
    // Demand-information answers for the open panel (the card fills itself).
    std::function<void(const wire::ResponseRecord &info, const QString &response)> fillCross; // counter demands
    std::function<void(const wire::ResponseRecord &info)> fillEdit;                           // correction
    std::function<void(const wire::ResponseRecord &info)> fillBuy;                            // bid
    std::function<void(bool isCorrected, int demandId, int sessionId, const QString &response)> compare;
    std::function<void(int demandId, const QString &templateId, const QString &currencyCode, bool)> basises;

    // After GetBasisPrices moved FDemand to a basis: mode 2 the bid panel, 1 and 3
    // the correction and own-demand panels take the prices.
    std::function<void(int mode)> basisPricesApplied;
    // The display currency changed: the counter demand follows before the list
    // reloads, the correction or bid panel after it.
    std::function<void(const QString &currency)> crossDemandCurrency;
    std::function<void()> afterCurrencyChange;
    // "Грузоотправители" of the card.
    std::function<void()> showShippers;
};

} // namespace terminal
