/*
 * Reads and changes the deposits of a session. page builds one filtered WHERE clause with its
 * parameters and runs it twice: once for the total count and once for the ordered page.
 * setControl, excluded and setExcluded each run a single statement keyed by session, or by
 * session, firm and client.
 */
#include "DepositStore.h"

#include "Database.h"

namespace exchange {

std::optional<DepositPage> DepositStore::page(int sessionId, const DepositFilter &f)
{
    const SqlDriver drv = m_db.driver();
    // The firm filter has its own switch parameter: with onlyFirm 0 the flag is 0, "? = 0" holds
    // for every row, and the firm id beside it is never compared.
    QString where = QStringLiteral("d.session_id = ? AND (? = 0 OR d.firm_id = ?)");
    QVariantList params{sessionId, f.onlyFirm > 0 ? 1 : 0, f.onlyFirm};
    if (!f.firmName.isEmpty()) {
        where += QStringLiteral(" AND ") + SqlDialect::containsCondition(drv, QStringLiteral("f.name_sh"));
        // Each name filter appends its condition and its pattern together, so placeholders and
        // params stay in the same order.
        params << SqlDialect::containsPattern(drv, f.firmName);
    }
    if (!f.clientName.isEmpty()) {
        where += QStringLiteral(" AND ") + SqlDialect::containsCondition(drv, QStringLiteral("c.name"));
        params << SqlDialect::containsPattern(drv, f.clientName);
    }
    const QString from = QStringLiteral("FROM deposits d JOIN firms f ON f.id = d.firm_id JOIN clients c ON c.id = "
                                        "d.client_id JOIN currencies k ON k.code = d.currency_code WHERE ")
                         + where;
    const SqlResult total = m_db.exec(QStringLiteral("SELECT COUNT(*) ") + from, params);
    QVariantList pageParams = params;
    // first is 1-based: first 31 with count 30 gives LIMIT 30 OFFSET 30, which is rows 31 to 60 of
    // the ordering.
    pageParams << f.count << f.first - 1;
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT d.firm_id, f.name_sh, d.client_id, c.name, k.name_eng, k.decimals, d.full_amount, "
                       "d.free_amount, d.locked_amount, d.excluded ")
            + from + QStringLiteral(" ORDER BY f.name_sh, c.name, d.client_id LIMIT ? OFFSET ?"),
        pageParams);
    // Both statements must succeed; a page is never returned without its total, nor a total
    // without its page.
    if (!total.ok || !q.ok)
        return std::nullopt;
    DepositPage page;
    page.total = total.scalar().toInt();
    for (const QVariantList &v : q.rows) {
        DepositRow r;
        r.firmId = v.at(0).toLongLong();
        r.firmName = v.at(1).toString();
        r.clientId = v.at(2).toLongLong();
        r.clientName = v.at(3).toString();
        r.currencyName = v.at(4).toString();
        r.decimals = v.at(5).toInt();
        r.fullUnits = v.at(6).toLongLong();
        r.freeUnits = v.at(7).toLongLong();
        r.lockedUnits = v.at(8).toLongLong();
        r.excluded = v.at(9).toInt() != 0;
        page.rows << r;
    }
    return page;
}

bool DepositStore::setControl(int sessionId, bool on)
{
    return m_db.exec(QStringLiteral("UPDATE sessions SET need_control_deposit = ? WHERE id = ?"), {on ? 1 : 0, sessionId})
        .ok;
}

std::optional<int> DepositStore::excluded(int sessionId, qint64 firmId, qint64 clientId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT excluded FROM deposits WHERE session_id = ? AND firm_id = ? AND client_id = ?"),
        {sessionId, firmId, clientId});
    if (!q.ok)
        return std::nullopt;
    // An empty result means the session holds no deposit for that firm's client, and -1 keeps this
    // apart from 0 (not excluded).
    return q.isEmpty() ? -1 : q.scalar().toInt();
}

std::optional<int> DepositStore::setExcluded(int sessionId, qint64 firmId, qint64 clientId, bool excluded)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("UPDATE deposits SET excluded = ? WHERE session_id = ? AND firm_id = ? AND client_id = ?"),
        {excluded ? 1 : 0, sessionId, firmId, clientId});
    if (!q.ok)
        return std::nullopt;
    return q.rowsAffected;
}

} // namespace exchange
