#include "ReferenceData.h"

#include "Refusals.h"
#include "services/TradingService.h"
#include "store/Database.h"

#include "WireText.h"

namespace exchange {

namespace {

// One record per row; `names` are the answer's field names in column order.
TradeAnswer listAnswer(const SqlResult &q, const QStringList &names, const char *emptyText)
{
    if (!q.ok)
        return TradeAnswer::refused(QStringLiteral("Ошибка чтения справочника"), refusal::Storage);
    if (q.isEmpty())
        return TradeAnswer::refused(QString::fromUtf8(emptyText), refusal::NotFound);
    wire::AnswerWriter w;
    for (const QVariantList &row : q.rows) {
        for (int c = 0; c < names.size(); ++c) {
            const QVariant &v = row.value(c);
            w.field(names[c], v.userType() == QMetaType::Double ? wire::formatDecimal(v.toDouble()) : v.toString());
        }
        w.endRecord();
    }
    return TradeAnswer::ok(w.text());
}

int sessionOf(const TradeRequest &r)
{
    return r.args.intValue(QStringLiteral("ID_SESSION"), -1);
}

const QStringList kCurrencyFields{QStringLiteral("CODE_VAL"), QStringLiteral("VAL_NAME_ENG"), QStringLiteral("PRECISION"),
                                  QStringLiteral("IS_NATIONAL_CURRENCY"), QStringLiteral("IS_PREFFERED"),
                                  QStringLiteral("VAL_NAME")};

TradeAnswer allCurrency(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT code, name_eng, decimals, is_national, is_preferred, name "
                                               "FROM currencies ORDER BY sort_order, code")),
                      kCurrencyFields, "Валюты не найдены");
}

TradeAnswer crossCourses(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT ci.name_eng, co.name_eng, k.count_in, k.count_out "
                                               "FROM cross_courses k JOIN currencies ci ON ci.code = k.val_in "
                                               "JOIN currencies co ON co.code = k.val_out WHERE k.session_id = ? "
                                               "ORDER BY ci.sort_order, co.sort_order"),
                                {sessionOf(r)}),
                      {QStringLiteral("VAL_IN"), QStringLiteral("VAL_OUT"), QStringLiteral("COUNT_IN"),
                       QStringLiteral("COUNT_OUT")},
                      "Кросс-курсы валют не найдены");
}

TradeAnswer sessionCurrency(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT c.code, c.name_eng, c.decimals, c.is_national, "
                                               "s.is_preferred, c.name FROM session_currencies s "
                                               "JOIN currencies c ON c.code = s.currency_code "
                                               "WHERE s.session_id = ? ORDER BY s.sort_order, c.code"),
                                {sessionOf(r)}),
                      kCurrencyFields, "Валюты сессии не найдены");
}

TradeAnswer marketTypes(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT m.code, m.name FROM session_market_types s "
                                               "JOIN market_types m ON m.code = s.market_type "
                                               "WHERE s.session_id = ? ORDER BY m.sort_order, m.code"),
                                {sessionOf(r)}),
                      {QStringLiteral("ID_MARKET_TYPE"), QStringLiteral("MARKET_TYPE_NAME")},
                      "Типы рынка не найдены");
}

TradeAnswer salerBuyerState(const TradeRequest &r)
{
    const int side = r.db.exec(QStringLiteral("SELECT side FROM firms WHERE id = ?"), {r.who.firmId}).scalar().toInt();
    wire::AnswerWriter w;
    w.field(QStringLiteral("BUYER_STATE"), side == 1 ? 1 : 2);
    const SqlResult q = r.db.exec(QStringLiteral("SELECT type_period, refresh_sec FROM session_period_types "
                                                 "WHERE session_id = ? AND type_period BETWEEN 1 AND 4"),
                                  {sessionOf(r)});
    for (const QVariantList &row : q.rows)
        w.field(QStringLiteral("PERIOD") + row.value(0).toString(), row.value(1).toInt());
    return TradeAnswer::ok(w.text());
}

// The caller's own clients (their firm's).
TradeAnswer buyerClients(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT id, name, is_resident FROM clients WHERE firm_id = ? "
                                               "ORDER BY is_own DESC, id"),
                                {r.who.firmId}),
                      {QStringLiteral("ID_CLIENT"), QStringLiteral("NAME_CLIENT"), QStringLiteral("IS_REZIDENT")},
                      "Клиенты не найдены");
}

