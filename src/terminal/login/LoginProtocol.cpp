/*
 * Builds the login service's requests and reads its outcomes for all three modes. Text that is
 * hashed or signed is first turned into Windows-1251 bytes, so both the password hash and the
 * signed one-time key depend on that encoding. LoginEndpoint and one of the two AuthorisationData
 * records make up a call. loginFailureOf and readLoginResult then turn the SoapCallOutcome into
 * either a LoginResult or the message and code that send-error carries.
 */
#include "LoginProtocol.h"

#include "LoginTexts.h"
#include "SigningEntry.h"
#include "service/HttpStatusText.h"

#include <QCryptographicHash>
#include <QTextCodec>

namespace terminal {

namespace {

QByteArray toWindows1251(const QString &text)
{
    // codecForName returns null when the codec is unavailable. The toLatin1 fallback turns
    // characters outside Latin-1, such as Cyrillic, into '?', so such text would then hash and
    // sign differently.
    if (QTextCodec *codec = QTextCodec::codecForName("Windows-1251"))
        return codec->fromUnicode(text);
    return text.toLatin1();
}

} // namespace

QString PasswordHash(const QString &password)
{
    const QByteArray digest = QCryptographicHash::hash(toWindows1251(password), QCryptographicHash::Md5);
    // The 16 MD5 bytes become 32 hexadecimal digits, upper-cased.
    return QString::fromLatin1(digest.toHex().toUpper());
}

SoapEndpoint LoginEndpoint(const LoginConnection &connection)
{
    SoapEndpoint e;
    // Only the configured URL is trimmed; the service path is appended as is, with no separator
    // added between them.
    e.url = connection.LoginURL.trimmed() + wire::loginService().path;
    e.proxy.hostPort = connection.Proxy;
    e.proxy.user = connection.ProxyUserName;
    e.proxy.password = connection.ProxyPassword;
    e.caFile = connection.CaFile;
    e.timeoutMs = connection.TimeoutMs;
    return e;
}

wire::SoapValue AuthorisationData(const QString &login, const QString &passwordHash,
                                  const LoginConnection &connection)
{
    using wire::SoapValue;
    return SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                             QStringLiteral("TAuthorisationData"),
                             {SoapValue::string(QStringLiteral("Login"), login.trimmed()),
                              SoapValue::string(QStringLiteral("Password"), passwordHash),
                              SoapValue::string(QStringLiteral("IDApplication"), connection.SoftwareID),
                              SoapValue::string(QStringLiteral("ApplicationVersion"), connection.Version)});
}

wire::SoapValue AuthorisationDataEDS(const QString &tempKey, const QString &tempKeySignature,
                                     const LoginConnection &connection)
{
    using wire::SoapValue;
    return SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                             QStringLiteral("TAuthorisationDataEDS"),
                             {SoapValue::string(QStringLiteral("TempKey"), tempKey),
                              SoapValue::string(QStringLiteral("TempKeySignature"), tempKeySignature),
                              SoapValue::string(QStringLiteral("IDApplication"), connection.SoftwareID),
                              SoapValue::string(QStringLiteral("ApplicationVersion"), connection.Version)});
}

QByteArray TempKeyBytes(const QString &tempKey)
{
    return toWindows1251(tempKey);
}

QString ContainerTempKeySignature(quint32 providerType, const QByteArray &signature)
{
    // For example, provider type 80 and the bytes 0x01 0x02 give "80!!!AQI=".
    return QString::number(providerType) + QStringLiteral("!!!") + QString::fromLatin1(signature.toBase64());
}

QString IdCardTempKeySignature(const QString &encodedSignature)
{
    // Unlike the container case, which Base64-encodes raw bytes, the card service's signature text
    // is used unchanged.
    return QString::number(kIdCardProviderType) + QStringLiteral("!!!") + encodedSignature;
}

LoginFailure loginFailureOf(const SoapCallOutcome &outcome)
{
    LoginFailure f;
    if (outcome.isFault) {
        // A service fault leaves the code at 0, so LoginErrorText shows the fault text without a
        // prefix.
        f.message = outcome.failure;
        return f;
    }
    // A 200 status without a fault gives code 0, and HttpStatusText then works from the transport
    // cause and the failure text. Any other status, such as 500, becomes the code.
    f.code = outcome.httpStatus == 200 ? 0 : outcome.httpStatus;
    f.message = HttpStatusText(f.code, outcome.cause.transport, outcome.failure);
    return f;
}

bool readLoginResult(const SoapCallOutcome &outcome, LoginResult *result, LoginFailure *failure)
{
    const wire::SoapValue *data = outcome.part(QStringLiteral("AuthorizedUserData"));
    // A missing part, or one that is not a record, is reported as kRefusedByService, so the
    // message is shown without a code prefix.
    if (!data || !data->isRecord()) {
        failure->message = logintext::noUserData();
        failure->code = kRefusedByService;
        return false;
    }
    LoginResult r;
    r.SessionKey = data->fieldText(QStringLiteral("SessionKey"));
    r.TraderID = int(data->fieldInt(QStringLiteral("IDTrader")));
    r.FirmID = int(data->fieldInt(QStringLiteral("IDFirm")));
    r.Role = int(data->fieldInt(QStringLiteral("IDRole")));
    // A key made only of whitespace counts as missing. On either failure, *result is left
    // untouched.
    if (r.SessionKey.trimmed().isEmpty()) {
        failure->message = logintext::noSessionKey();
        failure->code = kRefusedByService;
        return false;
    }
    *result = r;
    return true;
}

} // namespace terminal
