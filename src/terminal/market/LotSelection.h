#pragma once
// The decisions of the lot grid's selection handler: which action buttons a lot
// enables, whether the lot's information is asked for at all, which side panel it
// fills, and what of the answer the bid and correction panels keep (shippers,
// payment terms).

#include "LotRowState.h"
#include "common/ControlPatch.h"

#include "common/Records.h"

#include <QString>
#include <QVector>

namespace wire {
class ResponseRecord;
}

namespace terminal {

// The side panels right of the lot grid that are open (width above 0).
struct LotSidePanels
{
    bool card = false;    // sbPanAboutDemand
    bool buy = false;     // sbPanBuyDemand
    bool edit = false;    // sbPanEditDemand
    bool cross = false;   // sbPanCrossDemand
    bool compare = false; // sbPanCompareDemands
    bool basis = false;   // sbPanBasisesDemand
    bool clients = false; // sbPanClientsList

    bool anyOpen() const { return card || buy || edit || cross || compare || basis || clients; }
};

// The panel a demand-information answer fills; the first open one in this order.
enum class LotPanelTarget { None, Card, Cross, Edit, Buy, Compare, Basis };

struct LotDirtyFlags
{
    bool bBuyDirty = false;  // the bid panel holds the user's changes
    bool bEditDirty = false; // the correction panel holds the user's changes
};

// Where a reloaded list puts its selection. It stays on the lot that was selected,
// found by its identifier wherever it moved. A lot that left takes its side panels
// with it (they would show or act on another lot); the grid then stands on the row
// the lot had (the last one of a shorter list) with no panel on it.
struct LotReselection
{
    int row = -1;             // the row to make current; -1: the list has no lots
    bool lotLeft = false;     // the selected lot is no longer in the list
    bool closePanels = false; // its open panels close, and the status line says why
};

class LotSelection
{
public:
    // `selectedLot` at `selectedRow` before the reload (-1: none), `lots` the lot ids
    // of the rows after it, `panelsOpen` whether a panel of the lot is open.
    static LotReselection reselect(int selectedLot, int selectedRow, const QVector<int> &lots, bool panelsOpen);

    // The observed-list caption and the enabled action buttons for a selected lot:
    // period 1 offers the correction of own lots, periods 2 and 4 the bids, counter
    // demands and the removal of the last bid; all only while the period is active.
    static ControlPatch buttonStates(const LotRowState &row, bool costShown, int period, int periodState);

    static LotPanelTarget dispatch(const LotSidePanels &open, const LotDirtyFlags &flags,
                                   const QString &buyPanelLot, const QString &answerLot);
    // The lot's shippers are read again for a panel that shows them afresh.
    static bool rereadShippers(const LotSidePanels &open, const LotDirtyFlags &flags, bool firmsCargo);
    // The payment terms are read again for a clean bid or correction panel.
    static bool rereadPayCondition(const LotSidePanels &open, const LotDirtyFlags &flags);

    // FShippersInfo of an answer: entry 0 carries no shipper, entries 1..n the
    // lot's shippers (at most 999), all included.
    static ShipperList readShippers(const wire::ResponseRecord &info);
    // ResetPayConditionData: every number -1, no text.
    static PayConditionData emptyPayCondition();
    static PayConditionData readPayCondition(const wire::ResponseRecord &info);
};

} // namespace terminal
