#include "Wire.h"

#include "EventLoop.h"
#include "Money.h"
#include "Operations.h"
#include "SoapCodec.h"
#include "WireText.h"

#include <QCryptographicHash>

using wire::SoapValue;

namespace sim {

QByteArray tradingUrl(const QByteArray &base)
{
    return base + wire::englServ().path.toUtf8();
}

QByteArray loginUrl(const QByteArray &base)
{
    return base + wire::loginService().path.toUtf8();
}

QByteArray soapActionOf(bool login, const QString &operation)
{
    return (login ? wire::loginService() : wire::englServ()).soapActionOf(operation).toUtf8();
}

QByteArray tradeBody(const QString &sessionKey, const QString &operation, const wire::RequestWriter &request)
{
    const wire::InterfaceInfo &iface = wire::englServ();
    const wire::OperationInfo *op = iface.find(operation);
    if (!op || !request.isValid())
        return {};
    return wire::writeSoapRequest(wire::makeRequest(iface, *op,
                                                    {SoapValue::string(QStringLiteral("Request"), request.text(op->terminator))},
                                                    {wire::authHeader(sessionKey)}));
}

QByteArray timeBody(const QString &sessionKey)
{
    const wire::InterfaceInfo &iface = wire::englServ();
    return wire::writeSoapRequest(
        wire::makeRequest(iface, *iface.find(QStringLiteral("GetTime")), {}, {wire::authHeader(sessionKey)}));
}

QByteArray loginBody(const QString &login, const QString &password)
{
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    const wire::InterfaceInfo &iface = wire::loginService();
    return wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(QStringLiteral("LoginByPassword")),
        {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                           QStringLiteral("TAuthorisationData"),
                           {SoapValue::string(QStringLiteral("Login"), login),
                            SoapValue::string(QStringLiteral("Password"), md5)})}));
}

namespace {

// The envelope of an HTTP answer, or why there is none.
wire::SoapReadResult envelopeOf(const HttpResult &http, Answer *a)
{
    if (!http.transportOk) {
        a->failure = QString::fromUtf8(http.error);
        return {};
    }
    wire::SoapReadResult r = wire::readSoapEnvelope(http.body);
    if (!r.ok) {
        a->failure = QStringLiteral("HTTP %1: %2").arg(http.status).arg(r.error);
        return r;
    }
    if (r.isFault) {
        a->fault = true;
        a->failure = QStringLiteral("fault: %1").arg(r.fault.string);
        return r;
    }
    if (http.status != 200) {
        a->failure = QStringLiteral("HTTP %1").arg(http.status);
        r.ok = false;
        return r;
    }
    a->transport = true;
    return r;
}

} // namespace

Answer readTradeAnswer(const HttpResult &http)
{
    Answer a;
    const wire::SoapReadResult r = envelopeOf(http, &a);
    if (!a.transport)
        return a;
    const auto text = [&](const char *name) {
        const SoapValue *v = r.message.part(QLatin1String(name));
        return v ? v->text : QString();
    };
    const SoapValue *ret = r.message.part(QStringLiteral("return"));
    const SoapValue *code = r.message.part(QStringLiteral("ErrCode"));
    const SoapValue *all = r.message.part(QStringLiteral("AllCount"));
    a.ok = ret && ret->toBool();
    a.response = text("Response");
    a.errMsg = text("ErrMsg");
    a.errCode = code ? int(code->toInt()) : 0;
    a.allCount = all ? int(all->toInt(-1)) : -1;
    // GetTime answers a dateTime, no boolean.
    if (ret && !ret->text.isEmpty() && ret->toDateTime().isValid())
        a.ok = true;
    return a;
}

Answer readLoginAnswer(const HttpResult &http)
{
    Answer a;
    const wire::SoapReadResult r = envelopeOf(http, &a);
    if (!a.transport)
        return a;
    const SoapValue *data = r.message.part(QStringLiteral("AuthorizedUserData"));
    a.sessionKey = data ? data->fieldText(QStringLiteral("SessionKey")) : QString();
    a.ok = !a.sessionKey.isEmpty();
    if (!a.ok && data)
        a.errMsg = data->fieldText(QStringLiteral("ErrMsg"));
    return a;
}

QString unitsText(qint64 units, int decimals)
{
    const auto d = wire::Decimal::fromUnits(units, decimals);
    return d ? d->toText(decimals) : QString();
}

} // namespace sim
