// "audit": the audit trail for the operator, as a text table or as RFC 4180 CSV.

#include "OperatorCommands.h"

#include "store/AuditStore.h"
#include "store/DatabasePool.h"

#include <QDateTime>

#include <climits>

namespace exchange {

namespace {

// The number of rows fetched per read, so a long trail is never held in memory at once.
constexpr int kPage = 500;

// A CSV field: quoted when it holds a separator, a quote or a line break; quotes doubled.
QString csvField(const QString &text)
{
    // A plain value passes unchanged. a,b becomes "a,b", and say "hi" becomes "say ""hi""", with
    // the whole field wrapped in quotes.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

// A table cell stays on its line and in its column.
QString textCell(QString text)
{
    // Other_Control includes tab, CR and LF. A tab inside a value would otherwise shift the
    // columns, and a line break would split the row.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

QString utcTime(qint64 ms)
{
    // An epoch time of 0 prints as 1970-01-01T00:00:00.000Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

int OperatorCommands::auditList(const QStringList &args, const QString &dbUrl)
{
    AuditFilter filter;
    bool csv = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // If a valued option is the last argument, it has no value. It then falls through to the
        // final branch and prints the usage.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--csv")) {
            csv = true;
        } else if (a == QLatin1String("--session") && hasValue) {
            bool ok = false;
            filter.sessionId = args.at(++i).toInt(&ok);
            // Text that is not a number is refused, and so are 0 and negative numbers.
            if (!ok || filter.sessionId < 1) {
                printError(QStringLiteral("--session: a session number from 1"));
                return 2;
            }
        } else if (a == QLatin1String("--since") && hasValue) {
            const QString text = args.at(++i).trimmed();
            QDateTime since = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!since.isValid())
                since = QDateTime::fromString(text, Qt::ISODate);
            if (text.size() > 40 || !since.isValid()) {
                printError(QStringLiteral("--since: an ISO time such as 2026-03-01T09:00:00Z (UTC without an offset)"));
                return 2;
            }
            // A time without a zone is read as UTC, as the trail's own times are written.
            if (since.timeSpec() == Qt::LocalTime)
                since.setTimeSpec(Qt::UTC);
            // Stored as milliseconds since the epoch, the same unit as each record's atMs.
            filter.sinceMs = since.toMSecsSinceEpoch();
        } else {
            printError(usage());
            return 2;
        }
    }

    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    // openMigrated has already printed the reason.
    if (!pool)
        return 1;
    AuditStore store(*pool->forThisThread());
    const QStringList header{QStringLiteral("id"),     QStringLiteral("time"),   QStringLiteral("session"),
                             QStringLiteral("actor"),  QStringLiteral("role"),   QStringLiteral("address"),
                             QStringLiteral("action"), QStringLiteral("object"), QStringLiteral("before"),
                             QStringLiteral("after")};
    // RFC 4180 ends every record with CRLF; print() adds the LF.
    const QString csvEnd = QStringLiteral("\r");
    // The header is printed before the first read, so an empty trail still gives one header line.
    print(csv ? header.join(u',') + csvEnd : header.join(u'\t'));
    // Holds the id of the last printed row. It is passed back to read as the place to continue
    // from.
    qint64 after = 0;
    for (;;) {
        const auto rows = store.read(filter, after, kPage);
        // A failed read after some pages gives status 1, and the rows already printed remain in
        // the output.
        if (!rows) {
            printError(QStringLiteral("the audit trail cannot be read"));
            return 1;
        }
        for (const AuditRecord &r : *rows) {
            const QStringList cells{QString::number(r.id),
                                    utcTime(r.atMs),
                                    r.sessionId > 0 ? QString::number(r.sessionId) : QString(),
                                    r.actorLogin,
                                    QString::number(r.actorRole),
                                    r.clientAddress,
                                    r.action,
                                    r.object,
                                    r.before,
                                    r.after};
            QStringList line;
            for (const QString &c : cells)
                line << (csv ? csvField(c) : textCell(c));
            print(csv ? line.join(u',') + csvEnd : line.join(u'\t'));
            after = r.id;
        }
        // A short page ends the listing. With exactly 1000 rows the reads return 500, 500 and then
        // 0, and that last empty page ends it.
        if (rows->size() < kPage)
            return 0;
    }
}

} // namespace exchange
