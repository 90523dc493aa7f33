/*
 * Serves a trading session's lot reads: the lot list in a chosen display currency, a lot's card
 * and its first version, delivery bases and their prices, and bid history, plus adding or removing
 * observed lots. Each method checks access through Guard (section, session or lot) and then reads
 * through the store classes on the guard's database. Prices are converted and summed with
 * LotPricing and wire::Money, whose operations return optionals. An empty result anywhere becomes
 * a refusal, so a figure that does not fit its currency refuses the whole request rather than
 * showing a wrong number.
 */
#include "LotMarket.h"

#include "Clock.h"
#include "LotPricing.h"
#include "store/CorrectionStore.h"

#include "Money.h"

#include <limits>

namespace exchange {

namespace {

// What a row is shown in: the display currency, or the lot's own.
struct RowCurrency
{
    // The lot's own currency, the currency the row is shown in, the course between them (left
    // default when no display currency is chosen), and the VAT text as shown.
    CurrencyInfo own;
    CurrencyInfo out;
    Course course;
    QString vat;
};

// An unknown currency code yields a default CurrencyInfo through QHash::value.
RowCurrency rowCurrency(const LotListRow &row, const DisplayCourses &all, const CurrencyInfo *display)
{
    RowCurrency c;
    c.own = all.info.value(row.currencyCode);
    c.out = display ? *display : c.own;
    if (display)
        c.course = all.toDisplay.value(row.currencyCode);
    c.vat = LotPricing::shownVat(row.vatRate, c.out.national);
    return c;
}

// The stored current cost is the sum of the slots' rounded amounts in the lot's
// currency: shown in that currency without VAT, it is the shown cost as it stands.
bool needsSorts(const RowCurrency &c)
{
    // Slot rows are needed when converting, when the decimals differ, or when a non-zero VAT must
    // be added. Otherwise the stored current cost can be shown directly.
    double rate = 0;
    return c.course.known || c.out.decimals != c.own.decimals || (LotPricing::vatRate(c.vat, &rate) && rate != 0);
}

// False when a figure does not fit its currency.
bool shownRow(const LotListRow &row, const RowCurrency &c, LotListItem *shown)
{
    LotListItem &s = *shown;
    s.lot = row;
    s.currency = c.out.name;
    s.decimals = c.out.decimals;
    s.vat = c.vat;
    if (row.sorts.isEmpty()) {
        // Without slots, the stored cost is only rounded to the shown decimals. The unit price
        // uses an empty Course because no conversion is involved.
        const auto cost = row.curCost.at(s.decimals);
        if (!cost)
            return false;
        s.cost = *cost;
        s.goodPrice = LotPricing::unitPrice(row.curCost, row.lotValue, Course{}, s.decimals);
        return true;
    }
    // The cost is rebuilt from converted, VAT-applied lines, each rounded at the shown decimals.
    // The total therefore equals the sum of the lines as shown.
    s.cost = wire::Money::zero(s.decimals);
    for (const LotListSlot &slot : row.sorts) {
        const auto price = LotPricing::convert(slot.curPrice, c.course, s.decimals);
        const auto line = price ? LotPricing::lineCost(s.vat, *price, slot.quantity) : std::nullopt;
        const auto sum = line ? s.cost.plus(*line) : std::nullopt;
        if (!sum)
            return false;
        s.cost = *sum;
    }
    // One sort: its own price. Several: the average over the lot's volume.
    if (row.sorts.size() == 1) {
        const auto price = LotPricing::convert(row.sorts.first().curPrice, c.course, s.decimals);
        if (!price)
            return false;
        s.goodPrice = *price;
    } else {
        // With several sorts, the unit price comes from the stored cost over the lot's volume,
        // converted by the course.
        s.goodPrice = LotPricing::unitPrice(row.curCost, row.lotValue, c.course, s.decimals);
    }
    return true;
}

// Rows of a page as shown; slots are read only for the rows whose figures need them.
bool showRows(LotListQuery &query, QVector<LotListRow> *rows, const DisplayCourses &all, const CurrencyInfo *display,
              QVector<LotListItem> *shown)
{
    // The first pass works out each row's currency and collects the indexes that need slots, so
    // loadSorts reads slots only for those rows, filling them in place. One row that fails to load
    // or show fails the whole page.
    QVector<RowCurrency> currencies;
    QVector<int> which;
    for (int i = 0; i < rows->size(); ++i) {
        currencies << rowCurrency(rows->at(i), all, display);
        if (needsSorts(currencies.last()))
            which << i;
    }
    if (!which.isEmpty() && !query.loadSorts(rows, which))
        return false;
    shown->clear();
    shown->reserve(rows->size());
    for (int i = 0; i < rows->size(); ++i) {
        LotListItem item;
        if (!shownRow(rows->at(i), currencies.at(i), &item))
            return false;
        *shown << item;
    }
    return true;
}

Refusal listUnavailable()
{
    return Refusal::of(LotMarket::kListUnavailable, "Список заявок временно недоступен");
}

} // namespace

// The remaining time is rounded up and clamped at zero: 1500 ms left gives 2, a past end gives 0,
// and no end gives nullopt.
std::optional<qint64> LotMarket::remainingSec(const std::optional<qint64> &endMs) const
{
    if (!endMs)
        return std::nullopt;
    const qint64 left = qMax<qint64>(0, *endMs - m_clock.nowMs());
    return (left + 999) / 1000;
}

// A version the principal already carries is used as is. Only otherwise is it read from the
// database.
Outcome<qint64> LotMarket::dataVersion(Guard &g)
{
    if (g.who().dataVersion)
        return *g.who().dataVersion;
    const auto version = LotListQuery(g.sessions().database()).dataVersion();
    if (!version)
        return listUnavailable();
    return *version;
}

Outcome<QSet<qint64>> LotMarket::observedAmong(Guard &g, const QVector<qint64> &lots)
{
    // Without a trader or without lots the answer is an empty set, and nothing is read.
    if (g.who().traderId <= 0 || lots.isEmpty())
        return QSet<qint64>();
    const auto observed = LotListQuery(g.sessions().database()).observedAmong(g.who().traderId, lots);
    if (!observed)
        return listUnavailable();
    return *observed;
}

Outcome<LotListView> LotMarket::list(Guard &g, const SessionRef &ref, const LotListFilter &f, bool forEveryone)
{
    if (auto no = g.section(ref))
        return *no;
    Database &db = g.sessions().database();
    const Refusal unavailable = listUnavailable();
    const auto currencies = LotStore(db).displayCourses(ref.session, f.displayCurrency);
    if (!currencies)
        return unavailable;
    const CurrencyInfo *display = nullptr;
    if (f.displayCurrency > 0) {
        const auto it = currencies->info.constFind(f.displayCurrency);
        if (it == currencies->info.constEnd())
            return Refusal::of(refusal::BadRequest, "Валюта отображения не найдена");
        display = &it.value();
    }

    const Principal &who = g.who();
    // forEveryone uses a default viewer, so rows carry no firm-specific flags. Otherwise the staff
    // and the observer role see all address lots.
    const LotViewer viewer = forEveryone
        ? LotViewer{}
        : LotViewer{who.firmId, who.traderId, who.isStaff(), who.isStaff() || who.role == kObserverRole};
    LotListQuery query(db);
    LotListPage page;
    LotListView view;
    if (!f.price) {
        // first is 1-based, so first = 21 with count = 20 reads 20 rows from offset 20.
        if (!query.fetch(ref.session, f, viewer, f.count, f.first - 1, &page)
            || !showRows(query, &page.rows, *currencies, display, &view.rows))
            return unavailable;
        view.found = page.found;
    } else {
        // The typed price is the unit price the list shows, in the display currency:
        // the computation that shows it decides, so only lots showing that price remain.
        QVector<LotListItem> all;
        // Every matching row is read and shown, and the page is cut in memory afterwards. Example
        // with first = 3 and count = 2: the first two price matches are skipped, the next two are
        // kept, and later matches only raise found, which ends as the total number of matches.
        if (!query.fetch(ref.session, f, viewer, std::numeric_limits<int>::max(), 0, &page)
            || !showRows(query, &page.rows, *currencies, display, &all))
            return unavailable;
        for (const LotListItem &item : all) {
            // "185.4" finds 185.40 but not a yen price of 185.
            if (item.goodPrice.toDecimal() != *f.price)
                continue;
            if (view.found >= f.first - 1 && view.rows.size() < f.count)
                view.rows << item;
            ++view.found;
        }
    }
    // For an empty page the message depends on the case: the session is unknown, address lots were
    // asked for, corrected lots were asked for, or nothing matched.
    if (view.rows.isEmpty()) {
        if (!page.sessionKnown)
            return Refusal::of(refusal::NoSession, "Торговая сессия не найдена");
        if (f.address)
            return Refusal::of(refusal::NotFound, "Адресные заявки не найдены");
        return f.corrected ? Refusal::of(refusal::NotFound, "Скорректированные заявки не найдены")
                           : Refusal::of(refusal::NotFound, "Заявки не найдены");
    }
    view.stepPercent = page.stepPercent;
    for (LotListItem &item : view.rows)
        item.remainingSec = remainingSec(item.lot.timeLifeEndMs);
    // Counter firms are read only for the everyone view and only for the rows shown.
    // loadCounterFirms fills a parallel vector that is copied back by index.
    if (forEveryone) {
        QVector<LotListRow> rows;
        for (const LotListItem &item : std::as_const(view.rows))
            rows << item.lot;
        if (!query.loadCounterFirms(&rows))
            return unavailable;
        for (int i = 0; i < rows.size(); ++i)
            view.rows[i].lot.counterFirms = rows.at(i).counterFirms;
    }
    return view;
}

Outcome<LotCard> LotMarket::card(Guard &g, const SessionRef &ref, qint64 lotId)
{
    const auto head = g.lot(ref, lotId);
    if (!head)
        return head.refusal();
    const Principal &who = g.who();
    auto data = LotStore(g.sessions().database()).card(head->id, who.firmId);
    if (!data)
        return Refusal::of(refusal::Storage, "Ошибка чтения заявки");

    LotCard c;
    c.head = *head;
    c.lot = std::move(data->row);
    const int dec = head->currency.decimals;
    // Slot numbers outside 0..kLotSlots-1 are ignored. Slots left without a good are then zeroed
    // in the lot's decimals.
    for (const LotSortRow &s : data->sorts) {
        if (s.slot < 0 || s.slot >= kLotSlots)
            continue;
        LotCardSlot &slot = c.slots[size_t(s.slot)];
        slot.goodId = s.goodId;
        slot.quantity = s.quantity;
        slot.startPrice = s.startPrice;
        slot.curPrice = s.curPrice;
    }
    for (LotCardSlot &slot : c.slots) {
        if (slot.goodId == 0) {
            slot.startPrice = slot.curPrice = slot.step = wire::Money::zero(dec);
            continue;
        }
        // The step is derived from the start price and the session's step percent. If it cannot be
        // represented, the card is refused as a storage error.
        const auto step = LotPricing::step(slot.startPrice, head->stepPercent);
        if (!step)
            return Refusal::of(refusal::Storage, "Ошибка чтения заявки");
        slot.step = *step;
    }

    c.bases = std::move(data->bases);
    // The first basis marked basic is the base. The leader's basis falls back to it when the lot
    // has no leader basis.
    for (const LotBasis &b : c.bases) {
        if (b.basic) {
            c.baseBasisId = b.id;
            c.baseBasisName = b.name;
            break;
        }
    }
    c.leaderBasisId = c.lot.leaderBasisId.value_or(c.baseBasisId);
    c.hasLeader = c.lot.leaderFirmId.has_value();
    // Comparing the optional with firmId is true only when a leader is set and it is the caller's
    // firm.
    c.ownLead = c.lot.leaderFirmId == who.firmId;
    c.remainingSec = remainingSec(c.lot.timeLifeEndMs);

    // Sellers do not see who else sells; everybody else does (the terminal hides it
    // from sellers too).
    if (c.lot.callerSide == kSellerSide && head->sellerFirmId != who.firmId) {
        c.lot.seller.clear();
        c.lot.sellerClient.clear();
        c.lot.sellerBranch.clear();
    }
    c.shippers = std::move(data->shippers);
    c.ownBid = data->ownBid;
    return c;
}

Outcome<LotCard> LotMarket::original(Guard &g, const SessionRef &ref, qint64 lotId)
{
    const auto c = card(g, ref, lotId);
    if (!c)
        return c;
    // The card is copied and its update time reset to the creation time, so the first version
    // shows as unchanged since it was offered.
    LotCard o = *c;
    o.lot.updatedMs = o.lot.createdMs;
    CorrectionStore store(g.sessions().database());
    const QString text = store.originalVersion(o.head.id);
    if (text.isEmpty()) {
        // Never corrected: the first version is the lot as offered, before any bid.
        for (LotCardSlot &slot : o.slots)
            slot.curPrice = slot.startPrice;
        o.lot.curCost = o.lot.startCost;
        return o;
    }
    const int dec = o.head.currency.decimals;
    LotVersion v;
    if (!v.read(text, dec))
        return Refusal::of(refusal::Storage, "Ошибка чтения первой редакции заявки");

    const Refusal unreadable = Refusal::of(refusal::Storage, "Ошибка чтения первой редакции заявки");
    double value = 0;
    wire::Money cost = wire::Money::zero(dec);
    // Only slots filled in both the card and the stored version are rebuilt. Quantities are stored
    // in units with 4 decimals. Value and cost are summed from the rebuilt slots alone, so other
    // slots keep their card figures and are not counted.
    for (int i = 0; i < kLotSlots; ++i) {
        LotCardSlot &slot = o.slots[size_t(i)];
        if (slot.goodId == 0 || v.goodId[size_t(i)] == 0)
            continue;
        slot.quantity = wire::Decimal::fromUnits(v.quantity[size_t(i)], 4)->toDouble();
        const auto price = v.price[size_t(i)].at(dec);
        const auto step = price ? LotPricing::step(*price, o.head.stepPercent) : std::nullopt;
        const auto amount = price ? price->times(slot.quantity) : std::nullopt;
        const auto sum = amount ? cost.plus(*amount) : std::nullopt;
        if (!step || !sum)
            return unreadable;
        slot.startPrice = slot.curPrice = *price;
        slot.step = *step;
        value += slot.quantity;
        cost = *sum;
    }
    LotCardRow &l = o.lot;
    // The volume sum is rounded to 4 places, matching the stored quantities.
    l.lotValue = wire::roundMoney(value, 4);
    l.startCost = l.curCost = cost;
    l.corrected = 0;
    l.statTerm = v.statTerm;
    l.deliveryMethod = v.deliveryMethod;
    l.deliveryBegin = v.deliveryBegin;
    l.deliveryEnd = v.deliveryEnd;
    // The payment entries are copied up to the shorter of the two arrays.
    for (size_t i = 0; i < l.payment.size() && i < v.payment.size(); ++i)
        l.payment[i] = v.payment[i];
    l.uslOpl = v.uslOpl;
    l.addInformation = v.addInformation;
    l.pcc = v.pcc;
    const VersionNames names = store.names(v.clientId, v.statTerm, v.deliveryMethod);
    l.periodTerm = names.periodTerm;
    l.methodId = names.methodId;
    l.methodName = names.methodName;
    // The seller's names stay hidden from whom the card hides them.
    if (!l.seller.isEmpty() && v.clientId > 0) {
        l.sellerClient = names.client;
        l.sellerClientId = v.clientId;
    }
    return o;
}

Outcome<QVector<LotBasis>> LotMarket::bases(Guard &g, const SessionRef &ref, qint64 lotId)
{
    const auto head = g.lot(ref, lotId);
    if (!head)
        return head.refusal();
    const auto bases = LotStore(g.sessions().database()).bases(head->id);
    if (!bases)
        return Refusal::of(refusal::Storage, "Ошибка чтения базисов поставки");
    // A read failure and an empty list are told apart: Storage versus NotFound.
    if (bases->isEmpty())
        return Refusal::of(refusal::NotFound, "Базисы поставки не найдены");
    return *bases;
}

Outcome<BasisPrices> LotMarket::basisPrices(Guard &g, const SessionRef &ref, qint64 lotId, const BasisChoice &which,
                                            int displayCurrency, bool askLimits)
{
    const auto head = g.lot(ref, lotId);
    if (!head)
        return head.refusal();
    LotStore store(g.sessions().database());
    const auto bases = store.bases(head->id);
    if (!bases)
        return Refusal::of(refusal::Storage, "Ошибка чтения базисов поставки");
    const QString name = which.name.trimmed();
    const LotBasis *pick = nullptr;
    for (const LotBasis &b : *bases) {
        // The choice is made in this order: a positive id, then a trimmed case-insensitive name,
        // then the basic basis. The first basis that matches wins.
        if (which.id > 0 ? b.id == which.id
            : !name.isEmpty() ? b.name.trimmed().compare(name, Qt::CaseInsensitive) == 0
                              : b.basic) {
            pick = &b;
            break;
        }
    }
    if (!pick)
        return Refusal::of(refusal::NotFound, "Базис поставки не найден");

    BasisPrices p;
    p.basis = *pick;
    p.currency = head->currency;
    p.shownIn = head->currency;
    if (displayCurrency > 0) {
        const auto display = store.currency(displayCurrency);
        if (!display)
            return Refusal::of(refusal::BadRequest, "Валюта отображения не найдена");
        p.shownIn = *display;
    }
    const Course course = store.course(head->sessionId, p.currency.code, p.shownIn.code);
    const auto prices = store.basisPrices(head->id, p.basis.id);
    if (!prices)
        return Refusal::of(refusal::Storage, "Ошибка чтения цен базиса");
    // Threshold prices are the seller's own business.
    const Principal &who = g.who();
    // Threshold prices are marked as wanted only when asked for, and only for the staff or the
    // lot's seller firm.
    p.withLimits = askLimits && (who.isStaff() || head->sellerFirmId == who.firmId);

    const int dec = p.currency.decimals;
    const QString vat = LotPricing::shownVat(head->vatRate, p.shownIn.national);
    const Refusal unfit = Refusal::of(refusal::Storage, "Цены базиса не помещаются в валюту");
    p.cost = wire::Money::zero(p.shownIn.decimals);
    // Start, current and step prices stay in the lot's currency, adjusted by the basis price
    // difference. Only the cost is converted and VAT-applied in the shown currency. If several
    // price rows carry the same slot, the last one wins, and a slot without a row stays zero.
    for (int slot = 0; slot < kLotSlots; ++slot) {
        BasisSlot &s = p.slots[size_t(slot)];
        s.startPrice = s.curPrice = s.step = s.limitPrice = wire::Money::zero(dec);
        const BasisSlotPrice *row = nullptr;
        for (const BasisSlotPrice &r : *prices)
            if (r.slot == slot)
                row = &r;
        if (!row)
            continue;
        const auto start = row->startPrice.plus(row->priceDiff);
        const auto cur = row->curPrice.plus(row->priceDiff);
        const auto step = start ? LotPricing::step(*start, head->stepPercent) : std::nullopt;
        const auto shown = cur ? LotPricing::convert(*cur, course, p.shownIn.decimals) : std::nullopt;
        const auto line = shown ? LotPricing::lineCost(vat, *shown, row->quantity) : std::nullopt;
        const auto cost = line ? p.cost.plus(*line) : std::nullopt;
        if (!step || !cost)
            return unfit;
        s.startPrice = *start;
        s.curPrice = *cur;
        s.step = *step;
        s.limitPrice = row->limitPrice;
        p.cost = *cost;
    }
    return p;
}

Outcome<BidHistory> LotMarket::bidHistory(Guard &g, const SessionRef &ref, const BidHistoryQuery &q)
{
    // Bounds before anything is read.
    if (ref.session <= 0 || q.lotId <= 0 || q.first < 1 || q.first > BidHistoryQuery::kMaxFirst || q.count < 1
        || q.count > BidHistoryQuery::kMaxPage || q.displayCurrency < 0)
        return Refusal::of(refusal::BadRequest, "Неверные границы выборки истории заявок");
    const auto session = g.session(ref);
    if (!session)
        return session.refusal();
    const auto head = g.lot(ref, q.lotId);
    if (!head)
        return head.refusal();
    LotStore lots(g.sessions().database());
    BidHistory h;
    h.lotId = head->id;
    h.shownIn = head->currency;
    Course course;
    // Conversion happens only when the asked currency differs from the lot's. Asking for the lot's
    // own currency takes the unconverted path.
    const bool converted = q.displayCurrency > 0 && q.displayCurrency != head->currency.code;
    if (converted) {
        const auto display = lots.currency(q.displayCurrency);
        if (!display)
            return Refusal::of(refusal::BadRequest, "Валюта отображения не найдена");
        h.shownIn = *display;
        course = lots.course(head->sessionId, head->currency.code, display->code);
    }
    const int dec = head->currency.decimals;
    BidHistoryStore store(g.sessions().database());
    const auto start = store.start(head->id, dec);
    // When the start record cannot be read, the page is not read either, and both give the same
    // refusal.
    const auto rows = start ? store.page(head->id, dec, q.first, q.count) : std::nullopt;
    if (!rows)
        return Refusal::of(refusal::Storage, "Не удалось прочитать историю заявок");

    // In another currency every price is converted and the totals summed line by line,
    // as the lot list does; in the lot's own the stored figures stand as they are.
    const Refusal unfit = Refusal::of(refusal::Storage, "Суммы истории заявок не помещаются в валюту");
    const auto shown = [&](const wire::Money &price) {
        return converted ? LotPricing::convert(price, course, h.shownIn.decimals) : std::optional<wire::Money>(price);
    };
    h.numLot = start->numLot;
    h.total = start->bidCount;
    h.goodIds = start->goodIds;
    // In the lot's own currency the stored start cost stands. The line sums are still computed, so
    // an overflow still refuses. Converted, the cost is rebuilt from the slots that hold a good.
    h.startCost = converted ? wire::Money::zero(h.shownIn.decimals) : start->startCost;
    for (int slot = 0; slot < kLotSlots; ++slot) {
        const auto price = shown(start->startPrices[size_t(slot)]);
        const auto line = price ? price->times(start->quantities[size_t(slot)]) : std::nullopt;
        const auto sum = line ? h.startCost.plus(*line) : std::nullopt;
        if (!sum)
            return unfit;
        h.startPrices[size_t(slot)] = *price;
        if (converted && start->goodIds[size_t(slot)] != 0)
            h.startCost = *sum;
    }

    const Principal &who = g.who();
    for (const BidHistoryRow &r : *rows) {
        BidHistoryItem b;
        b.number = r.number;
        b.createdMs = r.createdMs;
        b.status = r.status;
        // A principal without a firm never matches, so it never sees bids as its own.
        b.own = who.firmId > 0 && r.firmId == who.firmId;
        // Traders never learn who else bids; the staff see every party.
        if (b.own || who.isStaff()) {
            b.firm = r.firmName;
            b.client = r.clientName;
            b.trader = r.traderName;
        }
        b.basis = r.basisName;
        b.cost = converted ? wire::Money::zero(h.shownIn.decimals) : r.cost;
        for (int slot = 0; slot < kLotSlots; ++slot) {
            const auto price = shown(r.prices[size_t(slot)]);
            const auto line = price ? price->times(r.quantities[size_t(slot)]) : std::nullopt;
            const auto sum = line ? b.cost.plus(*line) : std::nullopt;
            if (!sum)
                return unfit;
            b.prices[size_t(slot)] = *price;
            // Only slots marked as priced add to a converted bid's cost.
            if (converted && r.priced[size_t(slot)])
                b.cost = *sum;
        }
        h.bids << b;
    }
    return h;
}

Outcome<Done> LotMarket::changeObserved(Guard &g, const SessionRef &ref, qint64 lotId, ObservedChange change)
{
    const auto head = g.lot(ref, lotId);
    if (!head)
        return head.refusal();
    LotStore store(g.sessions().database());
    switch (change) {
    case ObservedChange::Add:
        if (!store.observe(g.who().traderId, head->id, m_clock.nowMs()))
            return Refusal::of(refusal::Storage, "Не удалось добавить заявку в наблюдаемые");
        return Done{QString::fromUtf8("Заявка добавлена в наблюдаемые")};
    case ObservedChange::Remove:
        if (!store.forget(g.who().traderId, head->id))
            return Refusal::of(refusal::Storage, "Не удалось убрать заявку из наблюдаемых");
        return Done{QString::fromUtf8("Заявка убрана из наблюдаемых")};
    // The Unknown action leaves the switch and ends in a BadRequest refusal.
    case ObservedChange::Unknown:
        break;
    }
    return Refusal::of(refusal::BadRequest, "Неизвестное действие с наблюдаемыми заявками");
}

Outcome<QVector<NamedId>> LotMarket::financeSources(Guard &g, const SessionRef &ref, qint64 lotId)
{
    // Asked for a lot, the lot must exist; the sources themselves are the exchange's.
    if (lotId > 0) {
        const auto head = g.lot(ref, lotId);
        if (!head)
            return head.refusal();
    }
    const auto sources = ReferenceStore(g.sessions().database()).financeSources();
    if (!sources)
        return Refusal::of(refusal::Storage, "Ошибка чтения справочника");
    if (sources->isEmpty())
        return Refusal::of(refusal::NotFound, "Источники финансирования не найдены");
    return *sources;
}

} // namespace exchange
