/*
 * Answers reference-list questions and builds delivery and payment request text for the trading
 * window, with no widgets involved. Every list is flat, so the code finds a record of k fields by
 * stepping k lines at a time and reads each field at a fixed offset from the record's first line.
 * Lookups by name go through RefList::indexOf, which ignores letter case and matches in any
 * column, while the record loops here compare exactly. An amount's scale comes from the currency's
 * precision via CurrencyDecimals before it enters the wire money type. The delivery layout works
 * on a DeliveryControlsState copy that the widget adapters fill and then apply.
 */
#include "Misc.h"

#include "DisplayFormat.h"
#include "Records.h"
#include "ReferenceLists.h"

#include "Money.h"
#include "WireText.h"

#include <QLocale>

#include <cmath>

namespace {

// The program's own texts of the delivery-method combo.
const QString kMethodNoneText = QStringLiteral("-");
const QString kMethodFromRegistrationText = QStringLiteral("с даты регистрации договора на Бирже");
const QString kMethodFromDeliveryStartText = QStringLiteral("с даты начала поставки");

// Grouped display patterns: the first, with two decimals, is for any currency whose precision is
// not zero; the second has no decimals.
const QString kDisplayFormatDecimals = QStringLiteral("### ### ### ### ### ##0.00");
const QString kDisplayFormatWhole = QStringLiteral("### ### ### ### ### ##0");

// Field counts of one record in slCurrencies (also slSessionCurrencies), slCrossCourses,
// slDeliveryPeriods and slBranches. The record loops stop at count()/fields, so a trailing
// incomplete record is never read.
constexpr int kCurrencyFields = 5;
constexpr int kCrossCourseFields = 4;
constexpr int kDeliveryPeriodFields = 4;
constexpr int kBranchFields = 3;

// Falls back to defaultValue when the text is no number, so an empty or unreadable cross-course
// COUNT counts as 1.
double readDecimal(const QString &text, double defaultValue)
{
    bool ok = false;
    const double v = wire::parseDecimal(text, &ok);
    return ok ? v : defaultValue;
}

// The line after the first case-insensitive match of key, or empty when key is absent or is the
// last line; it steps from one field to the next field of the same record.
QString lineAfter(const RefList &list, const QString &key)
{
    const int i = list.indexOf(key);
    return i < 0 ? QString() : list.value(i + 1);
}

// The test is i <= 0 because a match on the first line has no line before it.
QString lineBefore(const RefList &list, const QString &key)
{
    const int i = list.indexOf(key);
    return i <= 0 ? QString() : list.value(i - 1);
}

// One request entry, "key=value", closed by the wire delimiter, so entries can be concatenated
// with no separator of their own.
QString item(const char *key, const QString &value)
{
    return QLatin1String(key) + u'=' + value + QChar(wire::kDel);
}

QString item(const char *key, int value)
{
    return item(key, QString::number(value));
}

} // namespace

// The name is field 1 of a currency record, so the line before it is CODE_VAL; a name that first
// matches in some other column gives whatever line precedes that match.
QString GetCurrencyCode(const ReferenceLists &lists, const QString &name)
{
    return lineBefore(lists.slCurrencies, name);
}

// PRECISION is the line after the name; uppercasing does not change the match, since indexOf
// ignores case. Empty or non-integer text gives 2.
int GetCurrencyPrecision(const ReferenceLists &lists, const QString &name)
{
    bool ok = false;
    const int precision = lineAfter(lists.slCurrencies, name.toUpper()).trimmed().toInt(&ok);
    return ok ? precision : 2;
}

// Remembers the name line (field 1) of the last record whose IS_NATIONAL_CURRENCY reads 1; if the
// second of two records is flagged, nationalLine is 1*5+1 = 6. The name counts as national only
// when its first case-insensitive match is exactly that line.
bool IsNationalCurrency(const ReferenceLists &lists, const QString &name)
{
    const RefList &list = lists.slCurrencies;
    int nationalLine = -1;
    for (int k = 0; k < list.count() / kCurrencyFields; ++k) {
        if (wire::toIntDef(list.at(k * kCurrencyFields + 3), 0) == 1)
            nationalLine = k * kCurrencyFields + 1;
    }
    const int i = list.indexOf(name);
    return i >= 0 && i == nationalLine;
}

