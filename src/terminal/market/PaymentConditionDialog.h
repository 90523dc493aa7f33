#pragma once
// "Условия оплаты": the modal dialog that edits one payment condition. It offers
// only what the reference table of conditions allows and shows the service's
// wording of the current choice, which becomes the record's text.

#include "common/Records.h"
#include "market/PaymentConditionsRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
struct ReferenceLists;

namespace terminal {

class ServiceGateway;

class PaymentConditionDialog : public QDialog
{
    Q_OBJECT
public:
    // gateway may be null: no wording is asked for then.
    PaymentConditionDialog(QWidget *parent, ServiceGateway *gateway, const QStringList &volumes,
                        const QStringList &moments, const QStringList &conditions, const PayConditionData &data);

    // The record as saved (valid after "Сохранить").
    const PayConditionData &data() const { return m_data; }
    const PayConditionForm &form() const { return m_form; }

    // EditPayCondition: the dialog on a copy with the session's volumes, payment
    // moments and conditions; true when saved, `data` then replaced.
    static bool EditPayCondition(QWidget *parent, ServiceGateway *gateway, const ReferenceLists &lists,
                                 PayConditionData &data);

    void btnSaveClick();

private:
    void build();
    void showForm();
    void ShowConditionText();
    void cbDeliveryValueChange();
    void cbPrepaymentMomentChange();
    void cbDelayMomentChange();
    void nePrepaymentChange();
    void termChanged();
    bool checkMoments(bool any);

    PaymentConditionsRules m_rules;
    ServiceGateway *m_gateway = nullptr;
    PayConditionForm m_form;
    PayConditionData m_data;

    QComboBox *m_volume = nullptr;
    QSpinBox *m_prepayment = nullptr;
    QLineEdit *m_prepaymentPeriod = nullptr;
    QComboBox *m_prepaymentDays = nullptr;
    QComboBox *m_prepaymentMoment = nullptr;
    QSpinBox *m_delay = nullptr;
    QLineEdit *m_delayPeriod = nullptr;
    QComboBox *m_delayDays = nullptr;
    QComboBox *m_delayMoment = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace terminal
