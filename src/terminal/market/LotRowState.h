#pragma once
// What one row of the lot grid is to this trader: the lot it shows and the marks
// that decide its colours, its marker image and the actions offered on it.

namespace terminal {

struct LotRowState
{
    int iDemand = -1;          // ID_DEMAND of the lot; -1: the row is empty
    bool bSelfDemand = false;  // the trader's firm sells it
    bool bBuying = false;      // it has buy demands
    bool bSelfBuying = false;  // the trader's firm leads it
    bool bAlterDemand = false; // counter demands are queued
    bool bPrCorrect = false;   // the seller corrected it
    bool bObserved = false;    // on the trader's observed list

    bool isEmpty() const { return iDemand == -1; }
    int id() const { return iDemand; }
};

} // namespace terminal
