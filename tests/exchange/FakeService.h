/*
 * A thread-safe fake service for server tests. Each call to handle records the operation name,
 * session key and clock under one mutex, and the test reads them back through the const getters.
 * The Request text is read first, the call is counted next, and then the branch that applies is
 * chosen. As a result, calls that throw or fault are still counted. Trader id and login are
 * written to the call context only on the refusal and success paths, never on the fault path. The
 * contract is held by reference, so it must outlive the service.
 */
#pragma once
// A SOAP service for server tests: answers every operation of its contract with
// Response "ANSWER=<operation>", and misbehaves on request: Request "throw" makes
// the handler throw, "fault" makes it answer a server fault, "refuse" a rule's refusal.

#include "services/SoapService.h"

#include <QMutex>

#include <stdexcept>

class FakeService : public exchange::SoapService
{
public:
    explicit FakeService(const wire::InterfaceInfo &contract) : m_contract(contract) { }

    const wire::InterfaceInfo &contract() const override { return m_contract; }

    exchange::CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                exchange::CallContext &ctx) override
    {
        // A request without a Request part gives empty text, which matches none of the keywords
        // and so gets the normal answer.
        const wire::SoapValue *part = request.part(QStringLiteral("Request"));
        const QString text = part ? part->text : QString();
        {
            // The call is recorded before any branch, so a throwing or faulting call still raises
            // calls() and updates the last-seen values.
            QMutexLocker lock(&m_mutex);
            ++m_calls;
            m_lastOperation = op.name;
            m_lastSessionKey = ctx.sessionKey;
            m_lastClock = ctx.clock;
        }
        if (text == QLatin1String("throw"))
            throw std::runtime_error("handler broke");
        if (text == QLatin1String("fault"))
            return exchange::CallResult::faultOf(QStringLiteral("Отказ службы"));
        // This runs after the fault branch, so a faulted call leaves traderId and login as the
        // caller set them.
        ctx.traderId = 7;
        ctx.login = QStringLiteral("buyer7");
        if (text == QLatin1String("refuse")) {
            // As the trading service answers a rule's refusal: false with ErrMsg and ErrCode.
            ctx.refused = true;
            ctx.errCode = 6;
            ctx.outcome = QStringLiteral("refused: Заявка не найдена");
            exchange::CallResult result;
            // The refusal is still a normal response message, with return false and an ErrMsg
            // part; the refusal flag and error code travel in ctx instead of a fault.
            result.message = wire::makeResponse(m_contract, op, wire::SoapValue::boolean(QStringLiteral("return"), false),
                                                {wire::SoapValue::string(QStringLiteral("ErrMsg"),
                                                                         QStringLiteral("Заявка не найдена"))});
            return result;
        }
        exchange::CallResult result;
        result.message = wire::makeResponse(
            m_contract, op, wire::SoapValue::boolean(QStringLiteral("return"), true),
            {wire::SoapValue::string(QStringLiteral("Response"), QStringLiteral("ANSWER=") + op.name)});
        return result;
    }

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QString lastOperation() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastOperation;
    }
    QString lastSessionKey() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastSessionKey;
    }
    exchange::Clock *lastClock() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastClock;
    }

private:
    const wire::InterfaceInfo &m_contract;
    // Mutable, so that the const getters can lock it while the server thread is writing in handle.
    mutable QMutex m_mutex;
    int m_calls = 0;
    QString m_lastOperation;
    QString m_lastSessionKey;
    exchange::Clock *m_lastClock = nullptr;
};
