#pragma once
// State of the lot page shared by its grid, card and the panels beside the grid
// (bid, correction, counter demands): the search values, the refill guard, the
// panels' dirty flags and what the last demand-information answer left behind.

#include "LotSelection.h"
#include "DemandPrices.h"

#include "common/Records.h"

#include <QStringList>

#include <memory>

namespace terminal {

struct LotPageState
{
    // Search values in the order of the search row, applied by "Применить".
    QStringList arrSaleFilter = [] {
        QStringList empty;
        for (int i = 0; i < 9; ++i)
            empty << QString();
        return empty;
    }();
    bool bFillingSaleDemands = false; // the grid is being refilled: its selection events do nothing
    LotDirtyFlags dirty;              // bBuyDirty, bEditDirty
    bool bSignCorrect = false;        // SIGN_CORRECT of the last answer

    std::unique_ptr<DemandPrices> FDemand; // the selected lot's price model
    ShipperList FShippersInfo;
    ShipperList FShippersInfoAlter;
    PayConditionData FPayConditionData;
};

} // namespace terminal
