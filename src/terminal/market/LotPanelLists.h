#pragma once
// Lists the lot panels read out of a demand-information answer and out of the
// window's client list: delivery bases, delivery periods, clients.

#include "common/Misc.h"

#include <QStringList>

struct ReferenceLists;

namespace terminal {

class LotPanelLists
{
public:
    // SplitListValue: items separated by "~a7d@", each freed of wrapping '"'.
    static QStringList SplitListValue(const QString &value);
    // FillDeliveryConditions: ID_GOOD_BASIS alternates basis id and name.
    static ComboItems FillDeliveryConditions(const QString &idGoodBasis);
    // The names of DELIVERY_CONDITIONS, without ids.
    static QStringList DeliveryConditionNames(const QString &deliveryConditions);
    // FillDeliveryPeriods: the periods of TERM_ID ("1,3,2") known to slDeliveryPeriods,
    // in that order, with ID_TERM as object.
    static ComboItems FillDeliveryPeriods(const ReferenceLists &lists, const QString &termIds);

    // FClients holds triples ID_CLIENT, NAME_CLIENT, IS_REZIDENT.
    static QString GetClientId(const QStringList &clients, const QString &name);
    static QString GetClientName(const QStringList &clients, const QString &id);
    static bool IsClientResident(const QStringList &clients, const QString &name);
    static QStringList ClientNames(const QStringList &clients);
};

} // namespace terminal
