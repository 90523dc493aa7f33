#pragma once
// The deposits of a session's firm clients as the deposit page lists them, and the
// auctioneer's switches: control for the session, exclusion of one client.

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct DepositRow
{
    qint64 firmId = 0;
    QString firmName;
    qint64 clientId = 0;
    QString clientName;
    QString currencyName;
    int decimals = 2;
    qint64 fullUnits = 0; // whole units of the deposit's currency
    qint64 freeUnits = 0;
    qint64 lockedUnits = 0;
    bool excluded = false;
};

struct DepositFilter
{
    QString firmName;   // contained in the firm's short name; empty: any
    QString clientName; // contained in the client's name; empty: any
    qint64 onlyFirm = 0; // > 0: that firm's clients only
    int first = 1;
    int count = 30;
};

struct DepositPage
{
    int total = 0;
    QVector<DepositRow> rows;
};

class DepositStore
{
public:
    explicit DepositStore(Database &db) : m_db(db) {}

    std::optional<DepositPage> page(int sessionId, const DepositFilter &f);
    bool setControl(int sessionId, bool on);
    // Rows changed: 0 when the session has no deposit of that firm's client.
    std::optional<int> setExcluded(int sessionId, qint64 firmId, qint64 clientId, bool excluded);
    // The client's exclusion flag (0/1); -1 when the session has no deposit of his.
    std::optional<int> excluded(int sessionId, qint64 firmId, qint64 clientId);

private:
    Database &m_db;
};

} // namespace exchange
