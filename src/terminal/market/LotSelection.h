#pragma once
// The decisions of the lot grid's selection handler: which action buttons a lot
// enables, whether the lot's information is asked for at all, which side panel it
// fills, and what of the answer the bid and correction panels keep (shippers,
// payment terms).

#include "LotRowState.h"
#include "common/ListPageModel.h"

#include "common/Records.h"

#include <QString>
#include <QVector>

#include <optional>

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

// Where a reloaded list puts its selection: on the lot that was selected (common/ListPageModel).
using LotReselection = Reselection;

// The action buttons a selected lot sets; an unset one is left as it is.
struct LotButtonStates
{
    QString observedCaption; // btnSetObserved: add to or remove from the observed list
    std::optional<bool> editDemand;
    std::optional<bool> addDemand;
    std::optional<bool> addAlterDemand;
    std::optional<bool> delLastBuyDemand;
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
    static LotButtonStates buttonStates(const LotRowState &row, bool costShown, int period, int periodState);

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
