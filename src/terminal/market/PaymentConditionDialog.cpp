/*
 * Edits one payment-condition record in a modal dialog. build() lays out the volume combo, the
 * prepayment and deferral groups, the read-only wording and the buttons, and the constructor loads
 * the record into m_form through m_rules. Every handler writes the changed control back into
 * m_form, lets PaymentConditionsRules refill the dependent moments and day kind, repaints all
 * controls with showForm(), and asks the service for fresh wording with ShowConditionText().
 * m_form is the single state shared by the handlers, and the widgets only show it. Saving
 * validates m_form, merges it into m_data through store() and accepts; EditPayCondition hands
 * m_data back to the caller only then.
 */
#include "PaymentConditionDialog.h"

#include "common/ReferenceLists.h"
#include "service/MessageBox.h"
#include "service/ServiceGateway.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace terminal {

namespace {

// The only item of both day-kind combos, which stay disabled; showForm only shows or hides them
// according to form.bankDays.
const QString kBankDays = QStringLiteral("банковских дней");

// Refills a moment combo from rule items and selects selectedId. Signals are blocked so the refill
// does not re-enter the moment handlers, which would overwrite m_form. A selectedId of -1, or one
// not among the items (findData gives -1), leaves nothing selected. The combo is enabled only with
// two or more items, so a single forced choice is visible but fixed.
void fill(QComboBox *combo, const ComboItems &items, int selectedId)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const ComboItem &i : items)
        combo->addItem(i.text, i.id);
    combo->setCurrentIndex(selectedId < 0 ? -1 : combo->findData(selectedId));
    combo->setEnabled(items.size() > 1);
}

// Maps "nothing selected" (index -1) to the -1 that PayConditionForm uses; otherwise gives the id
// stored as the item's data.
int selectedId(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// A term of 0 or less shows as an empty edit, which matches the form's rule that 0 means blank;
// e.g. 15 gives "15" and 0 gives "".
QString termText(int term)
{
    return term > 0 ? QString::number(term) : QString();
}

} // namespace

PaymentConditionDialog::PaymentConditionDialog(QWidget *parent, ServiceGateway *gateway, const QStringList &volumes,
                                         const QStringList &moments, const QStringList &conditions,
                                         const PayConditionData &data)
    : QDialog(parent), m_rules(volumes, moments, conditions), m_gateway(gateway), m_data(data)
{
    // build must run first so the widget pointers exist. load gives a form without wording, and
    // ShowConditionText then fetches it, so the record opens with the service's current text
    // rather than its stored PayCondition.
    build();
    // LoadData.
    m_form = m_rules.load(data);
    showForm();
    ShowConditionText();
}

