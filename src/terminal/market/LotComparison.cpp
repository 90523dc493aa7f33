/*
 * Shows two versions of a demand side by side in one grid: the current one from a given answer,
 * and the first one fetched from the service. Every current value that reads differently from the
 * first is painted red. CompareDemands sets the order: show the current version (which also resets
 * its colours), fetch and show the first version, and compare the texts only if that fetch
 * succeeded. Each value label is reached through m_sides by its stem, at index 0 for the current
 * side and 1 for the first, and m_valueStems lists every stem that is compared or cleared.
 */
#include "LotComparison.h"

#include "common/ui/ControlTable.h"

#include "CardWidgets.h"
#include "LotCardData.h"
#include "LotTexts.h"
#include "SortSums.h"
#include "DemandPrices.h"
#include "TemplateCaptions.h"
#include "app/SessionContext.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

namespace terminal {

using namespace card;

namespace {

// One line of the comparison: its caption control and text, the value stem shared by both sides,
// and whether the value is a multi-line memo.
struct Field
{
    const char *captionName;
    const char *caption;
    const char *stem; // the value control of each side is stem + "New" / "Old"
    bool memo;
};

// Rows 1 to 19 of the grid follow this array's order.
const Field kFields[] = {
    {"lblFieldCmpNumLot", "Лот №", "lblInfoNumLot", false},
    {"lblFieldCmpNameGood", "Наименование", "meInfoNameGood", true},
    {"lblFieldCmpLotValue", "Объем", "lblInfoLotValue", false},
    {"lblFieldCmpStartPrice", "Стартовая стоимость", "lblInfoStartPrice", false},
    {"lblFieldCmpCurPrice", "Текущая стоимость", "lblInfoCurPrice", false},
    {"lblFieldCmpValuta", "Валюта", "lblInfoValuta", false},
    {"lblFieldCmpAct", "Ставка НДС", "lblInfoAct", false},
    {"lblFieldCmpSumAct", "Сумма НДС", "lblInfoSumAct", false},
    {"lblFieldCmpCost", "Стоимость (с уч. НДС)", "lblInfoCost", false},
    {"lblFieldCmpPriceStep", "Шаг цены", "lblInfoPriceStep", false},
    {"lblFieldCmpSizeGood", "Длина", "lblInfoSizeGood", false},
    {"lblFieldCmpSort", "Сорт", "lblInfoSort", false},
    {"lblFieldCmpPoroda", "Порода", "lblInfoPoroda", false},
    {"lblFieldCmpDiameter", "Диаметр/Размеры", "lblInfoDiameter", false},
    {"lblFieldCmpDelivCondition", "Условия поставки", "meInfoDelivCondition", true},
    {"lblFieldCmpDelivPeriod", "Срок поставки", "meInfoDelivPeriod", true},
    {"lblFieldCmpUslOpl", "Условия оплаты", "meInfoUslOpl", true},
    {"lblFieldCmpAddInfo", "Доп. информация", "meInfoAddInfo", true},
    {"lblFieldCmpSaler", "Продавец", "meInfoSaler", true},
};
// One caption per sort row, indexed like slots 0 to 5; ApplyFieldCaptions falls back to these.
const char *const kSortCaptions[] = {"Сорт Отбор", "Сорт 1/A", "Сорт 2/B", "Сорт 3/C", "Сорт 4/D", "Без сорта"};
const QString kNew = QStringLiteral("New");
const QString kOld = QStringLiteral("Old");

// true means the current version, whose controls end in New; the first version's controls end in
// Old.
QString suffix(bool current)
{
    return current ? kNew : kOld;
}

// Red for a value that differs from the first version, else the grids' dark grey; the
// "differs" property says which.
void paint(QLabel *l, bool differs)
{
    // The label's own sheet is saved once, so each call rebuilds from it instead of stacking
    // colour rules: after two calls the sheet holds one colour rule, not two.
    if (!l->property("baseSheet").isValid())
        l->setProperty("baseSheet", l->styleSheet());
    l->setProperty("differs", differs);
    l->setStyleSheet(l->property("baseSheet").toString()
                     + (differs ? QStringLiteral(" QLabel { color: red; }") : QStringLiteral(" QLabel { color: #363636; }")));
}

} // namespace

LotComparison::LotComparison(QWidget *parent, const SessionContext &ctx, ServiceGateway &gateway,
                             const TradingState &state)
    : QWidget(parent),
      m_ctx(ctx),
      m_gateway(gateway),
      m_state(state),
      m_lists(state.lists)
{
    setObjectName(QStringLiteral("LotComparison"));
    const Shell sh = shell(this, QStringLiteral("Сравнение заявок"),
                           {"pnTop", "lblCompareTitle", "pnClose", "sbCompare", "pnCompareBody"});
    connect(sh.hide, &QAbstractButton::clicked, this, &LotComparison::closeClicked);
    QWidget *body = sh.body;

    // One grid keeps the two versions line by line: captions, the current version, the first one.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    // Row 0 holds the two edition titles: column 1 for the current version, column 2 for the
    // first.
    for (int side = 0; side < 2; ++side) {
        QLabel *title = value(side == 0 ? QStringLiteral("lblEditionNew") : QStringLiteral("lblEditionOld"), body);
        m_edition[side] = title;
        title->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #696969; }"));
        grid->addWidget(title, 0, side + 1);
    }
    int line = 1;
    // Each field takes one row: the caption in column 0, the New label in column 1 and the Old
    // label in column 2.
    for (const Field &f : kFields) {
        QLabel *fieldCaption = caption(QLatin1String(f.captionName), QString::fromUtf8(f.caption), body);
        m_captions.insert(QLatin1String(f.captionName), fieldCaption);
        grid->addWidget(fieldCaption, line, 0);
        for (int side = 0; side < 2; ++side) {
            const QString name = QLatin1String(f.stem) + suffix(side == 0);
            QLabel *l = f.memo ? memo(name, body) : value(name, body);
            // m_sides maps a stem to both sides' labels. Side 0 is the current one, matching
            // suffix(side == 0).
            m_sides[QLatin1String(f.stem)][size_t(side)] = l;
            if (f.memo) // a whole line of text however tight the frame
                l->setMinimumHeight(l->fontMetrics().height() + 10);
            grid->addWidget(l, line, side + 1);
        }
        m_valueStems << QLatin1String(f.stem);
        ++line;
    }
    // Per sort: quantity and price of each side.
    for (int side = 0; side < 2; ++side) {
        auto *heads = new QHBoxLayout;
        for (const char *h : {"Количество", "Цена без НДС"}) {
            // The second number is the byte length of the head's UTF-8 text. It differs between
            // the two heads, so their names differ.
            QLabel *l = caption(QStringLiteral("lblCmpHead%1%2").arg(side).arg(QLatin1String(h).size()),
                                QString::fromUtf8(h), body);
            l->setAlignment(Qt::AlignRight | Qt::AlignBottom);
            heads->addWidget(l, 1);
        }
        grid->addLayout(heads, line, side + 1);
    }
    ++line;
    // Six sort rows follow the heads, each with a quantity and a price per side. VAT and cost per
    // sort are not shown here.
    for (int i = 0; i < 6; ++i) {
        QLabel *sortCaption = caption(slotName("lblFieldCmpSort", i), QString::fromUtf8(kSortCaptions[i]), body);
        m_captions.insert(slotName("lblFieldCmpSort", i), sortCaption);
        grid->addWidget(sortCaption, line, 0);
        for (int side = 0; side < 2; ++side) {
            auto *pair = new QHBoxLayout;
            for (const char *stem : {"lblInfoValue", "lblInfoPrice"}) {
                QLabel *l = value(slotName(stem, i) + suffix(side == 0), body, Qt::AlignRight | Qt::AlignVCenter);
                m_sides[slotName(stem, i)][size_t(side)] = l;
                // Opaque: the per-sort figures sit on their own background.
                l->setAutoFillBackground(true);
                QPalette p = l->palette();
                p.setColor(QPalette::Window, QColor(0xe6, 0xe6, 0xe6));
                l->setPalette(p);
                pair->addWidget(l, 1);
            }
            grid->addLayout(pair, line, side + 1);
        }
        // Only each sort's quantity and price join the stems that are compared and cleared.
        m_valueStems << slotName("lblInfoValue", i) << slotName("lblInfoPrice", i);
        ++line;
    }
    // Both version columns share the spare width equally, while the caption column keeps its
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    sh.layout->addLayout(grid);
    sh.layout->addStretch(1);
    finish(sh);
}

// Defined here, where DemandPrices is a complete type, so the unique_ptr members that hold it can
// be destroyed.
LotComparison::~LotComparison() = default;

QLabel *LotComparison::side(const QString &stem, bool current) const
{
    const auto it = m_sides.constFind(stem);
    // An unknown stem gives nullptr, which put and MarkDifferences skip.
    return it == m_sides.constEnd() ? nullptr : it.value()[current ? 0 : 1];
}

void LotComparison::put(const QString &stem, bool current, const QString &text)
{
    if (QLabel *l = side(stem, current))
        l->setText(text);
}

void LotComparison::CompareDemands(const QString &currentDemandResponse)
{
    // The current side is always refreshed. The first side changes only if the call in
    // LoadOriginalVersion was actually made.
    ShowCurrentVersion(currentDemandResponse);
    if (LoadOriginalVersion())
        MarkDifferences();
}

void LotComparison::ShowCurrentVersion(const QString &response)
{
    const wire::ResponseRecord info = wire::readOneList(response);
    // Kept as a member after the call. It is built in DisplayCurrency like the first version, so
    // both sides format amounts alike.
    FCurDemand = std::make_unique<DemandPrices>(m_lists, info,
                                           DisplayCurrency);
    // The captions follow the current version's template before its values are shown.
    ApplyFieldCaptions(info.value(QStringLiteral("ID_TEMPL")));
    showVersion(info, *FCurDemand, true);
    // Nothing is red until the first version says what differs.
    for (const QString &stem : qAsConst(m_valueStems))
        if (QLabel *l = side(stem, true))
            paint(l, false);
}

bool LotComparison::LoadOriginalVersion()
{
    wire::RequestWriter w;
    // The first version is looked up by section, session and demand id.
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), SessionID)
        .add(QStringLiteral("ID_DEMAND"), DemandID);
    // With OnRefusal::Silent, a refusal is not reported here; the outcome only decides below
    // whether the first side is emptied.
    const TradeCall c = m_gateway.call(QStringLiteral("GetOriginalDemandInfo"), w, ContextGuard::Session, OnRefusal::Silent);
    if (c.ok()) {
        ShowOriginalVersion(c.Response);
        return true;
    }
    // A call that was made but failed empties the first side, so the previous comparison's first
    // version does not stay. A call never made (c.called false) leaves that side as it was.
    if (c.called)
        ClearOriginalVersion();
    return false;
}

