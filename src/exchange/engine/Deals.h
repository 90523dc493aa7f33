#pragma once
// Deals of traded lots: a lot whose countdown ran out with a leader has a due deal;
// the auctioneer's terminal creates due deals and, at the end of a period, deals for
// every traded lot. Creation runs once per lot however many terminals ask at once.

#include "Guard.h"

namespace exchange {

class Clock;
class Database;

class Deals
{
public:
    explicit Deals(const Clock &clock) : m_clock(clock) {}

    // Traded lots of the session still without a deal.
    Outcome<int> awaiting(Guard &g, const SessionRef &ref);
    // Deals for every traded lot of the session.
    Outcome<Done> fixAll(Guard &g, const SessionRef &ref);
    // Deals for the lots whose countdown ended.
    Outcome<Done> createDue(Guard &g, const SessionRef &ref);

    // Creates the deal of a lot with a leading bid in its own transaction; `created`
    // false when the lot has no leader or already has its deal. False on a storage error.
    static bool createDeal(Database &db, qint64 lotId, qint64 nowMs, bool *created, QString *regNumber = nullptr);
    // Deals for the session's lots whose countdown ended by `nowMs` (all traded lots
    // with `all`); the number created, -1 on a storage error.
    static int createDeals(Database &db, int sessionId, qint64 nowMs, bool all);
    // "02/ddmmyyyy-nnn".
    static QString registrationNumber(const QString &sectionCode, const QString &isoDate, int seq);

private:
    const Clock &m_clock;
};

} // namespace exchange
