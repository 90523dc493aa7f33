#include "LotCardView.h"

#include "LotCardData.h"
#include "LotTexts.h"
#include "common/ui/PanelButton.h"
#include "CardWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace terminal {

using namespace card;

namespace {
const SortGridNames kSorts{"pnInfoSorts", "lblFieldInfoSlots", "lblFieldInfoSort",
                            {"lblInfoValue", "lblInfoPrice", "lblInfoAct", "lblInfoCost"}};
} // namespace

LotCardView::LotCardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LotCardView"));
    const Shell sh = shell(this, lottext::cardHeader(), {"pnInfoDemandHeader", "lblInfoDemandHeader",
                                                          "btnHideInfoDemand", "sbInfoDemand", "pnInfoDemandBody"});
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
        {{"lblFieldInfoNumLot", "Лот №", "lblInfoNumLot"}, {"lblFieldInfoNameGood", "Наименование", "lblInfoNameGood"}},
        {{"lblFieldInfoPoroda", "Порода", "lblInfoPoroda"}, {"lblFieldInfoSort", "Сорт", "lblInfoSort"}},
        {{"lblFieldInfoDiameter", "Диаметр/Размеры", "lblInfoDiameter"}, {"lblFieldInfoSizeGood", "Длина", "lblInfoSizeGood"}},
        {{"lblFieldInfoLotValue", "Объем", "lblInfoLotValue"}, {"lblFieldInfoValuta", "Валюта", "lblInfoValuta"}},
        {{"lblFieldInfoAct", "Ставка НДС", "lblInfoAct"}, {"lblFieldInfoPriceStep", "Шаг цены", "lblInfoPriceStep"}},
        {{"lblFieldInfoStartPrice", "Стартовая стоимость", "lblInfoStartPrice"},
         {"lblFieldInfoCurPrice", "Текущая стоимость", "lblInfoCurPrice"}},
        {{"lblFieldInfoSumAct", "Сумма НДС", "lblInfoSumAct"}, {"lblFieldInfoCost", "Стоимость (с уч. НДС)", "lblInfoCost"}},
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
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    v->addLayout(fields);

    // Sort slots: quantity, price, VAT and cost of each.
    v->addWidget(sortGrid(body, kSorts));

    // Terms and the seller.
    v->addLayout(memoRows(body, {{"lblFieldInfoDelivCondition", "Условия поставки", "meInfoDelivCondition"},
                                 {"lblFieldInfoDelivPeriod", "Срок поставки", "meInfoDelivPeriod"},
                                 {"lblFieldInfoUslOpl", "Условия оплаты", "meInfoUslOpl"},
                                 {"lblFieldInfoAddInfo", "Доп. информация", "meInfoAddInfo"},
                                 {"lblFieldInfoSaler", "Продавец", "meInfoSaler"}}));
    m_salerCaption = findChild<QLabel *>(QStringLiteral("lblFieldInfoSaler"));
    m_saler = findChild<QLabel *>(QStringLiteral("meInfoSaler"));

    auto *shippers = new PanelButton(lottext::btnInfoShippers(), PanelButton::Hover::Action, body);
    shippers->setObjectName(QStringLiteral("btnInfoShippers"));
    shippers->hide();
    m_shippers = shippers;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(shippers);
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addStretch(1);

    finish(sh);
}

void LotCardView::setText(const QString &name, const QString &text)
{
    if (auto *l = findChild<QLabel *>(name))
        l->setText(text);
}

void LotCardView::fill(const LotCardData &data)
{
    for (auto it = data.captions.cbegin(); it != data.captions.cend(); ++it)
        setText(it.key(), it.value());
    for (auto it = data.texts.cbegin(); it != data.texts.cend(); ++it)
        setText(it.key(), it.value());
    // Sorts the lot does not have stay listed, greyed.
    for (int i = 0; i < 6; ++i)
        setSlotOffered(this, kSorts, i, data.texts.value(slotName("lblInfoValue", i)) != QLatin1String("0"));
    m_salerCaption->setVisible(data.sellerVisible);
    m_saler->setVisible(data.sellerVisible);
    m_shippers->setVisible(data.shippersVisible);
}

void LotCardView::clear()
{
    const QStringList names = LotCardData::valueNames() + LotCardData::memoNames();
    for (const QString &name : names)
        setText(name, QString());
}

} // namespace terminal
