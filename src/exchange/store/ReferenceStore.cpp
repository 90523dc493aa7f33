/*
 * Reads the reference lists the terminal needs. Each method runs one SELECT through Database::exec
 * and hands the result to rowsOf with a function that maps one row into a struct. rowsOf returns
 * nullopt when the statement failed and an empty vector when it matched nothing, so callers can
 * tell a storage error from an empty list. Global lists come straight from their tables. Session
 * lists join through session_currencies, cross_courses and session_market_types, and client and
 * branch lists are filtered by firm. Most ORDER BY clauses end on the table's key, so rows with
 * equal sort_order still come back in a fixed order.
 */
#include "ReferenceStore.h"

#include "Database.h"

namespace exchange {

namespace {

// Every row of the statement made into a T by `from`; nullopt on a storage error.
template <class T, class From>
std::optional<QVector<T>> rowsOf(const SqlResult &q, From from)
{
    if (!q.ok)
        return std::nullopt;
    // Reserving the row count up front means the append loop never reallocates.
    QVector<T> all;
    all.reserve(q.size());
    for (const QVariantList &r : q.rows)
        all.append(from(r));
    return all;
}

CurrencyRow currencyFrom(const QVariantList &r)
{
    // Positions follow CurrencyRow's field order: code, English name, decimals, national,
    // preferred, name. Both currency SELECTs list their columns in that order. QList::value gives
    // a default QVariant past the end, so a short row reads as zeros and empty strings instead of
    // failing.
    return {r.value(0).toInt(),  r.value(1).toString(), r.value(2).toInt(),
            r.value(3).toInt(),  r.value(4).toInt(),    r.value(5).toString()};
}

NamedCode namedCodeFrom(const QVariantList &r)
{
    // Shared by grid captions and market types: the first selected column becomes code and the
    // second becomes name.
    return {r.value(0).toString(), r.value(1).toString()};
}

NamedId namedIdFrom(const QVariantList &r)
{
    // Shared by delivery conditions (terms), volumes (description) and finance sources (name):
    // whichever text column is selected second fills name.
    return {r.value(0).toLongLong(), r.value(1).toString()};
}

} // namespace

std::optional<QVector<CurrencyRow>> ReferenceStore::currencies()
{
    // Ordered by the global sort_order, with code breaking ties.
    return rowsOf<CurrencyRow>(m_db.exec(QStringLiteral("SELECT code, name_eng, decimals, is_national, is_preferred, "
                                                        "name FROM currencies ORDER BY sort_order, code")),
                               currencyFrom);
}

std::optional<QVector<CurrencyRow>> ReferenceStore::sessionCurrencies(int sessionId)
{
    // Lists only the currencies attached to the session. is_preferred and the order come from
    // session_currencies, so one currency can be preferred in one session and not in another.
    return rowsOf<CurrencyRow>(m_db.exec(QStringLiteral("SELECT c.code, c.name_eng, c.decimals, c.is_national, "
                                                        "s.is_preferred, c.name FROM session_currencies s "
                                                        "JOIN currencies c ON c.code = s.currency_code "
                                                        "WHERE s.session_id = ? ORDER BY s.sort_order, c.code"),
                                         {sessionId}),
                               currencyFrom);
}

std::optional<QVector<CrossCourseRow>> ReferenceStore::crossCourses(int sessionId)
{
    // currencies is joined twice, once for each side, so each course names both currencies by
    // name_eng rather than by code. Rows are ordered by the sort_order of the incoming side, then
    // of the outgoing side.
    return rowsOf<CrossCourseRow>(
        m_db.exec(QStringLiteral("SELECT ci.name_eng, co.name_eng, k.count_in, k.count_out "
                                 "FROM cross_courses k JOIN currencies ci ON ci.code = k.val_in "
                                 "JOIN currencies co ON co.code = k.val_out WHERE k.session_id = ? "
                                 "ORDER BY ci.sort_order, co.sort_order"),
                  {sessionId}),
        [](const QVariantList &r) {
            // count_in and count_out are read as doubles, the same type as the columns.
            return CrossCourseRow{r.value(0).toString(), r.value(1).toString(), r.value(2).toDouble(),
                                  r.value(3).toDouble()};
        });
}

std::optional<QVector<NamedCode>> ReferenceStore::marketTypes(int sessionId)
{
    // Only market types enabled for this session are returned, in their global sort_order with
    // code as tie-break.
    return rowsOf<NamedCode>(m_db.exec(QStringLiteral("SELECT m.code, m.name FROM session_market_types s "
                                                      "JOIN market_types m ON m.code = s.market_type "
                                                      "WHERE s.session_id = ? ORDER BY m.sort_order, m.code"),
                                       {sessionId}),
                             namedCodeFrom);
}

std::optional<QVector<ClientRow>> ReferenceStore::clients(qint64 firmId)
{
    // is_own DESC puts the firm's own client (is_own 1) ahead of the others, which then follow in
    // id order.
    return rowsOf<ClientRow>(m_db.exec(QStringLiteral("SELECT id, name, is_resident FROM clients WHERE firm_id = ? "
                                                      "ORDER BY is_own DESC, id"),
                                       {firmId}),
                             [](const QVariantList &r) {
                                 // is_resident is carried as the int resident; the column defaults
                                 // to 1.
                                 return ClientRow{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toInt()};
                             });
}

std::optional<QVector<BranchRow>> ReferenceStore::branches(qint64 firmId)
{
    // Branches belong to clients, so the firm filter goes through clients. Ordering by client_id
    // first keeps each client's branches together.
    return rowsOf<BranchRow>(m_db.exec(QStringLiteral("SELECT b.client_id, b.id, b.name_short FROM branches b "
                                                      "JOIN clients c ON c.id = b.client_id WHERE c.firm_id = ? "
                                                      "ORDER BY b.client_id, b.id"),
                                       {firmId}),
                             [](const QVariantList &r) {
                                 return BranchRow{r.value(0).toLongLong(), r.value(1).toLongLong(),
                                                  r.value(2).toString()};
                             });
}

std::optional<QVector<NamedCode>> ReferenceStore::gridCaptions()
{
    // Ordered by sort_order, then grid_key.
    return rowsOf<NamedCode>(
        m_db.exec(QStringLiteral("SELECT grid_key, caption FROM grid_captions ORDER BY sort_order, grid_key")),
        namedCodeFrom);
}

std::optional<QVector<FormCaptionRow>> ReferenceStore::formCaptions()
{
    // Captions of every template come in one list, grouped by template and then ordered within
    // each template.
    return rowsOf<FormCaptionRow>(m_db.exec(QStringLiteral("SELECT template_id, field_key, caption FROM form_captions "
                                                           "ORDER BY template_id, sort_order, field_key")),
                                  [](const QVariantList &r) {
                                      return FormCaptionRow{r.value(0).toInt(), r.value(1).toString(),
                                                            r.value(2).toString()};
                                  });
}

std::optional<QVector<NamedId>> ReferenceStore::deliveryConditions()
{
    // The terms column fills NamedId::name.
    return rowsOf<NamedId>(
        m_db.exec(QStringLiteral("SELECT id, terms FROM delivery_conditions ORDER BY sort_order, id")), namedIdFrom);
}

std::optional<QVector<DeliveryPeriodRow>> ReferenceStore::deliveryPeriods()
{
    return rowsOf<DeliveryPeriodRow>(
        m_db.exec(QStringLiteral("SELECT id, term, is_long_term, period FROM delivery_periods ORDER BY sort_order, id")),
        [](const QVariantList &r) {
            // is_long_term is read as the int longTerm; period is text and defaults to empty in
            // the table.
            return DeliveryPeriodRow{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toInt(),
                                     r.value(3).toString()};
        });
}

std::optional<QVector<NamedId>> ReferenceStore::volumes()
{
    // The volume's description fills name; there is no sort_order, so rows come in id order.
    return rowsOf<NamedId>(m_db.exec(QStringLiteral("SELECT id, description FROM volumes ORDER BY id")), namedIdFrom);
}

std::optional<QVector<PaymentMomentRow>> ReferenceStore::paymentMoments()
{
    return rowsOf<PaymentMomentRow>(
        m_db.exec(QStringLiteral("SELECT id, name, sign_type_day FROM payment_moments ORDER BY id")),
        [](const QVariantList &r) {
            // sign_type_day is read as the int typeDay.
            return PaymentMomentRow{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toInt()};
        });
}

std::optional<QVector<PaymentConditionRow>> ReferenceStore::paymentConditions()
{
    // The two moment ids are nullable in the table; COALESCE turns NULL into 0, the value
    // PaymentConditionRow documents as none.
    return rowsOf<PaymentConditionRow>(
        m_db.exec(QStringLiteral("SELECT id, volume_id, payment_type, COALESCE(moment_prepayment_id, 0), "
                                 "COALESCE(moment_delay_id, 0) FROM payment_conditions ORDER BY id")),
        [](const QVariantList &r) {
            return PaymentConditionRow{r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toInt(),
                                       r.value(3).toLongLong(), r.value(4).toLongLong()};
        });
}

std::optional<QVector<NamedId>> ReferenceStore::financeSources()
{
    // Ordered by sort_order with id as tie-break.
    return rowsOf<NamedId>(m_db.exec(QStringLiteral("SELECT id, name FROM finance_sources ORDER BY sort_order, id")),
                           namedIdFrom);
}

} // namespace exchange
