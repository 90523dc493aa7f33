#pragma once
// Sessions, their period types and period instances, traders' registration in a
// session, and the firm facts the access checks need.

#include "KeyStore.h"
#include "PeriodRow.h"

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct SessionRow
{
    int id = 0;
    int sectionId = 0;
    QString name;
    int idTypeMarket = 0;
    int typeSession = 0;
    int sessionType = 0;
    int specAdmission = 0;
    int stage = 0;
    int tradeTimeSec = 0;
    double priceStepPct = 0;
    double depositSharePct = 0;
    int needControlDeposit = 0;
};

struct SessionSummary
{
    int id = 0;
    QString name;
    QString registeredOn; // ISO date
    int idTypeMarket = 0;
    int typeSession = 0;
    int sessionType = 0;
    int specAdmission = 0;
};

struct PeriodType
{
    int type = 0;
    QString name;
    qint64 defaultLengthSec = 0;
    int refreshSec = 0;
};

struct FirmFacts
{
    bool found = false;
    int side = 0; // 1 buyers, 2 sellers
    bool blocked = false;
};

// What the period poll reads in one statement.
struct PeriodPollRow
{
    std::optional<KeyOwner> key; // a key not revoked, of a trader not blocked (expiry not checked)
    std::optional<SessionRow> session; // id, stage, trade time, price step, deposit control only
    std::optional<PeriodRow> period;
    QString periodName;
    int unreadMessages = 0;
};

class SessionStore
{
public:
    explicit SessionStore(Database &db) : m_db(db) {}

    Database &database() { return m_db; }

    std::optional<SessionRow> session(int sessionId);
    // Sessions of a section not finished, of one market type (0: any); nullopt on error.
    std::optional<QVector<SessionSummary>> sessions(int sectionId, int marketType);
    bool registerTrader(int sessionId, qint64 traderId, qint64 nowMs);
    // Whether the stage was still `from` and is now `to`; nullopt on a storage error.
    std::optional<bool> setStage(int sessionId, int from, int to);
    bool setTradeTime(int sessionId, qint64 seconds);
    bool setPriceStep(int sessionId, double percent);
    bool setSpecAdmission(int sessionId);

    // `shared`: held (FOR SHARE) until the transaction ends, for decisions that rely on it.
    // `name`, when asked for, gets the period's name in the session in the same read.
    std::optional<PeriodRow> currentPeriod(int sessionId, bool shared = false, QString *name = nullptr);
    // The period poll in one statement (one round trip): the key by its hash, the session,
    // its current period with the period's name, and the key owner's unread messages in
    // the session after `afterMessageId` (the staff, `staffRoles`, read every message).
    // nullopt when the storage failed.
    std::optional<PeriodPollRow> periodPoll(const QString &keyHash, int sessionId, qint64 afterMessageId,
                                            const QVector<int> &staffRoles);
    // Finishes an active period that ran out; the state guard keeps concurrent readers
    // from finishing it twice.
    bool finishRunOut(const PeriodRow &p);
    bool savePeriod(const PeriodRow &p);
    // Makes a new period instance the session's current one.
    std::optional<PeriodRow> newCurrentPeriod(int sessionId, int type, qint64 lengthSec, int state, qint64 nowMs);
    std::optional<QVector<PeriodType>> periodTypes(int sessionId);
    std::optional<PeriodType> periodType(int sessionId, int type);

    // The countdowns of the session's open lots that had not ended at `since` move on
    // by `byMs` (the length of a pause).
    bool shiftLotCountdowns(int sessionId, qint64 byMs, qint64 since);

    FirmFacts firm(qint64 firmId);
    // The firm a client belongs to; 0 when there is no such client.
    qint64 firmOfClient(qint64 clientId);

private:
    Database &m_db;
};

} // namespace exchange
