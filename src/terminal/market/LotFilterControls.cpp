/*
 * Reads the lot page's filter combos into a LotListFilter and gives the display currency's name;
 * item 0 of the currency and market-type combos means no choice.
 */
#include "LotFilterControls.h"

#include "common/Misc.h"

#include <QComboBox>

namespace terminal {

LotListFilter LotFilterControls::read(const ReferenceLists &lists, const QWidget *page) const
{
    LotListFilter f;
    // With no item chosen, the filter code keeps its default.
    if (demandFilter->currentIndex() >= 0)
        f.filterCode = demandFilter->currentData().toInt();
    f.certificate = qMax(0, certificateFilter->currentIndex());
    if (currency->currentIndex() > 0)
        f.currencyCode = QString::number(currency->currentData().toInt());
    // marketType may be null, and a combo that is disabled on `page` sends no market type.
    if (marketType && marketType->isEnabledTo(page) && marketType->currentIndex() > 0)
        f.marketType = GetMarketTypeCode(lists, marketType->currentText());
    f.sortBy = qMax(0, sortBy->currentIndex());
    return f;
}

QString LotFilterControls::displayCurrency() const
{
    return currency->currentIndex() > 0 ? currency->currentText() : QString();
}

} // namespace terminal
