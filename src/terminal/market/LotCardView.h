#pragma once
// The lot card ("Информация по заявке") shown in the side panel sbPanAboutDemand:
// the lot's goods and terms, its prices per sort slot with VAT and cost, and the
// seller (not to sellers). It shows what LotCardData says; the ">" in its header
// closes it.

#include "CardView.h"

namespace terminal {

class BidHistoryView;
class ControlTable;

struct LotCardData;

class LotCardView : public CardView
{
    Q_OBJECT
public:
    explicit LotCardView(QWidget *parent = nullptr);

    void fill(const LotCardData &data);
    // Every value label and memo emptied (the field captions stay).
    void clear();
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    QAbstractButton *btnInfoShippers() const { return m_shippers; }
    // "История": shown once the exchange answered the lot's bid history.
    BidHistoryView *history() const { return m_history; }

private:
    QAbstractButton *m_shippers = nullptr;
    BidHistoryView *m_history = nullptr;
};

} // namespace terminal
