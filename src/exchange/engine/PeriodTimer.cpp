/*
 * Derives a period's elapsed and remaining time from its stored consumed time plus the stretch
 * since it last started. It also converts second counts to and from h:mm:ss text.
 */
#include "PeriodTimer.h"

#include <QStringList>

namespace exchange {

qint64 elapsedMs(const PeriodRow &p, qint64 nowMs)
{
    qint64 e = p.consumedMs;
    // Only an active, started period adds the stretch since startedAtMs. A clock behind the start
    // adds nothing, so elapsed never drops below consumedMs.
    if (p.state == period::Active && p.startedAtMs > 0 && nowMs > p.startedAtMs)
        e += nowMs - p.startedAtMs;
    return e;
}

qint64 remainingMs(const PeriodRow &p, qint64 nowMs)
{
    if (p.state == period::Finished)
        return 0;
    // For example, a 300 s period with 120000 ms consumed that has been active for 60000 ms has
    // 300000 - 180000 = 120000 ms left; an overrun is clamped to 0.
    const qint64 r = p.lengthSec * 1000 - elapsedMs(p, nowMs);
    return r > 0 ? r : 0;
}

bool hasRunOut(const PeriodRow &p, qint64 nowMs)
{
    return p.state == period::Active && remainingMs(p, nowMs) == 0;
}

QString formatHms(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 s gives "01:02:05"; hours above 99 keep all their digits.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

qint64 parseHms(const QString &text)
{
    QString t = text.trimmed();
    // Only the text after the last blank is parsed, which drops a date in front.
    const int blank = t.lastIndexOf(u' ');
    if (blank >= 0)
        t = t.mid(blank + 1);
    const QStringList parts = t.split(u':');
    if (parts.size() != 3)
        return -1;
    bool okH = false, okM = false, okS = false;
    const qint64 h = parts[0].toLongLong(&okH);
    const int m = parts[1].toInt(&okM);
    const int s = parts[2].toInt(&okS);
    // Minutes and seconds must be exactly two digits and at most 59, so "1:2:05" is refused and
    // "1:02:05" gives 3725.
    if (!okH || !okM || !okS || h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || parts[1].size() != 2
        || parts[2].size() != 2)
        return -1;
    return h * 3600 + m * 60 + s;
}

} // namespace exchange
