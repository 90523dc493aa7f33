#include "LoginService.h"

#include "engine/Clock.h"
#include "engine/LoginSignature.h"
#include "engine/SessionKeys.h"
#include "store/Database.h"
#include "store/PasswordHash.h"
#include "store/SecretKeys.h"

namespace exchange {

using wire::SoapValue;

namespace {

// Hold time after `failures` failures in a row: none for the first few, then doubling.
qint64 holdMs(int failures)
{
    if (failures < LoginService::kFreeFailures)
        return 0;
    const int doublings = qMin(failures - LoginService::kFreeFailures, 12);
    return qMin<qint64>(LoginService::kMaxHoldMs, qint64(1000) << doublings);
}

void recordAttempt(Database &db, const QString &login, const QString &peer, qint64 now, bool success,
                   const QString &reason)
{
    db.exec(QStringLiteral("INSERT INTO login_attempts (login, peer, at_ms, success, reason) VALUES (?, ?, ?, ?, ?)"),
            {login, peer, now, success ? 1 : 0, reason});
}

// Refusals of signature login; they say what to fix, never anything about the key.
namespace signaturetext {
QString notConfigured() { return QStringLiteral("Вход по электронной подписи на этом сервере не настроен"); }
QString missingData() { return QStringLiteral("Не переданы одноразовый ключ или его подпись"); }
QString unknownKey() { return QStringLiteral("Одноразовый ключ не выдавался сервером. Повторите вход."); }
QString expiredKey() { return QStringLiteral("Срок действия одноразового ключа истёк. Повторите вход."); }
QString usedKey() { return QStringLiteral("Одноразовый ключ уже использован. Повторите вход."); }
QString unreadable() { return QStringLiteral("Подпись одноразового ключа не распознана"); }
QString wrongSignature() { return QStringLiteral("Подпись одноразового ключа неверна"); }
QString noSigningTime() { return QStringLiteral("В подписи нет времени подписания"); }
QString outsideWindow(int seconds)
{
    return seconds % 60 == 0
        ? QStringLiteral("Время подписи расходится со временем сервера более чем на %1 мин.").arg(seconds / 60)
        : QStringLiteral("Время подписи расходится со временем сервера более чем на %1 с.").arg(seconds);
}
QString unknownAuthority() { return QStringLiteral("Сертификат подписи выдан неизвестным удостоверяющим центром"); }
QString expiredCertificate()
{
    return QStringLiteral("Сертификат подписи не действовал в момент подписания "
                          "(срок его действия истёк или ещё не наступил)");
}
QString unbound()
{
    return QStringLiteral("Сертификат подписи не закреплён ни за одним пользователем торговой системы");
}
} // namespace signaturetext

// A certificate's UTC times as TDateTime, the way the terminal reads them.
double utcDays(const QDateTime &utc)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(utc.date())) + utc.time().msecsSinceStartOfDay() / 86400000.0;
}

SoapValue attributeList(const QString &name, const CertificateFacts::Attributes &attributes)
{
    using wire::contracts::DslClassesNs;
    SoapValue list = SoapValue::array(name, DslClassesNs, QStringLiteral("TCertificateOIDRec"));
    for (const auto &a : attributes)
        list.add(SoapValue::record(QStringLiteral("item"), DslClassesNs, QStringLiteral("TCertificateOIDRec"),
                                   {SoapValue::string(QStringLiteral("OIDName"), a.first),
                                    SoapValue::string(QStringLiteral("OIDValue"), a.second)}));
    return list;
}

