// The traders list, messages and deposits: the staff's list of a session's traders and
// their activity, messages between the auctioneer and the traders, the deposit page
// and the auctioneer's deposit switches.
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "Money.h"

#include <QDateTime>

namespace exchange {

namespace {

// Formats a millisecond epoch timestamp in local time with the given Qt pattern; GetActiveTraders
// passes a full date and time, ReceiveMessage only the time of day.
QString clockText(qint64 ms, const char *format)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QLatin1String(format));
}

// Pages the session's registered traders: CUR_TRADER is the first row (default 1) and
// COUNT_TRADERS the page size (default 30). allCount carries the store's total and findCount the
// rows on this page.
TradeAnswer getInfoTraders(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto page = e.traders.list(g, sessionRef(r), r.args.intValue(QStringLiteral("CUR_TRADER"), 1),
                                     r.args.intValue(QStringLiteral("COUNT_TRADERS"), 30));
    // A refusal from the traders store is passed on unchanged, and no records are written.
    if (!page)
        return refusedBy(page.refusal());
    wire::AnswerWriter w;
    for (const RegisteredTrader &t : page->rows)
        w.field(QStringLiteral("CURRENT_NAME"), t.login)
            .field(QStringLiteral("NAME_SH"), t.firmName)
            .field(QStringLiteral("FIO"), t.fullName)
            .endRecord();
    TradeAnswer a = TradeAnswer::ok(w.text());
    a.allCount = page->total;
    a.findCount = page->rows.size();
    return a;
}

