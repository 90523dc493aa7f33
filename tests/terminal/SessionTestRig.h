/*
 * Builds a SessionTestRig's members in declaration order, which matters because the reporter and
 * the gateway take references to the members above them. The constructor records every status and
 * box message into lists for the test to check. It also points the gateway at the given URL with a
 * 5 s timeout. tradeAnswer builds scripted trading replies, and loginToExchange does a one-off
 * password login without the rig.
 */
#pragma once
// The trading-service access of the window without the window: a session context,
// the error reporter with recorded sinks and the gateway, pointed at a scripted
// server or a real exchange; plus a password login to a real exchange.

#include "app/SessionContext.h"
#include "service/NetworkWorker.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "HttpClient.h"
#include "Operations.h"
#include "SoapCodec.h"
#include "WireText.h"

#include <QCryptographicHash>
#include <QStringList>

struct SessionTestRig
{
    terminal::SessionContext ctx;
    terminal::ErrorReporter reporter{ctx};
    terminal::NetworkWorker worker;
    terminal::ServiceGateway gateway{ctx, reporter, worker};
    // Each statusShown text, in the order emitted.
    QStringList statuses;
    // Each boxShown text, in the order emitted.
    QStringList boxes;

    explicit SessionTestRig(const QString &baseUrl)
    {
        QObject::connect(&reporter, &terminal::ErrorReporter::statusShown, [this](const QString &t) { statuses << t; });
        QObject::connect(&reporter, &terminal::ErrorReporter::boxShown, [this](const QString &t) { boxes << t; });
        terminal::ServiceConnection c;
        c.BasePath = baseUrl;
        c.TimeoutMs = 5000;
        gateway.setConnection(c);
        ctx.iSectionID = 2;
    }
};

// A SOAP answer of the trading service.
inline QByteArray tradeAnswer(const QString &op, bool result, const QString &response, const QString &errMsg = {},
                              int errCode = 0)
{
    // op must be a trading-service operation, since info is dereferenced. The answer carries the
    // Boolean result plus the Response, ErrMsg and ErrCode parts, the same parts
    // ExchangeClient::trade reads back.
    const wire::OperationInfo *info = wire::englServ().find(op);
    return wire::writeSoapResponse(wire::makeResponse(wire::englServ(), *info, wire::SoapValue::boolean({}, result),
                                                      {wire::SoapValue::string(QStringLiteral("Response"), response),
                                                       wire::SoapValue::string(QStringLiteral("ErrMsg"), errMsg),
                                                       wire::SoapValue::integer(QStringLiteral("ErrCode"), errCode)}));
}

// The session key of a demo user (password = login); empty on failure.
inline QString loginToExchange(const QString &baseUrl, const QString &user)
{
    const wire::InterfaceInfo &iface = wire::loginService();
    // Uses the login itself as the password: the uppercase hex MD5 of its Latin-1 bytes.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(user.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
    wire::HttpRequest req;
    req.url = baseUrl + iface.path;
    const QString op = QStringLiteral("LoginByPassword");
    req.soapAction = iface.soapActionOf(op).toUtf8();
    req.body = wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(op),
        {wire::SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                 QStringLiteral("TAuthorisationData"),
                                 {wire::SoapValue::string(QStringLiteral("Login"), user),
                                  wire::SoapValue::string(QStringLiteral("Password"), md5)})},
        {}));
    wire::HttpClient http;
    const wire::SoapReadResult r = wire::readSoapEnvelope(http.post(req).body);
    // A fault and an unreadable answer both give an empty key.
    if (!r.ok || r.isFault)
        return {};
    const wire::SoapValue *data = r.message.part(QStringLiteral("AuthorizedUserData"));
    return data ? data->fieldText(QStringLiteral("SessionKey")) : QString();
}
