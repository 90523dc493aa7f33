/*
 * Builds a read-only card for one demand. It has a bold name row, twelve captioned facts placed
 * six per column in two column pairs, six sort rows of volume and price to their right, and four
 * read-only memo boxes below. The fact captions, the fact values, the name and the sort captions
 * are kept in m_labels by object name, so fill, showPrices, clear and shown all reach them through
 * value(). The sort volume and price cells live in the fixed m_values and m_prices arrays instead.
 * fill writes the plain facts and memos from a response record and then calls showPrices, which
 * can also run alone to redraw currency, VAT, sort lines and totals.
 */
#include "OwnDemandCardView.h"

#include "common/ui/ControlTable.h"

#include "CorrectionRules.h"

#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/ui/Captions.h"
#include "market/SortSums.h"
#include "market/DemandPrices.h"
#include "market/TemplateCaptions.h"

#include "WireText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace terminal {

namespace {

// Used by showPrices for the six sort volumes, which it first rounds to four decimals to match the
// four optional fraction digits here.
const QString kQuantityFormat = QStringLiteral("### ### ### ### ### ##0.####");

// One fact of the card; both object names become keys in m_labels, which is how template captions
// and value() find the labels.
struct Field
{
    // UTF-8 text shown in the caption label.
    const char *caption;
    const char *captionName;
    const char *name;
};

// Facts of the card in two columns.
const Field kFields[] = {
    {"Лот №", "lblFieldSelf3NumLot", "lblSelf3NumLot"},
    {"Объём", "lblFieldSelf3LotValue", "lblSelf3LotValue"},
    {"Сорт", "lblFieldSelfSort", "lblSelf3Sort"},
    {"Порода", "lblFieldSelfPoroda", "lblSelf3Poroda"},
    {"Диаметр/Размеры", "lblFieldSelfDiameter", "lblSelf3Diameter"},
    {"Валюта", "lblFieldSelf3Valuta", "lblSelf3Valuta"},
    {"Ставка НДС", "lblFieldSelf3Act", "lblSelf3Act"},
    {"Шаг цены", "lblFieldSelf3StepPrice", "lblSelf3StepPrice"},
    {"Стартовая стоимость", "lblFieldSelf3StartPrice", "lblSelf3StartPrice"},
    {"Текущая стоимость", "lblFieldSelf3CurPrice", "lblSelf3CurPrice"},
    {"Сумма НДС", "lblFieldSelf3SumAct", "lblSelf3SumAct"},
    {"Стоимость (с уч. НДС)", "lblFieldSelf3Cost", "lblSelf3Cost"},
};

// Caption text and object name of each memo box; index order 0..3 is also the order fill reads its
// memoFields and shown reads memos, so a reorder must touch all three.
const char *const kMemos[][2] = {{"Условия поставки", "meSelf3DelivCondition"},
                                 {"Срок поставки", "meSelf3DelivPeriod"},
                                 {"Условия оплаты", "meSelf3UslOpl"},
                                 {"Доп. информация", "meSelf3AddInfo"}};

} // namespace

