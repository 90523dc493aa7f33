/*
 * Turns one textual GetDealsProtocol answer into a ResultsProtocol, joins successive pages and
 * sums the lots by currency and unit. readResultsProtocol splits the answer with wire::readRecords
 * and reads the first record as the session header and each later one as a lot, each through a
 * FieldReader. A FieldReader keeps only its first fault, so each refusal names one record and one
 * field. Any fault ends the read with an empty protocol and a reason in `error`. appendResultsPage
 * checks that a page continues `whole`, and protocolTotals folds the lots into exact sums,
 * refusing when a sum does not fit or the scales differ.
 */
#include "ResultsProtocol.h"

#include "WireText.h"

#include <QDateTime>
#include <QMap>

#include <limits>

#include <utility>

namespace report {

namespace {

// Far above what a page of the exchange holds (500 lots of some 600 characters).
constexpr int kMaxAnswerChars = 64 * 1024 * 1024;
// Bounds on a name field, on each counter field and on a lot or deal identifier; a value beyond
// them is refused, not clipped.
constexpr int kMaxNameChars = 255;
constexpr int kMaxCount = 1000000;
constexpr qint64 kMaxId = 999999999999999LL;

// Reads one record's fields, remembering the first thing wrong with them.
class FieldReader
{
public:
    // Keeps a reference to the record, so the reader must not outlive it; `recordNo` counts the
    // header as record 1.
    FieldReader(const wire::ResponseRecord &r, int recordNo) : m_r(r), m_recordNo(recordNo) {}

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // An absent field returns an empty string and is a fault only when `required`; a too-long
    // value is still returned, but the fault it records makes the record refused.
    QString text(const char *name, int maxChars, bool required = false)
    {
        const QString key = QLatin1String(name);
        if (!m_r.has(key)) {
            if (required)
                fail(name, QStringLiteral("нет поля"));
            return {};
        }
        const QString v = m_r.value(key);
        if (v.size() > maxChars)
            fail(name, QStringLiteral("длиннее %1 символов").arg(maxChars));
        return v;
    }

    // Plain digits only: no sign, blanks, exponent or separators.
    qint64 whole(const char *name, qint64 min, qint64 max)
    {
        // Required, with at most 18 characters, so any all-digit value fits qint64 (eighteen nines
        // is below 2^63).
        const QString v = text(name, 18, true);
        qint64 n = 0;
        // An empty value is no number, and every character must be an ASCII digit, so "+5", " 5"
        // and "1e3" fail before toLongLong sees them.
        bool digits = !v.isEmpty();
        for (const QChar c : v)
            digits = digits && c >= u'0' && c <= u'9';
        if (digits)
            n = v.toLongLong(&digits);
        // On a fault `min` comes back so the caller still holds an in-range value; for example "0"
        // for NUM_LOT records a fault and returns 1.
        if (!digits || n < min || n > max) {
            fail(name, QStringLiteral("ожидается целое число от %1 до %2").arg(min).arg(max));
            return min;
        }
        return n;
    }

    // A non-negative amount written with '.', at most the currency's decimals.
    wire::Money money(const char *name, int decimals)
    {
        // plainDecimal first rejects signs, blanks and stray points; a nullopt from
        // wire::Money::parse or a negative result then counts as a fault.
        const QString v = text(name, 40, true);
        const auto exact = plainDecimal(v) ? wire::Money::parse(v, decimals) : std::nullopt;
        if (!exact || exact->isNegative()) {
            fail(name, QStringLiteral("ожидается сумма не меньше 0 и не точнее %1 знаков").arg(decimals));
            return wire::Money::zero(decimals);
        }
        return *exact;
    }

    wire::Decimal quantity(const char *name)
    {
        const QString v = text(name, 40, true);
        const auto d = plainDecimal(v) ? wire::Decimal::parse(v) : std::nullopt;
        if (!d || d->isNegative()) {
            fail(name, QStringLiteral("ожидается количество не меньше 0"));
            return {};
        }
        return *d;
    }

    // "dd.MM.yyyy" or "dd.MM.yyyy hh:mm:ss"; empty allowed when not `required`.
    QString moment(const char *name, const QString &format, bool required)
    {
        // At most 19 characters, the length of "dd.MM.yyyy hh:mm:ss".
        const QString v = text(name, 19, required);
        if (v.isEmpty() && !required)
            return v;
        // Either a date-time or a plain date parsing with `format` is enough to pass.
        if (!QDateTime::fromString(v, format).isValid() && !QDate::fromString(v, format).isValid())
            fail(name, QStringLiteral("ожидается дата в виде %1").arg(format));
        return v;
    }

