#pragma once
// The lot card ("Информация по заявке") shown in the side panel sbPanAboutDemand:
// the lot's goods and terms, its prices per sort slot with VAT and cost, and the
// seller (not to sellers). It shows what LotCardData says; the ">" in its header
// closes it.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace terminal {

struct LotCardData;

class LotCardView : public QWidget
{
    Q_OBJECT
public:
    explicit LotCardView(QWidget *parent = nullptr);

    void fill(const LotCardData &data);
    // Every value label and memo emptied (the field captions stay).
    void clear();

    QAbstractButton *btnHide() const { return m_hide; }
    QAbstractButton *btnInfoShippers() const { return m_shippers; }

private:
    void setText(const QString &name, const QString &text);

    QAbstractButton *m_hide = nullptr;
    QAbstractButton *m_shippers = nullptr;
    QLabel *m_salerCaption = nullptr;
    QLabel *m_saler = nullptr;
};

} // namespace terminal