OwnDemandCardView::OwnDemandCardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel22"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 2, 0, 0);
    root->setSpacing(2);
    auto *head = new QLabel(QStringLiteral("Информация по заявке"), this);
    head->setStyleSheet(QStringLiteral("font-weight: bold;"));
    root->addWidget(head);

    auto *fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("pnFieldsSelf"));
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    // The name spans columns 1 to 5 of row 0, above both fact column pairs.
    auto *name = new QLabel(fields);
    name->setObjectName(QStringLiteral("lblSelf3NameGood"));
    m_labels.insert(name->objectName(), name);
    name->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(new QLabel(QStringLiteral("Наименование"), fields), 0, 0);
    grid->addWidget(name, 0, 1, 1, 5);
    // Field i goes to row 1 + i % 6 and column (i / 6) * 2, so twelve fields fill rows 1 to 6 of
    // columns 0–1 and 2–3; for example index 7 lands at row 2 with its caption in column 2 and its
    // value in column 3.
    const int perColumn = 6;
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const int r = 1 + i % perColumn;
        const int c = (i / perColumn) * 2;
        auto *caption = new QLabel(QString::fromUtf8(kFields[i].caption), fields);
        caption->setObjectName(QLatin1String(kFields[i].captionName));
        auto *v = new QLabel(fields);
        v->setObjectName(QLatin1String(kFields[i].name));
        v->setStyleSheet(QStringLiteral("font-weight: bold;"));
        m_labels.insert(caption->objectName(), caption);
        m_labels.insert(v->objectName(), v);
        grid->addWidget(caption, r, c);
        grid->addWidget(v, r, c + 1);
    }
    // Sorts: caption, volume, price, beside the facts.
    const QStringList slotNames{QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                                QStringLiteral("Сорт 3/C"),   QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};
    // Headers for the sort volume and price columns share row 0 with the name, whose span ends at
    // column 5.
    grid->addWidget(new QLabel(QStringLiteral("Объём"), fields), 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Цена"), fields), 0, 7);
    // Six matches slotNames and the sizes of m_values and m_prices; the sort cells are not in
    // m_labels, so clear and sortCount walk the arrays directly.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        auto *caption = new QLabel(slotNames.at(i), fields);
        caption->setObjectName(QStringLiteral("lblFieldSelfSort") + n);
        m_labels.insert(caption->objectName(), caption);
        m_values[i] = new QLabel(fields);
        m_values[i]->setObjectName(QStringLiteral("lblSelf3Value") + n);
        m_prices[i] = new QLabel(fields);
        m_prices[i]->setObjectName(QStringLiteral("lblSelf3Price") + n);
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_prices[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, 1 + i, 5);
        grid->addWidget(m_values[i], 1 + i, 6);
        grid->addWidget(m_prices[i], 1 + i, 7);
    }
    // Only the two fact value columns stretch, so spare width goes to the values rather than
    // captions or sort cells.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addWidget(fields);

    auto *memos = new QGridLayout;
    memos->setHorizontalSpacing(6);
    memos->setVerticalSpacing(2);
    // Memos form a 2 by 2 block with each caption above its box: memo i takes caption row (i / 2)
    // * 2, box row one below, column i % 2; memo 3 sits in column 1 with caption row 2 and box row
    // 3.
    for (int i = 0; i < 4; ++i) {
        auto *m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(kMemos[i][1]));
        m_memos[i] = m;
        m->setReadOnly(true);
        m->setMaximumHeight(40);
        auto *caption = new QLabel(QString::fromUtf8(kMemos[i][0]), this);
        captions::link(caption, m);
        memos->addWidget(caption, (i / 2) * 2, i % 2);
        memos->addWidget(m, (i / 2) * 2 + 1, i % 2);
    }
    root->addLayout(memos);
    root->addStretch(1);
}

// Reads back the formatted, trimmed text now on the card rather than the DemandPrices numbers; it
// takes memos 0, 2 and 3.
ShownDemand OwnDemandCardView::shown() const
{
    // Every name passed here is registered by the constructor through kFields, so value() finds a
    // label.
    auto text = [this](const char *name) { return value(name)->text().trimmed(); };
    // The memos in the order of kMemos.
    auto memo = [this](int i) { return m_memos[i]->toPlainText().trimmed(); };
    ShownDemand d;
    d.startPrice = text("lblSelf3StartPrice");
    d.curPrice = text("lblSelf3CurPrice");
    d.sumAct = text("lblSelf3SumAct");
    d.act = text("lblSelf3Act");
    d.diameter = text("lblSelf3Diameter");
    d.sort = text("lblSelf3Sort");
    d.deliveryCondition = memo(0);
    d.payCondition = memo(2);
    d.addInfo = memo(3);
    return d;
}

