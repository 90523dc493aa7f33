#pragma once
// The reference lists of a trading session, loaded once from the exchange service by
// the window that owns them (TradingState) and passed to whoever reads them. Each
// list stores its records flat: a record of k fields takes k consecutive lines.

#include <QStringList>

// A list of lines whose default search ignores letter case, as every lookup by
// name or code expects.
class RefList
{
public:
    // First line equal to `text` with letter case ignored, in any column; -1 if none.
    int indexOf(const QString &text) const;
    // Line `index`, or an empty text when out of range.
    QString value(int index) const;

    const QString &at(int index) const { return m_lines.at(index); }
    int count() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    void append(const QString &line) { m_lines.append(line); }
    void append(const QStringList &lines) { m_lines.append(lines); }
    void clear() { m_lines.clear(); }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

struct ReferenceLists
{
    RefList slCurrencies;        // CODE_VAL, VAL_NAME_ENG, PRECISION, IS_NATIONAL_CURRENCY, IS_PREFFERED
    RefList slCrossCourses;      // VAL_IN, VAL_OUT, COUNT_IN, COUNT_OUT
    RefList slSessionCurrencies; // as slCurrencies
    RefList slMarketTypes;       // ID_MARKET_TYPE, MARKET_TYPE_NAME
    RefList slDeliveryPeriods;   // ID_TERM, TERM, SIGN_LONGTIME_DEAL, PERIOD
    RefList slBranches;          // ID_CLIENT, ID_FIRM_BRANCH, NAME_SHORT
    RefList slVolumes;           // ID_VOLUME, VOLUME_DESC
    RefList slPaymentMoments;    // ID_PAYMENT_MOMENT, PAYMENT_MOMENT, SIGN_TYPE_DAY
    RefList slPaymentConditions; // ID_PAYMENT_CONDITION, ID_VOLUME, ID_PAYMENT_TYPE, ID_MOMENT_PREPAYMENT, ID_MOMENT_DELAY
    RefList slUnits;             // NAME_SH, CODE
};
