#pragma once
// Input filters shared by the trading window's edits: number edits take digits, "."
// and backspace only; delivery date pickers take no keys at all (their dates change
// through the drop-down calendar only).

#include <QObject>

namespace terminal {

class KeyFilter : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Number, NoKeys };

    explicit KeyFilter(Kind kind, QObject *parent = nullptr);

    // Installs the filter on the widget and on its inner line edit, if any.
    void attach(QObject *target);

    // The number rule for one typed character.
    static bool acceptsNumberChar(QChar c);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Kind m_kind;
};

} // namespace terminal
