#pragma once
// Address deals of period 5: lots offered to one named buyer, listed to their seller,
// that buyer, the staff and observers; the auctioneer's approval makes the deal of
// every lot whose buyer accepted, exactly once per lot.

#include "LotMarket.h"
#include "store/AddressStore.h"

namespace exchange {

class Clock;

struct AddressCard
{
    LotCard lot;
    AddressParty party; // the buyer's names are empty for observers
};

class AddressDeals
{
public:
    AddressDeals(const Clock &clock, LotMarket &lots) : m_clock(clock), m_lots(lots) {}

    Outcome<LotListView> list(Guard &g, const SessionRef &ref, LotListFilter filter);
    Outcome<AddressCard> card(Guard &g, const SessionRef &ref, qint64 lotId);
    // Decides every address lot of the session not yet considered: a deal for each one
    // its buyer accepted, "not approved" for the others. Staff only, in period 5 while
    // it runs.
    Outcome<Done> approve(Guard &g, const SessionRef &ref);

private:
    const Clock &m_clock;
    LotMarket &m_lots;
};

} // namespace exchange
