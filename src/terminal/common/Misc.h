#pragma once
// Shared helpers of the trading window and its dialogs: currencies (rounding,
// formats, conversion), VAT figures, reference-list lookups and the request
// fragments and layout rules of the delivery and payment terms. No service calls;
// the widget adapters are in MiscWidgets. Lookups and the currency arithmetic take
// the session's reference lists as their first argument.

#include <QDate>
#include <QRect>
#include <QString>
#include <QVector>

#include <optional>

struct ReferenceLists;
struct PayConditionData;

namespace wire {
class Money;
}

// Delivery term whose dates are given by the user.
inline constexpr int kTermByDates = 32;
// Delivery method ids.
inline constexpr int kMethodFromRegistration = 1;
inline constexpr int kMethodFromDeliveryStart = 3;
inline constexpr int kMethodNone = 99;

// --- Currencies (slCurrencies, slSessionCurrencies, slCrossCourses) ---

// CODE_VAL of the currency; empty when the name is absent.
QString GetCurrencyCode(const ReferenceLists &lists, const QString &name);
// Record number of the last session currency marked preferred; 0 when none.
int GetPreferredSessionCurrency(const ReferenceLists &lists);

// PRECISION of the currency; 2 when the name is absent or the precision is no integer.
int GetCurrencyPrecision(const ReferenceLists &lists, const QString &name);
bool IsNationalCurrency(const ReferenceLists &lists, const QString &name);

QString GetCurrencyDisplayFormat(const ReferenceLists &lists, const QString &name);
QString GetCurrencyFloatFormat(const ReferenceLists &lists, const QString &name);

// Line of the record (VAL_IN, VAL_OUT) equal to (from, to), letter case significant; -1 if none.
int FindCrossCourse(const ReferenceLists &lists, const QString &from, const QString &to);
// Converts by the cross course (x * COUNT_OUT / COUNT_IN, a COUNT that is no number
// read as 1) when there is one, then rounds to the target currency: exactly, by the
// currency rule. A COUNT_IN of 0 leaves the amount unconverted. Empty when the
// result does not fit.
std::optional<wire::Money> ConvertMoney(const ReferenceLists &lists, const QString &from, const QString &to,
                                        const wire::Money &value);
// The currency's decimals as amounts are held (PRECISION within 0..12).
int CurrencyDecimals(const ReferenceLists &lists, const QString &name);
// An amount of `currency` read from an answer's text: exact when it has no finer
// digits, else by the currency rule; zero for text that is no number or does not fit.
wire::Money ReadMoney(const ReferenceLists &lists, const QString &currency, const QString &text);
// The amount in `currency`'s display format, trimmed ("1 234.50").
QString MoneyDisplayText(const ReferenceLists &lists, const QString &currency, const wire::Money &value);
// An answer's amount text in that format; a text that is no number stays as it is.
QString AmountText(const ReferenceLists &lists, const QString &currency, const QString &amount);

// A fixed-point amount with four decimals (ties to even), as amounts are held
// before they are formatted.
double AsCurrencyAmount(double value);

// --- Other lists; empty text when the key is absent ---
QString GetMarketTypeName(const ReferenceLists &lists, const QString &code);
QString GetMarketTypeCode(const ReferenceLists &lists, const QString &name);
QString GetUnitCode(const ReferenceLists &lists, const QString &shortName);

// Line of the slDeliveryPeriods record whose ID_TERM is idTerm (exact); -1 if none.
int FindDeliveryPeriod(const ReferenceLists &lists, const QString &idTerm);
// SIGN_LONGTIME_DEAL of the term ("1"/"True"); false when absent or unreadable.
bool IsLongTermPeriod(const ReferenceLists &lists, int idTerm);

// A number typed by the user: ',' taken as '.', blanks removed.
double ParseUserNumber(const QString &text, bool *ok = nullptr);

// --- Combo contents (text with its item object) ---
struct ComboItem
{
    QString text;
    int id = 0;
};
using ComboItems = QVector<ComboItem>;

// Branches (NAME_SHORT, ID_FIRM_BRANCH) of a client in slBranches.
ComboItems BranchesOfClient(const ReferenceLists &lists, const QString &clientID);
// Delivery methods offered for a term; a method combo with Tag 1 offers no
// "from the start of delivery" method for ordinary terms.
ComboItems DeliveryMethodItems(int termId, int methodComboTag);

// --- Delivery terms ---

// The delivery-term controls as ArrangeDeliveryControls reads and sets them.
// Dates: a null QDate means the picker holds no date.
struct DeliveryControlsState
{
    int term = -1;   // object of the selected term, -1 if none
    int method = -1; // object of the selected method, -1 if none
    QRect termRect;
    QRect methodRect;
    QRect dateFromRect;
    QRect dateToRect;
    QDate dateFrom;
    QDate dateTo;
    bool dateFromVisible = true;
    bool dateToVisible = true;
    int extraTag = 0;        // Tag of the long-term-only combo
    int extraIndex = -1;     // its selected item
    bool extraVisible = false;
};

DeliveryControlsState ArrangeDeliveryLayout(const ReferenceLists &lists, int rightEdge, DeliveryControlsState state,
                                            const QDate &today);

// termId -1 = no term selected. For the user-dated term, a missing date gives false.
bool IsLongTermDealFor(const ReferenceLists &lists, int termId, bool dateToVisible, const QDate &from,
                       const QDate &to);

// "STAT_TERM=..<DEL>DELIVERY_METHOD=..<DEL>" plus the dates of the visible pickers.
QString BuildDeliveryRequestFor(int term, int method, bool dateFromVisible, const QDate &from,
                                bool dateToVisible, const QDate &to);

QString BuildPayConditionRequest(const PayConditionData &data);
