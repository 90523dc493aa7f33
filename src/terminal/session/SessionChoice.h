#pragma once
// The session choice: the sessions of the section (SessionDialog.Init), copying the chosen
// one into the session context, the stage check (GetSessionStage) and the trader's
// registration for the session (SetSessionForTrader).

#include "common/ComboContent.h"

#include <QString>
#include <QVector>

namespace terminal {

class ErrorReporter;
class ServiceGateway;
struct SessionContext;

struct SessionItem
{
    int IdSession = 0;
    int IdTypeMarket = 0;
    int TypeSession = 0;
    int IdSessionType = 0;
    QString NameSession;
    int IsSpecAdmissionWithDeposit = 0;
};
using SessionList = QVector<SessionItem>;

// The records of a GetSessions answer, in order, with the defaults of missing fields.
SessionList readSessions(const QString &response);
// Copies the item into the session context and sets iLoadStage := 2.
void chooseSession(const SessionItem &item, SessionContext &ctx);

class SessionChoice
{
public:
    SessionChoice(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx);

    // Reads the sessions; exactly one is chosen at once. Returns the number offered
    // (0 on any failure).
    int Init();
    const SessionList &arrSessions() const { return m_sessions; }
    // cbSessions: NameSession with IdSession, the first item selected.
    ComboContent cbSessions() const;
    // "Выбрать": copies the item at `index` into the session context (false when out of range).
    bool btnInputClick(int index);

    // The stage of the chosen session (14 when missing, malformed or on a failure);
    // iCanLogin := ErrCode (1 on a failure), strErrMsg := ErrMsg.
    int GetSessionStage(int &iCanLogin, QString &strErrMsg);
    void SetSessionForTrader();

private:
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    SessionContext &m_ctx;
    SessionList m_sessions;
};

} // namespace terminal
