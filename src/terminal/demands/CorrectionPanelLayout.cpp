// The panel's controls and their layout; what they do lives in CorrectionPanel.cpp.
#include "CorrectionPanel.h"
#include "market/LotPanelLists.h"
#include "trading/TradingState.h"

#include "CorrectionRules.h"
#include "common/AmountSpinBox.h"
#include "common/Misc.h"
#include "common/MiscWidgets.h"
#include "common/ui/Captions.h"
#include "market/PanelWidgets.h"
#include "service/ServiceGateway.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <tuple>

namespace terminal {

using namespace panel;

namespace {

// Captions of the six sort slots in slot order: the loop in build() reads entries 0 to 5 by index,
// so the list needs exactly these six entries in this order, the last being the slot for goods
// with no sort.
const QStringList kSlotNames{QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                             QStringLiteral("Сорт 3/C"),   QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};

// Builds one figure cell of the sort table. It has no step arrows, takes values from 0 to 1e13 and
// shows four decimals, the same precision at which CorrectionRequest compares volumes and prices.
QDoubleSpinBox *numberEdit(const QString &name, QWidget *parent)
{
    auto *e = new AmountSpinBox(parent);
    e->setObjectName(name);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setRange(0, 1e13);
    e->setDecimals(4);
    // The seven columns share the panel's width; the range's widest text does not count.
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Because the Ignored policy lets the grid squeeze the cell, this 48-pixel floor keeps a few
    // digits visible in a narrow panel.
    e->setMinimumWidth(48);
    return e;
}

// Builds a drop-down that asks for room for eight characters plus the icon, not for its longest
// item, so long entries such as the sale conditions do not widen the form.
QComboBox *combo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    return c;
}

} // namespace

