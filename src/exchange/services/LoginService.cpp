#include "LoginService.h"

#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "store/Database.h"
#include "store/PasswordHash.h"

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

} // namespace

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
    const qint64 traderId = q.value(0, 0).toLongLong();
    const qint64 firmId = q.value(0, 1).toLongLong();
    const int role = q.value(0, 2).toInt();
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
    r.message = wire::makeResponse(contract(), op, {}, {user});
    return r;
}

} // namespace exchange
