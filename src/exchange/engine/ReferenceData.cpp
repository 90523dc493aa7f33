/*
 * Answers the terminal's reference-list requests by reading a ReferenceStore opened on the
 * sessions' database and turning each result into an Outcome. Most lists pass through listOf,
 * which tells a storage failure apart from an empty list. Grid captions and the trading side are
 * built directly instead. None of these calls look up a session, so a sessionId is passed to the
 * store as given.
 */
#include "ReferenceData.h"

namespace exchange {

namespace {

// A new store is built for each call; nothing is kept between calls.
ReferenceStore storeOf(Guard &g)
{
    return ReferenceStore(g.sessions().database());
}

template <class T>
Outcome<QVector<T>> listOf(const std::optional<QVector<T>> &rows, const char *emptyText)
{
    // A failed read and an empty list are told apart: the first is a Storage refusal with a shared
    // text, and the second is NotFound with the list's own text.
    if (!rows)
        return Refusal::of(refusal::Storage, "Ошибка чтения справочника");
    if (rows->isEmpty())
        return Refusal::of(refusal::NotFound, emptyText);
    return *rows;
}

} // namespace

Outcome<QVector<CurrencyRow>> ReferenceData::currencies(Guard &g)
{
    return listOf(storeOf(g).currencies(), "Валюты не найдены");
}

Outcome<QVector<CrossCourseRow>> ReferenceData::crossCourses(Guard &g, int sessionId)
{
    return listOf(storeOf(g).crossCourses(sessionId), "Кросс-курсы валют не найдены");
}

Outcome<QVector<CurrencyRow>> ReferenceData::sessionCurrencies(Guard &g, int sessionId)
{
    return listOf(storeOf(g).sessionCurrencies(sessionId), "Валюты сессии не найдены");
}

Outcome<QVector<NamedCode>> ReferenceData::marketTypes(Guard &g, int sessionId)
{
    return listOf(storeOf(g).marketTypes(sessionId), "Типы рынка не найдены");
}

Outcome<TradingSide> ReferenceData::tradingSide(Guard &g, int sessionId)
{
    TradingSide t;
    // Any side other than kBuyerSide, whatever the firm row holds, is reported as seller.
    t.side = g.sessions().firm(g.who().firmId).side == kBuyerSide ? kBuyerSide : kSellerSide;
    // Without its period types the terminal keeps its default refresh intervals.
    if (const auto types = g.sessions().periodTypes(sessionId)) {
        // Only period types 1 to 4 are passed on, and other types are dropped without a refusal.
        for (const PeriodType &p : *types)
            if (p.type >= 1 && p.type <= 4)
                t.refresh.append({p.type, p.refreshSec});
    }
    return t;
}

Outcome<QVector<ClientRow>> ReferenceData::ownClients(Guard &g)
{
    // Scoped by the caller's firm id, not by a session.
    return listOf(storeOf(g).clients(g.who().firmId), "Клиенты не найдены");
}

Outcome<QVector<BranchRow>> ReferenceData::ownBranches(Guard &g)
{
    return listOf(storeOf(g).branches(g.who().firmId), "Филиалы не найдены");
}

Outcome<QVector<NamedCode>> ReferenceData::gridCaptions(Guard &g)
{
    // An empty caption list is returned as a success; only a failed read is refused.
    const auto rows = storeOf(g).gridCaptions();
    if (!rows)
        return Refusal::of(refusal::Storage, "Ошибка чтения справочника");
    return *rows;
}

Outcome<QVector<FormCaptionRow>> ReferenceData::formCaptions(Guard &g)
{
    return listOf(storeOf(g).formCaptions(), "Подписи полей не найдены");
}

Outcome<QVector<NamedId>> ReferenceData::deliveryConditions(Guard &g)
{
    return listOf(storeOf(g).deliveryConditions(), "Условия поставки не найдены");
}

Outcome<QVector<DeliveryPeriodRow>> ReferenceData::deliveryPeriods(Guard &g)
{
    return listOf(storeOf(g).deliveryPeriods(), "Сроки поставки не найдены");
}

Outcome<QVector<NamedId>> ReferenceData::volumes(Guard &g)
{
    return listOf(storeOf(g).volumes(), "Объемы поставки не найдены");
}

Outcome<QVector<PaymentMomentRow>> ReferenceData::paymentMoments(Guard &g)
{
    return listOf(storeOf(g).paymentMoments(), "Моменты оплаты не найдены");
}

Outcome<QVector<PaymentConditionRow>> ReferenceData::paymentConditions(Guard &g)
{
    return listOf(storeOf(g).paymentConditions(), "Условия оплаты не найдены");
}

} // namespace exchange
