/*
 * Answers the terminal's request for where its services are. A caller whose SoftwareID is not
 * among the configured ids gets false with a refusal text in Msg. The id is trimmed and compared
 * case-insensitively. Any other caller gets true, the configured menu caption, an empty Msg and a
 * tab-separated Paths list.
 */
#include "PathLoaderService.h"

namespace exchange {

using wire::SoapValue;

CallResult PathLoaderService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request,
                                     CallContext &ctx)
{
    const SoapValue *sw = request.part(QStringLiteral("SoftwareID"));
    // A request without a SoftwareID part reads as an empty id and goes through the same check.
    const QString softwareId = sw ? sw->text.trimmed() : QString();
    CallResult r;
    if (!m_config.softwareIds.contains(softwareId, Qt::CaseInsensitive)) {
        ctx.outcome = QStringLiteral("refused: unknown software id");
        r.message = wire::makeResponse(contract(), op, SoapValue::boolean({}, false),
                                       {SoapValue::string(QStringLiteral("Msg"),
                                                          QStringLiteral("Программа не зарегистрирована на бирже"))});
        return r;
    }
    // Trading, update, login and notice services all live behind this one address.
    const QString base = m_config.publicUrl;
    const QString paths = QStringList{base, base, base, base}.join(u'\t');
    ctx.outcome = QStringLiteral("ok");
    r.message = wire::makeResponse(contract(), op, SoapValue::boolean({}, true),
                                   {SoapValue::string(QStringLiteral("Menu"), m_config.menuCaption),
                                    SoapValue::string(QStringLiteral("Paths"), paths),
                                    SoapValue::string(QStringLiteral("Msg"), QString())});
    return r;
}

} // namespace exchange
