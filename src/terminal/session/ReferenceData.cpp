/*
 * Loads the trading session's reference data through the service gateway. Each loader sends one
 * request, mostly with only ID_SESSION, reads the records of the answer and appends their fields
 * in a fixed order to flat lists in the trading state or to fields of the session context. Loaders
 * that fill a combo build its contents and pass them to put, which records them both in the full
 * map and in a pending map that takeCombos hands over and empties. GetSalerBuyer sets
 * iSalerBuyerState, which GetBuyerClients and GetClientBranches send as ID_NAPRAV, so it has to
 * run before them. The three filter builders are static and touch no state.
 */
#include "ReferenceData.h"

#include "PeriodState.h"
#include "SessionTexts.h"
#include "app/Roles.h"
#include "app/SessionContext.h"
#include "common/ReferenceLists.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

namespace terminal {

namespace {

// The request body of most calls here: just the session id.
wire::RequestWriter sessionOnly(const SessionContext &ctx)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), ctx.iSessionID);
    return w;
}

ComboItem item(const QString &text, int id)
{
    ComboItem i;
    i.text = text;
    i.id = id;
    return i;
}

// The five currency fields as the currency lists keep them; the name in upper case.
void appendCurrency(RefList &list, const wire::ResponseRecord &r)
{
    // Five lines per currency in this order, so the record at position k starts at list index 5k;
    // e.g. the third currency's CODE_VAL is at index 10.
    list.append(r.value(QStringLiteral("CODE_VAL")));
    list.append(r.value(QStringLiteral("VAL_NAME_ENG")).toUpper());
    list.append(r.value(QStringLiteral("PRECISION")));
    list.append(r.value(QStringLiteral("IS_NATIONAL_CURRENCY")));
    list.append(r.value(QStringLiteral("IS_PREFFERED")));
}

} // namespace

namespace {

// Staff and observers have no clients or branches of their own: the exchange's
// "not found" is no news to them, only to traders.
OnRefusal ownFirmRefusals(const SessionContext &ctx)
{
    return ctx.iCurRole == 5 || ctx.iCurRole == 6 ? OnRefusal::ShowStatus : OnRefusal::Silent;
}

} // namespace

ReferenceDataLoader::ReferenceDataLoader(ServiceGateway &gateway, SessionContext &ctx, TradingState &state)
    : m_gateway(gateway), m_ctx(ctx), m_state(state)
{
}

// Stores the combo under its name twice: m_combos keeps the latest contents for combo() and
// combos(), and m_pending holds it until the next takeCombos.
void ReferenceDataLoader::put(WindowControl name, const ComboContent &combo)
{
    m_combos.insert(name, combo);
    m_pending.insert(name, combo);
}

WindowCombos ReferenceDataLoader::takeCombos()
{
    // Swapping with the empty local leaves m_pending empty, so a second take with no put in
    // between returns no combos.
    WindowCombos taken;
    taken.swap(m_pending);
    return taken;
}

bool ReferenceDataLoader::GetCurrencyList()
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetAllCurrency"), sessionOnly(m_ctx));
    // A failed call returns false before slCurrencies or any combo is touched.
    if (!c.ok())
        return false;
    RefList &list = m_state.lists.slCurrencies;
    ComboItems currencies;
    for (const wire::ResponseRecord &r : wire::readRecords(c.Response)) {
        appendCurrency(list, r);
        currencies << item(r.value(QStringLiteral("VAL_NAME_ENG")), r.intValue(QStringLiteral("CODE_VAL"), 0));
    }
    // Each of the four currency combos gets a placeholder item with id -1 ahead of the currencies
    // and starts on it; e.g. with 3 currencies a combo has 4 items and index 0 selected.
    auto fill = [&](WindowControl name, const QString &first) {
        ComboContent combo;
        combo.items << item(first, -1) << currencies;
        combo.selected = 0;
        put(name, combo);
    };
    const QString demandCurrency = QStringLiteral("Валюта заявки");
    fill(WindowControl::LotsCurrency, demandCurrency);
    fill(WindowControl::OwnDemandsCurrency, demandCurrency);
    fill(WindowControl::AddressCurrency, demandCurrency);
    fill(WindowControl::DealsDisplayCurrency, QStringLiteral("Валюта сделки"));
    return true;
}

