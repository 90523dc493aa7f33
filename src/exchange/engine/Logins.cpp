/*
 * Implements password login, signature login and the session opening both share. byPassword
 * throttles by login and client address through a throttle record updated in a transaction, checks
 * the digest against the stored verifier, and opens a session. bySignature consumes the one-time
 * key first and lets LoginSignature judge the signature. It then requires exactly one trader bound
 * to the signer's certificate. Both paths end in open, which issues a session key and records the
 * successful attempt. Refusals carry Russian text for the terminal and a short English reason for
 * the log, and most also record a failed attempt.
 */
#include "Logins.h"

#include "Clock.h"
#include "PeerAddress.h"
#include "SessionKeys.h"
#include "store/Database.h"
#include "store/KeyStore.h"
#include "store/LoginStore.h"
#include "store/PasswordHash.h"
#include "store/SecretKeys.h"

namespace exchange {

namespace {

// Only the empty-input refusals pass clientFault as true.
LoginOutcome refused(const QString &text, const QString &reason, bool clientFault = false)
{
    LoginOutcome o;
    o.text = text;
    o.reason = reason;
    o.clientFault = clientFault;
    return o;
}

QString blockedText()
{
    return QStringLiteral("Доступ пользователя к торговой системе заблокирован");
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
// Whole minutes are used when the window divides by 60: 300 s is shown as 5 minutes, while 90 s
// stays as 90 seconds.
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

} // namespace

// With kFreeFailures at 3: failures 0–2 give no hold, 3 gives 1 s, 4 gives 2 s, 8 gives 32 s and
// 11 gives 256 s. From 12 on, 1000 << 9 is 512000, which is capped to kMaxHoldMs (300000). Capping
// the doublings at 12 keeps the shift small for any count.
qint64 Logins::holdMs(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    const int doublings = qMin(failures - kFreeFailures, 12);
    return qMin<qint64>(kMaxHoldMs, qint64(1000) << doublings);
}

LoginOutcome Logins::byPassword(Database &db, const QString &login, const QString &md5Digest,
                                const QString &peer) const
{
    LoginStore store(db);
    const qint64 now = m_clock.nowMs();
    if (login.isEmpty() || md5Digest.isEmpty())
        return refused(wrongCredentialsText(), QStringLiteral("empty credentials"), true);
    // Repeats are held back per login and client address, whether or not the login
    // exists: guesses from elsewhere cannot lock the owner out. The attempt counts as a
    // failure before the slow check, so of parallel guesses only as many get checked as
    // the free failures allow; a success clears the count.
    const QString throttleKey = login.toLower() + u'@' + peerAddress(peer);
    LoginThrottle t;
    bool held = false;
    // The check and the increment happen in one transaction. The count is raised and the next hold
    // set before the password is checked. For example, a third attempt stores n = 3 with a 1 s
    // hold even if it then succeeds, and a success clears that afterwards. While held, the count
    // is not raised.
    db.transaction([&]() {
        t = store.lockThrottle(throttleKey, now);
        held = t.lockedUntilMs > now;
        if (!held) {
            const int n = t.failures + 1;
            store.setThrottle(throttleKey, n, now, now + holdMs(n));
        }
        return true;
    });
    if (held) {
        store.recordAttempt(login, peer, now, false, QStringLiteral("held back"));
        // The wait is rounded up to whole seconds: 1500 ms left shows as 2.
        return refused(QStringLiteral("Слишком много неудачных попыток входа. Повторите попытку через %1 с.")
                           .arg((t.lockedUntilMs - now + 999) / 1000),
                       QStringLiteral("held back"));
    }

    const auto trader = store.traderByLogin(login);
    // Verify even for unknown logins so that timing does not tell them apart.
    static const QByteArray dummy = PasswordHash::makeVerifier(QStringLiteral("00000000000000000000000000000000"));
    const QByteArray verifier = trader ? trader->verifier : dummy;
    // checkVerifier always runs, on the dummy when the trader or their verifier is missing.
    // Success also needs a trader with a non-empty verifier. The log reason tells a wrong password
    // from an unknown login, but the terminal text does not.
    const bool passwordOk =
        PasswordHash::checkVerifier(verifier.isEmpty() ? dummy : verifier, md5Digest) && trader && !verifier.isEmpty();
    if (!passwordOk) {
        store.recordAttempt(login, peer, now, false, trader ? QStringLiteral("password") : QStringLiteral("login"));
        return refused(wrongCredentialsText(), QStringLiteral("wrong credentials"));
    }
    if (trader->blocked) {
        store.recordAttempt(login, peer, now, false, QStringLiteral("blocked"));
        return refused(blockedText(), QStringLiteral("blocked"));
    }
    // The counter is cleared only after full success. A blocked trader's failures stay counted.
    store.clearThrottle(throttleKey);
    return open(db, trader->id, trader->firmId, trader->role, login, peer);
}

// Empty input and a server with no authorities are refused without recording an attempt. Every
// later refusal goes through refuse, which records one.
LoginOutcome Logins::bySignature(Database &db, const QString &tempKey, const QString &signature,
                                 const QString &peer) const
{
    LoginStore store(db);
    const qint64 now = m_clock.nowMs();
    const auto refuse = [&](const QString &reason, const QString &text, const QString &login = {}) {
        store.recordAttempt(login, peer, now, false, QStringLiteral("signature: ") + reason);
        return refused(text, reason);
    };
    if (tempKey.isEmpty() || signature.isEmpty())
        return refused(signaturetext::missingData(), QStringLiteral("empty signature data"), true);
    if (m_signature.authorityCount() == 0)
        return refused(signaturetext::notConfigured(), QStringLiteral("signature login not configured"));
    // Used up whatever follows: every attempt asks for a new key.
    if (!SessionKeys::consumeOneTime(db, tempKey, now)) {
        switch (KeyStore(db).oneTimeKeyState(SecretKeys::hashOf(tempKey))) {
        case KeyStore::OneTimeState::Unknown:
            return refuse(QStringLiteral("unknown one-time key"), signaturetext::unknownKey());
        case KeyStore::OneTimeState::Used:
            return refuse(QStringLiteral("reused one-time key"), signaturetext::usedKey());
        case KeyStore::OneTimeState::Unused:
            return refuse(QStringLiteral("expired one-time key"), signaturetext::expiredKey());
        }
    }

    // The terminal signs the key's text in its ANSI code page: hex digits, so Latin-1.
    const LoginSignature::Result checked = m_signature.verify(
        signature, tempKey.toLatin1(), QDateTime::fromMSecsSinceEpoch(now, Qt::UTC), m_windowSeconds);
    // Every verdict other than Valid ends in a refusal recorded with no login, because no trader
    // is known yet.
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
        return refuse(QStringLiteral("signing time outside the window"), signaturetext::outsideWindow(m_windowSeconds));
    case LoginSignature::Verdict::UnknownAuthority:
        return refuse(QStringLiteral("unknown authority"), signaturetext::unknownAuthority());
    case LoginSignature::Verdict::CertificateExpired:
        return refuse(QStringLiteral("certificate not valid at signing time"), signaturetext::expiredCertificate());
    }