void OwnDemandCardView::fill(const wire::ResponseRecord &info, const DemandPrices &demand, const QStringList &templateCaptions,
                            const QString &priceStepText)
{
    // The result is walked as key/value pairs whose keys are label object names; a key with no
    // registered label is skipped, so a template can retitle only labels this card built.
    const auto captions = ApplyTemplateCaptions(templateCaptions, info.value(QStringLiteral("ID_TEMPL")),
                                                QStringLiteral("Self"));
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        if (QLabel *l = m_labels.value(it.key()))
            l->setText(it.value());
    value("lblSelf3NumLot")->setText(info.value(QStringLiteral("NUM_LOT")));
    value("lblSelf3NameGood")->setText(info.value(QStringLiteral("NAME_GOOD")));
    // Volume and unit are joined with one space, e.g. LOT_VALUE "120" and ED_IZM "t" give "120 t".
    value("lblSelf3LotValue")->setText(info.value(QStringLiteral("LOT_VALUE")) + u' ' + info.value(QStringLiteral("ED_IZM")));
    value("lblSelf3Sort")->setText(info.value(QStringLiteral("SORT")));
    value("lblSelf3Poroda")->setText(info.value(QStringLiteral("WOOD")));
    value("lblSelf3Diameter")->setText(info.value(QStringLiteral("DIAMETER")));
    // The step is shown as a percentage: "0.5" becomes "0.5%".
    value("lblSelf3StepPrice")->setText(priceStepText + u'%');
    // Same order as kMemos, so memo i receives memoFields[i].
    const char *const memoFields[4] = {"DELIVERY_CONDITION", "DELIVERY_PERIOD", "USL_OPL", "ADD_INFORMATION"};
    for (int i = 0; i < 4; ++i)
        m_memos[i]->setPlainText(info.value(QLatin1String(memoFields[i])));
    // Prices go last and share showPrices with the currency-change path, so both render them the
    // same way.
    showPrices(demand);
}

void OwnDemandCardView::showPrices(const DemandPrices &demand)
{
    const ReferenceLists &lists = demand.Lists();
    // An empty display currency falls back to the demand's incoming currency.
    const QString currency = demand.Currency().isEmpty() ? demand.CurrencyIn() : demand.Currency();
    const QString format = GetCurrencyDisplayFormat(lists, currency);
    value("lblSelf3Valuta")->setText(currency);
    value("lblSelf3Act")->setText(demand.ShownAct());
    const SortLines lines = sortLines(demand);
    for (int i = 0; i < 6; ++i) {
        const double v = lines[size_t(i)].value;
        // Rounds to four decimals before formatting: 12.345678 becomes 123456.78, rounds to 123457
        // and divides back to 12.3457.
        m_values[i]->setText(FormatFloat(kQuantityFormat, double(qRound64(v * 10000)) / 10000).trimmed());
        m_prices[i]->setText(FormatMoney(format, lines[size_t(i)].price).trimmed());
    }
    const SortAmounts amounts = sortAmounts(lists, lines, currency, demand.ShownAct());
    // The total is the current price plus the VAT sum; when plus yields no value, the cost cell
    // shows "-".
    const auto cost = demand.CurPrice().plus(amounts.actSum);
    value("lblSelf3StartPrice")->setText(FormatMoney(format, demand.StartPrice()).trimmed());
    value("lblSelf3CurPrice")->setText(FormatMoney(format, demand.CurPrice()).trimmed());
    // "-" when sortAmounts reports the VAT sum is not to be shown.
    value("lblSelf3SumAct")->setText(amounts.actShown ? FormatMoney(format, amounts.actSum).trimmed() : QStringLiteral("-"));
    value("lblSelf3Cost")->setText(cost ? FormatMoney(format, *cost).trimmed() : QStringLiteral("-"));
}

void OwnDemandCardView::clear()
{
    // Only value labels carry the lblSelf3 prefix, so captions, including any template captions
    // already applied, stay as they are.
    for (QLabel *l : qAsConst(m_labels))
        if (l->objectName().startsWith(QLatin1String("lblSelf3")))
            l->clear();
    for (QLabel *l : m_values)
        l->clear();
    for (QLabel *l : m_prices)
        l->clear();
    for (QPlainTextEdit *m : m_memos)
        m->clear();
}

// After clear every volume cell is empty, so the count is 0; a cell reading exactly "0" is not
// counted.
int OwnDemandCardView::sortCount() const
{
    int n = 0;
    for (QLabel *v : m_values)
        if (!v->text().trimmed().isEmpty() && v->text().trimmed() != QLatin1String("0"))
            ++n;
    return n;
}

void OwnDemandCardView::bindControls(ControlTable &table) const
{
    // The step price value label is what the session logic may show or hide.
    table.add(WindowControl::PriceStepCaption, value("lblSelf3StepPrice"));
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_values, m_prices});
}

} // namespace terminal
