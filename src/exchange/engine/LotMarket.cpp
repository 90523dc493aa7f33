#include "LotMarket.h"

#include "Clock.h"
#include "LotPricing.h"
#include "LotQuery.h"
#include "PeriodTimer.h"
#include "Refusals.h"
#include "services/TradingService.h"
#include "store/Database.h"

#include "WireText.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <limits>
#include <optional>

namespace exchange {

namespace {

const int kSection = 2;
const int kSlots = 6;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TradeAnswer refused(const char *message, int code)
{
    return TradeAnswer::refused(text(message), code);
}

QString listJoin(const QStringList &items)
{
    return items.join(QLatin1String(wire::kListSep));
}

QString slotKey(const char *name, int slot)
{
    return QLatin1String(name) + QString::number(slot);
}

// A stored yyyy-MM-dd date as the terminal writes dates.
QString wireDate(const QVariant &iso)
{
    const QDate d = QDate::fromString(iso.toString(), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Payment-term columns: NULL is "none", which the terminal keeps as -1.
int termOrNone(const QVariant &v)
{
    return v.isNull() ? -1 : v.toInt();
}

std::optional<CurrencyInfo> currencyByCode(Database &db, int code)
{
    const SqlResult q =
        db.exec(QStringLiteral("SELECT code, name_eng, decimals, is_national FROM currencies WHERE code = ?"), {code});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    CurrencyInfo c;
    c.code = q.value(0, 0).toInt();
    c.name = q.value(0, 1).toString();
    c.decimals = q.value(0, 2).toInt();
    c.national = q.value(0, 3).toInt() != 0;
    return c;
}

Course courseOf(Database &db, int sessionId, int from, int to)
{
    Course k;
    if (from == to)
        return k;
    const SqlResult q = db.exec(QStringLiteral("SELECT count_in, count_out FROM cross_courses "
                                               "WHERE session_id = ? AND val_in = ? AND val_out = ?"),
                                {sessionId, from, to});
    if (q.ok && !q.isEmpty() && q.value(0, 0).toDouble() != 0) {
        k.known = true;
        k.countIn = q.value(0, 0).toDouble();
        k.countOut = q.value(0, 1).toDouble();
    }
    return k;
}

// The session's currencies, each with its course to the display currency.
struct Currencies
{
    QHash<int, CurrencyInfo> info;
    QHash<int, Course> toDisplay;
};

bool loadCurrencies(Database &db, int sessionId, int display, Currencies *all)
{
    const SqlResult q = db.exec(QStringLiteral("SELECT c.code, c.name_eng, c.decimals, c.is_national, k.count_in, "
                                               "k.count_out FROM currencies c LEFT JOIN cross_courses k "
                                               "ON k.session_id = ? AND k.val_in = c.code AND k.val_out = ?"),
                                {sessionId, display});
    if (!q.ok)
        return false;
    for (const QVariantList &r : q.rows) {
        CurrencyInfo c;
        c.code = r.at(0).toInt();
        c.name = r.at(1).toString();
        c.decimals = r.at(2).toInt();
        c.national = r.at(3).toInt() != 0;
        all->info.insert(c.code, c);
        Course k;
        k.known = !r.at(4).isNull() && !r.at(5).isNull() && r.at(4).toDouble() != 0;
        if (k.known) {
            k.countIn = r.at(4).toDouble();
            k.countOut = r.at(5).toDouble();
        }
        all->toDisplay.insert(c.code, k);
    }
    return true;
}

// What one list row shows, in the display currency.
struct ShownRow
{
    QString currency;
    int decimals = 2;
    QString vat;
    double goodPrice = 0; // per unit without VAT
    double cost = 0;      // with VAT, as the card sums it slot by slot
};

// What a row is shown in: the display currency, or the lot's own.
struct RowCurrency
{
    CurrencyInfo own;
    CurrencyInfo out;
    Course course;
    QString vat;
};

RowCurrency rowCurrency(const LotListRow &row, const Currencies &all, const CurrencyInfo *display)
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
    double rate = 0;
    return c.course.known || c.out.decimals != c.own.decimals || (LotPricing::vatRate(c.vat, &rate) && rate != 0);
}

ShownRow shownRow(const LotListRow &row, const RowCurrency &c)
{
    ShownRow s;
    s.currency = c.out.name;
    s.decimals = c.out.decimals;
    s.vat = c.vat;
    if (row.sorts.isEmpty()) {
        s.cost = LotPricing::round(row.curCost, s.decimals);
        s.goodPrice = LotPricing::round(row.lotValue > 0 ? row.curCost / row.lotValue : 0, s.decimals);
        return s;
    }
    for (const LotListSlot &slot : row.sorts) {
        const double price = LotPricing::convert(slot.curPrice, c.course, s.decimals);
        s.cost += LotPricing::lineCost(s.vat, s.decimals, price, slot.quantity);
    }
    // One sort: its own price. Several: the average over the lot's volume.
    const double unitPrice = row.sorts.size() == 1 ? row.sorts.first().curPrice
                             : row.lotValue > 0    ? row.curCost / row.lotValue
                                                   : 0;
    s.goodPrice = LotPricing::convert(unitPrice, c.course, s.decimals);
    return s;
}

// Rows of a page as shown; slots are read only for the rows whose figures need them.
bool showRows(LotQuery &query, QVector<LotListRow> *rows, const Currencies &all, const CurrencyInfo *display,
              QVector<ShownRow> *shown, QString *error)
{
    QVector<RowCurrency> currencies;
    QVector<int> which;
    for (int i = 0; i < rows->size(); ++i) {
        currencies << rowCurrency(rows->at(i), all, display);
        if (needsSorts(currencies.last()))
            which << i;
    }
    if (!which.isEmpty() && !query.loadSorts(rows, which, error))
        return false;
    shown->clear();
    for (int i = 0; i < rows->size(); ++i)
        *shown << shownRow(rows->at(i), currencies.at(i));
    return true;
}

struct LotHead
{
    qint64 id = 0;
    int sessionId = 0;
    qint64 sellerFirmId = 0;
    CurrencyInfo currency;
    QString vatRate;
    double stepPercent = 0;
};

std::optional<LotHead> lotHead(Database &db, qint64 lotId)
{
    const SqlResult q = db.exec(
        QStringLiteral("SELECT l.id, l.session_id, l.seller_firm_id, c.code, c.name_eng, c.decimals, c.is_national, "
                       "l.vat_rate, s.price_step_pct FROM lots l JOIN currencies c ON c.code = l.currency_code "
                       "JOIN sessions s ON s.id = l.session_id WHERE l.id = ?"),
        {lotId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    LotHead h;
    h.id = q.value(0, 0).toLongLong();
    h.sessionId = q.value(0, 1).toInt();
    h.sellerFirmId = q.value(0, 2).toLongLong();
    h.currency.code = q.value(0, 3).toInt();
    h.currency.name = q.value(0, 4).toString();
    h.currency.decimals = q.value(0, 5).toInt();
    h.currency.national = q.value(0, 6).toInt() != 0;
    h.vatRate = q.value(0, 7).toString();
    h.stepPercent = q.value(0, 8).toDouble();
    return h;
}

bool sameSection(const TradeRequest &r)
{
    return r.args.intValue(QStringLiteral("ID_SECTION"), kSection) == kSection;
}

// A lot named by ID_DEMAND, in the session of the request when it names one.
std::optional<LotHead> requestedLot(const TradeRequest &r, TradeAnswer *refusal)
{
    if (!sameSection(r)) {
        *refusal = refused("Секция не найдена", refusal::NoSession);
        return std::nullopt;
    }
    const qint64 id = r.args.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong();
    auto lot = id > 0 ? lotHead(r.db, id) : std::nullopt;
    const int session = r.args.intValue(QStringLiteral("ID_SESSION"), -1);
    if (!lot || (session > 0 && lot->sessionId != session)) {
        *refusal = refused("Заявка не найдена", refusal::NotFound);
        return std::nullopt;
    }
    return lot;
}

} // namespace

void LotMarket::registerHandlers(TradingService &s)
{
    s.add(QStringLiteral("GetSaleDemands"), [this](const TradeRequest &r) { return getSaleDemands(r); });
    s.add(QStringLiteral("GetCorrectedDemands"), [this](const TradeRequest &r) { return getCorrectedDemands(r); });
    s.add(QStringLiteral("GetDemandInfo"), [this](const TradeRequest &r) { return getDemandInfo(r); });
    s.add(QStringLiteral("GetGoodsBasis"), [this](const TradeRequest &r) { return getGoodsBasis(r); });
    s.add(QStringLiteral("GetGoodsBasisInfo"), [this](const TradeRequest &r) { return getGoodsBasisInfo(r); });
    s.add(QStringLiteral("SetObservedDemand"), [this](const TradeRequest &r) { return setObservedDemand(r); });
    s.add(QStringLiteral("GetAllFinance"), [this](const TradeRequest &r) { return getAllFinance(r); });
}

QString LotMarket::timeLife(const QVariant &endMs) const
{
    if (endMs.isNull())
        return {};
    const qint64 left = qMax<qint64>(0, endMs.toLongLong() - m_clock.nowMs());
    return formatHms((left + 999) / 1000);
}

TradeAnswer LotMarket::getSaleDemands(const TradeRequest &r)
{
    return lotList(r, false);
}

TradeAnswer LotMarket::getCorrectedDemands(const TradeRequest &r)
{
    return lotList(r, true);
}

TradeAnswer LotMarket::lotList(const TradeRequest &r, bool correctedOnly)
{
    if (!sameSection(r))
        return refused("Секция не найдена", refusal::NoSession);
    LotListFilter f;
    QString field;
    switch (LotQuery::parse(r.args, &f, &field)) {
    case LotQuery::Refusal::BadLotNumber:
        return refused("Номер лота должен быть целым числом", refusal::BadRequest);
    case LotQuery::Refusal::BadNumber:
        return field == QLatin1String("PRICE") ? refused("Цена должна быть числом", refusal::BadRequest)
                                                : refused("Объём должен быть числом", refusal::BadRequest);
    case LotQuery::Refusal::None:
        break;
    }
    f.corrected = correctedOnly;
    Currencies currencies;
    if (!loadCurrencies(r.db, f.sessionId, f.displayCurrency, &currencies))
        return refused("Список заявок временно недоступен", kListUnavailable);
    const CurrencyInfo *display = nullptr;
    if (f.displayCurrency > 0) {
        const auto it = currencies.info.constFind(f.displayCurrency);
        if (it == currencies.info.constEnd())
            return refused("Валюта отображения не найдена", refusal::BadRequest);
        display = &it.value();
    }

    LotQuery query(r.db);
    LotListPage page;
    QVector<ShownRow> shown;
    QString error;
    bool ok = false;
    if (!f.hasPrice) {
        ok = query.fetch(f, r.who, f.count, f.first - 1, &page, &error)
             && showRows(query, &page.rows, currencies, display, &shown, &error);
    } else {
        // The typed price is the unit price the list shows, in the display currency:
        // the computation that shows it decides, so only lots showing that price remain.
        LotListPage all;
        QVector<ShownRow> allShown;
        ok = query.fetch(f, r.who, std::numeric_limits<int>::max(), 0, &all, &error)
             && showRows(query, &all.rows, currencies, display, &allShown, &error);
        page.found = 0;
        page.sessionKnown = all.sessionKnown;
        page.stepPercent = all.stepPercent;
        for (int i = 0; i < all.rows.size(); ++i) {
            // "185.4" finds 185.40 but not a yen price of 185.
            if (qAbs(allShown.at(i).goodPrice - f.price) > 1e-7)
                continue;
            if (page.found >= f.first - 1 && page.rows.size() < f.count) {
                page.rows << all.rows.at(i);
                shown << allShown.at(i);
            }
            ++page.found;
        }
    }
    if (!ok)
        return refused("Список заявок временно недоступен", kListUnavailable);
    if (page.rows.isEmpty()) {
        if (!page.sessionKnown)
            return refused("Торговая сессия не найдена", refusal::NoSession);
        return correctedOnly ? refused("Скорректированные заявки не найдены", refusal::NotFound)
                             : refused("Заявки не найдены", refusal::NotFound);
    }

    const QString step = wire::formatDecimal(page.stepPercent);
    wire::AnswerWriter w;
    for (int i = 0; i < page.rows.size(); ++i) {
        const LotListRow &row = page.rows.at(i);
        const ShownRow &s = shown.at(i);
        w.field(QStringLiteral("ID_DEMAND"), row.id)
            .field(QStringLiteral("NUM_LOT"), row.numLot)
            .field(QStringLiteral("SELF_DEMAND"), row.has(LotListRow::Own) ? 1 : 0)
            .field(QStringLiteral("NAME_GOOD"), row.nameGood)
            .field(QStringLiteral("SIZE_GOOD"), row.sizeGood)
            .field(QStringLiteral("WOOD"), row.wood)
            .field(QStringLiteral("SORT"), row.sort)
            .field(QStringLiteral("LOT_VALUE"), row.lotValue)
            .field(QStringLiteral("LOT_ED_IZM"), row.unit)
            .field(QStringLiteral("PRICE_ED_IZM"), row.unit)
            .field(QStringLiteral("GOOD_PRICE"), LotPricing::money(s.goodPrice, s.decimals))
            .field(QStringLiteral("PRICE"), LotPricing::money(s.cost, s.decimals))
            .field(QStringLiteral("PRICE_STEP"), step)
            .field(QStringLiteral("DIAMETER"), row.diameter)
            .field(QStringLiteral("PCC"), row.has(LotListRow::PriceCorrection) ? 1 : 0)
            .field(QStringLiteral("VALUTA"), s.currency)
            .field(QStringLiteral("ACT"), s.vat)
            .field(QStringLiteral("TIME_LIFE"), timeLife(row.timeLifeEndMs))
            .field(QStringLiteral("BUYING"), row.has(LotListRow::HasLeader) ? 1 : 0)
            .field(QStringLiteral("BUY_SELF"), row.has(LotListRow::OwnLead) ? 1 : 0)
            .field(QStringLiteral("ALTER_DEMAND"), row.has(LotListRow::CounterDemands) ? 1 : 0)
            .field(QStringLiteral("OBSERVED_DEMAND"), row.has(LotListRow::Observed) ? 1 : 0)
            .field(QStringLiteral("COMBINED_LOT"), row.sortCount > 1 ? 1 : 0)
            .field(QStringLiteral("LOCATION"), row.location)
            .field(QStringLiteral("BUY_COUNT"), row.bidCount)
            .field(QStringLiteral("PR_CORRECT"), row.has(LotListRow::Corrected) ? 1 : 0)
            .endRecord();
    }
    TradeAnswer a = TradeAnswer::ok(w.text());
    a.allCount = page.found;
    a.findCount = page.rows.size();
    return a;
}

TradeAnswer LotMarket::getDemandInfo(const TradeRequest &r)
{
    TradeAnswer no;
    const auto head = requestedLot(r, &no);
    if (!head)
        return no;
    const SqlResult q = r.db.exec(
        QStringLiteral(
            "SELECT l.num_lot, l.name_good, l.wood, l.diameter, l.size_good, l.sort, l.location, l.standart, "
            "l.add_information, u.name_sh AS unit, l.has_certificate, l.pcc, l.template_id, l.demand_kind, "
            "l.market_type, l.may_correct, l.corrected, l.term_ids, l.trunc_delivery_method, l.stat_term, "
            "l.delivery_method, l.delivery_date_begin, l.delivery_date_end, l.deliveries_cur, l.prepayment_cur, "
            "l.prepayment_term_cur, l.prepayment_moment_cur, l.prepayment_day_cur, l.deferred_1_cur, "
            "l.deferred_term_1_cur, l.deferred_moment_cur, l.deferred_day_cur, l.usl_opl, l.lot_value, "
            "l.start_cost, l.cur_cost, l.status, l.time_life_end_ms, l.leader_firm_id, l.bid_count, l.updated_ms, "
            "f.name_sh AS seller, cl.name AS seller_client, br.name_short AS seller_branch, dp.term AS period, "
            "dm.id AS method_id, dm.name AS method, lb.basis_id AS leader_basis, me.side AS my_side "
            "FROM lots l JOIN units u ON u.code = l.unit_code JOIN firms f ON f.id = l.seller_firm_id "
            "JOIN clients cl ON cl.id = l.seller_client_id LEFT JOIN branches br ON br.id = l.seller_branch_id "
            "LEFT JOIN delivery_periods dp ON dp.id = l.stat_term "
            "LEFT JOIN delivery_methods dm ON dm.id = l.delivery_method "
            "LEFT JOIN bids lb ON lb.id = l.leader_bid_id LEFT JOIN firms me ON me.id = ? WHERE l.id = ?"),
        {qint64(r.who.firmId), head->id});
    const SqlResult sorts = r.db.exec(QStringLiteral("SELECT slot, id, quantity, start_price, cur_price FROM lot_sorts "
                                                     "WHERE lot_id = ? ORDER BY slot"),
                                      {head->id});
    const SqlResult bases = r.db.exec(QStringLiteral("SELECT id, name, is_basic FROM lot_bases WHERE lot_id = ? "
                                                     "ORDER BY is_basic DESC, sort_order, id"),
                                      {head->id});
    const SqlResult shippers = r.db.exec(
        QStringLiteral("SELECT sh.id, sh.name, sh.location, sh.volume, ss.slot, ss.quantity FROM lot_shippers sh "
                       "LEFT JOIN lot_shipper_sorts ss ON ss.shipper_id = sh.id WHERE sh.lot_id = ? "
                       "ORDER BY sh.position, ss.slot"),
        {head->id});
    // The caller's firm's latest bid on the lot preselects its client, branch and
    // finance source in the bid panel.
    const SqlResult own = r.db.exec(QStringLiteral("SELECT client_id, branch_id, finance_id FROM bids "
                                                   "WHERE lot_id = ? AND firm_id = ? AND status IN (0, 1) "
                                                   "ORDER BY id DESC LIMIT 1"),
                                    {head->id, qint64(r.who.firmId)});
    if (!q.ok || q.isEmpty() || !sorts.ok || !bases.ok || !shippers.ok || !own.ok)
        return refused("Ошибка чтения заявки", refusal::Storage);
    auto v = [&q](const char *column) { return q.value(0, QLatin1String(column)); };

    const CurrencyInfo &cur = head->currency;
    const int dec = cur.decimals;
    wire::AnswerWriter w;
    w.field(QStringLiteral("ID_DEMAND"), head->id)
        .field(QStringLiteral("ID_SESSION"), head->sessionId)
        .field(QStringLiteral("NUM_LOT"), v("num_lot").toInt())
        .field(QStringLiteral("NAME_GOOD"), v("name_good").toString())
        .field(QStringLiteral("WOOD"), v("wood").toString())
        .field(QStringLiteral("DIAMETER"), v("diameter").toString())
        .field(QStringLiteral("SIZE_GOOD"), v("size_good").toString())
        .field(QStringLiteral("SORT"), v("sort").toString())
        .field(QStringLiteral("LOCATION"), v("location").toString())
        .field(QStringLiteral("STANDART"), v("standart").toString())
        .field(QStringLiteral("ADD_INFORMATION"), v("add_information").toString())
        .field(QStringLiteral("LOT_VALUE"), v("lot_value").toDouble())
        .field(QStringLiteral("ED_IZM"), v("unit").toString())
        .field(QStringLiteral("CERTIFICATE"), v("has_certificate").toInt())
        .field(QStringLiteral("VALUTA"), cur.name)
        .field(QStringLiteral("CODE_VAL"), cur.code)
        .field(QStringLiteral("ACT"), head->vatRate)
        .field(QStringLiteral("PCC"), v("pcc").toInt())
        .field(QStringLiteral("ID_TEMPL"), v("template_id").toInt())
        .field(QStringLiteral("ID_ZAJAV"), v("demand_kind").toInt())
        .field(QStringLiteral("ID_MARKET_TYPE"), v("market_type").toString())
        .field(QStringLiteral("SIGN_CORRECT"), v("may_correct").toInt())
        .field(QStringLiteral("PR_CORRECT"), v("corrected").toInt())
        .field(QStringLiteral("START_PRICE"), LotPricing::money(v("start_cost").toDouble(), dec))
        .field(QStringLiteral("CUR_PRICE"), LotPricing::money(v("cur_cost").toDouble(), dec))
        .field(QStringLiteral("BUY_COUNT"), v("bid_count").toInt())
        .field(QStringLiteral("BUYING"), v("leader_firm_id").isNull() ? 0 : 1)
        .field(QStringLiteral("BUY_SELF"),
               !v("leader_firm_id").isNull() && v("leader_firm_id").toLongLong() == r.who.firmId ? 1 : 0)
        .field(QStringLiteral("TIME_LIFE"), timeLife(v("time_life_end_ms")))
        .field(QStringLiteral("D_ON"), QDateTime::fromMSecsSinceEpoch(v("updated_ms").toLongLong())
                                           .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));

    // Sort slots: prices per unit at the base basis, lot currency, without VAT. A slot
    // the lot does not offer reads 0 everywhere.
    for (int slot = 0; slot < kSlots; ++slot) {
        qint64 goodId = 0;
        double quantity = 0, start = 0, price = 0;
        for (int i = 0; i < sorts.size(); ++i) {
            if (sorts.value(i, 0).toInt() != slot)
                continue;
            goodId = sorts.value(i, 1).toLongLong();
            quantity = sorts.value(i, 2).toDouble();
            start = sorts.value(i, 3).toDouble();
            price = sorts.value(i, 4).toDouble();
        }
        const double step = goodId > 0 ? LotPricing::step(start, head->stepPercent, dec) : 0;
        w.field(slotKey("ID_GOOD", slot), goodId)
            .field(slotKey("LOT_VALUE", slot), quantity)
            .field(slotKey("START_PRICE", slot), LotPricing::money(start, dec))
            .field(slotKey("PRICE", slot), LotPricing::money(price, dec))
            .field(slotKey("CUR_PRICE", slot), LotPricing::money(price, dec))
            .field(slotKey("PRICE_STEP", slot), LotPricing::money(step, dec))
            // What the comparison with the first version sets against its prices: the
            // seller's offer, not the bidding.
            .field(slotKey("COMPARE_PRICE", slot), LotPricing::money(start, dec));
    }

    // Delivery bases, the base one first.
    QStringList idsAndNames, names;
    QString baseName;
    qint64 baseId = 0;
    for (int i = 0; i < bases.size(); ++i) {
        const QString name = bases.value(i, 1).toString();
        idsAndNames << bases.value(i, 0).toString() << name;
        names << name;
        if (bases.value(i, 2).toInt() != 0 && baseId == 0) {
            baseId = bases.value(i, 0).toLongLong();
            baseName = name;
        }
    }
    const qint64 leaderBasis = v("leader_basis").isNull() ? baseId : v("leader_basis").toLongLong();
    w.field(QStringLiteral("DELIVERY_CONDITION"), baseName)
        .field(QStringLiteral("BASE_DELIVERY_CONDITIONS"), baseName)
        .field(QStringLiteral("DELIVERY_CONDITIONS"), listJoin(names))
        .field(QStringLiteral("ID_GOOD_BASIS"), listJoin(idsAndNames))
        .field(QStringLiteral("ID_GOOD_BASIS_BUY"), leaderBasis);

    // Delivery period as a sentence, and its parts for the panels' combos.
    QString period = v("period").toString();
    const QString begin = wireDate(v("delivery_date_begin"));
    const QString end = wireDate(v("delivery_date_end"));
    if (!begin.isEmpty() && !end.isEmpty())
        period += text(": с %1 по %2").arg(begin, end);
    else if (!v("method").isNull() && v("method_id").toInt() != 99)
        period += u' ' + v("method").toString();
    w.field(QStringLiteral("DELIVERY_PERIOD"), period.trimmed())
        .field(QStringLiteral("TERM_ID"), v("term_ids").toString())
        .field(QStringLiteral("STAT_TERM"), termOrNone(v("stat_term")))
        .field(QStringLiteral("DELIVERY_METHOD"), termOrNone(v("delivery_method")))
        .field(QStringLiteral("TRUNC_DELIVERY_METHOD"), v("trunc_delivery_method").toInt());
    if (!begin.isEmpty())
        w.field(QStringLiteral("DELIVERY_DATE_BEGIN"), begin);
    if (!end.isEmpty())
        w.field(QStringLiteral("DELIVERY_DATE_END"), end);

    const char *const payment[] = {"deliveries_cur",     "prepayment_cur",      "prepayment_term_cur",
                                   "prepayment_moment_cur", "prepayment_day_cur", "deferred_1_cur",
                                   "deferred_term_1_cur", "deferred_moment_cur", "deferred_day_cur"};
    for (const char *column : payment)
        w.field(QString::fromLatin1(column).toUpper(), termOrNone(v(column)));
    w.field(QStringLiteral("USL_OPL"), v("usl_opl").toString());

    // Sellers do not see who else sells; everybody else does (the terminal hides it
    // from sellers too).
    const bool hideSeller = v("my_side").toInt() == 2 && head->sellerFirmId != r.who.firmId;
    const QString branch = hideSeller ? QString() : v("seller_branch").toString();
    w.field(QStringLiteral("NAME_SALER"), hideSeller ? QString() : v("seller").toString())
        .field(QStringLiteral("NAME_CLIENT_SALER"), hideSeller ? QString() : v("seller_client").toString())
        .field(QStringLiteral("NAME_FIRM_BRANCH_SALER"), branch)
        .field(QStringLiteral("NAME_BRANCH_SALER"), branch);

    if (!own.isEmpty()) {
        // The terminal looks NAME_CLIENT up among its clients by id.
        w.field(QStringLiteral("NAME_CLIENT"), own.value(0, 0).toLongLong());
        if (!own.value(0, 1).isNull())
            w.field(QStringLiteral("ID_FIRM_BRANCH_BUYER"), own.value(0, 1).toLongLong());
        if (!own.value(0, 2).isNull())
            w.field(QStringLiteral("ID_FINANCE"), own.value(0, 2).toInt());
    }

    // Shippers, numbered from 1 in the lot's order, each with its quantity per slot.
    int n = 0;
    qint64 current = 0;
    QStringList sortValues;
    auto flush = [&] {
        if (n > 0)
            w.field(QStringLiteral("CARGO_SORT_VALUE") + QString::number(n), listJoin(sortValues));
    };
    for (int i = 0; i < shippers.size(); ++i) {
        if (shippers.value(i, 0).toLongLong() != current) {
            flush();
            current = shippers.value(i, 0).toLongLong();
            ++n;
            w.field(QStringLiteral("ID_FIRM_CARGO") + QString::number(n), current)
                .field(QStringLiteral("NAME_FIRM_CARGO") + QString::number(n), shippers.value(i, 1).toString())
                .field(QStringLiteral("CARGO_LOCATION") + QString::number(n), shippers.value(i, 2).toString())
                .field(QStringLiteral("CARGO_VALUE") + QString::number(n), shippers.value(i, 3).toDouble());
            sortValues.clear();
            for (int slot = 0; slot < kSlots; ++slot)
                sortValues << slotKey("SORT_VALUE", slot) + QStringLiteral("=0");
        }
        if (!shippers.value(i, 4).isNull()) {
            const int slot = shippers.value(i, 4).toInt();
            if (slot >= 0 && slot < kSlots)
                sortValues[slot] = slotKey("SORT_VALUE", slot) + u'='
                                   + wire::formatDecimal(shippers.value(i, 5).toDouble());
        }
    }
    flush();
    w.field(QStringLiteral("IS_FIRMS_CARGO"), n > 0 ? 1 : 0);
    return TradeAnswer::ok(w.text());
}

TradeAnswer LotMarket::getGoodsBasis(const TradeRequest &r)
{
    TradeAnswer no;
    const auto head = requestedLot(r, &no);
    if (!head)
        return no;
    const SqlResult q = r.db.exec(QStringLiteral("SELECT id, name, is_basic FROM lot_bases WHERE lot_id = ? "
                                                 "ORDER BY is_basic DESC, sort_order, id"),
                                  {head->id});
    if (!q.ok)
        return refused("Ошибка чтения базисов поставки", refusal::Storage);
    if (q.isEmpty())
        return refused("Базисы поставки не найдены", refusal::NotFound);
    wire::AnswerWriter w;
    for (int i = 0; i < q.size(); ++i)
        w.field(QStringLiteral("ID_GOOD_BASIS"), q.value(i, 0).toLongLong())
            .field(QStringLiteral("DELIVERY_CONDITIONS"), q.value(i, 1).toString())
            .field(QStringLiteral("PR_BASIC"), q.value(i, 2).toInt())
            .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer LotMarket::getGoodsBasisInfo(const TradeRequest &r)
{
    TradeAnswer no;
    const auto head = requestedLot(r, &no);
    if (!head)
        return no;
    const SqlResult bases = r.db.exec(QStringLiteral("SELECT id, name, is_basic FROM lot_bases WHERE lot_id = ? "
                                                     "ORDER BY is_basic DESC, sort_order, id"),
                                      {head->id});
    if (!bases.ok)
        return refused("Ошибка чтения базисов поставки", refusal::Storage);
    // By id (the basis list) or by its text (the bid panel's combo); neither: the base one.
    const qint64 wantedId = r.args.value(QStringLiteral("ID_GOOD_BASIS")).trimmed().toLongLong();
    const QString wantedName = r.args.value(QStringLiteral("IN_DELIVERY_CONDITIONS")).trimmed();
    const bool byName = wantedId <= 0 && !wantedName.isEmpty() && wantedName != QLatin1String("0");
    int pick = -1;
    for (int i = 0; i < bases.size() && pick < 0; ++i) {
        if (wantedId > 0 ? bases.value(i, 0).toLongLong() == wantedId
            : byName     ? bases.value(i, 1).toString().trimmed().compare(wantedName, Qt::CaseInsensitive) == 0
                         : bases.value(i, 2).toInt() != 0)
            pick = i;
    }
    if (pick < 0)
        return refused("Базис поставки не найден", refusal::NotFound);
    const qint64 basisId = bases.value(pick, 0).toLongLong();

    std::optional<CurrencyInfo> display;
    const int outCode = r.args.intValue(QStringLiteral("CODE_VAL_OUT"), 0);
    if (outCode > 0) {
        display = currencyByCode(r.db, outCode);
        if (!display)
            return refused("Валюта отображения не найдена", refusal::BadRequest);
    }
    const CurrencyInfo &in = head->currency;
    const CurrencyInfo &out = display ? *display : in;
    const Course course = courseOf(r.db, head->sessionId, in.code, out.code);

    const SqlResult prices = r.db.exec(
        QStringLiteral("SELECT s.slot, s.quantity, s.start_price, s.cur_price, COALESCE(p.price_diff, 0), "
                       "COALESCE(p.limit_price, 0) FROM lot_sorts s LEFT JOIN lot_basis_prices p "
                       "ON p.basis_id = ? AND p.slot = s.slot WHERE s.lot_id = ? ORDER BY s.slot"),
        {basisId, head->id});
    if (!prices.ok)
        return refused("Ошибка чтения цен базиса", refusal::Storage);
    // Threshold prices are the seller's own business.
    const bool limits = r.args.intValue(QStringLiteral("SHOW_LIMIT_PRICES"), 0) == 1
                        && (LotQuery::isStaff(r.who) || head->sellerFirmId == r.who.firmId);

    const int dec = in.decimals;
    const QString vat = LotPricing::shownVat(head->vatRate, out.national);
    wire::AnswerWriter w;
    w.field(QStringLiteral("ID_GOOD_BASIS"), basisId)
        .field(QStringLiteral("DELIVERY_CONDITIONS"), bases.value(pick, 1).toString())
        .field(QStringLiteral("PR_BASIC"), bases.value(pick, 2).toInt())
        .field(QStringLiteral("VALUTA"), in.name)
        .field(QStringLiteral("VALUTA_OUT"), out.name);
    double cost = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        double quantity = 0, start = 0, price = 0, limit = 0;
        bool offered = false;
        for (int i = 0; i < prices.size(); ++i) {
            if (prices.value(i, 0).toInt() != slot)
                continue;
            offered = true;
            const double diff = prices.value(i, 4).toDouble();
            quantity = prices.value(i, 1).toDouble();
            start = LotPricing::round(prices.value(i, 2).toDouble() + diff, dec);
            price = LotPricing::round(prices.value(i, 3).toDouble() + diff, dec);
            limit = prices.value(i, 5).toDouble();
        }
        cost += LotPricing::lineCost(vat, out.decimals, LotPricing::convert(price, course, out.decimals), quantity);
        w.field(slotKey("START_PRICE", slot), LotPricing::money(start, dec))
            .field(slotKey("CUR_PRICE", slot), LotPricing::money(price, dec))
            .field(slotKey("PRICE_STEP", slot),
                   LotPricing::money(offered ? LotPricing::step(start, head->stepPercent, dec) : 0, dec));
        if (limits)
            w.field(slotKey("LIMIT_PRICE", slot), LotPricing::money(limit, dec));
    }
    w.field(QStringLiteral("PRICE_BASIS"), LotPricing::money(cost, out.decimals));
    return TradeAnswer::ok(w.text());
}

TradeAnswer LotMarket::setObservedDemand(const TradeRequest &r)
{
    TradeAnswer no;
    const auto head = requestedLot(r, &no);
    if (!head)
        return no;
    const int sign = r.args.intValue(QStringLiteral("ADD_DEL_SIGN"), 0);
    if (sign == 1) {
        // Adding twice keeps the first time it was added.
        if (!r.db.exec(QStringLiteral("INSERT INTO observed_lots (trader_id, lot_id, added_ms) VALUES (?, ?, ?) "
                                      "ON CONFLICT (trader_id, lot_id) DO NOTHING"),
                       {qint64(r.who.traderId), head->id, m_clock.nowMs()})
                 .ok)
            return refused("Не удалось добавить заявку в наблюдаемые", refusal::Storage);
        return TradeAnswer::ok({}, text("Заявка добавлена в наблюдаемые"));
    }
    if (sign == 2) {
        if (!r.db.exec(QStringLiteral("DELETE FROM observed_lots WHERE trader_id = ? AND lot_id = ?"),
                       {qint64(r.who.traderId), head->id})
                 .ok)
            return refused("Не удалось убрать заявку из наблюдаемых", refusal::Storage);
        return TradeAnswer::ok({}, text("Заявка убрана из наблюдаемых"));
    }
    return refused("Неизвестное действие с наблюдаемыми заявками", refusal::BadRequest);
}

TradeAnswer LotMarket::getAllFinance(const TradeRequest &r)
{
    // Asked for a lot, the lot must exist; the sources themselves are the exchange's.
    if (r.args.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong() > 0) {
        TradeAnswer no;
        if (!requestedLot(r, &no))
            return no;
    }
    const SqlResult q = r.db.exec(QStringLiteral("SELECT id, name FROM finance_sources ORDER BY sort_order, id"));
    if (!q.ok)
        return refused("Ошибка чтения справочника", refusal::Storage);
    if (q.isEmpty())
        return refused("Источники финансирования не найдены", refusal::NotFound);
    wire::AnswerWriter w;
    for (int i = 0; i < q.size(); ++i)
        w.field(QStringLiteral("ID_FINANCE"), q.value(i, 0).toInt())
            .field(QStringLiteral("NAME_FINANCE"), q.value(i, 1).toString())
            .endRecord();
    return TradeAnswer::ok(w.text());
}

} // namespace exchange
