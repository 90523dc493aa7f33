#pragma once
// A number edit in the program's own convention, whatever the desktop's locale:
// "." as decimal separator, a blank between thousands; typed "," is taken as ".".

#include <QDoubleSpinBox>

namespace terminal {

class AmountSpinBox : public QDoubleSpinBox
{
public:
    explicit AmountSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

    // Why a typed text is not taken ("Не более 4 знаков после точки"); empty when it is.
    QString rejection(const QString &input) const;
};

} // namespace terminal
