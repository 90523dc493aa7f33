/*
 * Builds the SOAP request bodies the simulated terminals send and turns HTTP results into Answer
 * values. Trading answers first go through quickTradeAnswer, a plain text scan for five parts, and
 * fall back to fullTradeAnswer, which parses the envelope. Login answers always take the full
 * reader. envelopeOf sets transport only for a readable, non-fault envelope with status 200. Both
 * full readers return at once without it, leaving the reason in failure.
 */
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
    // An unknown operation or an invalid request gives an empty body.
    if (!op || !request.isValid())
        return {};
    // The request text, closed with the operation's terminator, goes as one string part named
    // "Request", with an auth header carrying the session key.
    return wire::writeSoapRequest(wire::makeRequest(iface, *op,
                                                    {SoapValue::string(QStringLiteral("Request"), request.text(op->terminator))},
                                                    {wire::authHeader(sessionKey)}));
}

QByteArray timeBody(const QString &sessionKey)
{
    const wire::InterfaceInfo &iface = wire::englServ();
    // Dereferences the lookup unchecked, so GetTime must exist in the trading interface.
    return wire::writeSoapRequest(
        wire::makeRequest(iface, *iface.find(QStringLiteral("GetTime")), {}, {wire::authHeader(sessionKey)}));
}

QByteArray loginBody(const QString &login, const QString &password)
{
    // The password's UTF-8 bytes are hashed with MD5 and sent as upper-case hex.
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
    // Checks run in this order: transport, envelope parse, fault, status. A readable fault
    // therefore reports as a fault whatever its HTTP status.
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
        // A readable envelope with a status other than 200 leaves transport false and forces r.ok
        // to false.
        r.ok = false;
        return r;
    }
    a->transport = true;
    return r;
}

} // namespace

namespace {

// Text between tags as the writer escapes it; nullopt for an entity it never writes.
std::optional<QString> unescaped(const QString &text)
{
    // Text without '&' needs no decoding and is returned unchanged.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            out += text.at(i);
            continue;
        }
        const int semi = text.indexOf(u';', i);
        // Allows at most nine characters between '&' and ';'. A missing or distant semicolon gives
        // nullopt.
        if (semi < 0 || semi - i > 10)
            return std::nullopt;
        const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
        if (name == u"amp")
            out += u'&';
        else if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"quot")
            out += u'"';
        else if (name == u"apos")
            out += u'\'';
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Rejects NUL, values beyond the Unicode range and surrogate code points.
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
        } else {
            return std::nullopt;
        }
        // Moves to the semicolon; the loop's increment then steps past it.
        i = semi;
    }
    return out;
}

// A part's text: empty when the part is absent; nullopt when it cannot be read plainly.
std::optional<QString> partText(const QByteArray &body, const char *name)
{
    const QByteArray open = QByteArray("<") + name;
    int at = -1;
    // A match counts only when a space, '>' or '/' follows, so searching for "<return" skips a tag
    // such as "<returnValue".
    for (int from = 0;;) {
        at = body.indexOf(open, from);
        if (at < 0)
            return QString();
        const char next = at + open.size() < body.size() ? body.at(at + open.size()) : '\0';
        if (next == ' ' || next == '>' || next == '/')
            break;
        from = at + 1;
    }
    const int tagEnd = body.indexOf('>', at);
    if (tagEnd < 0)
        return std::nullopt;
    // A self-closing tag reads as empty text.
    if (body.at(tagEnd - 1) == '/')
        return QString();
    const int close = body.indexOf(QByteArray("</") + name + '>', tagEnd);
    if (close < 0)
        return std::nullopt;
    return unescaped(QString::fromUtf8(body.constData() + tagEnd + 1, close - tagEnd - 1));
}

} // namespace

std::optional<Answer> quickTradeAnswer(const HttpResult &http)
{
    const QByteArray &body = http.body;
    // Transport failures, other statuses, anything that looks like a fault and CDATA go to the
    // full reader.
    if (!http.transportOk || http.status != 200 || body.contains("Fault>") || body.contains("<![CDATA["))
        return std::nullopt;
    const auto ret = partText(body, "return");
    const auto response = partText(body, "Response");
    const auto errMsg = partText(body, "ErrMsg");
    const auto errCode = partText(body, "ErrCode");
    const auto allCount = partText(body, "AllCount");
    // All five parts must be readable and return must be exactly "true" or "false". An absent part
    // reads as empty and passes.
    if (!ret || !response || !errMsg || !errCode || !allCount
        || (*ret != QLatin1String("true") && *ret != QLatin1String("false")))
        return std::nullopt;
    Answer a;
    a.transport = true;
    a.ok = *ret == QLatin1String("true");
    a.response = *response;
    a.errMsg = *errMsg;
    bool ok = false;
    // An unreadable ErrCode becomes 0 and AllCount -1, the same defaults the full reader uses.
    a.errCode = errCode->trimmed().toInt(&ok);
    if (!ok)
        a.errCode = 0;
    a.allCount = allCount->trimmed().toInt(&ok);
    if (!ok)
        a.allCount = -1;
    return a;
}

Answer readTradeAnswer(const HttpResult &http)
{
    if (const auto quick = quickTradeAnswer(http))
        return *quick;
    return fullTradeAnswer(http);
}

Answer fullTradeAnswer(const HttpResult &http)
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
    // ok starts as the boolean return; a missing return leaves it false.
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
    // A login counts as successful exactly when a non-empty session key came back.
    a.ok = !a.sessionKey.isEmpty();
    if (!a.ok && data)
        a.errMsg = data->fieldText(QStringLiteral("ErrMsg"));
    return a;
}

QString unitsText(qint64 units, int decimals)
{
    // Gives empty text when the units cannot be turned into a decimal. For example, 12340 at 2
    // decimals gives "123.40".
    const auto d = wire::Decimal::fromUnits(units, decimals);
    return d ? d->toText(decimals) : QString();
}

} // namespace sim
