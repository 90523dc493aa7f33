/*
 * Builds the lot card's widgets once, each under the objectName that LotCardData keys its texts
 * by, and later fills or empties them. The constructor lays out the caption/value pairs, the sort
 * slot grid, the memo rows, a hidden bid history and the shippers button. fill then shows captions
 * and texts by name, and clear empties the values while the field captions stay.
 */
#include "LotCardView.h"

#include "common/ui/ControlTable.h"

#include "BidHistoryView.h"
#include "LotCardData.h"
#include "LotTexts.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

namespace {
// Names of the sort grid's panel and caption controls, plus the four value stems per slot. The
// same set builds the grid, greys its slots and hands out the slot controls.
const card::SortGridNames kSorts{"pnInfoSorts", "lblFieldInfoSlots", "lblFieldInfoSort",
                                  {"lblInfoValue", "lblInfoPrice", "lblInfoAct", "lblInfoCost"}};
} // namespace

LotCardView::LotCardView(QWidget *parent)
    : CardView(QStringLiteral("LotCardView"), lottext::cardHeader(),
               {"pnInfoDemandHeader", "lblInfoDemandHeader", "btnHideInfoDemand", "sbInfoDemand", "pnInfoDemandBody"},
               parent)
{
    // Each entry below is a caption name, a caption text and a value name. The value names must
    // match those LotCardData fills, or their texts find no control.
    QVBoxLayout *v = bodyLayout();
    // Goods and totals, two caption/value pairs a line.
    v->addLayout(fieldPairs({
        {"lblFieldInfoNumLot", "Лот №", "lblInfoNumLot"},
        {"lblFieldInfoNameGood", "Наименование", "lblInfoNameGood"},
        {"lblFieldInfoPoroda", "Порода", "lblInfoPoroda"},
        {"lblFieldInfoSort", "Сорт", "lblInfoSort"},
        {"lblFieldInfoDiameter", "Диаметр/Размеры", "lblInfoDiameter"},
        {"lblFieldInfoSizeGood", "Длина", "lblInfoSizeGood"},
        {"lblFieldInfoLotValue", "Объем", "lblInfoLotValue"},
        {"lblFieldInfoValuta", "Валюта", "lblInfoValuta"},
        {"lblFieldInfoAct", "Ставка НДС", "lblInfoAct"},
        {"lblFieldInfoPriceStep", "Шаг цены", "lblInfoPriceStep"},
        {"lblFieldInfoStartPrice", "Стартовая стоимость", "lblInfoStartPrice"},
        {"lblFieldInfoCurPrice", "Текущая стоимость", "lblInfoCurPrice"},
        {"lblFieldInfoSumAct", "Сумма НДС", "lblInfoSumAct"},
        {"lblFieldInfoCost", "Стоимость (с уч. НДС)", "lblInfoCost"},
    }));

    // Sort slots: quantity, price, VAT and cost of each.
    v->addWidget(sortGrid(kSorts));

    // Terms and the seller.
    v->addLayout(memoRows({{"lblFieldInfoDelivCondition", "Условия поставки", "meInfoDelivCondition"},
                           {"lblFieldInfoDelivPeriod", "Срок поставки", "meInfoDelivPeriod"},
                           {"lblFieldInfoUslOpl", "Условия оплаты", "meInfoUslOpl"},
                           {"lblFieldInfoAddInfo", "Доп. информация", "meInfoAddInfo"},
                           {"lblFieldInfoSaler", "Продавец", "meInfoSaler"}}));

    // Stays hidden until its owner shows it; clear() empties it along with the card.
    m_history = new BidHistoryView(body());
    m_history->hide();
    v->addWidget(m_history);

    m_shippers = finishWithButton(QStringLiteral("btnInfoShippers"), lottext::btnInfoShippers());
}

void LotCardView::fill(const LotCardData &data)
{
    showTexts(data.captions);
    showTexts(data.texts);
    // Sorts the lot does not have stay listed, greyed.
    showSlots(kSorts, data.texts, "lblInfoValue");
    // The caption and the memo are hidden together, so no half-empty seller row is left.
    label(QStringLiteral("lblFieldInfoSaler"))->setVisible(data.sellerVisible);
    label(QStringLiteral("meInfoSaler"))->setVisible(data.sellerVisible);
    m_shippers->setVisible(data.shippersVisible);
}

void LotCardView::clear()
{
    // The captions are in neither list, so they survive a clear.
    clearTexts(LotCardData::valueNames() + LotCardData::memoNames());
    m_history->clear();
}

void LotCardView::bindControls(ControlTable &table) const
{
    // Only these controls go into the table, so the session logic can change them without knowing
    // the card's layout.
    table.add(WindowControl::PriceStepCaption, label(QStringLiteral("lblInfoPriceStep")));
    table.addAll(WindowControl::ExtraSortSlot, slotValues(kSorts, 1));
}

} // namespace terminal