void LotComparison::ShowOriginalVersion(const QString &response)
{
    const wire::ResponseRecord info = wire::readOneList(response);
    FBaseDemand = std::make_unique<DemandPrices>(m_lists, info,
                                            DisplayCurrency);
    showVersion(info, *FBaseDemand, false);
}

void LotComparison::ClearOriginalVersion()
{
    // The edition title is emptied too, so no date of a stale version remains.
    m_edition[1]->setText(QString());
    for (const QString &stem : qAsConst(m_valueStems))
        put(stem, false, QString());
}

void LotComparison::showVersion(const wire::ResponseRecord &info, const DemandPrices &demand, bool current)
{
    auto field = [&info](const char *name) { return info.value(QLatin1String(name)); };
    // This lambda takes a char name. Slot names are built at run time, so they go through
    // this->put directly.
    auto put = [&](const char *stem, const QString &text) { this->put(QLatin1String(stem), current, text); };
    const QString currency = demand.Currency();
    const QString rate = demand.ShownAct();
    auto amount = [&](const wire::Money &v) { return LotCardData::amountText(m_lists, v, currency); };

    m_edition[current ? 0 : 1]->setText(QStringLiteral("Заявка от ") + field("D_ON"));
    put("lblInfoNumLot", field("NUM_LOT"));
    put("meInfoNameGood", field("NAME_GOOD"));
    put("lblInfoLotValue",
        LotCardData::quantityText(info.doubleValue(QStringLiteral("LOT_VALUE"), 0)) + u' ' + field("ED_IZM"));
    put("lblInfoSizeGood", field("SIZE_GOOD"));
    put("lblInfoSort", field("SORT"));
    put("lblInfoPoroda", field("WOOD"));
    put("lblInfoDiameter", field("DIAMETER"));
    put("lblInfoValuta", currency);
    put("lblInfoAct", rate);
    put("meInfoDelivCondition", field("DELIVERY_CONDITION"));
    put("meInfoDelivPeriod", field("DELIVERY_PERIOD"));
    put("meInfoUslOpl", field("USL_OPL"));
    put("meInfoAddInfo", field("ADD_INFORMATION"));
    // The price step comes from the trading state rather than the answer, so both sides show the
    // same value with % appended.
    put("lblInfoPriceStep", m_state.priceStepText() + u'%');

    // A seller firm's trader does not see who sells.
    const bool sellerHidden = m_ctx.iSalerBuyerState == 2;
    // The caption is emptied as well as the memo, leaving the whole row blank; the constructor put
    // this caption into m_captions.
    m_captions.value(QStringLiteral("lblFieldCmpSaler"))->setText(sellerHidden ? QString() : QStringLiteral("Продавец"));
    put("meInfoSaler", sellerHidden ? QString()
                                    : field("NAME_SALER") + lottext::sellerSeparator() + field("NAME_CLIENT_SALER")
                                          + lottext::sellerSeparator() + field("NAME_FIRM_BRANCH_SALER"));

    // The current version sets its offer against the first one; the first one its prices.
    SortLines lines;
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
        // For slot 2, the current side shows GetComparePrice(2) and the first side shows
        // GetPrice(2); quantities come from GetValue on both sides.
        lines[size_t(i)] = {demand.GetValue(i), current ? demand.GetComparePrice(i) : demand.GetPrice(i)};
        this->put(slotName("lblInfoPrice", i), current, amount(lines[size_t(i)].price));
        this->put(slotName("lblInfoValue", i), current, LotCardData::quantityText(lines[size_t(i)].value));
    }
    const SortAmounts amounts = sortAmounts(m_lists, lines, currency, rate);
    // The current cost is CompareCost as it is. The first side's cost is CurPrice plus the VAT
    // sum, and when that gives no amount the no-rate text is shown.
    const auto cost = current ? std::optional<wire::Money>(demand.CompareCost()) : demand.CurPrice().plus(amounts.actSum);
    put("lblInfoStartPrice", amount(demand.StartPrice()));
    put("lblInfoCurPrice", amount(current ? demand.ComparePrice() : demand.CurPrice()));
    put("lblInfoSumAct", amounts.actShown ? amount(amounts.actSum) : lottext::noRate());
    put("lblInfoCost", cost ? amount(*cost) : lottext::noRate());
}

