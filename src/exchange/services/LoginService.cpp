/*
 * Answers the login contract's SOAP operations. GetServerDateTime needs no storage, and every
 * other operation is refused when the call has no database. GetTempKey issues a one-time key tied
 * to the peer. The two login operations read AuthorisationData, hand it to Logins and build the
 * reply in answer, which adds the signer's certificate data for a signature login. Login refusals
 * pass through storageChecked, which replaces any refusal reached while the storage's faults
 * changed with the retryable storage text.
 */
#include "LoginService.h"

#include "store/Database.h"

#include "engine/Clock.h"
#include "engine/LoginSignature.h"
#include "engine/Logins.h"
#include "engine/SessionKeys.h"

namespace exchange {

using wire::SoapValue;

namespace {

// Retryable: the terminal keeps trying at its pace.
QString storageUnavailableText()
{
    return QStringLiteral("Хранилище недоступно");
}

// A certificate's UTC times as TDateTime, the way the terminal reads them.
double utcDays(const QDateTime &utc)
{
    // Whole days since the epoch above, plus the time of day as a fraction: noon two days after it
    // gives 2 + 43200000 / 86400000 = 2.5.
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(utc.date())) + utc.time().msecsSinceStartOfDay() / 86400000.0;
}

SoapValue attributeList(const QString &name, const CertificateFacts::Attributes &attributes)
{
    using wire::contracts::DslClassesNs;
    // Each attribute pair becomes one TCertificateOIDRec item, with the first as OIDName and the
    // second as OIDValue; no attributes give an empty array.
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
    // Starting from the contract's empty record keeps every field it declares in the reply; the
    // fields matched by name below are filled, and any others keep their empty values.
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

// The idle limit goes from minutes to milliseconds in 64-bit arithmetic. Logins is given a
// reference to *m_signature, which exists already because m_signature is declared, and so
// constructed, before m_logins.
LoginService::LoginService(const ServiceConfig &config, Clock &clock)
    : m_config(config), m_clock(clock), m_signature(std::make_unique<LoginSignature>(config.signatureCaPem)),
      m_logins(std::make_unique<Logins>(clock, *m_signature, config.sessionIdleMinutes * 60000LL,
                                        config.signingTimeWindowSeconds))
{
}

LoginService::~LoginService() = default;

CallResult LoginService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx)
{
    CallResult r;
    if (op.name == QLatin1String("GetServerDateTime")) {
        ctx.outcome = QStringLiteral("ok");
        // The only operation answered without storage: the clock's current time as a Delphi
        // date-time decimal, with no parts.
        r.message = wire::makeResponse(contract(), op, SoapValue::decimal({}, wire::toDelphiDateTime(m_clock.now())), {});
        return r;
    }
    if (!ctx.db)
        return CallResult::faultOf(storageUnavailableText());
    if (op.name == QLatin1String("GetTempKey")) {
        // The key's lifetime goes from seconds to milliseconds; an empty key means none was issued
        // and is answered with a fault.
        const QString key = SessionKeys::issueOneTime(*ctx.db, m_clock.nowMs(), m_config.tempKeyLifetimeSeconds * 1000LL,
                                                      ctx.peer);
        if (key.isEmpty())
            return CallResult::faultOf(QStringLiteral("Не удалось выдать одноразовый ключ"));
        ctx.outcome = QStringLiteral("ok");
        r.message = wire::makeResponse(contract(), op, {}, {SoapValue::string(QStringLiteral("TempKey"), key)});
        return r;
    }
    // A refusal reached while the storage failed ("wrong password", "no such trader") would
    // be a false reason: the storage's failure is answered instead.
    const Database::Faults before = ctx.db->faults();
    const auto storageChecked = [&](CallResult r) {
        // Only refusals are replaced; a successful login stands even if the storage faulted
        // meanwhile.
        if (r.isFault && ctx.db->faults() != before) {
            ctx.outcome = QStringLiteral("fault: storage unavailable");
            return CallResult::faultOf(storageUnavailableText());
        }
        return r;
    };
    if (op.name == QLatin1String("LoginByPassword"))
        return storageChecked(loginByPassword(op, request, ctx));
    if (op.name == QLatin1String("LoginByElectronicSignature"))
        return storageChecked(loginBySignature(op, request, ctx));
    ctx.outcome = QStringLiteral("fault: not supported");
    return CallResult::faultOf(QStringLiteral("Операция не поддерживается"));
}

CallResult LoginService::loginByPassword(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                         CallContext &ctx)
{
    const SoapValue *auth = request.part(QStringLiteral("AuthorisationData"));
    // Without an AuthorisationData part both values are empty, and Logins decides how to refuse
    // them; present values are trimmed first.
    const QString login = auth ? auth->fieldText(QStringLiteral("Login")).trimmed() : QString();
    const QString digest = auth ? auth->fieldText(QStringLiteral("Password")).trimmed() : QString();
    return answer(op, ctx, m_logins->byPassword(*ctx.db, login, digest, ctx.peer));
}

CallResult LoginService::loginBySignature(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                          CallContext &ctx)
{
    const SoapValue *auth = request.part(QStringLiteral("AuthorisationData"));
    const QString tempKey = auth ? auth->fieldText(QStringLiteral("TempKey")).trimmed() : QString();
    const QString signature = auth ? auth->fieldText(QStringLiteral("TempKeySignature")).trimmed() : QString();
    return answer(op, ctx, m_logins->bySignature(*ctx.db, tempKey, signature, ctx.peer));
}

CallResult LoginService::answer(const wire::OperationInfo &op, CallContext &ctx, const LoginOutcome &o)
{
    // The logged outcome carries o.reason, while the client gets o.text, marked as a client or
    // server fault by clientFault.
    if (!o.ok) {
        ctx.outcome = QStringLiteral("fault: ") + o.reason;
        return CallResult::faultOf(o.text, o.clientFault);
    }
    // The trader is recorded on the call context only for a successful login.
    ctx.traderId = int(o.traderId);
    ctx.outcome = QStringLiteral("ok");
    // Built from the contract's empty record like signerData, so fields not matched below go out
    // empty; IDLanguage is always "ru".
    SoapValue user = wire::emptyValue(QStringLiteral("AuthorizedUserData"), wire::PartType::Record,
                                      wire::contracts::LoginClassesNs, QStringLiteral("TAuthorizedUserData"));
    for (SoapValue &f : user.children) {
        if (f.name == QLatin1String("SessionKey"))
            f.text = o.sessionKey;
        else if (f.name == QLatin1String("IDTrader"))
            f.text = QString::number(o.traderId);
        else if (f.name == QLatin1String("IDFirm"))
            f.text = QString::number(o.firmId);
        else if (f.name == QLatin1String("IDRole"))
            f.text = QString::number(o.role);
        else if (f.name == QLatin1String("IDLanguage"))
            f.text = QStringLiteral("ru");
    }
    QVector<SoapValue> parts{user};
    // Only an outcome that carries a checked signature adds SignerCertificateData as a second
    // part.
    if (o.signature)
        parts << signerData(*o.signature);
    CallResult r;
    r.message = wire::makeResponse(contract(), op, {}, parts);
    return r;
}

} // namespace exchange
