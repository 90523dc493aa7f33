#pragma once
// What the deal card ("Информация по сделке") shows for one GetGoodByDeal answer:
// the texts of its value labels and memos by control name, the template captions of
// its field labels, the shippers and whether their button shows.

#include "common/Records.h"

#include <QHash>
#include <QString>
#include <QStringList>

struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

namespace terminal {

struct DealCardInput
{
    QString displayCurrency;      // "Валюта отображения", empty for the deal's own
    QStringList templateCaptions; // FCaptions: triples template id, field key, caption
    bool showParties = false;     // roles 3, 4 and 10 see seller and buyer
};

struct DealCardData
{
    QHash<QString, QString> texts;    // value labels and memos by objectName
    QHash<QString, QString> captions; // field labels by objectName
    bool shippersVisible = false;     // btnDealShippers
    ShipperList shippers;           // FShippersDeal

    static DealCardData build(const ReferenceLists &lists, const wire::ResponseRecord &info, const DealCardInput &in);

    // Every value label and memo of the card (ClearDeals empties them).
    static QStringList valueNames();
};

} // namespace terminal
