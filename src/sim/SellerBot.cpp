/*
 * Lowers the prices of the seller's own lots during period 1. The stored list of his lots is
 * scanned when a new list arrives or when the period changes. In period 1, state 3, each new lot
 * gets a single 30% draw, and a chosen lot is corrected after a reaction delay. The correction
 * reads the lot's card, then sends its first filled sort one step cheaper. m_acting keeps to one
 * correction at a time and is cleared when that correction ends or is dropped.
 */
#include "SellerBot.h"

#include "EventLoop.h"
#include "LotCard.h"
#include "Market.h"
#include "Money.h"
#include "Stats.h"
#include "WireText.h"

namespace sim {

namespace {
constexpr int kCorrectPercent = 30;
}

SellerBot::SellerBot(Market &market, QString login, QString password)
    : SimTerminal(market, std::move(login), std::move(password))
{
}

SellerBot::~SellerBot() = default;

wire::RequestWriter SellerBot::listRequest() const
{
    // "Отображать: свои на продажу".
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("SELF_DEMAND"), 1)
        .add(QStringLiteral("CERTIFICATE"), 0)
        .add(QStringLiteral("UPDATE"), 1)
        .add(QStringLiteral("SORTBY"), 0)
        .add(QStringLiteral("CUR_DEMAND"), 1)
        .add(QStringLiteral("COUNT_DEMANDS"), 30);
    return w;
}

void SellerBot::onPeriodState(bool changed)
{
    if (changed)
        onList(m_lots);
}

void SellerBot::onList(const QVector<ListRow> &lots)
{
    // onPeriodState passes m_lots itself, so this check avoids copying the list onto itself.
    if (&lots != &m_lots)
        m_lots = lots;
    if (m_periodType != 1 || m_periodState != 3 || m_acting)
        return;
    Market &m = market();
    for (const ListRow &r : lots) {
        const qint64 id = r.id;
        // Each lot gets only one draw: a lot not chosen now is never tried again, even later in
        // the period.
        if (id <= 0 || m_seen.contains(id))
            continue;
        m_seen.insert(id);
        if (m.uniform(0, 100) >= kCorrectPercent)
            continue;
        m_acting = true;
        m.loop.after(m.uniform(m.options.reactMin, m.options.reactMax), [this, id] { correct(id); });
        // Stops at the first chosen lot; the rest of the list waits for the next list or period
        // change.
        return;
    }
}

void SellerBot::correct(qint64 lotId)
{
    whenIdle([this, lotId] {
        wire::RequestWriter w = sessionRequest();
        w.add(QStringLiteral("ID_DEMAND"), lotId);
        call(QStringLiteral("GetDemandInfo"), w, [this](const Answer &a) {
            const QVector<wire::ResponseRecord> records = wire::readRecords(a.response);
            if (!a.ok || records.isEmpty() || m_periodType != 1) {
                m_acting = false;
                return;
            }
            send(LotCard::read(records.first()));
        });
    });
}

void SellerBot::send(const LotCard &card)
{
    // The first sort a step cheaper, its quantity as it is.
    int slot = 0;
    // Example: if sorts 0 and 1 have no good, slot 2 is used; price 100 with step 5 sends
    // PRICE2=95.
    while (slot < 6 && card.sorts[size_t(slot)].goodId.isEmpty())
        ++slot;
    const LotCard::Sort *s = slot < 6 && card.sortCount > 0 ? &card.sorts[size_t(slot)] : nullptr;
    if (!s || !(s->curPrice - s->step > 0) || !(s->step > 0)) {
        m_acting = false;
        return;
    }
    const QString n = QString::number(slot);
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("ID_DEMAND"), card.id)
        .add(QStringLiteral("ID_CLIENT"), card.clientId)
        .add(QStringLiteral("PRICE") + n, wire::formatDecimal(s->curPrice - s->step))
        .add(QStringLiteral("LOT_VALUE") + n, s->quantityText);
    // More than one sort uses the combined edit operation, with the same per-slot item names.
    const QString op = card.sortCount > 1 ? QStringLiteral("EditEngCombinedDemand") : QStringLiteral("EditEngDemand");
    call(op, w, [this, op](const Answer &a) {
        m_acting = false;
        Stats &st = market().stats;
        // Refusals with codes 5 and 4 are not logged as errors.
        if (a.ok)
            ++st.corrections;
        else if (a.errCode != 5 && a.errCode != 4)
            st.error(QStringLiteral("%1: %2 refused (%3): %4").arg(login(), op).arg(a.errCode).arg(a.errMsg));
    });
}

} // namespace sim