TradeAnswer getActiveTraders(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto all = e.traders.activity(g, sessionRef(r));
    if (!all)
        return refusedBy(all.refusal());
    wire::AnswerWriter w;
    // One record per trader the store reports, with IS_ACTIVE as 0 or 1 and the last activity as
    // dd.MM.yyyy hh:mm:ss.
    for (const TraderActivity &t : *all)
        w.field(QStringLiteral("ID_TRADER"), t.traderId)
            .field(QStringLiteral("IS_ACTIVE"), t.active ? 1 : 0)
            .field(QStringLiteral("LAST_ACTIVITY"), clockText(t.lastActivityMs, "dd.MM.yyyy hh:mm:ss"))
            .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer getAllTraders(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto all = e.messages.correspondents(g, sessionRef(r));
    if (!all)
        return refusedBy(all.refusal());
    wire::AnswerWriter w;
    for (const Correspondent &c : *all)
        w.field(QStringLiteral("FIO_TRADER"), c.fullName)
            .field(QStringLiteral("ID_TRADER"), c.traderId)
            .field(QStringLiteral("NAME_FIRM"), c.firmName)
            .field(QStringLiteral("ID_FIRM"), c.firmId)
            .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer sendMessage(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    bool ok = false;
    // ID_TO is trimmed first; one that is missing, blank or not a number is sent as 0 rather than
    // refused here. The firm comes from ID_FIRM through idOf.
    const qint64 to = r.args.value(QStringLiteral("ID_TO")).trimmed().toLongLong(&ok);
    MessageTarget target{ok ? to : 0, idOf(r, "ID_FIRM")};
    return answerOf(e.messages.send(g, sessionRef(r), target, r.args.value(QStringLiteral("MSG_TEXT"))));
}

TradeAnswer receiveMessage(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto got = e.messages.receive(g, sessionRef(r), idOf(r, "ID_MSG"));
    if (!got)
        return refusedBy(got.refusal());
    wire::AnswerWriter w;
    for (const MessageRow &m : got->rows) {
        w.field(QStringLiteral("ID_MSG"), m.id)
            .field(QStringLiteral("ID_FROM"), m.fromId)
            .field(QStringLiteral("ID_TO"), m.toId)
            .field(QStringLiteral("MSG_TIME"), clockText(m.createdMs, "hh:mm:ss"))
            .field(QStringLiteral("MSG_TEXT"), m.text);
        // Only a message whose toId equals recipient::Firm carries FIRM_TO, so the other records
        // have one field fewer.
        if (m.toId == recipient::Firm)
            w.field(QStringLiteral("FIRM_TO"), m.toFirmName);
        w.endRecord();
    }
    return TradeAnswer::ok(w.text());
}

TradeAnswer getMessageTempl(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // ID_SOFT defaults to 4 when it is absent.
    const auto all = e.messages.templates(g, r.args.intValue(QStringLiteral("ID_SOFT"), 4));
    if (!all)
        return refusedBy(all.refusal());
    // Each record is one template's text as it stands, not a field.
    QString text;
    // Each template is copied without characters of code 127 and without '#', then a '#' is
    // appended. So '#' ends every template and never appears inside one: templates "a#b" and "c"
    // give "ab#c#". An empty list gives an empty answer.
    for (const QString &t : *all) {
        for (const QChar c : t)
            if (c.unicode() != 127 && c != u'#')
                text += c;
        text += u'#';
    }
    return TradeAnswer::ok(text);
}

TradeAnswer getFirmDepositInfo(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    DepositFilter f;
    f.firmName = r.args.value(QStringLiteral("FIRM_NAME_SH")).trimmed();
    f.clientName = r.args.value(QStringLiteral("CLIENT_NAME_SH")).trimmed();
    f.first = r.args.intValue(QStringLiteral("CUR_RECORD"), 1);
    f.count = r.args.intValue(QStringLiteral("COUNT_RECORDS"), 30);
    // The deposit page always uses kTimberSection; ID_SESSION defaults to -1, and the firm and
    // client names are trimmed before they reach the filter.
    const auto page = e.deposits.list(g, {kTimberSection, r.args.intValue(QStringLiteral("ID_SESSION"), -1)}, f);
    if (!page)
        return refusedBy(page.refusal());
    wire::AnswerWriter w;
    // Turns integer minor units into text at the row's decimals; when wire::Decimal::fromUnits
    // gives no value, that field is written empty and the rest of the page still goes out.
    const auto money = [](qint64 units, int decimals) {
        const auto d = wire::Decimal::fromUnits(units, decimals);
        return d ? d->toText(decimals) : QString();
    };
    for (const DepositRow &d : page->rows)
        w.field(QStringLiteral("ID_FIRM"), d.firmId)
            .field(QStringLiteral("FIRM_NAME_SH"), d.firmName)
            .field(QStringLiteral("ID_CLIENT"), d.clientId)
            .field(QStringLiteral("CLIENT_NAME_SH"), d.clientName)
            .field(QStringLiteral("NAME_CODE_VAL"), d.currencyName)
            .field(QStringLiteral("FULL_DEPOSIT"), money(d.fullUnits, d.decimals))
            .field(QStringLiteral("FREE_DEPOSIT"), money(d.freeUnits, d.decimals))
            .field(QStringLiteral("LOCK_DEPOSIT"), money(d.lockedUnits, d.decimals))
            .field(QStringLiteral("IS_EXCLUDED_FROM_DEPOSIT_CTRL"), d.excluded ? 1 : 0)
            .endRecord();
    // As in GetInfoTraders, allCount is the store's total and findCount the rows on this page.
    TradeAnswer a = TradeAnswer::ok(w.text());
    a.allCount = page->total;
    a.findCount = page->rows.size();
    return a;
}

TradeAnswer setNeedControlDeposit(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // NCD_SIGN defaults to -1 and is passed on as it is; no range check is made here.
    return answerOf(e.deposits.setControl(g, {kTimberSection, r.args.intValue(QStringLiteral("ID_SESSION"), -1)},
                                          r.args.intValue(QStringLiteral("NCD_SIGN"), -1)));
}

TradeAnswer setExcludedFDC(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // Uses the same section and session reference as the deposit page; EXCLUDED_FDC_SIGN defaults
    // to -1 and is passed on unchecked, with the firm and client ids read by idOf.
    return answerOf(e.deposits.setExcluded(g, {kTimberSection, r.args.intValue(QStringLiteral("ID_SESSION"), -1)},
                                           idOf(r, "ID_FIRM"), idOf(r, "ID_CLIENT"),
                                           r.args.intValue(QStringLiteral("EXCLUDED_FDC_SIGN"), -1)));
}

} // namespace

void addCommsOperations(TradingService &s, TradingEngine &e)
{
    // The lambda captures s and e by reference and is used only while this function runs; each
    // adapter is registered under the operation name given here.
    const auto add = [&](const char *name, Adapter fn) { addAdapter(s, e, name, fn); };
    add("GetInfoTraders", getInfoTraders);
    add("GetActiveTraders", getActiveTraders);
    add("GetAllTraders", getAllTraders);
    add("SendMessage", sendMessage);
    add("ReceiveMessage", receiveMessage);
    add("GetMessageTempl", getMessageTempl);
    add("GetFirmDepositInfo", getFirmDepositInfo);
    add("SetNeedControlDeposit", setNeedControlDeposit);
    add("SetExcludedFDC", setExcludedFDC);
}

} // namespace exchange