SoapValue signerData(const LoginSignature::Result &checked)
{
    const CertificateFacts &c = checked.signer;
    SoapValue data = wire::emptyValue(QStringLiteral("SignerCertificateData"), wire::PartType::Record,
                                      wire::contracts::CryptoClassesNs, QStringLiteral("TSignerCertificateData"));
    for (SoapValue &f : data.children) {
        if (f.name == QLatin1String("SerialNumber"))
            f.text = c.serial;
        else if (f.name == QLatin1String("PublicKey"))
            f.text = c.publicKey;
        else if (f.name == QLatin1String("ValidFrom"))
            f = SoapValue::decimal(f.name, utcDays(c.validFrom));
        else if (f.name == QLatin1String("ValidTo"))
            f = SoapValue::decimal(f.name, utcDays(c.validTo));
        else if (f.name == QLatin1String("ProviderType"))
            f = SoapValue::integer(f.name, checked.providerType);
        else if (f.name == QLatin1String("SubjectInfo"))
            f = attributeList(f.name, c.subjectAttributes);
        else if (f.name == QLatin1String("IssuerInfo"))
            f = attributeList(f.name, c.issuerAttributes);
    }
    return data;
}

} // namespace

LoginService::LoginService(const ServiceConfig &config, Clock &clock)
    : m_config(config), m_clock(clock), m_signature(std::make_unique<LoginSignature>(config.signatureCaPem))
{
}

LoginService::~LoginService() = default;

CallResult LoginService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx)
{
    CallResult r;
    if (op.name == QLatin1String("GetServerDateTime")) {
        ctx.outcome = QStringLiteral("ok");
        r.message = wire::makeResponse(contract(), op, SoapValue::decimal({}, wire::toDelphiDateTime(m_clock.now())), {});
        return r;
    }
    if (!ctx.db)
        return CallResult::faultOf(QStringLiteral("Хранилище недоступно"));
    if (op.name == QLatin1String("GetTempKey")) {
        const QString key = SessionKeys::issueOneTime(*ctx.db, m_clock.nowMs(), m_config.tempKeyLifetimeSeconds * 1000LL,
                                                      ctx.peer);
        if (key.isEmpty())
            return CallResult::faultOf(QStringLiteral("Не удалось выдать одноразовый ключ"));
        ctx.outcome = QStringLiteral("ok");
        r.message = wire::makeResponse(contract(), op, {}, {SoapValue::string(QStringLiteral("TempKey"), key)});
        return r;
    }
    if (op.name == QLatin1String("LoginByPassword"))
        return loginByPassword(op, request, ctx);
    if (op.name == QLatin1String("LoginByElectronicSignature"))
        return loginBySignature(op, request, ctx);
    ctx.outcome = QStringLiteral("fault: not supported");
    return CallResult::faultOf(QStringLiteral("Операция не поддерживается"));
}

