/*
 * Answers the update service: it checks a terminal's version against the configured newest one and
 * hands out the download link, both only for software ids listed in the configuration. Every
 * answer carries a result plus strErrMsg and iErrCode, built by one local helper that also sets
 * the call outcome.
 */
#include "UpdateService.h"

namespace exchange {

using wire::SoapValue;

int UpdateService::compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(u'.');
    const QStringList pb = b.trimmed().split(u'.');
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const int x = pa.value(i).toInt();
        const int y = pb.value(i).toInt();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

CallResult UpdateService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                 CallContext &ctx)
{
    auto text = [&request](const char *name) {
        const SoapValue *v = request.part(QLatin1String(name));
        return v ? v->text.trimmed() : QString();
    };
    CallResult r;
    auto answer = [&](const SoapValue &result, const QString &msg, int code) {
        // Only code 1 is logged as a refusal; code 2 (outdated) is logged as "ok, code 2".
        ctx.outcome = code == 1 ? QStringLiteral("refused: ") + msg : QStringLiteral("ok, code %1").arg(code);
        r.message = wire::makeResponse(contract(), op, result,
                                       {SoapValue::string(QStringLiteral("strErrMsg"), msg),
                                        SoapValue::integer(QStringLiteral("iErrCode"), code)});
        return r;
    };
    // The software id must match a configured id, ignoring case.
    const bool known = m_config.softwareIds.contains(text("strSoftwareID"), Qt::CaseInsensitive);
    if (op.name == QLatin1String("CheckVersionNew")) {
        if (!known)
            return answer(SoapValue::integer({}, 1), QStringLiteral("Программа не зарегистрирована на бирже"), 1);
        const QString version = text("strVersion");
        if (version.isEmpty())
            return answer(SoapValue::integer({}, 1), QStringLiteral("Не указана версия программы"), 1);
        // Only an older version counts as outdated; a version newer than the configured one
        // answers 0, like an equal one.
        if (compareVersions(version, m_config.newestVersion) < 0)
            return answer(SoapValue::integer({}, 2), m_config.newestVersion, 2);
        return answer(SoapValue::integer({}, 0), QString(), 0);
    }
    if (op.name == QLatin1String("GetDownloadLinkNew")) {
        if (!known)
            return answer(SoapValue::string({}, QString()), QStringLiteral("Программа не зарегистрирована на бирже"), 1);
        if (m_config.downloadLink.isEmpty())
            return answer(SoapValue::string({}, QString()), QStringLiteral("Ссылка для загрузки не задана"), 1);
        return answer(SoapValue::string({}, m_config.downloadLink), QString(), 0);
    }
    // The module-name variants belong to older terminals.
    const SoapValue none = op.result.type == wire::PartType::Int ? SoapValue::integer({}, 1) : SoapValue::string({}, {});
    return answer(none, QStringLiteral("Операция не поддерживается"), 1);
}

} // namespace exchange
