#pragma once
// The access checks every trading operation starts with: the caller (from the session
// key), the session named by the request, its stage, the current period and its state,
// the caller's role and side. Rules that decide inside a write transaction ask again
// there, so a check and the writes it allows see the same state.

#include "Outcome.h"
#include "PeriodTimer.h"
#include "Principal.h"
#include "store/SessionStore.h"

#include <initializer_list>

namespace exchange {

class Clock;
class Database;
struct LotHead;
struct DealHead;

// The timber section: the only one this exchange trades.
inline constexpr int kTimberSection = 2;

struct SessionRef
{
    int section = kTimberSection;
    int session = -1;
};

namespace stage {
inline constexpr int NotActivated = 14;
inline constexpr int Activated = 15;
inline constexpr int Finished = 20;
inline constexpr int Closed = 25;
inline constexpr int Suspended = 29;
inline constexpr int NotActivated2 = 30;
} // namespace stage

inline constexpr int kObserverRole = 1;
inline constexpr int kBuyerSide = 1;
inline constexpr int kSellerSide = 2;

class Guard
{
public:
    Guard(Database &db, const Clock &clock, const Principal &who);

    const Principal &who() const { return m_who; }
    SessionStore &sessions() { return m_sessions; }

    Outcome<SessionRow> session(const SessionRef &ref);
    // The request names the section this exchange trades (the session is not read).
    Check section(const SessionRef &ref) const;
    // A lot by id, in the session of `ref` when it names one (a session id > 0), that
    // the caller may see.
    Outcome<LotHead> lot(const SessionRef &ref, qint64 lotId);
    // Every lot but an address lot of other firms.
    bool seesLot(const LotHead &lot) const;
    Check auctioneer() const;
    // The exchange's staff: the auctioneers and the regulator.
    Check staff() const;
    // Who lists every deal of a session: the staff, and the observers, who follow the
    // whole session but see no counterparties of a deal (seesDealParties).
    bool seesAllDeals() const;
    // The staff, and the deal's own two firms.
    bool seesDealParties(const DealHead &deal) const;
    // A deal in force of the session of `ref` the caller may see: one of its two firms or
    // the staff. Every other caller is told the same as for a deal that does not exist.
    Outcome<DealHead> deal(const SessionRef &ref, qint64 dealId);
    // The session's current period; an active one whose time ran out is finished first.
    std::optional<PeriodRow> currentPeriod(int sessionId, bool shared = false, QString *name = nullptr);
    // The session is activated and its current period is one of `types` and running.
    Outcome<PeriodRow> tradingPeriod(const SessionRow &s, std::initializer_list<int> types);
    // The period `tradingPeriod` gave is still the session's current one and running:
    // rules ask again inside the transaction that acts on it.
    Check stillOpen(const PeriodRow &period);
    // A trader of a buyer firm admitted to trading, acting for a client of his own firm.
    Check buyerFor(qint64 clientId);
    // A trader of the firm that sells `lot`, his firm not blocked: sellers change only
    // their own lots.
    Check sellerOf(const LotHead &lot);
    // Whose counter demands on `lot` the caller sees: every firm's (0) for the staff and
    // the lot's seller firm, its own firm's for any other firm's trader, none (nullopt)
    // for everybody else.
    std::optional<qint64> counterDemandsSeen(const LotHead &lot) const;
    // The caller's firm is not blocked (an answer that goes through still says so).
    bool firmBlocked();
    // Appends what the caller did to the audit trail; call it inside the action's own
    // transaction so that the record and the change commit or roll back together.
    bool audit(int sessionId, const QString &action, const QString &object, const QString &before,
               const QString &after);

private:
    SessionStore m_sessions;
    const Clock &m_clock;
    const Principal &m_who;
};

} // namespace exchange