CallResult LoginService::loginByPassword(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                         CallContext &ctx)
{
    Database &db = *ctx.db;
    const SoapValue *auth = request.part(QStringLiteral("AuthorisationData"));
    const QString login = auth ? auth->fieldText(QStringLiteral("Login")).trimmed() : QString();
    const QString digest = auth ? auth->fieldText(QStringLiteral("Password")).trimmed() : QString();
    const qint64 now = m_clock.nowMs();
    if (login.isEmpty() || digest.isEmpty()) {
        ctx.outcome = QStringLiteral("fault: empty credentials");
        return CallResult::faultOf(wrongCredentialsText(), true);
    }
    // Repeats are held back per login, whether or not the login exists.
    const QString throttleKey = login.toLower();
    const SqlResult t = db.exec(
        QStringLiteral("SELECT failures, locked_until_ms FROM login_throttle WHERE throttle_key = ?"), {throttleKey});
    const int failures = t.isEmpty() ? 0 : t.value(0, 0).toInt();
    const qint64 lockedUntil = t.isEmpty() ? 0 : t.value(0, 1).toLongLong();
    if (lockedUntil > now) {
        ctx.outcome = QStringLiteral("fault: held back");
        recordAttempt(db, login, ctx.peer, now, false, QStringLiteral("held back"));
        return CallResult::faultOf(
            QStringLiteral("Слишком много неудачных попыток входа. Повторите попытку через %1 с.")
                .arg((lockedUntil - now + 999) / 1000));
    }

    const SqlResult q = db.exec(QStringLiteral("SELECT t.id, t.firm_id, t.role, t.password_verifier, t.is_blocked "
                                               "FROM traders t WHERE t.login = ?"),
                                {login});
    const bool found = q.ok && !q.isEmpty();
    // Verify even for unknown logins so that timing does not tell them apart.
    static const QByteArray dummy = PasswordHash::makeVerifier(QStringLiteral("00000000000000000000000000000000"));
    const QByteArray verifier = found ? q.value(0, 3).toByteArray() : dummy;
    const bool passwordOk = PasswordHash::checkVerifier(verifier.isEmpty() ? dummy : verifier, digest) && found
                            && !verifier.isEmpty();
    if (!passwordOk) {
        const int n = failures + 1;
        db.exec(QStringLiteral("INSERT INTO login_throttle (throttle_key, failures, window_start_ms, locked_until_ms) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT (throttle_key) DO UPDATE SET failures = ?, "
                               "locked_until_ms = ?"),
                {throttleKey, n, now, now + holdMs(n), n, now + holdMs(n)});
        recordAttempt(db, login, ctx.peer, now, false, found ? QStringLiteral("password") : QStringLiteral("login"));
        ctx.outcome = QStringLiteral("fault: wrong credentials");
        return CallResult::faultOf(wrongCredentialsText());
    }
    if (q.value(0, 4).toInt() != 0) {
        recordAttempt(db, login, ctx.peer, now, false, QStringLiteral("blocked"));
        ctx.outcome = QStringLiteral("fault: blocked");
        return CallResult::faultOf(QStringLiteral("Доступ пользователя к торговой системе заблокирован"));
    }
    db.exec(QStringLiteral("DELETE FROM login_throttle WHERE throttle_key = ?"), {throttleKey});
    return openSession(op, ctx, q.value(0, 0).toLongLong(), q.value(0, 1).toLongLong(), q.value(0, 2).toInt(), login,
                       {});
}

