#pragma once
// What the lot card ("Информация по заявке") shows for one demand-information
// answer: the texts of its value labels and memos by control name, the template
// captions of its field labels, and whether the seller and the shippers button show.

#include <QHash>
#include <QString>
#include <QStringList>

class DemandPrices;
struct ReferenceLists;

namespace wire {
class Money;
class ResponseRecord;
}

namespace terminal {

struct LotCardInput
{
    bool hideSeller = false;    // a seller firm's trader does not see who sells
    QString priceStepText;      // the session's price step as the header shows it
    QStringList templateCaptions; // FCaptions: triples template id, field key, caption
};

struct LotCardData
{
    QHash<QString, QString> texts;    // value labels and memos by objectName
    QHash<QString, QString> captions; // field labels by objectName (template captions)
    bool sellerVisible = true;        // lblFieldInfoSaler and meInfoSaler
    bool shippersVisible = false;     // btnInfoShippers

    // `demand` was built from `info` in the display currency; its lists format the amounts.
    static LotCardData build(const wire::ResponseRecord &info, const DemandPrices &demand, const LotCardInput &in);

    // Every value label and memo of the card (ClearSaleDemands empties them).
    static QStringList valueNames();
    static QStringList memoNames();

    // Number texts of the card: amounts in the display format of `currency`,
    // quantities with up to four decimals; both rounded to four decimals first.
    static QString amountText(const ReferenceLists &lists, const wire::Money &value, const QString &currency);
    static QString quantityText(double value);
};

} // namespace terminal
