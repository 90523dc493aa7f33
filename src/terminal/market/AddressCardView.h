#pragma once
// The address lot's card (sbPanAboutDemandAdress): the lot card's fields with the
// seller and, but for observers, the buyer; every control named with "Adr". It shows
// what AddressCardData says; the ">" in its header (RzPanel5) closes it.

#include "CardView.h"

namespace terminal {

class ControlTable;

struct AddressCardData;

class AddressCardView : public CardView
{
    Q_OBJECT
public:
    explicit AddressCardView(QWidget *parent = nullptr);

    void fill(const AddressCardData &data);
    // The values and memos emptied (the per-sort labels keep their texts).
    void clear();
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

private:
    QLabel *m_saler = nullptr;
    QLabel *m_buyerCaption = nullptr;
    QLabel *m_buyer = nullptr;
};

} // namespace terminal