void LotComparison::MarkDifferences()
{
    // Differences are judged on the shown texts: if lblInfoPrice3 reads differently on the two
    // sides, it is marked. Only the current side's label is painted.
    for (const QString &stem : qAsConst(m_valueStems)) {
        QLabel *now = side(stem, true);
        QLabel *first = side(stem, false);
        if (now && first)
            paint(now, now->text() != first->text());
    }
}

void LotComparison::ApplyFieldCaptions(const QString &templateId)
{
    // Template captions of the current version, looked up with the Cmp prefix.
    const QHash<QString, QString> captions = ApplyTemplateCaptions(m_state.FCaptions, templateId, QStringLiteral("Cmp"));
    static const char *const defaults[][2] = {{"lblFieldCmpPoroda", "Порода"},
                                             {"lblFieldCmpSort", "Сорт"},
                                             {"lblFieldCmpDiameter", "Диаметр/Размеры"},
                                             {"lblFieldCmpSizeGood", "Длина"}};
    // Every name here was put into m_captions by the constructor. A caption the template lacks
    // returns to its default, so one from an earlier template does not stay.
    for (const auto &d : defaults)
        m_captions.value(QLatin1String(d[0]))->setText(captions.value(QLatin1String(d[0]), QString::fromUtf8(d[1])));
    for (int i = 0; i < 6; ++i)
        m_captions.value(slotName("lblFieldCmpSort", i))
            ->setText(captions.value(slotName("lblFieldCmpSort", i), QString::fromUtf8(kSortCaptions[i])));
}

void LotComparison::bindControls(ControlTable &table) const
{
    // Binds price and quantity of slots 1 to 5 on both sides, 20 labels in all; slot 0 is left out
    // of ExtraSortSlot.
    for (int i = 1; i < 6; ++i)
        for (const char *stem : {"lblInfoPrice", "lblInfoValue"})
            for (const bool current : {true, false})
                table.add(WindowControl::ExtraSortSlot, side(slotName(stem, i), current));
}

} // namespace terminal