// Creates the panel in three parts: a header row, a scrolling grid form and a button row. It also
// connects each control to the handler that reacts to it. Grid column 0 holds captions and columns
// 1 to 6 hold values, so a single field spans all six columns and a pair of fields takes two
// columns each.
void CorrectionPanel::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 0, 0, 0);
    auto *head = new QHBoxLayout;
    // The caption depends on the panel kind: the lot page shows the plain demand-correction title,
    // and the other kind adds the period-3 suffix.
    m_caption = label(name("labEditCaption", "labPer3Caption"),
                      m_kind == Kind::LotPage ? QStringLiteral("Корректировка заявки")
                                              : QStringLiteral("Корректировка заявки (3 период)"),
                      this);
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(m_caption, 1);
    // The demand number and the red counter-demand mark are created hidden; nothing in build()
    // shows them.
    m_demandLabel = label(name("lblEditDemand", "lblPer3Demand"), QString(), this);
    m_demandLabel->hide();
    head->addWidget(m_demandLabel);
    m_crossMark = label(name("lbEditCrossDemand", "lbPer3CrossDemand"), QStringLiteral("ВСТРЕЧНАЯ"), this);
    m_crossMark->setStyleSheet(QStringLiteral("font-weight: bold; color: #FF0000;"));
    m_crossMark->hide();
    head->addWidget(m_crossMark);
    // This ">" button is wired near the end of build(): a click discards the edits, then emits
    // headerClicked.
    auto *hide = new QPushButton(QStringLiteral(">"), this);
    hide->setObjectName(name("RzPanel12", "btnHidePer3Demand"));
    hide->setFixedWidth(28);
    head->addWidget(hide);
    outer->addLayout(head);

    // The form scrolls when the panel is narrower or lower than its rows.
    auto *scroll = new QScrollArea(this);
    // With a resizable widget, the body follows the viewport's size, so scroll bars appear only
    // once the rows no longer fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    QGridLayout *grid = fieldGrid(body);
    int row = 0;
    // Adds a captioned full-width row: the caption goes in column 0, the widget spans columns 1 to
    // 6, and the shared row counter moves on, so calls lay out rows in call order.
    auto field = [&](const QString &captionName, const QString &caption, QWidget *w) {
        QLabel *l = label(captionName, caption, body);
        captions::link(l, w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1, 1, 6);
        ++row;
    };
    // Two facts per line: the panel stays short enough for a 768-pixel screen.
    auto pair = [&](const QString &c1, const QString &t1, QWidget *w1, const QString &c2, const QString &t2,
                    QWidget *w2) {
        QLabel *l1 = label(c1, t1, body);
        QLabel *l2 = label(c2, t2, body);
        captions::link(l1, w1);
        captions::link(l2, w2);
        grid->addWidget(l1, row, 0);
        grid->addWidget(w1, row, 1, 1, 2);
        grid->addWidget(l2, row, 3, 1, 2, Qt::AlignRight);
        grid->addWidget(w2, row, 5, 1, 2);
        ++row;
        return std::make_pair(l1, l2);
    };
    m_numLot = label(name("lblEditNumLot", "lblPer3NumLot"), QString(), body);
    m_valuta = label(name("lblEditValuta", "lblPer3Valuta"), {}, body);
    pair(name("lblFieldEditNumLot", "lblFieldPer3NumLot"), QStringLiteral("Лот №"), m_numLot,
         name("lblFieldEditValuta", "lblFieldPer3Valuta"), QStringLiteral("Валюта"), m_valuta);
    m_nameGood = new QPlainTextEdit(body);
    m_nameGood->setObjectName(name("meEditNameGood", "mePer3NameGood"));
    m_nameGood->setReadOnly(true);
    m_nameGood->setMaximumHeight(38);
    field(name("lblFieldEditNameGood", "lblFieldPer3NameGood"), QStringLiteral("Наименование"), m_nameGood);
    m_sort = label(name("lblEditSort", "lblPer3Sort"), {}, body);
    m_sizeGood = label(name("lblEditSizeGood", "lblPer3SizeGood"), {}, body);
    // Only the sort/length and breed/diameter pairs keep their caption labels in members; the
    // other calls to pair drop the returned labels.
    std::tie(m_sortFieldCaption, m_sizeGoodCaption) =
        pair(name("lblFieldEditSort", "lblFieldPer3Sort"), QStringLiteral("Сорт"), m_sort,
             name("lblFieldEditSizeGood", "lblFieldPer3SizeGood"), QStringLiteral("Длина"), m_sizeGood);
    m_poroda = label(name("lblEditPoroda", "lblPer3Poroda"), {}, body);
    m_diameter = label(name("lblEditDiameter", "lblPer3Diameter"), {}, body);
    std::tie(m_porodaCaption, m_diameterCaption) =
        pair(name("lblFieldEditPoroda", "lblFieldPer3Poroda"), QStringLiteral("Порода"), m_poroda,
             name("lblFieldEditDiameter", "lblFieldPer3Diameter"), QStringLiteral("Диаметр/Размеры"), m_diameter);
    m_act = label(name("lblEditAct", "lblPer3Act"), {}, body);
    m_priceStep = label(name("lblEditPriceStep", "lblPer3StepPrice"), {}, body);
    pair(name("lblFieldEditAct", "lblFieldPer3Act"), QStringLiteral("Ставка НДС"), m_act,
         name("lblFieldEditPriceStep", "lblFieldPer3StepPrice"), QStringLiteral("Шаг цены"), m_priceStep);
    m_startPrice = label(name("lblEditStartPrice", "lblPer3StartPrice"), {}, body);
    m_curPrice = label(name("lblEditCurPrice", "lblPer3CurPrice"), {}, body);
    pair(name("lblFieldEditStartPrice", "lblFieldPer3StartPrice"), QStringLiteral("Стартовая стоимость"), m_startPrice,
         name("lblFieldEditCurPrice", "lblFieldPer3CurPrice"), QStringLiteral("Текущая стоимость"), m_curPrice);

    // Column headings of the sort table, in the same order as the cells the slot loop places in
    // columns 0 to 6. Column 0 stays blank above the sort captions.
    const QStringList heads{QString(), QStringLiteral("Объём лота"), QStringLiteral("Стартовая цена"),
                            QStringLiteral("Количество"), QStringLiteral("Цена без НДС"), QStringLiteral("Сумма НДС"),
                            QStringLiteral("Стоимость (с НДС)")};
    for (int c = 0; c < heads.size(); ++c) {
        auto *h = new QLabel(heads.at(c), body);
        h->setWordWrap(true);
        h->setStyleSheet(QStringLiteral("color: #505050;"));
        grid->addWidget(h, row, c);
    }
    ++row;
    // One grid row per sort slot i. Every object name gets i as a suffix, and each handler
    // receives i, captured by value, so it knows which slot fired.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        m_sortCaption[i] = label(name("lblFieldEditSort", "lblFieldPer3Sort") + n, kSlotNames.at(i), body);
        m_limit[i] = label(name("lblStartEditValue", "lblPer3Value") + n, {}, body);
        m_startPriceSlot[i] = label(name("lblStartEditPrice", "lblPer3StartPrice") + n, {}, body);
        m_value[i] = numberEdit(name("edEditValue", "edPer3Value") + n, body);
        m_price[i] = numberEdit(name("edEditPrice", "edPer3Price") + n, body);
        m_actSlot[i] = numberEdit(name("edEditAct", "edPer3Act") + n, body);
        m_cost[i] = numberEdit(name("edEditCost", "edPer3Cost") + n, body);
        // The VAT and cost cells are read-only, so the user types only volume and price.
        m_actSlot[i]->setReadOnly(true);
        m_cost[i]->setReadOnly(true);
        m_limit[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_startPriceSlot[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(m_sortCaption[i], row, 0);
        grid->addWidget(m_limit[i], row, 1);
        grid->addWidget(m_startPriceSlot[i], row, 2);
        grid->addWidget(m_value[i], row, 3);
        grid->addWidget(m_price[i], row, 4);
        grid->addWidget(m_actSlot[i], row, 5);
        grid->addWidget(m_cost[i], row, 6);
        ++row;
        // editingFinished fires when focus leaves the cell or Enter is pressed, while valueChanged
        // fires on every change. A price change only marks the panel dirty, but a volume change
        // goes through volumeChanged(i).
        connect(m_price[i], &QDoubleSpinBox::editingFinished, this, [this, i] { priceExit(i); });
        connect(m_value[i], &QDoubleSpinBox::editingFinished, this, [this, i] { valueExit(i); });
        connect(m_price[i], qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { markDirty(); });
        connect(m_value[i], qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, i] { volumeChanged(i); });
    }
    m_sumAct = label(name("lblEditSumAct", "lblPer3SumAct"), {}, body);
    m_lotValue = new QLineEdit(body);
    m_lotValue->setObjectName(name("edEditLotValue", "edPer3LotValue"));
    m_lotValue->setReadOnly(true);
    pair(name("lblFieldEditSumAct", "lblFieldPer3SumAct"), QStringLiteral("Сумма НДС"), m_sumAct,
         name("lblFieldEditLotValue", "lblFieldPer3LotValue"), QStringLiteral("Объём"), m_lotValue);
    // Total cost box: it cannot be typed into, and its stepped hook hands each step's direction to
    // seCostButtonClick. Keyboard tracking is off, so a value counts only once editing ends.
    auto *cost = new StepSpinBox(body);
    cost->setObjectName(name("seEditCost", "sePer3Cost"));
    cost->setRange(0, 100000000000.0);
    cost->setKeyboardTracking(false);
    cost->setReadOnly(true);
    cost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cost->setMinimumWidth(120);
    // The lambda captures this, so the hook is valid only as long as the panel exists.
    cost->stepped = [this](int direction) { seCostButtonClick(direction); };
    m_seCost = cost;
    field(name("lblFieldEditCost", "lblFieldPer3Cost"), QStringLiteral("Стоимость (с уч. НДС)"), m_seCost);

    m_client = combo(name("cbEditClientCode", "cbPer3ClientCode"), body);
    field(name("lblFieldEditClientCode", "lblFieldPer3ClientCode"), QStringLiteral("Код клиента"), m_client);
    m_branch = combo(name("cbEditBranch", "cbPer3Branch"), body);
    field(name("lblFieldEditBranch", "lblFieldPer3Branch"), QStringLiteral("Подразделение"), m_branch);
    m_delivCondition = combo(name("cbEditDelivCondition", "cbPer3DelivCondition"), body);
    field(name("lblFieldEditDelivCondition", "lblFieldPer3DelivCondition"), QStringLiteral("Условия поставки"),
          m_delivCondition);

    // The delivery period, the method and the two dates share one row inside a widget with zero
    // margins. That widget then takes the field's span like any single control.
    auto *terms = new QWidget(body);
    auto *termRow = new QHBoxLayout(terms);
    termRow->setContentsMargins(0, 0, 0, 0);
    m_delivPeriod = combo(name("cbEditDelivPeriod", "cbPer3DelivPeriod"), terms);
    m_delivMethod = combo(name("cbEditDelivPeriodMethod", "cbPer3DelivPeriodMethod"), terms);
    m_dateFrom = deliveryDateEdit(name("dtpEditDelivPeriodDateFrom", "dtpPer3DelivPeriodDateFrom"), terms);
    m_dateTo = deliveryDateEdit(name("dtpEditDelivPeriodDateTo", "dtpPer3DelivPeriodDateTo"), terms);
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo})
        termRow->addWidget(w);
    field(name("lblFieldEditDelivPeriod", "lblFieldPer3DelivPeriod"), QStringLiteral("Срок поставки"), terms);

    // The item order fixes the indexes: 0 is the fixed price and 1 is the adjustable price.
    m_saleCondition = combo(name("cbEditSaleCondition", "cbPer3SaleCondition"), body);
    m_saleCondition->addItems({QStringLiteral("с неизменной (фиксированной) ценой"),
                               QStringLiteral("с изменяемой (корректируемой) ценой")});
    // The sale condition is placed directly instead of through field(), so its caption stays in
    // m_saleCaption and is not passed to captions::link.
    m_saleCaption = label(name("lblFieldEditSaleCondition", "lblFieldPer3SaleCondition"), QStringLiteral("Условия продажи"),
                          body);
    grid->addWidget(m_saleCaption, row, 0);
    grid->addWidget(m_saleCondition, row, 1, 1, 6);
    ++row;
    m_payCondition = new QLineEdit(body);
    m_payCondition->setObjectName(name("beEditPayCondition", "bePer3PayCondition"));
    m_payCondition->setReadOnly(true);
    // Pay conditions cannot be typed; the trailing icon action is the only way to change them,
    // through payConditionClick.
    QAction *editPay = m_payCondition->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                 QLineEdit::TrailingPosition);
    editPay->setObjectName(name("beEditPayConditionButton", "bePer3PayConditionButton"));
    connect(editPay, &QAction::triggered, this, [this] { payConditionClick(); });
    field(name("lblFieldEditPayCondition", "lblFieldPer3PayCondition"), QStringLiteral("Условия оплаты"), m_payCondition);
    m_addInfo = new QPlainTextEdit(body);
    m_addInfo->setObjectName(name("meEditAddInfo", "mePer3AddInfo"));
    m_addInfo->setMaximumHeight(44);
    field(name("lblFieldEditAddInfo", "lblFieldPer3AddInfo"), QStringLiteral("Доп. информация"), m_addInfo);
    // Extra height goes to the empty row after the last field, so the fields stay packed at the
    // top. Columns 1 to 6 stretch equally.
    grid->setRowStretch(row, 1);
    for (int c = 1; c <= 6; ++c)
        grid->setColumnStretch(c, 1);

    // Button order: shippers, then bases (own-demands panel only), then close, then a stretch that
    // pushes the apply button to the right edge.
    auto *buttons = new QHBoxLayout;
    m_shippersButton = new QPushButton(QStringLiteral("Грузоотправители"), this);
    m_shippersButton->setObjectName(name("btnEditShippers", "btnEditShippers3"));
    m_ok = new QPushButton(m_kind == Kind::LotPage ? QStringLiteral("Применить") : QStringLiteral("Скорректировать"),
                           this);
    m_ok->setObjectName(name("btnOKEditDemand", "btnEditDemand3"));
    m_cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_cancel->setObjectName(name("btnCancelEditDemand", "btnCloseCrossPanel3"));
    buttons->addWidget(m_shippersButton);
    // Only the own-demands kind gets the basis button, and it is not kept in a member.
    if (m_kind == Kind::OwnDemands) {
        auto *bases = new QPushButton(QStringLiteral("Базисы поставки"), this);
        bases->setObjectName(QStringLiteral("btnCross3BasisesDemand"));
        connect(bases, &QPushButton::clicked, this, &CorrectionPanel::basisesClicked);
        buttons->addWidget(bases);
    }
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    // Apply starts disabled and the shippers button starts hidden; build() does not change either
    // again.
    m_ok->setEnabled(false);
    m_shippersButton->hide();

    connect(m_ok, &QPushButton::clicked, this, [this] { apply(); });
    // Close and the header button both discard the edits before they emit, so listeners see a
    // panel that has already reverted.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        discardEdits();
        emit closeClicked();
    });
    connect(hide, &QPushButton::clicked, this, [this] {
        discardEdits();
        emit headerClicked();
    });
    connect(m_shippersButton, &QPushButton::clicked, this, [this] { shippersClick(); });
    // activated fires only on a user choice, not when code sets the index, so these handlers do
    // not run while the panel is filled. A new client refills the branch list for the client id
    // found by its shown text, then marks the panel dirty.
    connect(m_client, qOverload<int>(&QComboBox::activated), this, [this] {
        FillBranches(m_b.state->lists, LotPanelLists::GetClientId(m_b.state->FClients, m_client->currentText()), true,
                     m_branch);
        markDirty();
    });
    connect(m_branch, qOverload<int>(&QComboBox::activated), this, [this] { markDirty(); });
    connect(m_delivCondition, qOverload<int>(&QComboBox::activated), this, [this] { delivConditionChange(); });
    connect(m_delivPeriod, qOverload<int>(&QComboBox::activated), this, [this] { delivPeriodChange(); });
    // A change of delivery method re-arranges the delivery controls before marking the panel
    // dirty.
    connect(m_delivMethod, qOverload<int>(&QComboBox::activated), this, [this] {
        arrangeDelivery();
        markDirty();
    });
    connect(m_saleCondition, qOverload<int>(&QComboBox::activated), this, [this] { saleConditionChange(); });
    connect(m_addInfo, &QPlainTextEdit::textChanged, this, [this] { markDirty(); });
    // A finished edit of either date re-arranges the delivery controls and marks the panel dirty.
    for (QDateEdit *d : {m_dateFrom, m_dateTo})
        connect(d, &QDateEdit::editingFinished, this, [this] {
            arrangeDelivery();
            markDirty();
        });
    // Pointing at the apply button gives it the focus: the edit being typed in takes
    // its leave (the model takes the value) before the click.
    m_ok->installEventFilter(this);
}

} // namespace terminal
