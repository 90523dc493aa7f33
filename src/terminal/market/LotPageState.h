#pragma once
// State of the lot page shared by its grid, card and the panels beside the grid
// (bid, correction, counter demands): the panels' dirty flags and what the last
// demand-information answer left behind.

#include "LotSelection.h"
#include "DemandPrices.h"

#include "common/Records.h"

#include <QStringList>

#include <memory>

namespace terminal {

struct LotPageState
{
    LotDirtyFlags dirty;       // bBuyDirty, bEditDirty
    bool bSignCorrect = false; // SIGN_CORRECT of the last answer
    QString bidPanelLot;       // NUM_LOT of the answer the bid panel was last filled with

    std::unique_ptr<DemandPrices> FDemand; // the selected lot's price model
    ShipperList FShippersInfo;
    ShipperList FShippersInfoAlter;
    PayConditionData FPayConditionData;
};

} // namespace terminal
