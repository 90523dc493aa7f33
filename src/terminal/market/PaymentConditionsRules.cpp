/*
 * Decides, for the payment-condition dialog, which volumes and moments the flat reference lists
 * allow. It also turns the edited form into a wording request, a save check and a saved record.
 * The condition table is read as five-field rows: field 1 is the volume, 2 the payment type, 3 the
 * prepayment moment and 4 the delay moment. A moment is offered only when a row matches the
 * current volume and type and, for delays, the prepayment moment. The refill methods keep the
 * form's moments consistent with those rows and must run before updateDayKind, which reads the
 * chosen moment.
 */
#include "PaymentConditionsRules.h"

#include "common/Records.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

namespace terminal {

namespace {

// An empty or unreadable id counts as "none".
int idOf(const QString &text)
{
    // Spaces are trimmed before parsing; e.g. " 7 " gives 7, and "" or "x" gives -1.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// The rules always select the first allowed item, or -1 when the table allows none.
int selectedOrNone(const ComboItems &items)
{
    return items.isEmpty() ? -1 : items.first().id;
}

} // namespace

PaymentConditionsRules::PaymentConditionsRules(const QStringList &volumes, const QStringList &moments,
                                               const QStringList &conditions)
    : m_volumes(volumes), m_moments(moments), m_conditions(conditions)
{
}

// E.g. 100 or more gives 1, 1..99 gives 2, and 0 or below gives 3.
int PaymentConditionsRules::paymentType(int prepaid)
{
    if (prepaid >= 100)
        return 1;
    return prepaid > 0 ? 2 : 3;
}

ComboItems PaymentConditionsRules::volumeItems() const
{
    ComboItems items;
    // Pairs are id then description. A trailing unpaired entry is ignored; e.g. five entries give
    // two items.
    for (int i = 0; i + 1 < m_volumes.size(); i += 2)
        items.append({m_volumes.at(i + 1), idOf(m_volumes.at(i))});
    return items;
}

int PaymentConditionsRules::conditionField(int record, int field) const
{
    // Row r occupies entries r*5 to r*5+4. conditionCount rounds down, so a partial last row is
    // never read. Moment fields of 0 or below become -1.
    const int v = idOf(m_conditions.at(record * 5 + field));
    // The service writes a missing moment as 0.
    return field >= 3 && v <= 0 ? -1 : v;
}

ComboItems PaymentConditionsRules::prepaymentMoments(int volume, int type) const
{
    ComboItems items;
    // Duplicate moments are kept, one per matching row, in table order.
    for (int r = 0; r < conditionCount(); ++r) {
        const int moment = conditionField(r, 3);
        if (conditionField(r, 1) == volume && conditionField(r, 2) == type && moment >= 0)
            items.append({momentName(moment), moment});
    }
    return items;
}

ComboItems PaymentConditionsRules::delayMoments(int volume, int type, int prepaymentMoment) const
{
    ComboItems items;
    for (int r = 0; r < conditionCount(); ++r) {
        const int moment = conditionField(r, 4);
        // With prepaymentMoment -1, only rows with no prepayment moment (0 or unreadable) match;
        // this is how an all-deferred split finds its delay moments.
        if (conditionField(r, 1) == volume && conditionField(r, 2) == type && conditionField(r, 3) == prepaymentMoment
            && moment >= 0)
            items.append({momentName(moment), moment});
    }
    return items;
}

QString PaymentConditionsRules::momentName(int id) const
{
    // Triples are id, name and day-kind flag; an unknown id gives an empty name.
    for (int i = 0; i + 2 < m_moments.size(); i += 3)
        if (idOf(m_moments.at(i)) == id)
            return m_moments.at(i + 1);
    return QString();
}

bool PaymentConditionsRules::isBankDayMoment(int id) const
{
    for (int i = 0; i + 2 < m_moments.size(); i += 3)
        if (idOf(m_moments.at(i)) == id)
            return m_moments.at(i + 2).trimmed().toInt() != 0;
    // An unknown moment, including -1, counts as bank days, the same as the form's default.
    return true;
}

bool PaymentConditionsRules::refillMoments(PayConditionForm &form) const
{
    // The prepayment moment is chosen first because the delay list depends on it.
    form.prepaymentMoment = selectedOrNone(prepaymentMoments(form.volume, paymentType(form.prepaid)));
    refillDelayMoments(form);
    // False only when both moments ended at -1.
    return form.prepaymentMoment >= 0 || form.delayMoment >= 0;
}

void PaymentConditionsRules::refillDelayMoments(PayConditionForm &form) const
{
    form.delayMoment = selectedOrNone(delayMoments(form.volume, paymentType(form.prepaid), form.prepaymentMoment));
}

void PaymentConditionsRules::updateDayKind(PayConditionForm &form) const
{
    // Any prepaid share lets the prepayment moment decide the day kind; only an all-deferred split
    // uses the delay moment. E.g. prepaid 40 with a calendar-day prepayment moment hides the
    // bank-day boxes of both parts.
    form.bankDays = isBankDayMoment(form.prepaid > 0 ? form.prepaymentMoment : form.delayMoment);
}

bool PaymentConditionsRules::setPrepaid(PayConditionForm &form, int prepaid) const
{
    form.prepaid = qBound(0, prepaid, 100);
    if (!form.prepaymentTermEnabled())
        form.prepaymentTerm = 0;
    if (!form.delayTermEnabled())
        form.delayTerm = 0;
    const bool any = refillMoments(form);
    if (any)
        updateDayKind(form);
    return any;
}

PayConditionForm PaymentConditionsRules::load(const PayConditionData &data) const
{
    PayConditionForm form;
    form.volume = -1;
    // The stored volume is kept only if the volume list still has it; otherwise the form opens
    // with -1.
    for (const ComboItem &v : volumeItems())
        if (v.id == data.DeliveryValue)
            form.volume = v.id;
    // A negative Prepayment marks a record without prepayment, which opens as 0 per cent, that is
    // all deferred.
    form.prepaid = data.Prepayment < 0 ? 0 : qBound(0, data.Prepayment, 100);
    form.prepaymentTerm = data.Prepayment < 0 ? 0 : qMax(0, data.PrepaymentPeriod);
    form.delayTerm = data.Delay < 0 ? 0 : qMax(0, data.DelayPeriod);
    if (!form.prepaymentTermEnabled())
        form.prepaymentTerm = 0;
    if (!form.delayTermEnabled())
        form.delayTerm = 0;

    const int type = paymentType(form.prepaid);
    const ComboItems pre = prepaymentMoments(form.volume, type);
    form.prepaymentMoment = selectedOrNone(pre);
    // The stored moment replaces the first allowed one only if it is still allowed for the loaded
    // volume and split.
    if (data.PrepaymentMoment > 0)
        for (const ComboItem &m : pre)
            if (m.id == data.PrepaymentMoment)
                form.prepaymentMoment = m.id;
    // The delay list is built after the prepayment moment is settled, since it depends on that
    // moment.
    const ComboItems delay = delayMoments(form.volume, type, form.prepaymentMoment);
    form.delayMoment = selectedOrNone(delay);
    if (data.DelayMoment > 0)
        for (const ComboItem &m : delay)
            if (m.id == data.DelayMoment)
                form.delayMoment = m.id;
    updateDayKind(form);
    return form;
}

wire::RequestWriter PaymentConditionsRules::conditionRequest(const PayConditionForm &form)
{
    wire::RequestWriter w;
    // An unselected volume or moment and a blank term are left out of the request. Both shares are
    // always sent, the deferred one as 100 minus prepaid.
    if (form.volume >= 0)
        w.add(QStringLiteral("DELIVERIES_CUR"), form.volume);
    w.add(QStringLiteral("PREPAYMENT_CUR"), form.prepaid);
    if (form.prepaymentTerm > 0)
        w.add(QStringLiteral("PREPAYMENT_TERM_CUR"), form.prepaymentTerm);
    if (form.prepaymentMoment >= 0)
        w.add(QStringLiteral("PREPAYMENT_MOMENT_CUR"), form.prepaymentMoment);
    // The day flag of both parts comes from the single bankDays value.
    if (form.bankDays)
        w.add(QStringLiteral("PREPAYMENT_DAY_CUR"), 1);
    w.add(QStringLiteral("DEFERRED_1_CUR"), form.deferred());
    if (form.delayTerm > 0)
        w.add(QStringLiteral("DEFERRED_TERM_1_CUR"), form.delayTerm);
    if (form.delayMoment >= 0)
        w.add(QStringLiteral("DEFERRED_MOMENT_CUR"), form.delayMoment);
    if (form.bankDays)
        w.add(QStringLiteral("DEFERRED_DAY_CUR"), 1);
    w.add(QStringLiteral("ID_APPLICATION"), 4);
    return w;
}

TradeCall PaymentConditionsRules::requestConditionText(ServiceGateway &gateway, const PayConditionForm &form)
{
    return gateway.call(QStringLiteral("GetPaymentCondTxt"), conditionRequest(form), ContextGuard::Session, OnRefusal::Silent, OnFailure::Silent);
}

QString PaymentConditionsRules::validate(const PayConditionForm &form)
{
    // The checks run in this order, so the message names the first problem. A part with a share of
    // 0 skips its term and moment checks.
    if (form.prepaymentTermEnabled() && form.prepaymentTerm <= 0)
        return QStringLiteral("Необходимо заполнить поле \"Срок предоплаты\"");
    if (form.prepaymentTermEnabled() && form.prepaymentMoment < 0)
        return QStringLiteral("Необходимо заполнить поле \"Момент предоплаты\"");
    if (form.delayTermEnabled() && form.delayTerm <= 0)
        return QStringLiteral("Необходимо заполнить поле \"Срок отсрочки\"");
    if (form.delayTermEnabled() && form.delayMoment < 0)
        return QStringLiteral("Необходимо заполнить поле \"Момент отсрочки\"");
    if (form.volume < 0)
        return QStringLiteral("Необходимо заполнить поле \"Объём поставки\"");
    // Calendar days: a prepayment may not run past a month; 31 itself is fine.
    if (!form.bankDays && form.prepaymentTerm > 31)
        return QStringLiteral("Значение поля \"Срок предоплаты\" должно быть меньше 31");
    // Empty wording, from a failed request or a null gateway, blocks saving.
    if (form.text.isEmpty())
        return QStringLiteral("Текст условия оплаты не сформирован.");
    return QString();
}

PayConditionData PaymentConditionsRules::store(const PayConditionForm &form, const PayConditionData &base)
{
    PayConditionData d = base;
    d.DeliveryValue = form.volume;
    // A part without a moment is stored as absent, with -1 in its share, term and moment; its day
    // flag keeps the value from base.
    if (form.prepaymentMoment < 0) {
        d.Prepayment = d.PrepaymentPeriod = d.PrepaymentMoment = -1;
    } else {
        d.Prepayment = form.prepaid;
        d.PrepaymentPeriod = form.prepaymentTerm;
        d.PrepaymentMoment = form.prepaymentMoment;
        // 1 for bank days, -1 for calendar days.
        d.PrepaymentDays = form.bankDays ? 1 : -1;
    }
    if (form.delayMoment < 0) {
        d.Delay = d.DelayPeriod = d.DelayMoment = -1;
    } else {
        d.Delay = form.deferred();
        d.DelayPeriod = form.delayTerm;
        d.DelayMoment = form.delayMoment;
        d.DelayDays = form.bankDays ? 1 : -1;
    }
    d.PayCondition = form.text;
    return d;
}

} // namespace terminal
