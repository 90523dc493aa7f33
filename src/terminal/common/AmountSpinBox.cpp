#include "AmountSpinBox.h"

#include "app/Formats.h"

namespace terminal {

namespace {

QString plain(const QString &text)
{
    QString t = text;
    t.remove(QChar(formats::ThousandSeparator));
    t.remove(QChar(0x00A0));
    t.replace(u',', QChar(formats::DecimalSeparator));
    return t.trimmed();
}

} // namespace

AmountSpinBox::AmountSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(c);
}

QString AmountSpinBox::textFromValue(double value) const
{
    QString t = locale().toString(value, 'f', decimals());
    const int point = t.indexOf(QChar(formats::DecimalSeparator));
    const int digitsEnd = point < 0 ? t.size() : point;
    const int digitsStart = t.startsWith(u'-') ? 1 : 0;
    for (int i = digitsEnd - 3; i > digitsStart; i -= 3)
        t.insert(i, QChar(formats::ThousandSeparator));
    return t;
}

double AmountSpinBox::valueFromText(const QString &text) const
{
    return locale().toDouble(plain(text));
}

QValidator::State AmountSpinBox::validate(QString &input, int &pos) const
{
    QString t = plain(input);
    int p = pos;
    return QDoubleSpinBox::validate(t, p) == QValidator::Invalid ? QValidator::Invalid : QValidator::Acceptable;
}

} // namespace terminal
