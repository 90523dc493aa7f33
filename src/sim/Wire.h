#pragma once
// The calls a terminal makes, as request bodies, and their answers as it reads them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace wire {
class RequestWriter;
}

namespace sim {

struct HttpResult;

struct Answer
{
    bool transport = false; // an HTTP 200 with a readable envelope came back
    bool fault = false;     // a SOAP fault
    bool ok = false;        // "return" of the operation
    int errCode = 0;
    int allCount = -1;
    QString response, errMsg;
    QString failure;        // why transport or fault, for the report
    QString sessionKey;     // of a login answer
};

// Paths of the trading and login services under the exchange's address.
QByteArray tradingUrl(const QByteArray &base);
QByteArray loginUrl(const QByteArray &base);
QByteArray soapActionOf(bool login, const QString &operation);

// A trading call with the session key; `request` closed as the terminal closes it.
QByteArray tradeBody(const QString &sessionKey, const QString &operation, const wire::RequestWriter &request);
// GetTime: no request text.
QByteArray timeBody(const QString &sessionKey);
// LoginByPassword with the MD5 of the password, as the terminal sends it.
QByteArray loginBody(const QString &login, const QString &password);

Answer readTradeAnswer(const HttpResult &http);
// The parts of a trading answer read straight from the text the exchange writes
// (thousands of terminals read answers all along); nullopt for anything else (a fault,
// CDATA, an entity the writer never makes, a result that is no boolean), which
// fullTradeAnswer, the SOAP reader, then takes.
std::optional<Answer> quickTradeAnswer(const HttpResult &http);
Answer fullTradeAnswer(const HttpResult &http);
Answer readLoginAnswer(const HttpResult &http);

// Money text of a whole number of smallest units ("123.40" at 2).
QString unitsText(qint64 units, int decimals);

} // namespace sim
