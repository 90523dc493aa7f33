#pragma once
// What one row of the deals grid is: the deal it shows and whether the trader's
// firm is a party to it.

namespace terminal {

struct DealRowState
{
    int iDeal = -1;     // ID_DEAL; -1: the row is empty
    int bSelfDeal = 0;  // non-zero: the firm sells or buys in this deal

    bool isEmpty() const { return iDeal == -1; }
    int id() const { return iDeal; }
};

} // namespace terminal
