#pragma once
// The deal card ("Информация по сделке") in the side panel sbPanInfoDeal: the
// deal's goods and terms, its quantities and prices per sort with VAT and cost, the
// totals, and seller and buyer for the exchange staff. It shows what DealCardData
// says; the ">" in its header (RzPanel3) toggles it.

#include "market/CardView.h"

namespace terminal {

class ControlTable;

struct DealCardData;

class DealCardView : public CardView
{
    Q_OBJECT
public:
    explicit DealCardView(QWidget *parent = nullptr);

    void fill(const DealCardData &data);
    // Every value label and memo emptied (the field captions stay).
    void clear();
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    QAbstractButton *btnDealShippers() const { return m_shippers; }

private:
    QAbstractButton *m_shippers = nullptr;
};

} // namespace terminal
