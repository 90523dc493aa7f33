#pragma once
// "Оповещения": which alerts a trader gets, and how early before a lot ends.

#include "market/LotAlerts.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace terminal {

class AlertSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    AlertSettingsDialog(const AlertSettings &settings, QWidget *parent = nullptr);
    AlertSettings settings() const;

private:
    QCheckBox *m_outbid;
    QCheckBox *m_ending;
    QSpinBox *m_seconds;
    QCheckBox *m_deals;
    QCheckBox *m_messages;
    QCheckBox *m_sound;
};

} // namespace terminal