// Returns the record number k, not a line, of the last record whose IS_PREFFERED (field 4) reads
// 1; with no flagged record the result is 0, the same as when only the first record is flagged.
int GetPreferredSessionCurrency(const ReferenceLists &lists)
{
    const RefList &list = lists.slSessionCurrencies;
    int preferred = 0;
    for (int k = 0; k < list.count() / kCurrencyFields; ++k) {
        if (wire::toIntDef(list.at(k * kCurrencyFields + 4), 0) == 1)
            preferred = k;
    }
    return preferred;
}

QString GetCurrencyDisplayFormat(const ReferenceLists &lists, const QString &name)
{
    return GetCurrencyPrecision(lists, name) != 0 ? kDisplayFormatDecimals : kDisplayFormatWhole;
}

// Precision 2 and any value without its own case, such as 5 or a negative one, give two decimals;
// the part after ';' is the parenthesised form.
QString GetCurrencyFloatFormat(const ReferenceLists &lists, const QString &name)
{
    switch (GetCurrencyPrecision(lists, name)) {
    case 0:
        return QStringLiteral(",0;(,0)");
    case 1:
        return QStringLiteral(",0.0;(,0.0)");
    case 3:
        return QStringLiteral(",0.000;(,0.000)");
    case 4:
        return QStringLiteral(",0.0000;(,0.0000)");
    default:
        return QStringLiteral(",0.00;(,0.00)");
    }
}

// Compares VAL_IN and VAL_OUT exactly, letter case included, and only in the direction from→to; a
// course stored as to→from is not used for the reverse.
int FindCrossCourse(const ReferenceLists &lists, const QString &from, const QString &to)
{
    const RefList &list = lists.slCrossCourses;
    for (int k = 0; k < list.count() / kCrossCourseFields; ++k) {
        const int line = k * kCrossCourseFields;
        if (list.at(line) == from && list.at(line + 1) == to)
            return line;
    }
    return -1;
}

// Clamps the precision so an amount never gets a negative or excessive scale: a PRECISION of 15
// gives 12, and one of -1 gives 0.
int CurrencyDecimals(const ReferenceLists &lists, const QString &name)
{
    return qBound(0, GetCurrencyPrecision(lists, name), 12);
}

// Text that does not parse, or whose rounding to the currency's decimals does not fit, yields zero
// at those decimals rather than failing.
wire::Money ReadMoney(const ReferenceLists &lists, const QString &currency, const QString &text)
{
    const int decimals = CurrencyDecimals(lists, currency);
    const auto amount = wire::Decimal::parse(text);
    const auto money = amount ? wire::Money::rounded(*amount, decimals) : std::nullopt;
    return money.value_or(wire::Money::zero(decimals));
}

std::optional<wire::Money> ConvertMoney(const ReferenceLists &lists, const QString &from, const QString &to,
                                        const wire::Money &value)
{
    const int decimals = CurrencyDecimals(lists, to);
    // The same currency skips the course lookup; the amount is only rescaled to the target
    // decimals.
    if (from != to) {
        const int line = FindCrossCourse(lists, from, to);
        // Without a course, or with a COUNT_IN of zero, control reaches the last line and the
        // amount is only rescaled. With COUNT_IN 100 and COUNT_OUT 2, an amount of 500 becomes 500
        // * 2 / 100 = 10.
        if (line >= 0) {
            const RefList &list = lists.slCrossCourses;
            const auto countIn = wire::Decimal::fromDouble(readDecimal(list.at(line + 2), 1));
            const auto countOut = wire::Decimal::fromDouble(readDecimal(list.at(line + 3), 1));
            // A COUNT that parses to a double the decimal type cannot take makes the whole
            // conversion empty.
            if (!countIn || !countOut)
                return std::nullopt;
            if (!countIn->isZero())
                return wire::convertMoney(value, *countIn, *countOut, decimals);
        }
    }
    return value.at(decimals);
}

QString MoneyDisplayText(const ReferenceLists &lists, const QString &currency, const wire::Money &value)
{
    return FormatMoney(GetCurrencyDisplayFormat(lists, currency), value).trimmed();
}

// Text that is no number is returned trimmed instead of being shown as zero; only parsable text
// goes through ReadMoney and the currency format.
QString AmountText(const ReferenceLists &lists, const QString &currency, const QString &amount)
{
    if (!wire::Decimal::parse(amount))
        return amount.trimmed();
    return MoneyDisplayText(lists, currency, ReadMoney(lists, currency, amount));
}

