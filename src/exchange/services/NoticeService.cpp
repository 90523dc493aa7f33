/*
 * Answers a notice-board call: the caller's software id must be on the configured list, then the
 * notices live now for all programs or for that id are read newest first and returned one per line
 * with a true flag. Every refusal uses the same response shape, with a false flag and the reason
 * as text.
 */
#include "NoticeService.h"

#include "engine/Clock.h"
#include "store/Database.h"

namespace exchange {

using wire::SoapValue;

CallResult NoticeService::handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx)
{
    const SoapValue *req = request.part(QStringLiteral("Request"));
    const QString softwareId = req ? req->text.trimmed() : QString();
    CallResult r;
    // Every exit goes through this, so the call context's outcome and the response always agree.
    auto answer = [&](bool ok, const QString &text) {
        ctx.outcome = ok ? QStringLiteral("ok") : QStringLiteral("refused: ") + text;
        r.message = wire::makeResponse(contract(), op, SoapValue::boolean({}, ok),
                                       {SoapValue::string(QStringLiteral("Response"), text)});
        return r;
    };
    if (!m_config.softwareIds.contains(softwareId, Qt::CaseInsensitive))
        return answer(false, QStringLiteral("Программа не зарегистрирована на бирже"));
    if (!ctx.db)
        return answer(false, QStringLiteral("Объявления недоступны"));
    const qint64 now = m_clock.nowMs();
    // The same instant bounds both ends, and expiry is exclusive. An empty soft_id reaches every
    // program.
    const SqlResult q = ctx.db->exec(
        QStringLiteral("SELECT text FROM notices WHERE published_ms <= ? AND (expires_ms IS NULL OR expires_ms > ?) "
                       "AND (soft_id = '' OR UPPER(soft_id) = UPPER(?)) ORDER BY published_ms DESC, id DESC"),
        {now, now, softwareId});
    if (!q.ok)
        return answer(false, QStringLiteral("Объявления недоступны"));
    QStringList lines;
    for (const QVariantList &row : q.rows)
        lines << row.value(0).toString().simplified(); // one notice, one line
    return answer(true, lines.join(u'\n'));
}

} // namespace exchange