bool ReferenceDataLoader::GetCurrencyCrossCourses()
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetAllKurVal"), sessionOnly(m_ctx));
    if (!c.ok())
        return false;
    RefList &list = m_state.lists.slCrossCourses;
    // Four lines per cross course: VAL_IN and VAL_OUT in upper case, then COUNT_IN and COUNT_OUT.
    // No combo is filled here.
    for (const wire::ResponseRecord &r : wire::readRecords(c.Response)) {
        list.append(r.value(QStringLiteral("VAL_IN")).toUpper());
        list.append(r.value(QStringLiteral("VAL_OUT")).toUpper());
        list.append(r.value(QStringLiteral("COUNT_IN")));
        list.append(r.value(QStringLiteral("COUNT_OUT")));
    }
    return true;
}

bool ReferenceDataLoader::GetSessionCurrencyList()
{
    const TradeCall c =
        m_gateway.call(QStringLiteral("GetSessionCurrency"), sessionOnly(m_ctx));
    if (!c.ok())
        return false;
    RefList &list = m_state.lists.slSessionCurrencies;
    ComboContent combo;
    for (const wire::ResponseRecord &r : wire::readRecords(c.Response)) {
        appendCurrency(list, r);
        combo.items << item(r.value(QStringLiteral("VAL_NAME_ENG")), r.intValue(QStringLiteral("CODE_VAL"), 0));
    }
    // The preferred index from the lists is clamped to the items; e.g. with 2 items a preferred
    // index of 5 gives 1 and a negative one gives 0. With no items the selection is -1.
    combo.selected =
        combo.items.isEmpty() ? -1 : qBound(0, GetPreferredSessionCurrency(m_state.lists), combo.items.size() - 1);
    put(WindowControl::DealsCurrency, combo);
    return true;
}

bool ReferenceDataLoader::GetMarketTypes()
{
    const TradeCall c =
        m_gateway.call(QStringLiteral("GetDealsTypeMarket"), sessionOnly(m_ctx));
    if (!c.ok())
        return false;
    RefList &list = m_state.lists.slMarketTypes;
    ComboContent demands;
    // "Все" with id -1 leads the list and is copied into both market-type combos.
    demands.items << item(QStringLiteral("Все"), -1);
    for (const wire::ResponseRecord &r : wire::readRecords(c.Response)) {
        list.append(r.value(QStringLiteral("ID_MARKET_TYPE")));
        list.append(r.value(QStringLiteral("MARKET_TYPE_NAME")));
        // The name alone: the lists look the code up by name.
        demands.items << item(r.value(QStringLiteral("MARKET_TYPE_NAME")), 0);
    }
    // Both market-type combos can be changed only when the session type is 10.
    const bool typed = m_ctx.iSessionTypeID == 10;
    // Copied before any selection is set, so the deals combo has the same items but keeps its own
    // selection, index 0 ("Все").
    ComboContent deals = demands;
    const QString exportName = GetMarketTypeName(m_state.lists, QStringLiteral("EXPORT"));
    // The lots combo starts on the item whose text is the EXPORT market type's name, and on -1
    // when that name is empty.
    demands.selected = exportName.isEmpty() ? -1 : demands.indexOfText(exportName);
    demands.enabled = typed;
    deals.selected = 0;
    deals.enabled = typed;
    put(WindowControl::LotsMarketType, demands);
    put(WindowControl::DealsMarketType, deals);
    return true;
}

void ReferenceDataLoader::GetPeriods()
{
    // While a period is being edited nothing is asked and iLoadStage stays unchanged.
    if (m_ctx.bPeriodEdited)
        return;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("ID_TYPE_MARKET"), m_ctx.iTypeMarket);
    const TradeCall c = m_gateway.call(QStringLiteral("GetPeriods"), w, ContextGuard::Section);
    // A failed call also leaves iLoadStage unchanged.
    if (!c.ok())
        return;
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    // The ID and time arrays always take the record count, so an empty answer empties them and
    // puts no combo, yet iLoadStage still becomes 3. bFivePeriods holds only for exactly five
    // periods.
    m_ctx.bFivePeriods = records.size() == 5;
    m_ctx.arrPeriodIDs.resize(records.size());
    m_ctx.arrPeriodTimes.resize(records.size());
    if (!records.isEmpty()) {
        ComboContent periods;
        for (int i = 0; i < records.size(); ++i) {
            const wire::ResponseRecord &r = records.at(i);
            m_ctx.arrPeriodIDs[i] = r.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1);
            periods.items << item(r.value(QStringLiteral("NAME_TYPE_PERIOD")), m_ctx.arrPeriodIDs[i]);
            // Trimmed and cut to the last eight characters, so a date in front of the time is
            // dropped.
            m_ctx.arrPeriodTimes[i] = lastEightChars(r.value(QStringLiteral("TIME_PERIOD")));
        }
        periods.selected = 0;
        put(WindowControl::Periods, periods);
    }
    m_ctx.iLoadStage = 3;
}

