/*
 * Builds the address lot's card from the CardView helpers: a column of field pairs, the seller and
 * buyer memos, the per-sort grid, and then the delivery and payment memos, with every control
 * named with the suffix Adr. fill shows an AddressCardData, clear empties the values, and
 * bindControls hands the close button to the window's control table.
 */
#include "AddressCardView.h"

#include "common/ui/ControlTable.h"

#include "AddressPageModel.h"
#include "LotCardData.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

namespace {
// Names of the per-sort grid's panel, captions and value labels; fill passes the same set to
// showSlots.
const card::SortGridNames kSorts{"pnInfoSortsAdr", "lblFieldInfoSlotsAdr", "lblFieldInfoSortAdr",
                                  {"lblInfoValueAdr", "lblInfoPriceAdr", "lblInfoActAdr", "lblInfoCostAdr"}};
} // namespace

AddressCardView::AddressCardView(QWidget *parent)
    : CardView(QStringLiteral("AddressCardView"), QStringLiteral("Информация по заявке"),
               {"pnInfoDemandAdrHeader", "lblInfoDemandAdrHeader", "RzPanel5", "sbInfoDemandAdr",
                "pnInfoDemandAdrBody"},
               parent, QStringLiteral("Adr"))
{
    QVBoxLayout *v = bodyLayout();
    v->addLayout(fieldPairs({
        {"lblFieldInfoNumLotAdr", "Лот №", "lblInfoNumLotAdr"},
        {"lblFieldInfoNameGoodAdr", "Наименование", "lblInfoNameGoodAdr"},
        {"lblFieldInfoPorodaAdr", "Порода", "lblInfoPorodaAdr"},
        {"lblFieldInfoSortAdr", "Сорт", "lblInfoSortAdr"},
        {"lblFieldInfoDiameterAdr", "Диаметр/Размеры", "lblInfoDiameterAdr"},
        {"lblFieldInfoSizeGoodAdr", "Длина", "lblInfoSizeGoodAdr"},
        {"lblFieldInfoLotValueAdr", "Объем", "lblInfoLotValueAdr"},
        {"lblFieldInfoValutaAdr", "Валюта", "lblInfoValutaAdr"},
        {"lblFieldInfoActAdr", "Ставка НДС", "lblInfoActAdr"},
        {"lblFieldInfoPriceStepAdr", "Шаг цены", "lblInfoPriceStepAdr"},
        {"lblFieldInfoStartPriceAdr", "Стартовая стоимость", "lblInfoStartPriceAdr"},
        {"lblFieldInfoCurPriceAdr", "Текущая стоимость", "lblInfoCurPriceAdr"},
        {"lblFieldInfoSumActAdr", "Сумма НДС", "lblInfoSumActAdr"},
        {"lblFieldInfoAdr", "Стоимость (с уч. НДС)", "lblInfoCostAdr"},
    }));
    // The price step shows a fixed 2 %. The names passed to label() here and below lack the Adr
    // suffix that the controls were made with.
    label(QStringLiteral("lblInfoPriceStep"))->setText(QStringLiteral("2 %"));

    // The parties first: an address lot is about who sells to whom.
    v->addLayout(memoRows({{"lblFieldInfoNameSalerAdr", "Продавец", "meInfoSalerAdr"},
                           {"lblFieldInfoNameBuyAdr", "Покупатель", "meInfoBuyAdr"}},
                          4));
    // The seller, buyer caption and buyer labels are kept so that fill can show or hide them
    // without looking them up again.
    m_saler = label(QStringLiteral("meInfoSaler"));
    m_buyerCaption = label(QStringLiteral("lblFieldInfoNameBuy"));
    m_buyer = label(QStringLiteral("meInfoBuy"));

    v->addWidget(sortGrid(kSorts));

    v->addLayout(memoRows({{"lblFieldInfoDeliveryConditionAdr", "Условия поставки", "meInfoDelivConditionAdr"},
                           {"lblFieldInfoDeliveryPeriodAdr", "Срок поставки", "meInfoDelivPeriodAdr"},
                           {"lblFieldInfoPayConditionAdr", "Условия оплаты", "meInfoUslOplAdr"},
                           {"lblFieldInfoAddInfoAdr", "Доп. информация", "meInfoAddInfoAdr"}},
                          4));
    v->addStretch(1);
    finish();
}

void AddressCardView::fill(const AddressCardData &data)
{
    showTexts(data.lot.texts);
    showTexts(data.lot.captions);
    // Sorts the lot does not have stay listed, greyed.
    showSlots(kSorts, data.lot.texts, "lblInfoValue");
    // The seller always shows here, the branch by its own name; the observer does not
    // see who buys.
    m_saler->setText(data.seller);
    label(QStringLiteral("lblFieldInfoNameSaler"))->setVisible(true);
    m_saler->setVisible(true);
    // The buyer text is set even when it is hidden, so an observer's card holds the text but does
    // not show it.
    m_buyerCaption->setVisible(data.buyerShown);
    m_buyer->setVisible(data.buyerShown);
    m_buyer->setText(data.buyer);
}

void AddressCardView::clear()
{
    // Memo names are always cleared. Value names join the list only when they end in something
    // other than a digit; for example, a key ending in 3 keeps its text.
    QStringList keys = LotCardData::memoNames();
    for (const QString &key : LotCardData::valueNames())
        if (!key.back().isDigit()) // the per-sort labels keep their texts
            keys << key;
    clearTexts(keys);
}

void AddressCardView::bindControls(ControlTable &table) const
{
    // The hide button is the header's close control, and session logic reaches it as
    // AddressCardClose.
    table.add(WindowControl::AddressCardClose, btnHide());
}

} // namespace terminal