void PaymentConditionDialog::build()
{
    setObjectName(QStringLiteral("FPaymentConditions"));
    setWindowTitle(QStringLiteral("Условия оплаты"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(394, 320);

    auto *top = new QVBoxLayout(this);
    auto *head = new QFormLayout;
    m_volume = new QComboBox(this);
    m_volume->setObjectName(QStringLiteral("cbDeliveryValue"));
    head->addRow(QStringLiteral("Объём поставки:"), m_volume);
    top->addLayout(head);

    // Builds one group box and returns its widgets through the reference parameters, so one layout
    // serves both prepayment and deferral. suffix forms the object names; e.g. "Delay" gives
    // neDelay, neDelayPeriod, cbDelayPeriod and cbDelayMoment.
    auto part = [this, top](const QString &name, const QString &title, QSpinBox *&share, QLineEdit *&term,
                            QComboBox *&days, QComboBox *&moment, const QString &suffix) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(name);
        auto *form = new QFormLayout(box);
        share = new QSpinBox(box);
        share->setObjectName(QStringLiteral("ne") + suffix);
        share->setRange(0, 100);
        form->addRow(QStringLiteral("Размер, %"), share);
        auto *termRow = new QHBoxLayout;
        term = new QLineEdit(box);
        term->setObjectName(QStringLiteral("ne") + suffix + QStringLiteral("Period"));
        // Only 0..99999 can be typed. An empty edit still reaches termChanged and becomes 0
        // through toInt.
        term->setValidator(new QIntValidator(0, 99999, term));
        days = new QComboBox(box);
        days->setObjectName(QStringLiteral("cb") + suffix + QStringLiteral("Period"));
        days->addItem(kBankDays);
        days->setEnabled(false);
        termRow->addWidget(term);
        termRow->addWidget(days);
        form->addRow(QStringLiteral("Срок"), termRow);
        moment = new QComboBox(box);
        moment->setObjectName(QStringLiteral("cb") + suffix + QStringLiteral("Moment"));
        form->addRow(QStringLiteral("Момент"), moment);
        top->addWidget(box);
    };
    part(QStringLiteral("gbPrepayment"), QStringLiteral("Предоплата"), m_prepayment, m_prepaymentPeriod,
         m_prepaymentDays, m_prepaymentMoment, QStringLiteral("Prepayment"));
    part(QStringLiteral("gbDelay"), QStringLiteral("Отсрочка"), m_delay, m_delayPeriod, m_delayDays, m_delayMoment,
         QStringLiteral("Delay"));
    // The deferred share is never edited directly; showForm sets it to 100 minus the prepaid
    // share.
    m_delay->setReadOnly(true);
    m_delay->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_delay->setEnabled(false);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("mPayCondition"));
    m_text->setReadOnly(true);
    top->addWidget(m_text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Сохранить"), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_close = new QPushButton(QStringLiteral("Выход"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    top->addLayout(buttons);

    // Filled before any connect, so adding items does not trigger cbDeliveryValueChange; the
    // constructor's showForm selects the current item afterwards.
    for (const ComboItem &v : m_rules.volumeItems())
        m_volume->addItem(v.text, v.id);

    connect(m_volume, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cbDeliveryValueChange(); });
    connect(m_prepaymentMoment, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cbPrepaymentMomentChange(); });
    connect(m_delayMoment, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cbDelayMomentChange(); });
    connect(m_prepayment, qOverload<int>(&QSpinBox::valueChanged), this, [this] { nePrepaymentChange(); });
    // textEdited fires only on user typing and not on the setText calls in showForm, so repainting
    // does not loop back into termChanged.
    connect(m_prepaymentPeriod, &QLineEdit::textEdited, this, [this] { termChanged(); });
    connect(m_delayPeriod, &QLineEdit::textEdited, this, [this] { termChanged(); });
    connect(m_save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Closing rejects, which leaves m_data as it was passed in.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts the form's state into the controls without re-entering the handlers.
void PaymentConditionDialog::showForm()
{
    {
        // Only the volume combo and the prepaid spin box are blocked, because their handlers would
        // rerun the rules on the value just written. The deferred spin box has no handler, and
        // fill blocks the moment combos itself.
        const QSignalBlocker b1(m_volume);
        const QSignalBlocker b2(m_prepayment);
        m_volume->setCurrentIndex(m_form.volume < 0 ? -1 : m_volume->findData(m_form.volume));
        m_prepayment->setValue(m_form.prepaid);
        m_delay->setValue(m_form.deferred());
    }
    // The moment lists depend on the split: prepaid 100 gives type 1, 40 gives 2 and 0 gives 3.
    // Only condition rows of that type and volume offer moments. The delay list also depends on
    // the chosen prepayment moment, so it is filled second.
    const int type = PaymentConditionsRules::paymentType(m_form.prepaid);
    fill(m_prepaymentMoment, m_rules.prepaymentMoments(m_form.volume, type), m_form.prepaymentMoment);
    fill(m_delayMoment, m_rules.delayMoments(m_form.volume, type, m_form.prepaymentMoment), m_form.delayMoment);
    // A term edit is enabled only while its part has a share above 0; setPrepaid and load have
    // already zeroed the term of a part that has no share.
    m_prepaymentPeriod->setEnabled(m_form.prepaymentTermEnabled());
    m_prepaymentPeriod->setText(termText(m_form.prepaymentTerm));
    m_delayPeriod->setEnabled(m_form.delayTermEnabled());
    m_delayPeriod->setText(termText(m_form.delayTerm));
    m_prepaymentDays->setVisible(m_form.bankDays);
    m_delayDays->setVisible(m_form.bankDays);
}

// The wording is cleared first, so a failed or skipped request leaves an empty text, and validate
// then refuses to save. With a null gateway no request is made. A message box appears only when
// the result carries a failure text and was neither called nor blocked; other failures pass
// silently.
void PaymentConditionDialog::ShowConditionText()
{
    m_form.text.clear();
    if (m_gateway) {
        const TradeCall c = PaymentConditionsRules::requestConditionText(*m_gateway, m_form);
        if (c.ok())
            m_form.text = c.Response;
        else if (!c.called && !c.blocked && !c.failure.isEmpty())
            MessageBox::information(this, c.failure);
    }
    m_text->setPlainText(m_form.text);
}

// Shared tail of the volume and prepaid handlers. The controls are repainted in either case, so
// they show the refilled or emptied moments, and the caller skips the wording request when the
// table offers no moment for the new choice.
bool PaymentConditionDialog::checkMoments(bool any)
{
    showForm();
    if (!any)
        MessageBox::information(this, QStringLiteral("Невозможно установить данное условие оплаты"));
    return any;
}

void PaymentConditionDialog::nePrepaymentChange()
{
    // setPrepaid clamps the value to 0..100, blanks the term of a part whose share became 0, and
    // resets both moments to the first matching table rows.
    const bool any = m_rules.setPrepaid(m_form, m_prepayment->value());
    if (!checkMoments(any))
        return;
    ShowConditionText();
}

void PaymentConditionDialog::cbDeliveryValueChange()
{
    // A new volume resets both moments to the first rows for that volume. The day kind is
    // recomputed only when some moment exists; otherwise the old bankDays is kept.
    m_form.volume = selectedId(m_volume);
    const bool any = m_rules.refillMoments(m_form);
    if (any)
        m_rules.updateDayKind(m_form);
    if (!checkMoments(any))
        return;
    ShowConditionText();
}

void PaymentConditionDialog::cbPrepaymentMomentChange()
{
    m_form.prepaymentMoment = selectedId(m_prepaymentMoment);
    // A new prepayment moment changes which delay moments the table allows, so the delay moment is
    // reset to the first of them before the day kind is read.
    m_rules.refillDelayMoments(m_form);
    m_rules.updateDayKind(m_form);
    showForm();
    ShowConditionText();
}

void PaymentConditionDialog::cbDelayMomentChange()
{
    m_form.delayMoment = selectedId(m_delayMoment);
    // The day kind follows the deferral moment when nothing is prepaid.
    m_rules.updateDayKind(m_form);
    showForm();
    ShowConditionText();
}

void PaymentConditionDialog::termChanged()
{
    // Both terms are reread on either edit. An empty edit gives 0, which validate reports as an
    // unfilled term when that part has a share.
    m_form.prepaymentTerm = m_prepaymentPeriod->text().toInt();
    m_form.delayTerm = m_delayPeriod->text().toInt();
    ShowConditionText();
}

void PaymentConditionDialog::btnSaveClick()
{
    // Saving is refused with the first failed check's message, and the dialog stays open so the
    // user can correct it.
    const QString problem = PaymentConditionsRules::validate(m_form);
    if (!problem.isEmpty()) {
        MessageBox::information(this, problem);
        return;
    }
    // store keeps the fields of the original record that the form does not hold.
    m_data = PaymentConditionsRules::store(m_form, m_data);
    accept();
}

// The dialog works on its own copy of data. The caller's record is replaced only on accept, so
// Выход or Escape leave it untouched.
bool PaymentConditionDialog::EditPayCondition(QWidget *parent, ServiceGateway *gateway, const ReferenceLists &lists,
                                           PayConditionData &data)
{
    // The reference lists are passed as flat line lists; PaymentConditionsRules reads volumes in
    // pairs, moments in triples and conditions in groups of five.
    PaymentConditionDialog dialog(parent, gateway, lists.slVolumes.lines(), lists.slPaymentMoments.lines(),
                               lists.slPaymentConditions.lines(), data);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    data = dialog.data();
    return true;
}

} // namespace terminal