CallResult LoginService::loginBySignature(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                          CallContext &ctx)
{
    Database &db = *ctx.db;
    const SoapValue *auth = request.part(QStringLiteral("AuthorisationData"));
    const QString tempKey = auth ? auth->fieldText(QStringLiteral("TempKey")).trimmed() : QString();
    const QString signature = auth ? auth->fieldText(QStringLiteral("TempKeySignature")).trimmed() : QString();
    const qint64 now = m_clock.nowMs();
    const auto refuse = [&](const QString &reason, const QString &text, const QString &login = {}) {
        recordAttempt(db, login, ctx.peer, now, false, QStringLiteral("signature: ") + reason);
        ctx.outcome = QStringLiteral("fault: ") + reason;
        return CallResult::faultOf(text);
    };
    if (tempKey.isEmpty() || signature.isEmpty()) {
        ctx.outcome = QStringLiteral("fault: empty signature data");
        return CallResult::faultOf(signaturetext::missingData(), true);
    }
    if (m_signature->authorityCount() == 0) {
        ctx.outcome = QStringLiteral("fault: signature login not configured");
        return CallResult::faultOf(signaturetext::notConfigured());
    }
    // Used up whatever follows: every attempt asks for a new key.
    if (!SessionKeys::consumeOneTime(db, tempKey, now)) {
        const SqlResult k = db.exec(QStringLiteral("SELECT used_ms FROM one_time_keys WHERE key_hash = ?"),
                                    {SecretKeys::hashOf(tempKey)});
        if (k.isEmpty())
            return refuse(QStringLiteral("unknown one-time key"), signaturetext::unknownKey());
        if (!k.value(0, 0).isNull())
            return refuse(QStringLiteral("reused one-time key"), signaturetext::usedKey());
        return refuse(QStringLiteral("expired one-time key"), signaturetext::expiredKey());
    }

    // The terminal signs the key's text in its ANSI code page: hex digits, so Latin-1.
    const LoginSignature::Result checked = m_signature->verify(
        signature, tempKey.toLatin1(), QDateTime::fromMSecsSinceEpoch(now, Qt::UTC), m_config.signingTimeWindowSeconds);
    switch (checked.verdict) {
    case LoginSignature::Verdict::Valid:
        break;
    case LoginSignature::Verdict::Unreadable:
        return refuse(QStringLiteral("unreadable signature"), signaturetext::unreadable());
    case LoginSignature::Verdict::WrongSignature:
        return refuse(QStringLiteral("wrong signature"), signaturetext::wrongSignature());
    case LoginSignature::Verdict::NoSigningTime:
        return refuse(QStringLiteral("no signing time"), signaturetext::noSigningTime());
    case LoginSignature::Verdict::OutsideWindow:
        return refuse(QStringLiteral("signing time outside the window"),
                      signaturetext::outsideWindow(m_config.signingTimeWindowSeconds));
    case LoginSignature::Verdict::UnknownAuthority:
        return refuse(QStringLiteral("unknown authority"), signaturetext::unknownAuthority());
    case LoginSignature::Verdict::CertificateExpired:
        return refuse(QStringLiteral("certificate not valid at signing time"), signaturetext::expiredCertificate());
    }

    const CertificateFacts &signer = checked.signer;
    const SqlResult t = db.exec(QStringLiteral("SELECT id, firm_id, role, is_blocked, login FROM traders "
                                               "WHERE cert_sha256 = ? OR (cert_issuer = ? AND cert_serial = ?) "
                                               "ORDER BY id"),
                                {signer.fingerprint, signer.issuer, signer.serial});
    if (!t.ok)
        return CallResult::faultOf(QStringLiteral("Хранилище недоступно"));
    if (t.size() != 1)
        return refuse(t.isEmpty() ? QStringLiteral("certificate bound to no trader")
                                  : QStringLiteral("certificate bound to several traders"),
                      signaturetext::unbound());
    const QString login = t.value(0, 4).toString();
    if (t.value(0, 3).toInt() != 0)
        return refuse(QStringLiteral("blocked"), QStringLiteral("Доступ пользователя к торговой системе заблокирован"),
                      login);
    return openSession(op, ctx, t.value(0, 0).toLongLong(), t.value(0, 1).toLongLong(), t.value(0, 2).toInt(), login,
                       {signerData(checked)});
}

CallResult LoginService::openSession(const wire::OperationInfo &op, CallContext &ctx, qint64 traderId, qint64 firmId,
                                     int role, const QString &login, const QVector<SoapValue> &more)
{
    Database &db = *ctx.db;
    const qint64 now = m_clock.nowMs();
    const QString key = SessionKeys::issue(db, traderId, firmId, role, now, m_config.sessionIdleMinutes * 60000LL,
                                           ctx.peer);
    if (key.isEmpty())
        return CallResult::faultOf(QStringLiteral("Не удалось открыть сеанс работы"));
    recordAttempt(db, login, ctx.peer, now, true, {});
    ctx.traderId = int(traderId);
    ctx.outcome = QStringLiteral("ok");

    SoapValue user = wire::emptyValue(QStringLiteral("AuthorizedUserData"), wire::PartType::Record,
                                      wire::contracts::LoginClassesNs, QStringLiteral("TAuthorizedUserData"));
    for (SoapValue &f : user.children) {
        if (f.name == QLatin1String("SessionKey"))
            f.text = key;
        else if (f.name == QLatin1String("IDTrader"))
            f.text = QString::number(traderId);
        else if (f.name == QLatin1String("IDFirm"))
            f.text = QString::number(firmId);
        else if (f.name == QLatin1String("IDRole"))
            f.text = QString::number(role);
        else if (f.name == QLatin1String("IDLanguage"))
            f.text = QStringLiteral("ru");
    }
    CallResult r;
    r.message = wire::makeResponse(contract(), op, {}, QVector<SoapValue>{user} + more);
    return r;
}

} // namespace exchange