// NaN and infinities become 0. The value passes through its 17-digit decimal text, so the
// four-decimal, ties-to-even rounding acts on digits rather than on the binary fraction.
double AsCurrencyAmount(double value)
{
    if (!std::isfinite(value))
        return 0;
    return RoundDecimalText(DecimalText(value, 17), 4, DecimalRounding::HalfToEven).toDouble();
}

// Market type records are (ID, name), so the line after a code is its name and the line before a
// name is its code.
QString GetMarketTypeName(const ReferenceLists &lists, const QString &code)
{
    return lineAfter(lists.slMarketTypes, code);
}

QString GetMarketTypeCode(const ReferenceLists &lists, const QString &name)
{
    return lineBefore(lists.slMarketTypes, name);
}

// slUnits records are (NAME_SH, CODE), so the line after the short name is the code.
QString GetUnitCode(const ReferenceLists &lists, const QString &shortName)
{
    return lineAfter(lists.slUnits, shortName);
}

// Matches ID_TERM exactly and only in the first column of each record; an idTerm of "7" does not
// find a record stored as "07".
int FindDeliveryPeriod(const ReferenceLists &lists, const QString &idTerm)
{
    const RefList &list = lists.slDeliveryPeriods;
    for (int k = 0; k < list.count() / kDeliveryPeriodFields; ++k) {
        const int line = k * kDeliveryPeriodFields;
        if (list.at(line) == idTerm)
            return line;
    }
    return -1;
}

