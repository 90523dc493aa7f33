/*
 * Reads the flat string lists the lot panels get. A list value is split on its separator and
 * unquoted, basis ids are paired with names, comma-separated term ids are mapped to delivery
 * periods through the reference list, and clients are looked up in a flat list of triples. Every
 * function is static and stateless; short or malformed input gives fewer items, never an error.
 */
#include "LotPanelLists.h"

#include "common/ReferenceLists.h"

namespace terminal {

QStringList LotPanelLists::SplitListValue(const QString &value)
{
    // Empty pieces are dropped, so adjacent separators give no empty item.
    QStringList items = value.split(QStringLiteral("~a7d@"), Qt::SkipEmptyParts);
    for (QString &item : items) {
        if (item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"'))
            item = item.mid(1, item.size() - 2);
    }
    return items;
}

ComboItems LotPanelLists::FillDeliveryConditions(const QString &idGoodBasis)
{
    const QStringList items = SplitListValue(idGoodBasis);
    ComboItems out;
    // Even positions are ids, odd positions names; e.g. ["3", "Oak"] gives {"Oak", 3}. A trailing
    // unpaired item is ignored, and an id that is not a number becomes 0.
    for (int i = 0; i + 1 < items.size(); i += 2)
        out.append({items.at(i + 1), items.at(i).trimmed().toInt()});
    return out;
}

QStringList LotPanelLists::DeliveryConditionNames(const QString &deliveryConditions)
{
    return SplitListValue(deliveryConditions);
}

ComboItems LotPanelLists::FillDeliveryPeriods(const ReferenceLists &lists, const QString &termIds)
{
    const RefList &periods = lists.slDeliveryPeriods;
    ComboItems out;
    const QStringList ids = termIds.split(u',', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        // A negative line means the id is unknown, and it is skipped; otherwise the line holds the
        // id and the next line the name.
        const int line = FindDeliveryPeriod(lists, id.trimmed());
        if (line < 0)
            continue;
        out.append({periods.value(line + 1), periods.value(line).toInt()});
    }
    return out;
}

QString LotPanelLists::GetClientId(const QStringList &clients, const QString &name)
{
    // Steps by triples but needs only the name slot, so a final triple without its residency still
    // matches.
    for (int i = 0; i + 1 < clients.size(); i += 3) {
        if (clients.at(i + 1) == name)
            return clients.at(i);
    }
    return {};
}

QString LotPanelLists::GetClientName(const QStringList &clients, const QString &id)
{
    for (int i = 0; i + 1 < clients.size(); i += 3) {
        if (clients.at(i) == id)
            return clients.at(i + 1);
    }
    return {};
}

bool LotPanelLists::IsClientResident(const QStringList &clients, const QString &name)
{
    // Needs the residency slot too; any non-zero value counts as resident, and a name not found
    // gives false.
    for (int i = 0; i + 2 < clients.size(); i += 3) {
        if (clients.at(i + 1) == name)
            return clients.at(i + 2).trimmed().toInt() != 0;
    }
    return false;
}

QStringList LotPanelLists::ClientNames(const QStringList &clients)
{
    QStringList names;
    for (int i = 0; i + 1 < clients.size(); i += 3)
        names << clients.at(i + 1);
    return names;
}

} // namespace terminal