    void fail(const char *name, const QString &why)
    {
        // Only the first fault is kept, so error() names the earliest bad field in reading order.
        if (m_error.isEmpty())
            m_error = QStringLiteral("запись %1, поле %2: %3").arg(m_recordNo).arg(QLatin1String(name), why);
    }

private:
    // Accepts only ASCII digits with at most one '.', which is neither first nor last: "12.5"
    // passes, while ".5", "5.", "1.2.3" and "" fail.
    static bool plainDecimal(const QString &v)
    {
        int point = 0;
        for (const QChar c : v) {
            if (c == u'.')
                ++point;
            else if (c < u'0' || c > u'9')
                return false;
        }
        return !v.isEmpty() && point <= 1 && v.front() != u'.' && v.back() != u'.';
    }

    const wire::ResponseRecord &m_r;
    int m_recordNo;
    QString m_error;
};

// Each refusal returns a default ResultsProtocol (no lots, first 1) and, when `error` is given,
// the prefixed reason.
ResultsProtocol refused(QString *error, const QString &why)
{
    if (error)
        *error = QStringLiteral("Протокол торгов не прочитан: ") + why;
    return {};
}

} // namespace

ResultsProtocol readResultsProtocol(const QString &answerText, QString *error)
{
    // Checked before the split into records, so an oversized answer is never parsed.
    if (answerText.size() > kMaxAnswerChars)
        return refused(error, QStringLiteral("ответ длиннее %1 символов").arg(kMaxAnswerChars));
    const QVector<wire::ResponseRecord> records = wire::readRecords(answerText);
    if (records.isEmpty())
        return refused(error, QStringLiteral("в ответе нет записи сессии"));
    // The first record is the header and the rest are lots, so at most kMaxProtocolLots records
    // may follow it.
    if (records.size() - 1 > kMaxProtocolLots)
        return refused(error, QStringLiteral("в ответе больше %1 лотов").arg(kMaxProtocolLots));

    ResultsProtocol p;
    FieldReader head(records.first(), 1);
    p.sessionId = int(head.whole("ID_SESSION", 1, std::numeric_limits<int>::max()));
    p.sessionName = head.text("NAME_SESSION", kMaxNameChars, true);
    p.tradeDate = head.moment("TRADE_DATE", QStringLiteral("dd.MM.yyyy"), false);
    p.madeAt = head.moment("TIME", QStringLiteral("dd.MM.yyyy hh:mm:ss"), true);
    p.lotCount = int(head.whole("LOT_COUNT", 0, kMaxProtocolLots));
    p.first = int(head.whole("CUR_RECORD", 1, kMaxProtocolLots + 1));
    if (!head.ok())
        return refused(error, head.error());
    // The page must fit inside the session: with first 3 and 4 lot records, positions 3 to 6 need
    // a lotCount of at least 6. The qint64 keeps the sum from overflowing.
    if (qint64(p.first) - 1 + records.size() - 1 > p.lotCount)
        return refused(error, QStringLiteral("лотов больше, чем в сессии (%1)").arg(p.lotCount));

    p.lots.reserve(records.size() - 1);
    for (int i = 1; i < records.size(); ++i) {
        // Record numbers count the header, so the first lot is record 2.
        FieldReader f(records.at(i), i + 1);
        ProtocolLot l;
        l.numLot = int(f.whole("NUM_LOT", 1, std::numeric_limits<int>::max()));
        l.lotId = f.whole("ID_DEMAND", 1, kMaxId);
        l.seller = f.text("NAME_SALER", kMaxNameChars);
        l.currencyCode = int(f.whole("CODE_VAL", 1, 999));
        l.currency = f.text("VALUTA", 16, true);
        l.decimals = int(f.whole("PRECISION", 0, 8));
        l.unitCode = int(f.whole("CODE_ED_IZM", 0, 999999));
        l.unit = f.text("ED_IZM", 32);
        l.quantity = f.quantity("LOT_VALUE");
        // The amounts need the lot's decimals to have been read cleanly. If they were not, the
        // amounts are skipped and the earlier fault is the one reported.
        if (f.ok()) {
            l.startCost = f.money("START_PRICE", l.decimals);
            l.finalCost = f.money("FINAL_PRICE", l.decimals);
            l.counterCost = f.money("ALTER_PRICE", l.decimals);
            l.addressCost = f.money("ADDR_PRICE", l.decimals);
        }
        l.bids = int(f.whole("BUY_COUNT", 0, kMaxCount));
        l.lotState = int(f.whole("LOT_STATE", 0, 2));
        l.dealState = int(f.whole("DEAL_STATE", 0, 2));
        l.dealId = f.whole("ID_DEAL", 0, kMaxId);
        l.regNumber = f.text("REG_NUMBER", 40);
        l.buyer = f.text("NAME_BUYER", kMaxNameChars);
        l.cancelledBy = f.text("CANCELLED_BY", kMaxNameChars);
        l.cancelledTime = f.moment("CANCELLED_TIME", QStringLiteral("dd.MM.yyyy hh:mm:ss"), false);
        l.reopenedAt = int(f.whole("START_CUR_SIGN", 0, 2));
        l.cancelledDeals = int(f.whole("CANCELLED_COUNT", 0, kMaxCount));
        l.counterCount = int(f.whole("ALTER_COUNT", 0, kMaxCount));
        l.addressCount = int(f.whole("ADDR_COUNT", 0, kMaxCount));
        // Every field is read even after a fault; only the first fault reaches the caller.
        if (!f.ok())
            return refused(error, f.error());
        // A deal has its number; a lot without one has neither number nor winner.
        if ((l.dealState == 0) != (l.dealId == 0) || (l.dealState == 0 && !l.regNumber.isEmpty())
            || (l.dealState != 1 && !l.buyer.isEmpty()))
            return refused(error, QStringLiteral("запись %1: сделка лота %2 противоречива").arg(i + 1).arg(l.numLot));
        // Lot numbers must rise strictly within a page; gaps are allowed.
        if (!p.lots.isEmpty() && l.numLot <= p.lots.last().numLot)
            return refused(error, QStringLiteral("запись %1: лоты не по возрастанию номеров").arg(i + 1));
        p.lots << l;
    }
    // On success `error` is cleared, so a caller may test it for emptiness.
    if (error)
        error->clear();
    return p;
}

bool appendResultsPage(ResultsProtocol &whole, const ResultsProtocol &page, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Страница протокола не подходит: ") + why;
        return false;
    };
    if (page.sessionId != whole.sessionId || page.lotCount != whole.lotCount)
        return fail(QStringLiteral("другая сессия или другое число лотов"));
    // A page must begin right after the last lot held: with whole.first 1 and 50 lots, the next
    // page must have first 51.
    if (page.first != whole.first + whole.lots.size())
        return fail(QStringLiteral("начинается с %1-го лота, ожидался %2-й")
                        .arg(page.first)
                        .arg(whole.first + whole.lots.size()));
    // Numbering must also rise across the join; the check is skipped when either side has no lots.
    if (!page.lots.isEmpty() && !whole.lots.isEmpty() && page.lots.first().numLot <= whole.lots.last().numLot)
        return fail(QStringLiteral("лоты не по возрастанию номеров"));
    whole.lots += page.lots;
    return true;
}

