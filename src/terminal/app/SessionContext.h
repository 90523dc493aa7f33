#pragma once
// The session context every exchange request and view decision reads. One object
// for the whole run, owned by the application module and passed to whoever needs it.

#include <QString>
#include <QVector>

namespace terminal {

struct SessionContext
{
    int iSectionID = -1;
    int iSessionID = -1;
    QString strSessionName;
    int iTypeMarket = 0;
    int iTypeSession = 0;
    int iSessionTypeID = 0;
    int iSpecAdmissionWithDeposit = 0;
    int iCurSessionStage = 14;
    int iCurRole = 0;
    QString strSessionKey;
    int iLoadStage = 0;
    int iCurPeriod = -1;
    int iPeriodState = 0;
    int iSalerBuyerState = 2; // 1 buyer, 2 seller
    bool bServiceStopped = false;
    bool bPeriodEdited = false;
    bool bServerTimeKnown = false;
    double dServerTime = 0;
    double dServerTimeShift = 0;
    double dPriceStep = 0; // percent; the trading window sets -1 when it is created
    QString strLengthPeriod;
    QString strRemaindPeriod;
    QVector<int> arrPeriodIDs;
    QVector<QString> arrPeriodTimes;
    bool bFivePeriods = false;

    bool isBuyer() const { return iSalerBuyerState == 1; }
};

} // namespace terminal
