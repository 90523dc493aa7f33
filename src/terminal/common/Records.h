#pragma once
// Plain records shared by the trading window and its dialogs.

#include <QDate>
#include <QString>
#include <QVector>

#include "Money.h"

#include <array>

// The editable terms of a demand; a correction compares the copy taken before
// the edit with the one taken at sending time.
struct DemandData
{
    int NumLot = 0;
    wire::Decimal Price;
    double LotValue = 0;
    QString Diameter;
    QString Sort;
    QString DeliveryCondition;
    int DeliveryPeriod = 0;
    int DeliveryMethod = 0;
    QDate DeliveryDateFrom;
    QDate DeliveryDateTo;
    QString PayCondition;
    int SaleCondition = 0;
    std::array<double, 6> Values{}; // volume per goods slot
    std::array<wire::Decimal, 6> Prices{}; // price per goods slot
};

// A payment condition as edited in the payment-conditions dialog.
struct PayConditionData
{
    int DeliveryValue = 0;
    int Prepayment = 0;       // share; 0 = no prepayment
    int PrepaymentPeriod = 0;
    int PrepaymentMoment = 0;
    int PrepaymentDays = 0;   // 0 = not given
    int Delay = 0;            // share; 0 = no deferred payment
    int DelayPeriod = 0;
    int DelayMoment = 0;
    int DelayDays = 0;        // 0 = not given
    QString PayCondition;
};

// One shipper with its quantities per sort.
struct ShipperInfo
{
    int ID = 0;
    QString Name;
    QString Location;
    double Volume = 0;
    std::array<double, 6> Values{};
    quint8 State = 0;
    int Color = 0;
};

using ShipperList = QVector<ShipperInfo>;