bool protocolTotals(const ResultsProtocol &p, QVector<ProtocolTotal> *totals, QString *error)
{
    // QMap keeps its keys ordered, so the totals come out by currency code and then by unit code.
    QMap<std::pair<int, int>, ProtocolTotal> byKey;
    for (const ProtocolLot &l : p.lots) {
        ProtocolTotal &t = byKey[{l.currencyCode, l.unitCode}];
        // A fresh entry (no lots yet) takes its labels and a zero of the lot's scale from the
        // first lot with its key.
        if (t.lots == 0) {
            t.currencyCode = l.currencyCode;
            t.currency = l.currency;
            t.unitCode = l.unitCode;
            t.unit = l.unit;
            t.startCost = t.finalCost = t.dealsCost = wire::Money::zero(l.decimals);
        }
        // Each sum goes into a temporary optional first, and an empty one means the addition did
        // not fit. Nothing is stored until all four have succeeded.
        const auto quantity = t.quantity.add(l.quantity);
        const auto start = t.startCost.plus(l.startCost);
        const auto final = t.finalCost.plus(l.finalCost);
        // Only deals in force (dealState 1) add their final cost; otherwise dealsCost is carried
        // over unchanged.
        const auto deals = l.dealState == 1 ? t.dealsCost.plus(l.finalCost) : std::optional<wire::Money>(t.dealsCost);
        // One currency's lots share its decimals: another scale is a contradiction.
        if (!quantity || !start || !final || !deals || l.startCost.decimals() != t.startCost.decimals()) {
            if (error)
                *error = QStringLiteral("Итоги протокола по валюте %1 не сходятся или не помещаются").arg(l.currency);
            return false;
        }
        ++t.lots;
        t.quantity = *quantity;
        t.startCost = *start;
        t.finalCost = *final;
        t.dealsCost = *deals;
        t.deals += l.dealState == 1 ? 1 : 0;
    }
    // `totals` is cleared and filled only after every lot has summed, so a failure leaves the
    // caller's vector untouched.
    totals->clear();
    for (const ProtocolTotal &t : byKey)
        totals->append(t);
    return true;
}

} // namespace report
