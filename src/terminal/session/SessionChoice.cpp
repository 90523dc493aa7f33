/*
 * Lists the sessions of the current section and market type, copies the chosen one into the
 * session context, asks for that session's stage and registers the trader for it. Init runs first:
 * cbSessions and btnInputClick work on the list it stores. GetSessionStage and SetSessionForTrader
 * send the session id that chooseSession wrote into the context. When only one session comes back,
 * Init chooses it at once, with no button press.
 */
#include "SessionChoice.h"

#include "app/SessionContext.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

namespace terminal {

SessionList readSessions(const QString &response)
{
    SessionList list;
    for (const wire::ResponseRecord &r : wire::readRecords(response)) {
        SessionItem s;
        // Missing fields default to 0 and a missing name to empty.
        s.IdSession = r.intValue(QStringLiteral("ID_SESSION"), 0);
        s.IdTypeMarket = r.intValue(QStringLiteral("ID_TYPE_MARKET"), 0);
        s.TypeSession = r.intValue(QStringLiteral("TYPE_SESSION"), 0);
        s.IdSessionType = r.intValue(QStringLiteral("ID_SESSION_TYPE"), 0);
        s.NameSession = r.value(QStringLiteral("NAME_SESSION"));
        s.IsSpecAdmissionWithDeposit = r.intValue(QStringLiteral("IS_SPEC_ADMISSION_WITH_DEPOSIT"), 0);
        list << s;
    }
    return list;
}

void chooseSession(const SessionItem &item, SessionContext &ctx)
{
    ctx.iSessionID = item.IdSession;
    ctx.iTypeMarket = item.IdTypeMarket;
    ctx.iTypeSession = item.TypeSession;
    ctx.iSessionTypeID = item.IdSessionType;
    ctx.strSessionName = item.NameSession;
    ctx.iSpecAdmissionWithDeposit = item.IsSpecAdmissionWithDeposit;
    // Stage 2 marks a session as chosen; GetPeriods later moves it to 3.
    ctx.iLoadStage = 2;
}

SessionChoice::SessionChoice(ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx)
    : m_gateway(gateway), m_reporter(reporter), m_ctx(ctx)
{
}

int SessionChoice::Init()
{
    // With no section (negative id) nothing is asked, 0 is returned and any earlier list is kept.
    if (m_ctx.iSectionID < 0)
        return 0;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_TYPE_MARKET"), m_ctx.iTypeMarket);
    // A refusal is not shown: the start-up ends with its own text.
    const TradeCall c = m_gateway.call(QStringLiteral("GetSessions"), w, ContextGuard::Section,
                                       OnRefusal::Silent);
    if (!c.ok())
        return 0;
    m_sessions = readSessions(c.Response);
    if (m_sessions.size() == 1)
        chooseSession(m_sessions.first(), m_ctx);
    return m_sessions.size();
}

ComboContent SessionChoice::cbSessions() const
{
    ComboContent combo;
    for (const SessionItem &s : m_sessions) {
        ComboItem i;
        i.text = s.NameSession;
        i.id = s.IdSession;
        combo.items << i;
    }
    // An empty list gives no selection (-1).
    combo.selected = combo.items.isEmpty() ? -1 : 0;
    return combo;
}

bool SessionChoice::btnInputClick(int index)
{
    if (index < 0 || index >= m_sessions.size())
        return false;
    chooseSession(m_sessions.at(index), m_ctx);
    return true;
}

int SessionChoice::GetSessionStage(int &iCanLogin, QString &strErrMsg)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    const TradeCall c = m_gateway.call(QStringLiteral("GetSessionStage"), w, ContextGuard::None,
                                       OnRefusal::Silent);
    // No answer at all: the stage is reported as 14, the same value as a missing stage.
    if (!c.called) {
        // The gateway has shown the server-error text; the user may not enter.
        iCanLogin = 1;
        strErrMsg = c.failure;
        return 14;
    }
    // A refused answer still passes its ErrCode and ErrMsg on, and the stage is read from whatever
    // answer came back.
    iCanLogin = c.ErrCode;
    strErrMsg = c.ErrMsg;
    return wire::readOneList(c.Response).intValue(QStringLiteral("ID_SESSION_STAGE"), 14);
}

void SessionChoice::SetSessionForTrader()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    // The result is not used; a refusal only shows up in the status line.
    m_gateway.call(QStringLiteral("SetSessionForTrader"), w, ContextGuard::Session,
                   OnRefusal::ShowStatus);
}

} // namespace terminal