// SIGN_LONGTIME_DEAL is field 2. An integer text is true when it is not zero; otherwise only
// "true" in any letter case counts, so "True" is true and "yes" or an empty field is false.
bool IsLongTermPeriod(const ReferenceLists &lists, int idTerm)
{
    const int line = FindDeliveryPeriod(lists, QString::number(idTerm));
    if (line < 0)
        return false;
    const QString sign = lists.slDeliveryPeriods.at(line + 2).trimmed();
    bool isNumber = false;
    const int n = sign.toInt(&isNumber);
    if (isNumber)
        return n != 0;
    return sign.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Commas become points, and blanks are removed, including the no-break and narrow no-break spaces
// used as thousand separators: "1 234,5" parses as 1234.5.
double ParseUserNumber(const QString &text, bool *ok)
{
    QString t = text;
    t.replace(u',', u'.');
    t.remove(u' ');
    t.remove(QChar(0x00A0)); // no-break space
    t.remove(QChar(0x202F)); // narrow no-break space
    return wire::parseDecimal(t, ok);
}

// Matches ID_CLIENT exactly; each item shows NAME_SHORT and carries ID_FIRM_BRANCH, which becomes
// 0 when it is no integer.
ComboItems BranchesOfClient(const ReferenceLists &lists, const QString &clientID)
{
    const RefList &list = lists.slBranches;
    ComboItems items;
    for (int k = 0; k < list.count() / kBranchFields; ++k) {
        const int line = k * kBranchFields;
        if (list.at(line) == clientID)
            items.append({list.at(line + 2), list.at(line + 1).trimmed().toInt()});
    }
    return items;
}

// The user-dated term gets the none and from-delivery-start methods. Every other term gets
// from-registration, plus from-delivery-start only when the combo's Tag is 0, so any non-zero Tag
// drops it.
ComboItems DeliveryMethodItems(int termId, int methodComboTag)
{
    if (termId == kTermByDates)
        return {{kMethodNoneText, kMethodNone}, {kMethodFromDeliveryStartText, kMethodFromDeliveryStart}};
    ComboItems items{{kMethodFromRegistrationText, kMethodFromRegistration}};
    if (methodComboTag == 0)
        items.append({kMethodFromDeliveryStartText, kMethodFromDeliveryStart});
    return items;
}

DeliveryControlsState ArrangeDeliveryLayout(const ReferenceLists &lists, int rightEdge, DeliveryControlsState st,
                                            const QDate &today)
{
    // Right edge of the term combo; the next control starts 10 pixels after it.
    const int termEnd = st.termRect.left() + st.termRect.width();
    const auto setMethodEnd = [&st](int end) { st.methodRect.setWidth(qMax(0, end - st.methodRect.left())); };
    // The end date sits at the right edge and the method combo stops before it.
    const auto placeDateTo = [&] {
        if (st.dateTo.isNull())
            st.dateTo = today;
        st.dateToVisible = true;
        st.dateToRect.moveLeft(rightEdge - 20 - st.dateToRect.width());
        setMethodEnd(st.dateToRect.left() - 10);
    };

    // On the user-dated term the start date follows the term combo and the method combo follows
    // the start date, each 10 pixels after.
    if (st.term == kTermByDates) {
        if (st.dateFrom.isNull())
            st.dateFrom = today;
        st.dateFromVisible = true;
        st.dateToVisible = false;
        st.dateFromRect.moveLeft(termEnd + 10);
        st.methodRect.moveLeft(st.dateFromRect.left() + st.dateFromRect.width() + 10);
        // Only the from-delivery-start method shows an end date; otherwise the method combo runs
        // to 20 pixels before the right edge.
        if (st.method == kMethodFromDeliveryStart)
            placeDateTo();
        else
            setMethodEnd(rightEdge - 20);
    } else {
        st.dateFromVisible = false;
        st.dateToVisible = false;
        st.methodRect.moveLeft(termEnd + 10);
        // With no method selected (-1) the method combo keeps its width. Otherwise it ends 20
        // pixels before rightEdge, since rightEdge - termEnd - 30 = (rightEdge - 20) - (termEnd +
        // 10).
        if (st.method == kMethodFromDeliveryStart)
            placeDateTo();
        else if (st.method != -1)
            st.methodRect.setWidth(qMax(0, rightEdge - termEnd - 30));
    }

    // A Tag-1 extra combo with no selection is set to its first item.
    if (st.extraTag == 1) {
        st.extraVisible = true;
        if (st.extraIndex < 0)
            st.extraIndex = 0;
    }
    // The long-term rule decides the extra combo's visibility from the final state, using
    // dateToVisible as just set.
    st.extraVisible = IsLongTermDealFor(lists, st.term, st.dateToVisible, st.dateFrom, st.dateTo);
    return st;
}

bool IsLongTermDealFor(const ReferenceLists &lists, int termId, bool dateToVisible, const QDate &from,
                       const QDate &to)
{
    // With no term selected the deal is never long-term; a listed term takes its
    // SIGN_LONGTIME_DEAL.
    if (termId == -1)
        return false;
    if (termId != kTermByDates)
        return IsLongTermPeriod(lists, termId);
    if (!dateToVisible || from.isNull() || to.isNull())
        return false;
    // On user dates, 1 January to 30 June of a non-leap year is 180 days and counts as long-term;
    // 1 January to 29 June (179 days) does not. The order of the dates does not matter.
    return qAbs(from.daysTo(to)) > 179;
}

QString BuildDeliveryRequestFor(int term, int method, bool dateFromVisible, const QDate &from,
                                bool dateToVisible, const QDate &to)
{
    // The C locale keeps the date digits and separators independent of the user's locale.
    const QLocale c = QLocale::c();
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    // Term and method are always sent; each date is sent only when its picker is shown.
    QString r = item("STAT_TERM", term) + item("DELIVERY_METHOD", method);
    if (dateFromVisible)
        r += item("DELIVERY_DATE_BEGIN", c.toString(from, dateFormat));
    if (dateToVisible)
        r += item("DELIVERY_DATE_END", c.toString(to, dateFormat));
    return r;
}

QString BuildPayConditionRequest(const PayConditionData &d)
{
    // The delivery share always comes first. The prepayment and deferred blocks appear only for a
    // share above 0, each with its day count only when that is above 0; USL_OPL always comes last.
    QString r = item("DELIVERIES_CUR", d.DeliveryValue);
    if (d.Prepayment > 0) {
        r += item("PREPAYMENT_CUR", d.Prepayment);
        r += item("PREPAYMENT_TERM_CUR", d.PrepaymentPeriod);
        r += item("PREPAYMENT_MOMENT_CUR", d.PrepaymentMoment);
        if (d.PrepaymentDays > 0)
            r += item("PREPAYMENT_DAY_CUR", d.PrepaymentDays);
    }
    if (d.Delay > 0) {
        r += item("DEFERRED_1_CUR", d.Delay);
        r += item("DEFERRED_TERM_1_CUR", d.DelayPeriod);
        r += item("DEFERRED_MOMENT_CUR", d.DelayMoment);
        if (d.DelayDays > 0)
            r += item("DEFERRED_DAY_CUR", d.DelayDays);
    }
    // The legal wording may span lines, which a request value cannot carry.
    r += item("USL_OPL", wire::sanitizeUserValue(d.PayCondition));
    return r;
}
