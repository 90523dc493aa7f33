// The panel's controls and their layout; what they do lives in BidPanel.cpp.
#include "BidPanel.h"
#include "BuyDemandRequest.h"
#include "LotPageController.h"
#include "LotPageState.h"
#include "service/ServiceErrors.h"

#include "common/AmountSpinBox.h"

#include "LotTexts.h"
#include "PanelWidgets.h"
#include "common/Misc.h"
#include "common/MiscWidgets.h"
#include "common/ui/Captions.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace terminal {

using namespace panel;

namespace {

// Each of the four number cells of a sort line is one of these. It has no arrow buttons, four
// decimals and a range of ±1e13, and is returned through its QDoubleSpinBox base.
QDoubleSpinBox *numberEdit(const QString &name, QWidget *parent)
{
    auto *e = new AmountSpinBox(parent);
    e->setObjectName(name);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setRange(-1e13, 1e13);
    e->setDecimals(4);
    return e;
}

// Only creates and names the box. The sale condition is the only combo this file gives items to.
QComboBox *combo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

} // namespace

// Builds the whole panel once. The header row comes first. The scrolled body holds the lot's
// fields, the sort grid and the bid's terms. The footer with the cost and buttons sits outside the
// scroll area. The signal connections are made last, once every control they name exists. Lambdas
// such as the cost's entered hook read m_ok, which is created further down; this works because
// they run only after build returns.
void BidPanel::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 0, 0);
    root->setSpacing(4);
    auto *head = new QHBoxLayout;
    // The panel starts with the bid-mode caption from bidrules; setMode may change it later.
    m_caption = label(QStringLiteral("labBuyCaption"), bidrules::caption(BidMode::Bid), this);
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(m_caption, 1);
    // Created hidden. Nothing in build shows it.
    m_demand = label(QStringLiteral("lblBuyDemand"), QString(), this);
    m_demand->hide();
    head->addWidget(m_demand);
    // The ">" button's click is handled at the end of build, where it either closes the lot panels
    // or reopens this one.
    auto *hide = new QPushButton(QStringLiteral(">"), this);
    hide->setObjectName(QStringLiteral("btnHideBuyDemand"));
    captions::name(hide, QStringLiteral("Скрыть панель"));
    head->addWidget(hide);
    root->addLayout(head);

    // The lot and the bid's terms scroll inside the panel; its cost and buttons stay
    // in sight below them on any screen.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbBuyDemandFields"));
    // A resizable widget makes the body follow the scroll area's width. The horizontal bar appears
    // only once the body's minimum width no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to its fields, not to the frame
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("panBuyDemandFields"));
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    QGridLayout *grid = fieldGrid(body);
    int row = 0;
    int half = 0; // the lot's short figures go two to a line
    // half says which pair of columns the next caption and control take: 0 means columns 0–1 and 1
    // means columns 2–3. A whole field always starts a fresh row and spans columns 1–3. For
    // example, the first figure after "Наименование" lands at row 2, columns 0–1, and sets half to
    // 1. The next figure lands at row 2, columns 2–3, and moves on to row 3 with half back at 0.
    auto place = [&](const QString &captionName, const QString &caption, QWidget *w, bool whole) {
        if (whole && half) {
            ++row;
            half = 0;
        }
        QLabel *l = label(captionName, caption, body);
        grid->addWidget(l, row, half * 2);
        grid->addWidget(w, row, half * 2 + 1, 1, whole ? 3 : 1);
        captions::link(l, w);
        if (whole || half) {
            ++row;
            half = 0;
        } else {
            half = 1;
        }
        // The caption is returned so callers can keep it, as m_sizeGoodCaption, m_sortCaption,
        // m_porodaCaption, m_diameterCaption and the later captions are kept.
        return l;
    };
    auto field = [&](const QString &captionName, const QString &caption, QWidget *w) {
        return place(captionName, caption, w, true);
    };
    auto figure = [&](const QString &captionName, const QString &caption, QWidget *w) {
        return place(captionName, caption, w, false);
    };
    // Trace of the rows: "Лот №" takes row 0 and "Наименование" row 1. The ten figures then fill
    // rows 2–6, two to a row. After "Текущая стоимость" the row is 7 and half is 0.
    m_numLot = label(QStringLiteral("lblBuyNumLot"), QString(), body);
    field(QStringLiteral("lblFieldBuyNumLot"), QStringLiteral("Лот №"), m_numLot);
    m_nameGood = new QPlainTextEdit(body);
    m_nameGood->setObjectName(QStringLiteral("meBuyNameGood"));
    m_nameGood->setReadOnly(true);
    m_nameGood->setMaximumHeight(40);
    field(QStringLiteral("lblFieldBuyNameGood"), QStringLiteral("Наименование"), m_nameGood);
    m_sizeGood = label(QStringLiteral("lblBuySizeGood"), {}, body);
    m_sizeGoodCaption = figure(QStringLiteral("lblFieldBuySizeGood"), QStringLiteral("Длина"), m_sizeGood);
    m_sort = label(QStringLiteral("lblBuySort"), {}, body);
    m_sortCaption = figure(QStringLiteral("lblFieldBuySort"), QStringLiteral("Сорт"), m_sort);
    m_poroda = label(QStringLiteral("lblBuyPoroda"), {}, body);
    m_porodaCaption = figure(QStringLiteral("lblFieldBuyPoroda"), QStringLiteral("Порода"), m_poroda);
    m_diameter = label(QStringLiteral("lblBuyDiameter"), {}, body);
    m_diameterCaption = figure(QStringLiteral("lblFieldBuyDiameter"), QStringLiteral("Диаметр/Размеры"), m_diameter);
    m_valuta = label(QStringLiteral("lblBuyValuta"), {}, body);
    figure(QStringLiteral("lblFieldBuyValuta"), QStringLiteral("Валюта"), m_valuta);
    m_act = label(QStringLiteral("lblBuyAct"), {}, body);
    figure(QStringLiteral("lblFieldBuyAct"), QStringLiteral("Ставка НДС"), m_act);
    m_priceStep = label(QStringLiteral("lblBuyPriceStep"), {}, body);
    figure(QStringLiteral("lblFieldBuyPriceStep"), QStringLiteral("Шаг цены"), m_priceStep);
    m_edIzm = label(QStringLiteral("lblBuyEdIzm"), {}, body);
    figure(QStringLiteral("lblFieldBuyEdIzm"), QStringLiteral("Ед. изм."), m_edIzm);
    m_startPrice = label(QStringLiteral("lblBuyStartPrice"), {}, body);
    figure(QStringLiteral("lblFieldBuyStartPrice"), QStringLiteral("Стартовая стоимость"), m_startPrice);
    m_curPrice = label(QStringLiteral("lblBuyCurPrice"), {}, body);
    figure(QStringLiteral("lblFieldBuyCurPrice"), QStringLiteral("Текущая стоимость"), m_curPrice);

    // Slots: lot quantity and start price, then the bid's quantity, price, VAT, cost.
    // One line per sort the lot offers: what the lot offers beside what the bid asks.
    const QStringList heads{QString(), QStringLiteral("Объём лота"), QStringLiteral("Стартовая цена"),
                            QStringLiteral("Количество"), QStringLiteral("Цена без НДС"), QStringLiteral("Сумма НДС"),
                            QStringLiteral("Стоимость (с учётом НДС)")};
    // The sort lines have columns of their own, narrower than the captions above.
    auto *sorts = new QGridLayout;
    sorts->setHorizontalSpacing(4);
    sorts->setVerticalSpacing(3);
    // With the ten figures above, half is 0 here, so the sort grid takes row 7 directly and row
    // becomes 8.
    if (half)
        ++row;
    // The nested sort grid spans all four columns of the field grid and has its own column widths.
    grid->addLayout(sorts, row++, 0, 1, 4);
    // Column 0 holds the sort captions and has no head, so heads start at c = 1 in row 0 of the
    // sort grid.
    for (int c = 1; c < heads.size(); ++c) {
        auto *columnHead = label(QStringLiteral("lblBuySortHead") + QString::number(c), heads.at(c), body);
        columnHead->setWordWrap(true);
        columnHead->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
        // Every head is given room for two lines. Because the heads are bottom-aligned, one-line
        // and wrapped heads end on the same baseline.
        columnHead->setMinimumHeight(columnHead->fontMetrics().lineSpacing() * 2 + 2);
        sorts->addWidget(columnHead, 0, c);
    }
    const QStringList slotNames{QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                                QStringLiteral("Сорт 3/C"), QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};
    // Narrow number cells: the columns share the panel instead of widening it.
    const int cellWidth = fontMetrics().horizontalAdvance(QStringLiteral("999 999.99")) + 10;
    // Sort i occupies row i + 1 of the sort grid, since row 0 holds the heads. Its object names
    // end in the digit i, from 0 to 5.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        QLabel *slotCaption = label(QStringLiteral("lblFieldBuySort") + n, slotNames.at(i), body);
        sorts->addWidget(slotCaption, i + 1, 0);
        m_slotCaption[i] = slotCaption;
        m_startValue[i] = label(QStringLiteral("lblStartBuyValue") + n, {}, body);
        m_startPriceSlot[i] = label(QStringLiteral("lblStartBuyPrice") + n, {}, body);
        m_value[i] = numberEdit(QStringLiteral("edBuyValue") + n, body);
        m_price[i] = numberEdit(QStringLiteral("edBuyPrice") + n, body);
        m_actSlot[i] = numberEdit(QStringLiteral("edBuyAct") + n, body);
        m_cost[i] = numberEdit(QStringLiteral("edBuyCost") + n, body);
        // Computed figures: read-only, and no stop for Tab on the way to the terms.
        for (QDoubleSpinBox *e : {m_actSlot[i], m_cost[i]}) {
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::ClickFocus);
        }
        m_startValue[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_startPriceSlot[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sorts->addWidget(m_startValue[i], i + 1, 1);
        sorts->addWidget(m_startPriceSlot[i], i + 1, 2);
        // cells[c] sits under heads[c + 3], so the accessible names read like "Сорт 1/A:
        // Количество" and "Без сорта: Стоимость (с учётом НДС)".
        QDoubleSpinBox *const cells[] = {m_value[i], m_price[i], m_actSlot[i], m_cost[i]};
        for (int c = 0; c < 4; ++c) {
            cells[c]->setMinimumWidth(cellWidth);
            // An ignored horizontal hint lets the column stretch set each cell's width; cellWidth
            // stays the floor.
            cells[c]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            captions::name(cells[c], slotNames.at(i) + QStringLiteral(": ") + heads.at(c + 3));
            sorts->addWidget(cells[c], i + 1, c + 3);
        }
        // The seven widgets are stored in the order of the sort grid's columns, 0 to 6.
        QWidget *const line[] = {slotCaption, m_startValue[i], m_startPriceSlot[i], m_value[i], m_price[i], m_actSlot[i], m_cost[i]};
        std::copy(std::begin(line), std::end(line), std::begin(m_sortLine[i]));
        // i is captured by value, so each connection reports its own sort index. editingFinished
        // fires only on Enter or on focus loss.
        connect(m_price[i], &QDoubleSpinBox::editingFinished, this, [this, i] { onBuyPriceExit(i); });
        connect(m_value[i], &QDoubleSpinBox::editingFinished, this, [this, i] { onBuyValueExit(i); });
        // Unlike the quantity, the price also reports every value change, including values set
        // from code.
        connect(m_price[i], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, i] { onBuyDemandChange(m_price[i]); });
    }
    // Only the four edit columns share the spare width; the caption column and the lot's two
    // figure columns keep their natural width.
    for (int c = 3; c < 7; ++c)
        sorts->setColumnStretch(c, 1);
    // In the field grid only the control columns 1 and 3 stretch, so captions keep their width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    m_sumAct = label(QStringLiteral("lblBuySumAct"), {}, body);
    // These two figures take row 8, left and right. The whole fields that follow take rows 9 to
    // 17.
    figure(QStringLiteral("lblFieldBuySumAct"), QStringLiteral("Сумма НДС"), m_sumAct);
    m_lotValue = new QLineEdit(body);
    m_lotValue->setObjectName(QStringLiteral("edBuyLotValue"));
    figure(QStringLiteral("lblFieldBuyLotValue"), QStringLiteral("Объем"), m_lotValue);

    m_client = combo(QStringLiteral("cbBuyClientCode"), body);
    field(QStringLiteral("lblFieldBuyClientCode"), QStringLiteral("Код клиента"), m_client);
    m_branch = combo(QStringLiteral("cbBuyBranch"), body);
    field(QStringLiteral("lblFieldBuyBranch"), QStringLiteral("Подразделение"), m_branch);
    m_delivCondition = combo(QStringLiteral("cbBuyDelivCondition"), body);
    field(QStringLiteral("lblFieldBuyDelivCondition"), QStringLiteral("Условия поставки"), m_delivCondition);

    // The period combo, method combo and two dates share one row. The two insertWidget(0) calls
    // turn [from, to] into [method, from, to] and then into [period, method, from, to].
    auto *terms = new QWidget(body);
    auto *termRow = new QHBoxLayout(terms);
    termRow->setContentsMargins(0, 0, 0, 0);
    m_delivPeriod = combo(QStringLiteral("cbBuyDelivPeriod"), terms);
    m_delivMethod = combo(QStringLiteral("cbBuyDelivPeriodMethod"), terms);
    m_dateFrom = deliveryDateEdit(QStringLiteral("dtpBuyDelivPeriodDateFrom"), terms);
    m_dateTo = deliveryDateEdit(QStringLiteral("dtpBuyDelivPeriodDateTo"), terms);
    termRow->addWidget(m_dateFrom);
    termRow->addWidget(m_dateTo);
    termRow->insertWidget(0, m_delivMethod);
    termRow->insertWidget(0, m_delivPeriod);
    // The caption is linked to the period combo rather than to the container widget that field was
    // given.
    captions::link(field(QStringLiteral("lblFieldBuyDelivPeriod"), QStringLiteral("Срок поставки"), terms),
                   m_delivPeriod);
    captions::name(m_delivMethod, QStringLiteral("Срок поставки: способ"));
    captions::name(m_dateFrom, QStringLiteral("Срок поставки: с"));
    captions::name(m_dateTo, QStringLiteral("Срок поставки: по"));

    m_saleCondition = combo(QStringLiteral("cbBuySaleCondition"), body);
    // Index 0 is the fixed-price condition and index 1 the corrected-price condition.
    m_saleCondition->addItems({QStringLiteral("с неизменной (фиксированной) ценой"),
                               QStringLiteral("с изменяемой (корректируемой) ценой")});
    m_saleCaption = field(QStringLiteral("lblFieldBuySaleCondition"), QStringLiteral("Условия продажи"), m_saleCondition);
    m_finance = combo(QStringLiteral("cbBuyFinance"), body);
    m_financeCaption = field(QStringLiteral("lblFieldBuyFinance"), QStringLiteral("Источник финансирования"), m_finance);
    m_payCondition = new QLineEdit(body);
    m_payCondition->setObjectName(QStringLiteral("beBuyPayCondition"));
    m_payCondition->setReadOnly(true);
    // The edit is read-only, so the payment terms change only through the trailing action, which
    // calls beBuyPayConditionButtonClick.
    QAction *editPayCondition = m_payCondition->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                          QLineEdit::TrailingPosition);
    editPayCondition->setObjectName(QStringLiteral("beBuyPayConditionButton"));
    connect(editPayCondition, &QAction::triggered, this, [this] { beBuyPayConditionButtonClick(); });
    field(QStringLiteral("lblFieldBuyPayCondition"), QStringLiteral("Условия оплаты"), m_payCondition);
    m_addInfo = new QPlainTextEdit(body);
    m_addInfo->setObjectName(QStringLiteral("meBuyAddInfo"));
    m_addInfo->setMaximumHeight(50);
    field(QStringLiteral("lblFieldBuyAddInfo"), QStringLiteral("Доп. информация"), m_addInfo);
    m_nameSaler = new QPlainTextEdit(body);
    m_nameSaler->setObjectName(QStringLiteral("meBuyNameSaler"));
    m_nameSaler->setReadOnly(true);
    m_nameSaler->setMaximumHeight(40);
    m_salerCaption = field(QStringLiteral("lblFieldBuyNameSaler"), QStringLiteral("Продавец"), m_nameSaler);
    // Tab moves focus on instead of inserting a tab character; this matters for m_addInfo, the
    // only one of the three that can be edited.
    for (QPlainTextEdit *e : {m_nameGood, m_addInfo, m_nameSaler})
        e->setTabChangesFocus(true);
    // Row 18, the first free row after "Продавец", takes any spare height, so the fields stay
    // packed at the top.
    grid->setRowStretch(row, 1);

    // The cost and the buttons, always shown.
    auto *footer = new QGridLayout;
    footer->setContentsMargins(0, 0, 4, 2);
    footer->setHorizontalSpacing(4);
    // The arrows go to seBuyCostButtonClick with +1 or −1 instead of moving the value by a plain
    // step.
    auto *cost = new StepSpinBox(this);
    cost->setObjectName(QStringLiteral("seBuyCost"));
    cost->setRange(0, 1e13);
    // With keyboard tracking off, valueChanged fires only on Enter or on focus loss, not on each
    // keystroke.
    cost->setKeyboardTracking(false);
    cost->stepped = [this](int direction) { seBuyCostButtonClick(direction); };
    // Enter in the cost field submits only while "Подать заявку" is enabled and visible. It does
    // nothing while a submission holds the buttons or when the button is hidden.
    cost->entered = [this] {
        if (m_ok->isEnabled() && m_ok->isVisible())
            m_ok->click();
    };
    // The typed hook puts the cost's tooltip in the status line. It is skipped until bind has
    // supplied a reporter.
    cost->typed = [this, cost] {
        if (m_reporter)
            m_reporter->ShowStatus(cost->toolTip());
    };
    m_seBuyCost = cost;
    QLabel *costCaption = label(QStringLiteral("lblFieldBuyCost"), QStringLiteral("Стоимость (с уч. НДС)"), this);
    costCaption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    captions::link(costCaption, m_seBuyCost);
    footer->addWidget(costCaption, 0, 0);
    footer->addWidget(m_seBuyCost, 0, 1);
    footer->setColumnStretch(1, 1);
    root->addLayout(footer);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 4, 4);
    m_shippers = new QPushButton(QStringLiteral("Грузоотправители"), this);
    m_shippers->setObjectName(QStringLiteral("btnBuyShippers"));
    m_ok = new QPushButton(QStringLiteral("Подать заявку"), this);
    m_ok->setObjectName(QStringLiteral("btnOKBuyDemand"));
    m_ok->setAutoDefault(true); // Enter on the focused button submits, as Space does
    m_cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancelBuyDemand"));
    // Shippers and Close sit at the left; the stretch pushes "Подать заявку" to the right edge.
    buttons->addWidget(m_shippers);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    root->addLayout(buttons);

    m_saleCondition->setProperty("Tag", 0);
    showFinance(false);

    connect(m_ok, &QPushButton::clicked, this, [this] { btnOKBuyDemandClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { btnCancelBuyDemandClick(); });
    // The header's ">" reopens the panel narrower than "Закрыть" does.
    connect(hide, &QPushButton::clicked, this, [this] {
        if (m_lots->openPanels().buy)
            m_lots->closeLotPanels();
        else
            m_lots->openSidePanel("sbPanBuyDemand", 50);
        BuyDemandRequest::cleared(lot().dirty);
    });
    connect(m_shippers, &QPushButton::clicked, this, [this] { btnBuyShippersClick(); });
    // textChanged fires on typing and on setText alike, so filling the volume from code also
    // reaches onBuyDemandChange.
    connect(m_lotValue, &QLineEdit::textChanged, this, [this] { onBuyDemandChange(m_lotValue); });
    // activated fires only on a user's choice, not on setCurrentIndex, so filling the combos from
    // code triggers none of these handlers.
    connect(m_client, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(m_client); });
    connect(m_finance, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(m_finance); });
    // The branch passes no sender, unlike the client and finance combos, which pass themselves.
    connect(m_branch, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(nullptr); });
    connect(m_delivCondition, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivConditionChange(); });
    connect(m_delivPeriod, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivPeriodChange(); });
    connect(m_delivMethod, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivPeriodMethodChange(); });
    connect(m_saleCondition, qOverload<int>(&QComboBox::activated), this, [this] { cbBuySaleConditionChange(); });
    // After a date edit, arrangeDelivery runs before onBuyDemandChange, so the change handler sees
    // the delivery terms already arranged.
    for (QDateEdit *d : {m_dateFrom, m_dateTo})
        connect(d, &QDateEdit::editingFinished, this, [this] {
            arrangeDelivery();
            onBuyDemandChange(nullptr);
        });
}

} // namespace terminal
