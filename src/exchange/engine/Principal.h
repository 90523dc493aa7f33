#pragma once
// Who is calling: the trader behind a live session key.

#include <QString>

#include <optional>

namespace exchange {

struct Principal
{
    qint64 traderId = 0;
    qint64 firmId = 0;
    int role = 0;
    QString login;
    QString sessionKey; // to revoke it when the terminal leaves
    QString address;    // the client's address (no port), for the audit trail
    // The data version as the key was checked; lists read after it are at least as new.
    std::optional<qint64> dataVersion;

    bool isAuctioneer() const { return role == 3 || role == 4; }
    // The exchange's staff see the market as a whole (sellers' limit prices, every
    // firm's counter demands): the auctioneers and the regulator (10), nobody else.
    // Observers (1) and any role not named here see what a trader of no firm sees.
    bool isStaff() const { return isAuctioneer() || role == 10; }
    // The same roles for statements that read the role beside what it lets one see.
    static constexpr int kStaffRoles[] = {3, 4, 10};
    bool runsSession() const { return role == 4; }
    // Trader roles of a firm (sellers and buyers act through these).
    bool isFirmTrader() const { return role == 5 || role == 6; }
};

} // namespace exchange
