/*
 * Sends SOAP requests to an exchange over one HttpClient that the object keeps. The file-local
 * post() builds each request: the URL is the base plus the interface path, the SOAP action is set,
 * and an auth header is added only when a session key is given. It then reads the answer's
 * envelope. login() hashes the password and returns the session key, while trade() and
 * serverTime() call the trading interface and unpack the parts of its answer.
 */
#include "ExchangeClient.h"

#include "Operations.h"
#include "WireText.h"

#include <QCryptographicHash>

using wire::SoapValue;

namespace {

// On a transport failure this returns a default-constructed result, which callers read through its
// ok flag. A SOAP fault still comes back with ok and isFault both set. iface.find(op) is
// dereferenced, so op must be one of the interface's operations.
wire::SoapReadResult post(wire::HttpClient &http, const QString &base, const wire::InterfaceInfo &iface,
                          const QString &op, const QVector<SoapValue> &inputs, const QString &key)
{
    wire::HttpRequest req;
    req.url = base + iface.path;
    req.soapAction = iface.soapActionOf(op).toUtf8();
    // An empty key means no header at all, which is what login needs before any session exists.
    req.body = wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(op), inputs, key.isEmpty() ? QVector<SoapValue>() : QVector<SoapValue>{wire::authHeader(key)}));
    const wire::HttpResponse r = http.post(req);
    if (!r.transportOk)
        return {};
    return wire::readSoapEnvelope(r.body);
}

} // namespace

QString ExchangeClient::login(const QString &user, const QString &password)
{
    // The password is sent as the uppercase hex MD5 of its UTF-8 bytes. With no password the login
    // name is hashed instead, which suits demo users whose password is their login: user "buyer1"
    // with no password sends MD5("buyer1") as 32 uppercase hex digits.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash((password.isEmpty() ? user : password).toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
    const auto r = post(m_http, m_base, wire::loginService(), QStringLiteral("LoginByPassword"),
                        {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                           QStringLiteral("TAuthorisationData"),
                                           {SoapValue::string(QStringLiteral("Login"), user),
                                            SoapValue::string(QStringLiteral("Password"), md5)})},
                        {});
    // A transport failure or a fault gives no data part, so the result is an empty key.
    const SoapValue *data = r.ok && !r.isFault ? r.message.part(QStringLiteral("AuthorizedUserData")) : nullptr;
    return data ? data->fieldText(QStringLiteral("SessionKey")) : QString();
}

// Result is filled in stages. transport mirrors whether an envelope was read, fault is set only
// for a fault answer, and the other fields only for a normal answer. With a fault, ok therefore
// stays false and errCode stays -1.
ExchangeClient::Result ExchangeClient::trade(const QString &key, const QString &op, const QString &request)
{
    const auto r = post(m_http, m_base, wire::englServ(), op, {SoapValue::string(QStringLiteral("Request"), request)},
                        key);
    Result out;
    out.transport = r.ok;
    if (r.ok && r.isFault)
        out.fault = r.fault.string;
    if (!r.ok || r.isFault)
        return out;
    // A missing part reads as an empty string rather than failing.
    const auto text = [&](const char *name) {
        const SoapValue *v = r.message.part(QLatin1String(name));
        return v ? v->text : QString();
    };
    const SoapValue *ret = r.message.part(QStringLiteral("return"));
    const SoapValue *code = r.message.part(QStringLiteral("ErrCode"));
    // ok needs the return part to be present and true. A missing ErrCode part gives -1.
    out.ok = ret && ret->toBool();
    out.response = text("Response");
    out.errMsg = text("ErrMsg");
    out.errCode = code ? int(code->toInt()) : -1;
    return out;
}

// No key is passed, so the request carries no auth header. The text of return is handed back as
// sent.
QString ExchangeClient::serverTime()
{
    const auto r = post(m_http, m_base, wire::englServ(), QStringLiteral("GetTime"), {}, {});
    const SoapValue *ret = r.ok && !r.isFault ? r.message.part(QStringLiteral("return")) : nullptr;
    return ret ? ret->text : QString();
}