void ReferenceDataLoader::GetSalerBuyer()
{
    wire::RequestWriter w = sessionOnly(m_ctx);
    const TradeCall c = m_gateway.call(QStringLiteral("GetSalerBuyerState"), w);
    if (!c.ok())
        return;
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    // No record: the defaults (seller, 15 seconds everywhere).
    const wire::ResponseRecord first = records.isEmpty() ? wire::ResponseRecord() : records.first();
    // Only BUYER_STATE 1 makes the side a buyer (1); any other value, or a missing one, gives 2.
    m_ctx.iSalerBuyerState = first.intValue(QStringLiteral("BUYER_STATE"), 2) == 1 ? 1 : 2;
    // Slots 1 to 4 come from PERIOD1 to PERIOD4 and slot 0 is not touched; a missing value falls
    // back to kDefaultRefreshSec before refreshFromServer.
    for (int n = 1; n <= 4; ++n)
        m_state.arrRequestFrequency[size_t(n)] = TradingState::refreshFromServer(
            first.intValue(QStringLiteral("PERIOD") + QString::number(n), TradingState::kDefaultRefreshSec));
}

void ReferenceDataLoader::GetBuyerClients()
{
    wire::RequestWriter w = sessionOnly(m_ctx);
    w.add(QStringLiteral("ID_NAPRAV"), m_ctx.iSalerBuyerState);
    const TradeCall c = m_gateway.call(QStringLiteral("GetBuyerClients"), w, ContextGuard::Session, ownFirmRefusals(m_ctx));
    // A refusal (e.g. no clients) leaves the combos empty: they are still set up below.
    const QVector<wire::ResponseRecord> records = c.ok() ? wire::readRecords(c.Response) : QVector<wire::ResponseRecord>();
    // A seller's clients fill the correction and period-3 combos, any other side's fill the bid
    // combo, and every client fills the list box; FClients gets three entries per client.
    const bool seller = m_ctx.iSalerBuyerState == 2;
    ComboContent buy, edit, per3, listBox;
    for (const wire::ResponseRecord &r : records) {
        const QString name = r.value(QStringLiteral("NAME_CLIENT"));
        m_state.FClients << r.value(QStringLiteral("ID_CLIENT")) << name << r.value(QStringLiteral("IS_REZIDENT"));
        const ComboItem i = item(name, r.intValue(QStringLiteral("ID_CLIENT"), 0));
        if (seller) {
            edit.items << i;
            per3.items << i;
        } else {
            buy.items << i;
        }
        listBox.items << i;
    }
    // The clients-list button is enabled only for a buyer with at least one client; otherwise
    // m_controls gets no entry.
    if (m_ctx.iSalerBuyerState == 1 && !buy.items.isEmpty())
        m_controls.enabled.insert(WindowControl::ClientsListButton, true);
    if (edit.items.isEmpty()) {
        edit.enabled = false;
        per3.enabled = false;
    } else {
        edit.selected = 0;
        per3.selected = 0;
    }
    // The bid combo stays locked unless there are at least two clients, so a single client is
    // shown but cannot be changed.
    buy.enabled = buy.items.size() > 1;
    buy.selected = buy.items.isEmpty() ? -1 : 0;
    put(WindowControl::BidClient, buy);
    put(WindowControl::CorrectionClient, edit);
    put(WindowControl::Period3Client, per3);
    put(WindowControl::ClientsList, listBox);
}

void ReferenceDataLoader::GetClientBranches()
{
    wire::RequestWriter w = sessionOnly(m_ctx);
    w.add(QStringLiteral("ID_NAPRAV"), m_ctx.iSalerBuyerState);
    // A failed or refused call adds no branches; each branch adds three lines to slBranches.
    const TradeCall c = m_gateway.call(QStringLiteral("GetBranchesList"), w, ContextGuard::Session, ownFirmRefusals(m_ctx));
    if (!c.ok())
        return;
    RefList &list = m_state.lists.slBranches;
    for (const wire::ResponseRecord &r : wire::readRecords(c.Response)) {
        list.append(r.value(QStringLiteral("ID_CLIENT")));
        list.append(r.value(QStringLiteral("ID_FIRM_BRANCH")));
        list.append(r.value(QStringLiteral("NAME_SHORT")));
    }
}

