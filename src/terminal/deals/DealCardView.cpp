#include "DealCardView.h"

#include "DealCardData.h"
#include "DealTexts.h"
#include "common/ui/PanelButton.h"
#include "market/CardWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace terminal {

using namespace card;

namespace {
const SortGridNames kSorts{"pnDealSorts", "lblFieldDealSlots", "lblFieldDealSort",
                            {"lblDealValue", "lblDealPrice", "lblDealAct", "lblDealCost"}};
} // namespace

DealCardView::DealCardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DealCardView"));
    const Shell sh = shell(this, dealtext::cardHeader(),
                           {"pnInfoDealHeader", "lblInfoDealHeader", "RzPanel3", "sbInfoDeal", "pnInfoDealBody"});
    m_hide = sh.hide;
    QWidget *body = sh.body;
    QVBoxLayout *v = sh.layout;

    // Goods and totals, two caption/value pairs a line.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(3);
    struct Pair
    {
        const char *captionName;
        const char *captionText;
        const char *valueName;
    };
    const Pair pairs[][2] = {
        {{"lblFieldDealNumDeal", "Сделка №", "lblNumDeal"}, {"lblFieldDealNumLot", "Лот №", "lblDealNumLot"}},
        {{"lblFieldDealNameGood", "Наименование", "lblDealNameGood"}, {"lblFieldDealPoroda", "Порода", "lblDealPoroda"}},
        {{"lblFieldDealSort", "Сорт", "lblDealSort"}, {"lblFieldDealDiameter", "Диаметр/Размеры", "lblDealDiameter"}},
        {{"lblFieldDealSizeGood", "Длина", "lblDealSizeGood"}, {"lblFieldDealLotValue", "Объем", "lblDealLotValue"}},
        {{"lblFieldDealValuta", "Валюта", "lblDealValuta"}, {"lblFieldDealAct", "Ставка НДС", "lblDealAct"}},
        {{"lblFieldDealSumDeal", "Сумма без НДС", "lblDealSumDeal"}, {"lblFieldDealSumAct", "Сумма НДС", "lblDealSumAct"}},
    };
    int line = 0;
    for (const auto &row : pairs) {
        for (int side = 0; side < 2; ++side) {
            const Pair &p = row[side];
            fields->addWidget(caption(QLatin1String(p.captionName), QString::fromUtf8(p.captionText), body), line, side * 2);
            fields->addWidget(value(QLatin1String(p.valueName), body), line, side * 2 + 1);
        }
        ++line;
    }
    fields->addWidget(caption(QStringLiteral("lblFieldDealCost"), QStringLiteral("Стоимость (с уч. НДС)"), body), line, 0);
    fields->addWidget(value(QStringLiteral("lblDealCost"), body), line, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    v->addLayout(fields);

    // Sort slots: quantity, price, VAT and cost of each.
    v->addWidget(sortGrid(body, kSorts));

    // Terms, seller and buyer.
    v->addLayout(memoRows(body, {{"lblFieldDealDeliveryCondition", "Условия поставки", "meDealDeliveryCondition"},
                                 {"lblFieldDealDeliveryPeriod", "Срок поставки", "meDealDeliveryPeriod"},
                                 {"lblFieldDealPayCondition", "Условия оплаты", "meDealPayCondition"},
                                 {"lblFieldDealAddInfo", "Доп. информация", "meDealAddInfo"},
                                 {"lblFieldDealSaler", "Продавец", "meDealNameSaler"},
                                 {"lblFieldDealBuyer", "Покупатель", "meDealNameBuyer"}}));

    auto *shippers = new PanelButton(dealtext::btnDealShippers(), PanelButton::Hover::Action, body);
    shippers->setObjectName(QStringLiteral("btnDealShippers"));
    shippers->hide();
    m_shippers = shippers;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(shippers);
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addStretch(1);

    finish(sh);
}

void DealCardView::setText(const QString &name, const QString &text)
{
    if (auto *l = findChild<QLabel *>(name))
        l->setText(text);
}

void DealCardView::fill(const DealCardData &data)
{
    for (auto it = data.captions.cbegin(); it != data.captions.cend(); ++it)
        setText(it.key(), it.value());
    for (auto it = data.texts.cbegin(); it != data.texts.cend(); ++it)
        setText(it.key(), it.value());
    // Sorts the deal does not have stay listed, greyed.
    for (int i = 0; i < 6; ++i)
        setSlotOffered(this, kSorts, i, data.texts.value(slotName("lblDealValue", i)) != QLatin1String("0"));
    m_shippers->setVisible(data.shippersVisible);
}

void DealCardView::clear()
{
    for (const QString &name : DealCardData::valueNames())
        setText(name, QString());
    m_shippers->hide();
}

} // namespace terminal
