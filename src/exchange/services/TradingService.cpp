/*
 * Runs each trading call. The time operation answers from the clock alone. Every other operation
 * needs storage, is authenticated here unless its adapter checks the key itself, and has its text
 * request parsed into one list for the registered adapter. Storage fault counters are snapshotted
 * before the call and compared after, so a refusal caused by failing storage, or a commit with an
 * unknown outcome, becomes a fault instead of a misleading answer.
 */
#include "TradingService.h"

#include "engine/Clock.h"
#include "engine/PeerAddress.h"
#include "store/Database.h"

#include <stdexcept>

namespace exchange {

using wire::SoapValue;

namespace {

// A key not live, unless the storage failed meanwhile: then that is the reason.
CallResult keyFault(CallContext &ctx, const Database::Faults &before)
{
    // The snapshot differs only if storage failed after it was taken; then the key may be fine, so
    // the storage text goes back in place of "not registered" and the terminal retries.
    if (ctx.db->faults() != before) {
        ctx.outcome = QStringLiteral("fault: storage unavailable");
        return CallResult::faultOf(TradingService::storageUnavailableText());
    }
    ctx.outcome = QStringLiteral("fault: unknown session key");
    return CallResult::faultOf(TradingService::notRegisteredText());
}

} // namespace

TradingService::TradingService(Clock &clock, Authenticator authenticate)
    : m_clock(clock), m_authenticate(std::move(authenticate))
{
}

void TradingService::add(const QString &operation, TradeHandler handler)
{
    // An exact name match is required: a lookup whose found operation carries another name is
    // refused like a missing one.
    const wire::OperationInfo *op = contract().find(operation);
    if (!op || op->name != operation)
        throw std::logic_error("no such trading operation: " + operation.toStdString());
    // The check covers both the adapters and the unsupported set, so an operation declared
    // unsupported can never also get an adapter, whichever call comes first.
    if (m_handlers.contains(operation) || m_unsupported.contains(operation))
        throw std::logic_error("trading operation registered twice: " + operation.toStdString());
    m_handlers.insert(operation, std::move(handler));
}

void TradingService::addKeyChecking(const QString &operation, TradeHandler handler)
{
    add(operation, std::move(handler));
    m_checksKey.insert(operation);
}

void TradingService::declareUnsupported(const QStringList &operations)
{
    for (const QString &name : operations) {
        const wire::OperationInfo *op = contract().find(name);
        if (!op || op->name != name)
            throw std::logic_error("no such trading operation: " + name.toStdString());
        if (m_handlers.contains(name) || m_unsupported.contains(name))
            throw std::logic_error("trading operation registered twice: " + name.toStdString());
        m_unsupported.insert(name);
    }
}

TradeAnswer TradingService::answerAs(const QString &operation, const TradeRequest &request) const
{
    const auto it = m_handlers.constFind(operation);
    // Operations declared unsupported have no adapter, so they land here too and answer false with
    // ErrCode 99.
    if (it == m_handlers.constEnd())
        return TradeAnswer::refused(QStringLiteral("Операция не поддерживается"), kNotSupportedCode);
    return it.value()(request);
}

CallResult TradingService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx)
{
    CallResult r;
    if (op.shape == wire::Shape::Time) {
        // The exchange clock needs no session: it is what the terminal synchronises to.
        ctx.outcome = QStringLiteral("ok");
        r.message = wire::makeResponse(contract(), op, SoapValue::dateTime({}, m_clock.now()), {});
        return r;
    }
    if (!ctx.db)
        return CallResult::faultOf(storageUnavailableText());
    // A key or a rule read while the storage fails would answer a false reason ("not
    // registered", "not your client"): whatever failed for that reason says so instead,
    // and the terminal retries.
    const Database::Faults before = ctx.db->faults();
    Principal who;
    // Operations registered through addKeyChecking skip this lookup; their adapter gets a
    // Principal holding only the key and the address, and reports a dead key through keyRefused.
    if (!m_checksKey.contains(op.name)) {
        if (!m_authenticate || !m_authenticate(*ctx.db, ctx.sessionKey, &who))
            return keyFault(ctx, before);
        ctx.traderId = who.traderId;
        ctx.login = who.login;
    }
    who.sessionKey = ctx.sessionKey;
    who.address = peerAddress(ctx.peer);

    const SoapValue *req = request.part(QStringLiteral("Request"));
    const QString raw = req ? req->text : QString();
    const wire::ResponseRecord args = wire::readOneList(raw);

    TradeAnswer a;
    const auto it = m_handlers.constFind(op.name);
    if (it == m_handlers.constEnd()) {
        a = TradeAnswer::refused(QStringLiteral("Операция не поддерживается"), kNotSupportedCode);
    } else {
        TradeRequest tr{who, args, raw, *ctx.db, ctx};
        if (ctx.hold) {
            // The hold function asks the transport for a held call. The answering function it
            // returns works from a copy of the context without the database and the hold, since it
            // answers after this call has returned.
            tr.hold = [this, &op, &ctx]() -> HeldAnswer {
                HeldCall call = ctx.hold();
                if (!call)
                    return {};
                CallContext base = ctx;
                base.db = nullptr; // answered on another thread
                base.hold = nullptr;
                return [this, &op, call, base](const TradeAnswer &later) {
                    CallContext c = base;
                    call(resultOf(op, later, c), c);
                };
            };
        }
        a = it.value()(tr);
        if (a.held)
            return CallResult::heldOver();
        if (a.keyRefused)
            return keyFault(ctx, before);
    }
    // An unknown commit outcome overrides any answer, even a successful one, because the action
    // may or may not have happened.
    const Database::Faults after = ctx.db->faults();
    if (after.unknownCommits != before.unknownCommits) {
        ctx.outcome = QStringLiteral("fault: commit outcome unknown");
        return CallResult::faultOf(unknownOutcomeText());
    }
    // A successful answer stands even if other storage faults were counted meanwhile; only a
    // refusal is re-read as a storage fault.
    if (!a.result && after != before) {
        ctx.outcome = QStringLiteral("fault: storage unavailable");
        return CallResult::faultOf(storageUnavailableText());
    }
    return resultOf(op, a, ctx);
}

CallResult TradingService::resultOf(const wire::OperationInfo &op, const TradeAnswer &a, CallContext &ctx) const
{
    CallResult r;
    // The outcome is "ok" or "refused: " plus the message, and the boolean result goes out with
    // the same five named parts whatever the answer.
    ctx.outcome = a.result ? QStringLiteral("ok") : QStringLiteral("refused: %1").arg(a.errMsg);
    ctx.refused = !a.result;
    ctx.errCode = a.errCode;
    r.message = wire::makeResponse(contract(), op, SoapValue::boolean({}, a.result),
                                   {SoapValue::string(QStringLiteral("Response"), a.response),
                                    SoapValue::integer(QStringLiteral("AllCount"), a.allCount),
                                    SoapValue::integer(QStringLiteral("FindCount"), a.findCount),
                                    SoapValue::string(QStringLiteral("ErrMsg"), a.errMsg),
                                    SoapValue::integer(QStringLiteral("ErrCode"), a.errCode)});
    return r;
}

} // namespace exchange