TradeAnswer branches(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT b.client_id, b.id, b.name_short FROM branches b "
                                               "JOIN clients c ON c.id = b.client_id WHERE c.firm_id = ? "
                                               "ORDER BY b.client_id, b.id"),
                                {r.who.firmId}),
                      {QStringLiteral("ID_CLIENT"), QStringLiteral("ID_FIRM_BRANCH"), QStringLiteral("NAME_SHORT")},
                      "Филиалы не найдены");
}

// Keys and captions alternate in one record: the terminal splits the answer at DEL only.
TradeAnswer gridCaptions(const TradeRequest &r)
{
    const SqlResult q = r.db.exec(QStringLiteral("SELECT grid_key, caption FROM grid_captions ORDER BY sort_order, grid_key"));
    if (!q.ok)
        return TradeAnswer::refused(QStringLiteral("Ошибка чтения справочника"), refusal::Storage);
    QStringList items;
    for (const QVariantList &row : q.rows) {
        items << QStringLiteral("NAME_FIELD=") + row.value(0).toString()
              << QStringLiteral("CAPTION=") + row.value(1).toString();
    }
    return TradeAnswer::ok(items.join(QChar(wire::kDel)));
}

TradeAnswer formCaptions(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT template_id, field_key, caption FROM form_captions "
                                               "ORDER BY template_id, sort_order, field_key")),
                      {QStringLiteral("ID_TEMPLATE"), QStringLiteral("NAME_FIELD"), QStringLiteral("CAPTION")},
                      "Подписи полей не найдены");
}

TradeAnswer delivery(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT terms, id FROM delivery_conditions ORDER BY sort_order, id")),
                      {QStringLiteral("DELIVERY_TERMS"), QStringLiteral("STAT_DELIV")}, "Условия поставки не найдены");
}

TradeAnswer deliveryPeriods(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT id, term, is_long_term, period FROM delivery_periods "
                                               "ORDER BY sort_order, id")),
                      {QStringLiteral("ID_TERM"), QStringLiteral("TERM"), QStringLiteral("SIGN_LONGTIME_DEAL"),
                       QStringLiteral("PERIOD")},
                      "Сроки поставки не найдены");
}

TradeAnswer volumes(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT id, description FROM volumes ORDER BY id")),
                      {QStringLiteral("ID_VOLUME"), QStringLiteral("VOLUME_DESC")}, "Объемы поставки не найдены");
}

TradeAnswer paymentMoments(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT id, name, sign_type_day FROM payment_moments ORDER BY id")),
                      {QStringLiteral("ID_PAYMENT_MOMENT"), QStringLiteral("PAYMENT_MOMENT"),
                       QStringLiteral("SIGN_TYPE_DAY")},
                      "Моменты оплаты не найдены");
}

TradeAnswer paymentConditions(const TradeRequest &r)
{
    return listAnswer(r.db.exec(QStringLiteral("SELECT id, volume_id, payment_type, COALESCE(moment_prepayment_id, 0), "
                                               "COALESCE(moment_delay_id, 0) FROM payment_conditions ORDER BY id")),
                      {QStringLiteral("ID_PAYMENT_CONDITION"), QStringLiteral("ID_VOLUME"),
                       QStringLiteral("ID_PAYMENT_TYPE"), QStringLiteral("ID_MOMENT_PREPAYMENT"),
                       QStringLiteral("ID_MOMENT_DELAY")},
                      "Условия оплаты не найдены");
}

} // namespace

void ReferenceData::registerHandlers(TradingService &s)
{
    s.add(QStringLiteral("GetAllCurrency"), allCurrency);
    s.add(QStringLiteral("GetAllKurVal"), crossCourses);
    s.add(QStringLiteral("GetSessionCurrency"), sessionCurrency);
    s.add(QStringLiteral("GetDealsTypeMarket"), marketTypes);
    s.add(QStringLiteral("GetSalerBuyerState"), salerBuyerState);
    s.add(QStringLiteral("GetBuyerClients"), buyerClients);
    s.add(QStringLiteral("GetBranchesList"), branches);
    s.add(QStringLiteral("GetNameGridField"), gridCaptions);
    s.add(QStringLiteral("GetNameFormField"), formCaptions);
    s.add(QStringLiteral("GetAllDelivery"), delivery);
    s.add(QStringLiteral("GetAllDeliveryPeriod"), deliveryPeriods);
    s.add(QStringLiteral("GetVolumes"), volumes);
    s.add(QStringLiteral("GetPaymentMoments"), paymentMoments);
    s.add(QStringLiteral("GetPaymentConditions"), paymentConditions);
}

} // namespace exchange
