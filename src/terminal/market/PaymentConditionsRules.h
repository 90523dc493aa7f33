#pragma once
// The rules of the payment-conditions dialog without its widgets: which moments the
// reference table allows for a volume and a split, the day kind, the text request,
// the checks before saving and the record it gives.

#include "common/Misc.h"

#include <QStringList>

struct PayConditionData;

namespace wire {
class RequestWriter;
}

namespace terminal {

class ServiceGateway;
struct TradeCall;

// What the dialog's controls hold. A term of 0 is a blank edit; a moment or volume
// of -1 means nothing is selected.
struct PayConditionForm
{
    int volume = -1;
    int prepaid = 100; // per cent; the deferred share is the rest
    int prepaymentTerm = 0;
    int prepaymentMoment = -1;
    int delayTerm = 0;
    int delayMoment = -1;
    bool bankDays = true; // the "банковских дней" boxes are shown
    QString text;         // the wording from the service

    int deferred() const { return 100 - prepaid; }
    bool prepaymentTermEnabled() const { return prepaid > 0; }
    bool delayTermEnabled() const { return deferred() > 0; }
};

class PaymentConditionsRules
{
public:
    // Flat lists: volumes (ID_VOLUME, VOLUME_DESC), moments (ID_PAYMENT_MOMENT,
    // PAYMENT_MOMENT, SIGN_TYPE_DAY), conditions (ID_PAYMENT_CONDITION, ID_VOLUME,
    // ID_PAYMENT_TYPE, ID_MOMENT_PREPAYMENT, ID_MOMENT_DELAY).
    PaymentConditionsRules(const QStringList &volumes, const QStringList &moments, const QStringList &conditions);

    // 1 all prepaid, 2 split, 3 all deferred.
    static int paymentType(int prepaid);

    ComboItems volumeItems() const;
    // One item per matching condition, in table order (duplicates kept).
    ComboItems prepaymentMoments(int volume, int type) const;
    ComboItems delayMoments(int volume, int type, int prepaymentMoment) const;
    QString momentName(int id) const;
    // True also when the moment is unknown.
    bool isBankDayMoment(int id) const;

    // Refills the moments after the volume or the split changed (first item
    // selected); false when the table offers no moment at all.
    bool refillMoments(PayConditionForm &form) const;
    // After the prepayment moment changed.
    void refillDelayMoments(PayConditionForm &form) const;
    void updateDayKind(PayConditionForm &form) const;
    // A new prepaid share: terms of a vanished part are blanked, moments refilled.
    bool setPrepaid(PayConditionForm &form, int prepaid) const;

    // The controls as a record opens them (no text yet).
    PayConditionForm load(const PayConditionData &data) const;

    // GetPaymentCondTxt request (each pair followed by DEL, no '#').
    static wire::RequestWriter conditionRequest(const PayConditionForm &form);
    // Asks the service; refusals and failures are left to the caller.
    static TradeCall requestConditionText(ServiceGateway &gateway, const PayConditionForm &form);
    // The first failed check's message; empty when the form may be saved.
    static QString validate(const PayConditionForm &form);
    // The record as saved; fields not on the form keep the values of `base`.
    static PayConditionData store(const PayConditionForm &form, const PayConditionData &base);

private:
    int conditionCount() const { return m_conditions.size() / 5; }
    int conditionField(int record, int field) const;

    QStringList m_volumes;
    QStringList m_moments;
    QStringList m_conditions;
};

} // namespace terminal
