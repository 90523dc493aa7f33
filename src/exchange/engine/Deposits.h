#pragma once
// Deposits of a session's firm clients: the page the terminal lists, the auctioneer's
// control switch and exclusions, and the share of a bid's cost a bid locks.

#include "Guard.h"
#include "store/DepositStore.h"

#include <optional>

namespace exchange {

// A session's course: count_out units of the deposit's currency buy count_in of the
// lot's.
struct DepositCourse
{
    double countIn = 1;
    double countOut = 1;
};

// The deposit a bid of `costUnits` (whole units at `costDecimals`) needs: sharePct % of
// its cost, through the course when the deposit is in another currency, rounded once
// by the currency rule at `depositDecimals`. Exact integer arithmetic; nullopt when an
// input is out of range or the amount does not fit.
std::optional<qint64> depositShareUnits(qint64 costUnits, int costDecimals, double sharePct,
                                        const std::optional<DepositCourse> &course, int depositDecimals);

class Deposits
{
public:
    // Staff see every client of the session; anybody else his own firm's.
    Outcome<DepositPage> list(Guard &g, const SessionRef &ref, DepositFilter filter);
    Outcome<Done> setControl(Guard &g, const SessionRef &ref, int sign);
    Outcome<Done> setExcluded(Guard &g, const SessionRef &ref, qint64 firmId, qint64 clientId, int sign);
};

} // namespace exchange
