#pragma once
// The trading service: checks the caller's session key, reads the text request and
// hands it to the handler registered for the operation. Operations without a
// handler answer false with "Операция не поддерживается", never a fault.

#include "ServiceConfig.h"
#include "SoapService.h"
#include "WireText.h"

#include <QHash>
#include <functional>

namespace exchange {

class Database;

// Who is calling, from the session key.
struct Principal
{
    int traderId = 0;
    int firmId = 0;
    int role = 0;
    QString login;
    bool isAuctioneer() const { return role == 3 || role == 4; }
    bool runsSession() const { return role == 4; }
};

struct TradeRequest
{
    const Principal &who;
    const wire::ResponseRecord &args; // the request's items, looked up by key
    const QString &rawRequest;
    Database &db;
    CallContext &ctx;
};

struct TradeAnswer
{
    bool result = true;
    QString response;
    QString errMsg;
    int errCode = 0;
    int allCount = 0;
    int findCount = 0;

    static TradeAnswer refused(const QString &text, int code = 1)
    {
        TradeAnswer a;
        a.result = false;
        a.errMsg = text;
        a.errCode = code;
        return a;
    }
    static TradeAnswer ok(const QString &response = {}, const QString &message = {})
    {
        TradeAnswer a;
        a.response = response;
        a.errMsg = message;
        return a;
    }
};

using TradeHandler = std::function<TradeAnswer(const TradeRequest &)>;

// ErrCode of operations this exchange does not offer.
inline constexpr int kNotSupportedCode = 99;

// Resolves a session key to its trader (and touches its idle timer); false when the
// key is unknown or expired.
using Authenticator = std::function<bool(Database &db, const QString &sessionKey, Principal *who)>;

class TradingService : public SoapService
{
public:
    TradingService(Clock &clock, Authenticator authenticate);

    void setHandler(const QString &operation, TradeHandler handler);
    // A rule object's method as the handler (the object outlives the service's use of it).
    template <class Rules>
    void setHandler(const QString &operation, Rules *rules, TradeAnswer (Rules::*method)(const TradeRequest &))
    {
        setHandler(operation, [rules, method](const TradeRequest &r) { return (rules->*method)(r); });
    }

    const wire::InterfaceInfo &contract() const override { return wire::englServ(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    static QString notRegisteredText() { return QStringLiteral("Вы не зарегистрированы в торговой системе"); }

private:
    Clock &m_clock;
    Authenticator m_authenticate;
    QHash<QString, TradeHandler> m_handlers;
};

} // namespace exchange
