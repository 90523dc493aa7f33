#pragma once
// The trading service: checks the caller's session key, reads the text request and
// hands it to the adapter registered for the operation. Operations without one answer
// false with "Операция не поддерживается" (ErrCode 99), never a fault.

#include "ServiceConfig.h"
#include "SoapService.h"
#include "WireText.h"
#include "engine/Principal.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace exchange {

class Database;

struct TradeAnswer;

// Answers a held call, once, from any thread.
using HeldAnswer = std::function<void(const TradeAnswer &)>;

struct TradeRequest
{
    const Principal &who;
    const wire::ResponseRecord &args; // the request's items, looked up by key
    const QString &rawRequest;
    Database &db;
    CallContext &ctx;
    // Set where the call may be answered later: gives the function that answers it, or
    // null when it cannot be held now; the adapter then returns TradeAnswer::heldOver().
    std::function<HeldAnswer()> hold = {};
};

struct TradeAnswer
{
    bool result = true;
    QString response;
    QString errMsg;
    int errCode = 0;
    int allCount = 0;
    int findCount = 0;
    bool held = false; // answered later through the request's hold
    bool keyRefused = false; // an operation that checks the key itself found it not live

    static TradeAnswer notRegistered()
    {
        TradeAnswer a;
        a.result = false;
        a.keyRefused = true;
        return a;
    }
    static TradeAnswer heldOver()
    {
        TradeAnswer a;
        a.held = true;
        return a;
    }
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

    // Throws std::logic_error for an operation the contract does not have, or one that
    // already has an adapter: a second registration must never silently win.
    void add(const QString &operation, TradeHandler handler);
    // An operation that checks the session key in its own statement (one round trip less):
    // its handler gets a Principal with only the key and the address, fills the trader in
    // the context once known, and answers TradeAnswer::notRegistered() for a key not live.
    void addKeyChecking(const QString &operation, TradeHandler handler);
    // Operations answered "not supported" on purpose (not built yet).
    void declareUnsupported(const QStringList &operations);
    bool handles(const QString &operation) const { return m_handlers.contains(operation); }
    bool isDeclaredUnsupported(const QString &operation) const { return m_unsupported.contains(operation); }
    // The adapter's answer for a caller the exchange itself stands for (an operator command
    // reading as the regulator): the same code a terminal's call runs, without a key.
    TradeAnswer answerAs(const QString &operation, const TradeRequest &request) const;

    const wire::InterfaceInfo &contract() const override { return wire::englServ(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    static QString notRegisteredText() { return QStringLiteral("Вы не зарегистрированы в торговой системе"); }
    // Retryable: the terminal keeps its session and calls again at its pace.
    static QString storageUnavailableText() { return QStringLiteral("Хранилище недоступно"); }
    static QString unknownOutcomeText()
    {
        return QStringLiteral("Связь с хранилищем прервалась при сохранении: неизвестно, выполнено ли действие. "
                              "Проверьте по списку после восстановления связи");
    }

private:
    // The SOAP answer of an adapter's answer; fills the context's outcome.
    CallResult resultOf(const wire::OperationInfo &op, const TradeAnswer &a, CallContext &ctx) const;

    Clock &m_clock;
    Authenticator m_authenticate;
    QHash<QString, TradeHandler> m_handlers;
    QSet<QString> m_checksKey;
    QSet<QString> m_unsupported;
};

} // namespace exchange
