/*
 * Builds the dialog from an AlertSettings: one check box per alert kind, plus an indented seconds
 * spin box under the "ending" check box that is only enabled while that box is ticked. The widgets
 * are the only state. settings() reads them back into a fresh AlertSettings, so what the caller
 * gets is whatever is on screen at that moment.
 */
#include "AlertSettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace terminal {

AlertSettingsDialog::AlertSettingsDialog(const AlertSettings &s, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AlertSettingsDialog"));
    setWindowTitle(QStringLiteral("Оповещения"));
    auto *v = new QVBoxLayout(this);
    // Creates, names, ticks and appends each box in the order of the calls, so the call order is
    // the on-screen order. The object names let the boxes be found by name.
    auto check = [this, v](const char *name, const QString &text, bool on) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        v->addWidget(c);
        return c;
    };
    m_outbid = check("cbAlertOutbid", QStringLiteral("Моя заявка перебита"), s.outbid);
    m_ending = check("cbAlertEnding", QStringLiteral("Торги по лоту, на который я подал заявку или который наблюдаю, "
                                                     "скоро закончатся"),
                     s.ending);
    auto *row = new QHBoxLayout;
    // The left margin sets the seconds row under the "ending" check box, to show that it belongs
    // to it.
    row->setContentsMargins(24, 0, 0, 0);
    auto *before = new QLabel(QStringLiteral("Предупреждать за"), this);
    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("seAlertSeconds"));
    // QSpinBox clamps setValue to this range, so a stored endingSeconds outside it comes back
    // clamped from settings().
    m_seconds->setRange(AlertSettings::kMinEndingSeconds, AlertSettings::kMaxEndingSeconds);
    m_seconds->setValue(s.endingSeconds);
    m_seconds->setSuffix(QStringLiteral(" с"));
    before->setBuddy(m_seconds);
    row->addWidget(before);
    row->addWidget(m_seconds);
    row->addStretch(1);
    v->addLayout(row);
    // toggled fires only on changes, so the line below sets the starting enabled state by hand.
    connect(m_ending, &QCheckBox::toggled, m_seconds, &QWidget::setEnabled);
    m_seconds->setEnabled(s.ending);
    // Added after the seconds row, so these three appear below it.
    m_deals = check("cbAlertDeals", QStringLiteral("Заключена сделка моей фирмы"), s.deals);
    m_messages = check("cbAlertMessages", QStringLiteral("Пришло сообщение"), s.messages);
    m_sound = check("cbAlertSound", QStringLiteral("Звуковой сигнал"), s.sound);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

AlertSettings AlertSettingsDialog::settings() const
{
    AlertSettings s;
    s.outbid = m_outbid->isChecked();
    s.ending = m_ending->isChecked();
    // Read even while the spin box is disabled, so the chosen seconds are kept when "ending"
    // alerts are switched off.
    s.endingSeconds = m_seconds->value();
    s.deals = m_deals->isChecked();
    s.messages = m_messages->isChecked();
    s.sound = m_sound->isChecked();
    return s;
}

} // namespace terminal