void ReferenceDataLoader::GetCaptions()
{
    // Both lists are cleared first, so a failed call leaves them empty, not stale.
    m_state.FCaptions.clear();
    m_state.FGridCaptions.clear();
    const TradeCall grid =
        m_gateway.call(QStringLiteral("GetNameGridField"), sessionOnly(m_ctx), ContextGuard::Session, OnRefusal::Silent);
    // `called` separates the two cases: with no answer at all nothing more is asked, while a
    // refused answer leaves the grid captions empty but still asks for the form captions.
    if (!grid.called)
        return; // the failure was reported; the form captions are not asked for then
    if (grid.result) {
        // The grid answer is split by hand: a trailing '#' is dropped, the text is split on the
        // delimiter without empty parts, and the text after each part's first '=' is kept. For
        // example the parts "A=x" and "B" give "x" and an empty caption.
        QString text = grid.Response;
        if (text.endsWith(u'#'))
            text.chop(1);
        const QStringList lines = text.split(QChar(wire::kDel), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const int eq = line.indexOf(u'=');
            m_state.FGridCaptions << (eq < 0 ? QString() : line.mid(eq + 1));
        }
    }
    const TradeCall form =
        m_gateway.call(QStringLiteral("GetNameFormField"), sessionOnly(m_ctx), ContextGuard::Session, OnRefusal::Silent);
    if (!form.ok())
        return;
    // Every field of every record counts and only its value after '=' is kept, so the captions
    // follow the answer's order.
    for (const wire::ResponseRecord &r : wire::readRecords(form.Response))
        for (const QString &field : r.fields()) {
            const int eq = field.indexOf(u'=');
            m_state.FCaptions << (eq < 0 ? QString() : field.mid(eq + 1));
        }
}

bool ReferenceDataLoader::GetDeliveryConditions()
{
    // Called with no request body and silent on both refusal and failure. The result only asks
    // whether FDeliveryConditions has items, so items kept from an earlier call also count as
    // success.
    const TradeCall c = m_gateway.callWithoutRequest(QStringLiteral("GetAllDelivery"), ContextGuard::None,
                                                     OnRefusal::Silent, OnFailure::Silent);
    if (c.ok())
        for (const wire::ResponseRecord &r : wire::readRecords(c.Response))
            m_state.FDeliveryConditions << item(r.value(QStringLiteral("DELIVERY_TERMS")),
                                                r.intValue(QStringLiteral("STAT_DELIV"), 0));
    return !m_state.FDeliveryConditions.isEmpty();
}

// Appends every record's fields (in the given order) to the list; true when the list
// then has lines.
static bool loadList(const TradeCall &c, RefList &list, const QStringList &fields)
{
    if (c.ok())
        for (const wire::ResponseRecord &r : wire::readRecords(c.Response))
            for (const QString &f : fields)
                list.append(r.value(f));
    // The test is on the list, not on the call: a failed call still gives true when the list
    // already held lines.
    return !list.isEmpty();
}

bool ReferenceDataLoader::GetDeliveryPeriods()
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetAllDeliveryPeriod"), sessionOnly(m_ctx),
                                       ContextGuard::Session, OnRefusal::Silent,
                                       OnFailure::Silent);
    return loadList(c, m_state.lists.slDeliveryPeriods,
                    {QStringLiteral("ID_TERM"), QStringLiteral("TERM"), QStringLiteral("SIGN_LONGTIME_DEAL"),
                     QStringLiteral("PERIOD")});
}

bool ReferenceDataLoader::GetVolumeList()
{
    const TradeCall c =
        m_gateway.callWithoutRequest(QStringLiteral("GetVolumes"), ContextGuard::None, OnRefusal::Silent,
                                     OnFailure::Silent);
    return loadList(c, m_state.lists.slVolumes, {QStringLiteral("ID_VOLUME"), QStringLiteral("VOLUME_DESC")});
}

bool ReferenceDataLoader::GetPaymentMomentList()
{
    const TradeCall c =
        m_gateway.callWithoutRequest(QStringLiteral("GetPaymentMoments"), ContextGuard::None, OnRefusal::Silent,
                                     OnFailure::Silent);
    return loadList(c, m_state.lists.slPaymentMoments,
                    {QStringLiteral("ID_PAYMENT_MOMENT"), QStringLiteral("PAYMENT_MOMENT"),
                     QStringLiteral("SIGN_TYPE_DAY")});
}

