/*
 * Builds a LotCard from one response record: lot id, currency, leader flags, base basis with its
 * id looked up in the basis list, and up to six sorts by slot. A slot with no good, a good of "0",
 * or an unparsable or nonpositive quantity stays empty. A sort with an unparsable or out-of-range
 * price or step sets sortCount to 0 for the whole card, which act in BuyerBot treats as unusable.
 */
#include "LotCard.h"

#include "WireText.h"

namespace sim {

LotCard LotCard::read(const wire::ResponseRecord &r)
{
    LotCard c;
    c.id = r.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong();
    c.currency = r.intValue(QStringLiteral("CODE_VAL"), 0);
    c.hasLeader = r.intValue(QStringLiteral("BUYING"), 0) == 1;
    c.ownLead = r.intValue(QStringLiteral("BUY_SELF"), 0) == 1;
    c.baseBasis = r.value(QStringLiteral("BASE_DELIVERY_CONDITIONS"));
    c.clientId = r.value(QStringLiteral("ID_CLIENT")).trimmed();
    // ID_GOOD_BASIS lists id and name of every basis in turn.
    const QStringList bases = wire::SplitListValue(r.value(QStringLiteral("ID_GOOD_BASIS")));
    // Items come as id, then name, e.g. [7, A, 9, B] with base basis B gives id 9; the last match
    // wins and an odd trailing item is ignored.
    for (int i = 0; i + 1 < bases.size(); i += 2)
        if (bases.at(i + 1) == c.baseBasis)
            c.baseBasisId = bases.at(i);
    for (int slot = 0; slot < 6; ++slot) {
        const QString n = QString::number(slot);
        const QString good = r.value(QStringLiteral("ID_GOOD") + n).trimmed();
        bool ok = false;
        const double q = wire::parseDecimal(r.value(QStringLiteral("LOT_VALUE") + n), &ok);
        if (good.isEmpty() || good == QLatin1String("0") || !ok || !(q > 0))
            continue;
        Sort &s = c.sorts[size_t(slot)];
        s.goodId = good;
        s.quantityText = r.value(QStringLiteral("LOT_VALUE") + n).trimmed();
        s.quantity = q;
        bool priceOk = false, stepOk = false;
        s.curPrice = wire::parseDecimal(r.value(QStringLiteral("CUR_PRICE") + n), &priceOk);
        s.step = wire::parseDecimal(r.value(QStringLiteral("PRICE_STEP") + n), &stepOk);
        // A price the exchange cannot mean leaves the lot alone.
        if (!priceOk || !stepOk || !(s.curPrice >= 0) || !(s.step >= 0) || s.curPrice > 1e12 || q > 1e9) {
            c.sortCount = 0;
            return c;
        }
        ++c.sortCount;
    }
    return c;
}

} // namespace sim
