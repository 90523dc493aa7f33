/*
 * A numeric spin box for amounts. It shows thousands spaced out with a "." decimal point, accepts
 * typed spaces or commas, and explains a rejected keystroke in a tooltip. All parsing strips
 * separators first and then reads through the C locale.
 */
#include "AmountSpinBox.h"

#include "app/Formats.h"

#include <QToolTip>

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
    // The C locale fixes "." as the decimal point regardless of the process default. Grouping is
    // done by hand in textFromValue.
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
    // For example, "1234567.50" gets spaces inserted at 4 and then 1, giving "1 234 567.50". For
    // "-123456", the loop stops at the sign, giving "-123 456".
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
    // The base check runs on the cleaned copy, so the user's text and cursor are not changed.
    const bool invalid = QDoubleSpinBox::validate(t, p) == QValidator::Invalid;
    // A refused keystroke says why, where the user looks, instead of doing nothing.
    if (invalid && hasFocus())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), rejection(input), const_cast<AmountSpinBox *>(this));
    // Anything the base check does not reject is reported as Acceptable, including its
    // intermediate states.
    return invalid ? QValidator::Invalid : QValidator::Acceptable;
}

QString AmountSpinBox::rejection(const QString &input) const
{
    const QString t = plain(input);
    const int point = t.indexOf(QChar(formats::DecimalSeparator));
    // The digits after the point are counted first, so "1.234" with two decimals names the limit
    // before the value.
    if (point >= 0 && t.size() - point - 1 > decimals())
        return decimals() == 0 ? QStringLiteral("Только целое число")
                               : QStringLiteral("Не более %1 знаков после точки").arg(decimals());
    bool ok = false;
    const double v = locale().toDouble(t, &ok);
    if (ok && v > maximum())
        return QStringLiteral("Не более ") + textFromValue(maximum());
    if (ok && v < minimum())
        return QStringLiteral("Не менее ") + textFromValue(minimum());
    if (ok)
        return QString();
    return QStringLiteral("Только цифры и точка");
}

} // namespace terminal