    const CertificateFacts &signer = checked.signer;
    // An unreadable store gives a storage refusal without a recorded attempt. Zero or several
    // bound traders both show the same terminal text and differ only in the log.
    const auto traders = store.tradersByCertificate(signer.fingerprint, signer.issuer, signer.serial);
    if (!traders)
        return refused(QStringLiteral("Хранилище недоступно"), QStringLiteral("storage"));
    if (traders->size() != 1)
        return refuse(traders->isEmpty() ? QStringLiteral("certificate bound to no trader")
                                         : QStringLiteral("certificate bound to several traders"),
                      signaturetext::unbound());
    const TraderLogin &t = traders->constFirst();
    if (t.blocked)
        return refuse(QStringLiteral("blocked"), blockedText(), t.login);
    LoginOutcome o = open(db, t.id, t.firmId, t.role, t.login, peer);
    // The signature result is attached only to a session that actually opened.
    if (o.ok)
        o.signature = checked;
    return o;
}

// Reads the clock again for the session. An empty key from SessionKeys::issue means the session
// could not be stored, and then no attempt is recorded.
LoginOutcome Logins::open(Database &db, qint64 traderId, qint64 firmId, int role, const QString &login,
                          const QString &peer) const
{
    const qint64 now = m_clock.nowMs();
    const QString key = SessionKeys::issue(db, traderId, firmId, role, now, m_idleMs, peer);
    if (key.isEmpty())
        return refused(QStringLiteral("Не удалось открыть сеанс работы"), QStringLiteral("storage"));
    LoginStore(db).recordAttempt(login, peer, now, true, {});
    LoginOutcome o;
    o.ok = true;
    o.traderId = traderId;
    o.firmId = firmId;
    o.role = role;
    o.login = login;
    o.sessionKey = key;
    return o;
}

} // namespace exchange
