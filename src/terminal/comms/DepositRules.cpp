/*
 * Turns one GetFirmDepositInfo record into a FirmDepositRecord and decides what the deposit frame
 * shows from that record and the session's control flag. That covers the "+"/"-" mark of a row and
 * the state and captions of the two action buttons.
 */
#include "DepositRules.h"

namespace terminal {

FirmDepositRecord FirmDepositRecord::from(const wire::ResponseRecord &r)
{
    FirmDepositRecord d;
    d.FirmID = r.value(QStringLiteral("ID_FIRM"));
    d.FirmName = r.value(QStringLiteral("FIRM_NAME_SH"));
    d.ClientID = r.value(QStringLiteral("ID_CLIENT"));
    d.ClientName = r.value(QStringLiteral("CLIENT_NAME_SH"));
    d.Currency = r.value(QStringLiteral("NAME_CODE_VAL"));
    d.FullDeposit = r.value(QStringLiteral("FULL_DEPOSIT"));
    d.FreeDeposit = r.value(QStringLiteral("FREE_DEPOSIT"));
    d.LockDeposit = r.value(QStringLiteral("LOCK_DEPOSIT"));
    const int state = r.intValue(QStringLiteral("IS_EXCLUDED_FROM_DEPOSIT_CTRL"), 0);
    // Any value outside 0–255 becomes 0 instead of wrapping, so 256 counts as not excluded rather
    // than 0 and 257 does not turn into 1.
    d.State = quint8(state >= 0 && state <= 255 ? state : 0);
    return d;
}

QString DepositRules::controlMark(int isNeedControlDeposit, quint8 state)
{
    // Only state 1 hides the "+"; any other state, 2 for example, still shows "+" while control is
    // on.
    return isNeedControlDeposit != 0 && state != 1 ? QStringLiteral("+") : QStringLiteral("-");
}

DepositButtons DepositRules::buttons(int isNeedControlDeposit, const FirmDeposits &rows, int row)
{
    DepositButtons b;
    // With control off for the session, only the "turn on for all" button is offered. The
    // per-client button stays disabled and gets no caption, so it keeps the text it had.
    if (isNeedControlDeposit == 0) {
        b.allEnabled = true;
        b.allCaption = deptext::allOn();
        return b;
    }
    b.allEnabled = true;
    b.allCaption = deptext::allOff();
    // With control on but no valid selected row, only the "all" button is enabled.
    if (rows.isEmpty() || row < 0 || row >= rows.size())
        return b;
    b.curEnabled = true;
    b.curCaption = rows.at(row).State == 1 ? deptext::controlOn() : deptext::controlOff();
    return b;
}

} // namespace terminal