bool ReferenceDataLoader::GetPaymentConditionList()
{
    const TradeCall c =
        m_gateway.callWithoutRequest(QStringLiteral("GetPaymentConditions"), ContextGuard::None, OnRefusal::Silent,
                                     OnFailure::Silent);
    return loadList(c, m_state.lists.slPaymentConditions,
                    {QStringLiteral("ID_PAYMENT_CONDITION"), QStringLiteral("ID_VOLUME"),
                     QStringLiteral("ID_PAYMENT_TYPE"), QStringLiteral("ID_MOMENT_PREPAYMENT"),
                     QStringLiteral("ID_MOMENT_DELAY")});
}

ComboContent ReferenceDataLoader::FGetAllFinance(int saleDemandId, int rememberedIndex)
{
    ComboContent combo;
    // The count is reset first, so a failed call leaves it 0 and the combo empty.
    m_state.iFinanceCount = 0;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_DEMAND"), saleDemandId);
    const TradeCall c =
        m_gateway.call(QStringLiteral("GetAllFinance"), w, ContextGuard::None);
    if (c.ok()) {
        const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
        m_state.iFinanceCount = records.size();
        for (const wire::ResponseRecord &r : records)
            combo.items << item(r.value(QStringLiteral("NAME_FINANCE")), r.intValue(QStringLiteral("ID_FINANCE"), 0));
    }
    // The remembered index is kept only while it is in range; e.g. index 3 with two finance items
    // gives -1.
    combo.selected = rememberedIndex >= 0 && rememberedIndex < combo.items.size() ? rememberedIndex : -1;
    put(WindowControl::BidFinance, combo);
    return combo;
}

QString ReferenceDataLoader::loadWindowLists()
{
    // The lists are loaded in this order, and the first failure ends the load so later lists are
    // not asked for.
    if (!GetDeliveryPeriods())
        return sessiontext::deliveryPeriodsFailed();
    if (!GetVolumeList())
        return sessiontext::volumesFailed();
    if (!GetPaymentMomentList())
        return sessiontext::paymentMomentsFailed();
    if (!GetPaymentConditionList())
        return sessiontext::paymentConditionsFailed();
    return {};
}

ComboContent ReferenceDataLoader::FillDemandFilter(int role, int period, int salerBuyerState)
{
    ComboContent c;
    c.selected = 0;
    const auto all = item(QStringLiteral("Все"), 0);
    const auto observed = item(QStringLiteral("Наблюдаемые"), 6);
    const auto corrected = item(QStringLiteral("Скорректированные"), 3);
    const auto multiBasis = item(QStringLiteral("Многобазисные"), 7);
    const auto pcc = item(QStringLiteral("С корректируемой ценой"), 8);
    // Role 1, auctioneer roles, 8 and 10 get all seven filters. Traders get "Все", one own-side
    // filter (id 5 for a buyer, 4 otherwise), corrected, observed, multi-basis and
    // price-corrected. Any other role gets only "Все" and "Наблюдаемые".
    if (role == 1 || isAuctioneerRole(role) || role == 8 || role == 10) {
        c.items << all << item(QStringLiteral("Встречные"), 1) << corrected << item(QStringLiteral("Торгуемые"), 2)
                << observed << multiBasis << pcc;
    } else if (isTraderRole(role)) {
        const bool buyer = salerBuyerState == 1;
        c.items << all
                << (buyer ? item(QStringLiteral("Свои на покупку"), 5) : item(QStringLiteral("Свои на продажу"), 4))
                << corrected << observed << multiBasis << pcc;
        // In period 1 a seller starts on its own sales (index 1) instead of "Все".
        if (period == 1 && !buyer)
            c.selected = 1;
    } else {
        c.items << all << observed;
    }
    return c;
}

ComboContent ReferenceDataLoader::FillDemandFilterAdr()
{
    ComboContent c;
    c.items << item(QStringLiteral("Все"), 0) << item(QStringLiteral("Одобрены"), 9)
            << item(QStringLiteral("Не одобрены"), 10) << item(QStringLiteral("Не рассмотрены"), 11);
    c.selected = 0;
    return c;
}

ComboContent ReferenceDataLoader::FillDealFilter(int role)
{
    ComboContent c;
    // Traders get only their own deals (id 1); every other role gets all deals (0) and the
    // unreliable register (3).
    if (isTraderRole(role))
        c.items << item(QStringLiteral("Свои"), 1);
    else
        c.items << item(QStringLiteral("Все"), 0) << item(QStringLiteral("Реестр неблагонадежных"), 3);
    c.selected = 0;
    return c;
}

} // namespace terminal
