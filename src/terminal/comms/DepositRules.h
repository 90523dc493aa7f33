#pragma once
// The deposit frame's rules without its widgets: the rows as received, the control mark
// of a row and what the two action buttons offer.

#include "WireText.h"

#include <QString>
#include <QVector>

namespace terminal {

namespace deptext {
inline QString title() { return QStringLiteral("Задаток"); }
inline QString controlOn() { return QStringLiteral("Включить контроль"); }
inline QString controlOff() { return QStringLiteral("Отключить контроль"); }
inline QString allOn() { return QStringLiteral("Включить контроль всем"); }
inline QString allOff() { return QStringLiteral("Отключить контроль всем"); }
} // namespace deptext

struct FirmDepositRecord
{
    QString FirmID, FirmName, ClientID, ClientName, Currency, FullDeposit, FreeDeposit, LockDeposit;
    quint8 State = 0; // 1: this client is excluded from deposit control

    static FirmDepositRecord from(const wire::ResponseRecord &r);
};
using FirmDeposits = QVector<FirmDepositRecord>;

struct DepositButtons
{
    bool curEnabled = false;
    QString curCaption;  // empty: left as it is
    bool allEnabled = false;
    QString allCaption;
};

class DepositRules
{
public:
    // Column 7: "+" while control is on and the client is not excluded.
    static QString controlMark(int isNeedControlDeposit, quint8 state);
    // The action buttons for the selected row (`row` < 0 or beyond the rows: none).
    static DepositButtons buttons(int isNeedControlDeposit, const FirmDeposits &rows, int row);
    // EXCLUDED_FDC_SIGN for the selected row: exclude an included client and back.
    static int exclusionSign(quint8 state) { return state == 0 ? 1 : 0; }
};

} // namespace terminal
