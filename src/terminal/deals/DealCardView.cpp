/*
 * Builds the deal card's widgets by object name and moves a DealCardData into them. The
 * constructor lays out caption/value pairs for goods and totals, the sort grid described by
 * kSorts, memo rows for terms and parties, and the shippers button last. fill shows the captions
 * before the values and greys the sorts without a value. clear empties only the value names that
 * DealCardData lists and hides the button. bindControls hands the seller, buyer and extra sort
 * controls to the window's table.
 */
#include "DealCardView.h"

#include "common/ui/ControlTable.h"

#include "DealCardData.h"
#include "DealTexts.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

namespace {
// One description of the sort grid, shared by the constructor, fill and bindControls, so all three
// address the same panel, captions and four value columns of each slot.
const card::SortGridNames kSorts{"pnDealSorts", "lblFieldDealSlots", "lblFieldDealSort",
                                  {"lblDealValue", "lblDealPrice", "lblDealAct", "lblDealCost"}};
} // namespace

DealCardView::DealCardView(QWidget *parent)
    : CardView(QStringLiteral("DealCardView"), dealtext::cardHeader(),
               {"pnInfoDealHeader", "lblInfoDealHeader", "RzPanel3", "sbInfoDeal", "pnInfoDealBody"}, parent)
{
    QVBoxLayout *v = bodyLayout();
    // Goods and totals, two caption/value pairs a line, the cost on a line of its own.
    QGridLayout *fields = fieldPairs({
        {"lblFieldDealNumDeal", "Сделка №", "lblNumDeal"},
        {"lblFieldDealNumLot", "Лот №", "lblDealNumLot"},
        {"lblFieldDealNameGood", "Наименование", "lblDealNameGood"},
        {"lblFieldDealPoroda", "Порода", "lblDealPoroda"},
        {"lblFieldDealSort", "Сорт", "lblDealSort"},
        {"lblFieldDealDiameter", "Диаметр/Размеры", "lblDealDiameter"},
        {"lblFieldDealSizeGood", "Длина", "lblDealSizeGood"},
        {"lblFieldDealLotValue", "Объем", "lblDealLotValue"},
        {"lblFieldDealValuta", "Валюта", "lblDealValuta"},
        {"lblFieldDealAct", "Ставка НДС", "lblDealAct"},
        {"lblFieldDealSumDeal", "Сумма без НДС", "lblDealSumDeal"},
        {"lblFieldDealSumAct", "Сумма НДС", "lblDealSumAct"},
    });
    // The cost goes on the first free row after the pairs. Its value spans columns 1 to 3, the
    // width the second pair of a line would otherwise take.
    const int line = fields->rowCount();
    fields->addWidget(caption(QStringLiteral("lblFieldDealCost"), QStringLiteral("Стоимость (с уч. НДС)")), line, 0);
    fields->addWidget(value(QStringLiteral("lblDealCost")), line, 1, 1, 3);
    v->addLayout(fields);

    // Sort slots: quantity, price, VAT and cost of each.
    v->addWidget(sortGrid(kSorts));

    // Terms, seller and buyer.
    v->addLayout(memoRows({{"lblFieldDealDeliveryCondition", "Условия поставки", "meDealDeliveryCondition"},
                           {"lblFieldDealDeliveryPeriod", "Срок поставки", "meDealDeliveryPeriod"},
                           {"lblFieldDealPayCondition", "Условия оплаты", "meDealPayCondition"},
                           {"lblFieldDealAddInfo", "Доп. информация", "meDealAddInfo"},
                           {"lblFieldDealSaler", "Продавец", "meDealNameSaler"},
                           {"lblFieldDealBuyer", "Покупатель", "meDealNameBuyer"}}));

    // Kept so fill and clear can show and hide the shippers button; btnDealShippers() returns it.
    m_shippers = finishWithButton(QStringLiteral("btnDealShippers"), dealtext::btnDealShippers());
}

void DealCardView::fill(const DealCardData &data)
{
    // Captions first, then values; each is looked up by objectName in its own map.
    showTexts(data.captions);
    showTexts(data.texts);
    // Sorts the deal does not have stay listed, greyed.
    showSlots(kSorts, data.texts, "lblDealValue");
    // Follows shippersVisible on each fill; clear hides it again.
    m_shippers->setVisible(data.shippersVisible);
}

void DealCardView::clear()
{
    // Only the names DealCardData::valueNames lists are emptied, so the captions set by fill
    // remain.
    clearTexts(DealCardData::valueNames());
    m_shippers->hide();
}

void DealCardView::bindControls(ControlTable &table) const
{
    // The captions and names of both parties go to the table, so the session logic decides about
    // them rather than this view.
    table.add(WindowControl::DealBuyerCaption, label(QStringLiteral("lblFieldDealBuyer")));
    table.add(WindowControl::DealSellerCaption, label(QStringLiteral("lblFieldDealSaler")));
    table.add(WindowControl::DealBuyerName, label(QStringLiteral("meDealNameBuyer")));
    table.add(WindowControl::DealSellerName, label(QStringLiteral("meDealNameSaler")));
    // All extra sort slots' value controls go in under the one ExtraSortSlot key.
    table.addAll(WindowControl::ExtraSortSlot, slotValues(kSorts, 1));
}

} // namespace terminal
