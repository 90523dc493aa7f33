#include "BidPanel.h"

#include "common/ui/ControlTable.h"

#include "common/AmountSpinBox.h"

#include "BuyDemandRequest.h"
#include "LotGridView.h"
#include "LotListModel.h"
#include "LotPageController.h"
#include "LotPanelControls.h"
#include "LotPageState.h"
#include "LotPanelLists.h"
#include "LotPanelService.h"
#include "LotTexts.h"
#include "PanelWidgets.h"
#include "ShippersRules.h"
#include "PaymentConditionDialog.h"
#include "ShippersView.h"
#include "SortSums.h"
#include "TemplateCaptions.h"
#include "app/Clock.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/MiscWidgets.h"
#include "common/ui/Captions.h"
#include "service/BusyScope.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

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

QDoubleSpinBox *numberEdit(const QString &name, QWidget *parent)
{
    auto *e = new AmountSpinBox(parent);
    e->setObjectName(name);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setRange(-1e13, 1e13);
    e->setDecimals(4);
    return e;
}

QComboBox *combo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

double numberOf(const QString &text)
{
    return BuyDemandRequest::totalQuantity(text == QLatin1String("-") ? QString() : text);
}

QString money(const ReferenceLists &lists, const QString &currency, const wire::Money &value)
{
    return FormatMoney(GetCurrencyDisplayFormat(lists, currency), value);
}

} // namespace

BidPanel::BidPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BidPanel"));
    build();
}

BidPanel::~BidPanel() = default;

void BidPanel::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 0, 0);
    root->setSpacing(4);
    auto *head = new QHBoxLayout;
    m_caption = label(QStringLiteral("labBuyCaption"), bidrules::caption(BidMode::Bid), this);
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(m_caption, 1);
    m_demand = label(QStringLiteral("lblBuyDemand"), QString(), this);
    m_demand->hide();
    head->addWidget(m_demand);
    auto *hide = new QPushButton(QStringLiteral(">"), this);
    hide->setObjectName(QStringLiteral("btnHideBuyDemand"));
    captions::name(hide, QStringLiteral("Скрыть панель"));
    head->addWidget(hide);
    root->addLayout(head);

    // The lot and the bid's terms scroll inside the panel; its cost and buttons stay
    // in sight below them on any screen.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbBuyDemandFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to its fields, not to the frame
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("panBuyDemandFields"));
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    int row = 0;
    int half = 0; // the lot's short figures go two to a line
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
        return l;
    };
    auto field = [&](const QString &captionName, const QString &caption, QWidget *w) {
        return place(captionName, caption, w, true);
    };
    auto figure = [&](const QString &captionName, const QString &caption, QWidget *w) {
        return place(captionName, caption, w, false);
    };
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
    if (half)
        ++row;
    grid->addLayout(sorts, row++, 0, 1, 4);
    for (int c = 1; c < heads.size(); ++c) {
        auto *columnHead = label(QStringLiteral("lblBuySortHead") + QString::number(c), heads.at(c), body);
        columnHead->setWordWrap(true);
        columnHead->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
        columnHead->setMinimumHeight(columnHead->fontMetrics().lineSpacing() * 2 + 2);
        sorts->addWidget(columnHead, 0, c);
    }
    const QStringList slotNames{QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                                QStringLiteral("Сорт 3/C"), QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};
    // Narrow number cells: the columns share the panel instead of widening it.
    const int cellWidth = fontMetrics().horizontalAdvance(QStringLiteral("999 999.99")) + 10;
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
        QDoubleSpinBox *const cells[] = {m_value[i], m_price[i], m_actSlot[i], m_cost[i]};
        for (int c = 0; c < 4; ++c) {
            cells[c]->setMinimumWidth(cellWidth);
            cells[c]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            captions::name(cells[c], slotNames.at(i) + QStringLiteral(": ") + heads.at(c + 3));
            sorts->addWidget(cells[c], i + 1, c + 3);
        }
        QWidget *const line[] = {slotCaption, m_startValue[i], m_startPriceSlot[i], m_value[i], m_price[i], m_actSlot[i], m_cost[i]};
        std::copy(std::begin(line), std::end(line), std::begin(m_sortLine[i]));
        connect(m_price[i], &QDoubleSpinBox::editingFinished, this, [this, i] { onBuyPriceExit(i); });
        connect(m_value[i], &QDoubleSpinBox::editingFinished, this, [this, i] { onBuyValueExit(i); });
        connect(m_price[i], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, i] { onBuyDemandChange(m_price[i]); });
    }
    for (int c = 3; c < 7; ++c)
        sorts->setColumnStretch(c, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    m_sumAct = label(QStringLiteral("lblBuySumAct"), {}, body);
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
    captions::link(field(QStringLiteral("lblFieldBuyDelivPeriod"), QStringLiteral("Срок поставки"), terms),
                   m_delivPeriod);
    captions::name(m_delivMethod, QStringLiteral("Срок поставки: способ"));
    captions::name(m_dateFrom, QStringLiteral("Срок поставки: с"));
    captions::name(m_dateTo, QStringLiteral("Срок поставки: по"));

    m_saleCondition = combo(QStringLiteral("cbBuySaleCondition"), body);
    m_saleCondition->addItems({QStringLiteral("с неизменной (фиксированной) ценой"),
                               QStringLiteral("с изменяемой (корректируемой) ценой")});
    m_saleCaption = field(QStringLiteral("lblFieldBuySaleCondition"), QStringLiteral("Условия продажи"), m_saleCondition);
    m_finance = combo(QStringLiteral("cbBuyFinance"), body);
    m_financeCaption = field(QStringLiteral("lblFieldBuyFinance"), QStringLiteral("Источник финансирования"), m_finance);
    m_payCondition = new QLineEdit(body);
    m_payCondition->setObjectName(QStringLiteral("beBuyPayCondition"));
    m_payCondition->setReadOnly(true);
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
    for (QPlainTextEdit *e : {m_nameGood, m_addInfo, m_nameSaler})
        e->setTabChangesFocus(true);
    grid->setRowStretch(row, 1);

    // The cost and the buttons, always shown.
    auto *footer = new QGridLayout;
    footer->setContentsMargins(0, 0, 4, 2);
    footer->setHorizontalSpacing(4);
    auto *cost = new StepSpinBox(this);
    cost->setObjectName(QStringLiteral("seBuyCost"));
    cost->setRange(0, 1e13);
    cost->setKeyboardTracking(false);
    cost->stepped = [this](int direction) { seBuyCostButtonClick(direction); };
    cost->entered = [this] {
        if (m_ok->isEnabled() && m_ok->isVisible())
            m_ok->click();
    };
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
    connect(m_lotValue, &QLineEdit::textChanged, this, [this] { onBuyDemandChange(m_lotValue); });
    connect(m_client, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(m_client); });
    connect(m_finance, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(m_finance); });
    connect(m_branch, qOverload<int>(&QComboBox::activated), this, [this] { onBuyDemandChange(nullptr); });
    connect(m_delivCondition, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivConditionChange(); });
    connect(m_delivPeriod, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivPeriodChange(); });
    connect(m_delivMethod, qOverload<int>(&QComboBox::activated), this, [this] { cbBuyDelivPeriodMethodChange(); });
    connect(m_saleCondition, qOverload<int>(&QComboBox::activated), this, [this] { cbBuySaleConditionChange(); });
    for (QDateEdit *d : {m_dateFrom, m_dateTo})
        connect(d, &QDateEdit::editingFinished, this, [this] {
            arrangeDelivery();
            onBuyDemandChange(nullptr);
        });
}

void BidPanel::bind(LotPageController *lots, LotGridView *grid, const LotPanelControls &controls, SessionContext &ctx,
                    LotPanelService &service, ErrorReporter &reporter, TradingState &state)
{
    m_lots = lots;
    m_grid = grid;
    m_infoDemand = controls.infoDemand;
    m_compareDemands = controls.compareDemands;
    m_ctx = &ctx;
    m_service = &service;
    m_reporter = &reporter;
    m_state = &state;
    connect(lots, &LotPageController::bidInfoRead, this, &BidPanel::fill);
    connect(lots, &LotPageController::basisPricesApplied, this, [this](int mode) {
        if (mode == 2 && lot().FDemand) {
            for (int i = 0; i < 6; ++i)
                m_price[i]->setValue(lot().FDemand->GetPrice(i).toDouble());
            RecalcBuyPanel();
        }
    });
    // A new display currency: the open panel shows the lot's prices in it, the user's
    // quantities and terms stay.
    connect(lots, &LotPageController::displayCurrencyChanged, this, [this] {
        if (!isOpen() || !lot().FDemand)
            return;
        m_act->setText(lot().FDemand->ShownAct());
        for (int i = 0; i < 6; ++i)
            m_price[i]->setValue(lot().FDemand->GetPrice(i).toDouble());
        RecalcBuyPanel();
    });
    if (QAbstractButton *add = controls.addDemand) {
        connect(add, &QAbstractButton::clicked, this, [this] { btnAddDemandClick(); });
        // Enter on a lot opens the bid panel where the button would, or goes back to its cost.
        connect(grid, &LotGridView::enterPressed, this, [this, add] {
            if (isOpen() && isBidMode())
                m_seBuyCost->setFocus();
            else if (add->isVisible() && add->isEnabled())
                add->click();
        });
    }
    if (controls.addAlterDemand)
        connect(controls.addAlterDemand, &QAbstractButton::clicked, this, [this] { btnAddAlterDemandClick(); });
}

LotPageState &BidPanel::lot() const
{
    return m_lots->lotState();
}

bool BidPanel::isBidMode() const
{
    return m_mode == BidMode::Bid;
}

void BidPanel::setMode(BidMode mode)
{
    m_mode = mode;
    m_caption->setText(bidrules::caption(mode));
}

bool BidPanel::isOpen() const
{
    return m_lots && m_lots->openPanels().buy;
}

void BidPanel::resetCardCaptions()
{
    if (m_infoDemand)
        m_infoDemand->setText(lottext::btnInfoDemand());
    if (m_compareDemands)
        m_compareDemands->setText(lottext::btnCompareDemands());
}

void BidPanel::showFinance(bool shown)
{
    m_financeShown = shown;
    m_finance->setVisible(shown);
    m_financeCaption->setVisible(shown);
}

void BidPanel::releaseButtons()
{
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
}

// --- opening and closing ---

void BidPanel::btnAddDemandClick()
{
    BuyDemandRequest::cleared(lot().dirty);
    emit bidOpening();
    resetCardCaptions();
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_saleCondition, m_dateFrom, m_dateTo})
        w->setEnabled(false);
    if (m_lots->openPanels().buy && isBidMode()) {
        m_lots->closeLotPanels();
        return;
    }
    setMode(BidMode::Bid);
    m_ok->setText(bidrules::submitCaption(BidMode::Bid, m_lotNumber));
    m_lots->openSidePanel("sbPanBuyDemand", 69);
    m_delivCondition->setEnabled(true);
    m_lotValue->setEnabled(false);
    m_payCondition->setEnabled(false);
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
    m_seBuyCost->setFocus();
    showFinance(financeWanted());
}

// The counter demand: the same panel, where the buyer states his own price and terms.
void BidPanel::btnAddAlterDemandClick()
{
    BuyDemandRequest::cleared(lot().dirty);
    resetCardCaptions();
    showFinance(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_saleCondition, m_dateFrom,
                                                       m_dateTo, m_delivCondition, m_payCondition})
        w->setEnabled(true);
    if (m_lots->openPanels().buy && m_mode == BidMode::Counter) {
        m_lots->closeLotPanels();
        return;
    }
    setMode(BidMode::Counter);
    m_ok->setText(bidrules::submitCaption(BidMode::Counter, QString()));
    m_lots->openSidePanel("sbPanBuyDemand", 69);
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
    m_seBuyCost->setFocus();
}

void BidPanel::btnCancelBuyDemandClick()
{
    if (m_lots->openPanels().buy)
        m_lots->closeLotPanels();
    else
        m_lots->openSidePanel("sbPanBuyDemand", 69);
    BuyDemandRequest::cleared(lot().dirty);
}

bool BidPanel::financeWanted() const
{
    return bidrules::financeWanted(m_ctx->iTypeMarket, m_ctx->iSessionTypeID, m_demandKindId,
                                   LotPanelLists::IsClientResident(m_state->FClients, m_client->currentText()));
}

// --- the fill ---

void BidPanel::fill(const wire::ResponseRecord &info)
{
    auto &demand = lot().FDemand;
    demand = std::make_unique<DemandPrices>(m_state->lists, info, m_lots->GetDisplayCurrency());
    const bool bid = isBidMode();
    const QString currency = demand->Currency();

    // 1. Template captions; the panel is being filled.
    const TemplateFieldCaptions captions = templateFieldCaptions(m_state->FCaptions, info.value(QStringLiteral("ID_TEMPL")));
    showTemplateCaptions({m_sizeGoodCaption, m_sortCaption, m_porodaCaption, m_diameterCaption, m_slotCaption},
                         captions);
    captions::renameLinked(this);
    m_dateFrom->setDate(Clock::today());
    m_dateTo->setDate(Clock::today());
    m_filled = false;
    m_saleCondition->setProperty("Tag", 0);

    // 2.-4. Shippers, method tag, lot number, bases.
    m_withShippers = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0;
    m_shippers->setVisible(m_withShippers);
    m_delivMethod->setProperty("Tag", info.intValue(QStringLiteral("TRUNC_DELIVERY_METHOD"), 0));
    const QString numLot = info.value(QStringLiteral("NUM_LOT"));
    m_lotNumber = numLot;
    m_numLot->setText(numLot);
    m_ok->setText(bidrules::submitCaption(m_mode, numLot));
    if (bid) {
        setItems(m_delivCondition, LotPanelLists::FillDeliveryConditions(info.value(QStringLiteral("ID_GOOD_BASIS"))));
    } else {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->clear();
        m_delivCondition->addItems(
            LotPanelLists::DeliveryConditionNames(info.value(QStringLiteral("DELIVERY_CONDITIONS"))));
    }

    // 5. Delivery terms.
    setItems(m_delivPeriod, LotPanelLists::FillDeliveryPeriods(m_state->lists, info.value(QStringLiteral("TERM_ID"))));
    selectByObject(m_delivPeriod, info.intValue(QStringLiteral("STAT_TERM"), -1));
    cbBuyDelivPeriodChange();
    selectByObject(m_delivMethod, info.intValue(QStringLiteral("DELIVERY_METHOD"), -1));
    cbBuyDelivPeriodMethodChange();
    const QString c = QStringLiteral("dd.MM.yyyy");
    if (info.has(QStringLiteral("DELIVERY_DATE_BEGIN"))) {
        m_dateFrom->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_BEGIN")), c));
        arrangeDelivery();
    }
    if (info.has(QStringLiteral("DELIVERY_DATE_END"))) {
        m_dateTo->setDate(QDate::fromString(info.value(QStringLiteral("DELIVERY_DATE_END")), c));
        arrangeDelivery();
    }

    // 6. Sale condition.
    {
        const QSignalBlocker block(m_saleCondition);
        m_saleCondition->setCurrentIndex(info.intValue(QStringLiteral("PCC"), -1));
    }
    cbBuySaleConditionChange();
    m_saleCondition->setProperty("Tag", 1);
    arrangeDelivery();

    // 7. Texts.
    m_demandKindId = info.intValue(QStringLiteral("ID_ZAJAV"), -1);
    m_payCondition->setText(info.value(QStringLiteral("USL_OPL")));
    m_filledLot = m_state->iSaleDemandId;
    m_demand->setText(QString::number(m_filledLot));
    m_sizeGood->setText(info.value(QStringLiteral("SIZE_GOOD")));
    m_sort->setText(info.value(QStringLiteral("SORT")));
    m_poroda->setText(info.value(QStringLiteral("WOOD")));
    m_diameter->setText(info.value(QStringLiteral("DIAMETER")));
    m_edIzm->setText(info.value(QStringLiteral("ED_IZM")));
    m_valuta->setText(m_lots->GetDisplayCurrency().isEmpty() ? demand->CurrencyIn() : m_lots->GetDisplayCurrency());
    m_priceStep->setText(m_state->priceStepText() + u'%');
    m_act->setText(demand->ShownAct());
    m_nameGood->setPlainText(info.value(QStringLiteral("NAME_GOOD")));
    m_addInfo->setPlainText(info.value(QStringLiteral("ADD_INFORMATION")));

    // 8. Client and branch.
    {
        const QSignalBlocker block(m_client);
        m_client->clear();
        m_client->addItems(LotPanelLists::ClientNames(m_state->FClients));
        const QString name = LotPanelLists::GetClientName(m_state->FClients, info.value(QStringLiteral("NAME_CLIENT")));
        const int i = name.isEmpty() ? -1 : m_client->findText(name);
        m_client->setCurrentIndex(i >= 0 ? i : (m_client->count() > 0 ? 0 : -1));
    }
    onBuyDemandChange(m_client);
    {
        const QSignalBlocker block(m_branch);
        const int i = m_branch->findData(info.intValue(QStringLiteral("ID_FIRM_BRANCH_BUYER"), -1));
        m_branch->setCurrentIndex(i >= 0 ? i : (m_branch->count() > 0 ? 0 : -1));
    }

    // 9.-10. Quantities and prices.
    {
        const QSignalBlocker block(m_lotValue);
        m_lotValue->setText(info.value(QStringLiteral("LOT_VALUE")));
    }
    const int decimals = bidrules::priceDecimals(GetCurrencyPrecision(m_state->lists, currency));
    SortFigures lotValues{};
    for (int i = 0; i < 6; ++i)
        lotValues[size_t(i)] = numberOf(info.value(QStringLiteral("LOT_VALUE") + QString::number(i)));
    const SortLines lines = sortLines(*demand);
    const BidSlotStates slotStates =
        bidrules::slotStates(m_mode, lotValues, lines, m_withShippers, lot().FShippersInfo.size() == 2);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        const BidSlotState &st = slotStates[size_t(i)];
        for (QDoubleSpinBox *e : {m_price[i], m_actSlot[i], m_cost[i]})
            e->setDecimals(decimals);
        m_startValue[i]->setText(info.value(QStringLiteral("LOT_VALUE") + n));
        m_startPriceSlot[i]->setText(info.value(QStringLiteral("START_PRICE") + n));
        const QSignalBlocker b1(m_value[i]);
        const QSignalBlocker b2(m_price[i]);
        m_value[i]->setValue(lines[size_t(i)].value);
        m_price[i]->setValue(lines[size_t(i)].price.toDouble());
        m_goodIds[size_t(i)] = info.intValue(QStringLiteral("ID_GOOD") + n, 0);
        m_price[i]->setEnabled(st.priceEditable);
        m_value[i]->setEnabled(st.valueEditable);
        for (QWidget *w : m_sortLine[i])
            w->setVisible(st.shown);
    }
    RecalcBuyPanel();

    // 11. Delivery basis.
    {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->setCurrentIndex(m_delivCondition->count() > 0 ? 0 : -1);
        const LotRowState row = m_lots->model()->rowState(m_grid->currentRow());
        bool ok = false;
        const int buyBasis = info.value(QStringLiteral("ID_GOOD_BASIS_BUY")).trimmed().toInt(&ok);
        if (row.bBuying && ok) {
            selectByObject(m_delivCondition, buyBasis);
        } else if (!row.bBuying) {
            const QString condition = info.value(QStringLiteral("DELIVERY_CONDITION")).toUpper();
            for (int i = 0; i < m_delivCondition->count(); ++i) {
                if (condition.contains(m_delivCondition->itemText(i).toUpper())) {
                    m_delivCondition->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    cbBuyDelivConditionChange();

    // 12. Finance source.
    if (m_financeShown && FGetAllFinance()) {
        bool ok = false;
        const int id = info.value(QStringLiteral("ID_FINANCE")).trimmed().toInt(&ok);
        if (ok)
            selectByObject(m_finance, id);
    }

    // 13. A counter demand may change its terms only when the lot allows it.
    if (!bid) {
        for (QWidget *w : std::initializer_list<QWidget *>{m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo,
                                                            m_payCondition})
            w->setEnabled(lot().bSignCorrect);
    }

    // 14. Seller.
    const bool hideSeller = bidrules::sellerHidden(m_ctx->iCurRole, m_ctx->iSalerBuyerState);
    m_salerCaption->setVisible(!hideSeller);
    m_nameSaler->setVisible(!hideSeller);
    m_nameSaler->setPlainText(hideSeller ? QString()
                                         : info.value(QStringLiteral("NAME_SALER")) + QStringLiteral(" \\ ")
                                               + info.value(QStringLiteral("NAME_CLIENT_SALER")) + QStringLiteral(" \\ ")
                                               + info.value(QStringLiteral("NAME_FIRM_BRANCH_SALER")));

    // 15. Filled.
    BuyDemandRequest::cleared(lot().dirty);
    m_filled = true;
}

// --- changes ---

void BidPanel::onBuyDemandChange(QObject *sender)
{
    if (!m_lots)
        return;
    BuyDemandRequest::userChanged(lot().dirty, m_filled);
    if (sender != m_client)
        return;
    const QString name = m_client->currentText();
    if (m_ctx->iSessionTypeID == 10 && m_client->currentIndex() >= 0) {
        if (LotPanelLists::IsClientResident(m_state->FClients, name)) {
            if (lot().FDemand) {
                const int i = m_delivCondition->findText(lot().FDemand->BaseDeliveryBasis());
                if (i >= 0) {
                    const QSignalBlocker block(m_delivCondition);
                    m_delivCondition->setCurrentIndex(i);
                }
            }
            cbBuyDelivConditionChange();
            m_delivCondition->setEnabled(false);
        } else {
            m_delivCondition->setEnabled(true);
        }
    }
    FillBranches(m_state->lists, LotPanelLists::GetClientId(m_state->FClients, name), true, m_branch);
    SelectItemByObject(QString(), m_branch);
    updateFinanceVisibility();
}

void BidPanel::updateFinanceVisibility()
{
    const bool shown = m_lots->openPanels().buy && isBidMode() && financeWanted();
    showFinance(shown);
    if (shown)
        FGetAllFinance();
}

bool BidPanel::FGetAllFinance()
{
    const int index = m_finance->currentIndex();
    m_finance->clear();
    QVector<FinanceSource> sources;
    if (!m_service->GetAllFinance(m_state->iSaleDemandId, &sources))
        return false;
    for (const FinanceSource &f : sources)
        m_finance->addItem(f.name, f.id);
    m_financeCount = m_finance->count();
    m_finance->setCurrentIndex(index < m_finance->count() ? index : -1);
    return m_financeCount > 0;
}

void BidPanel::cbBuyDelivConditionChange()
{
    m_lots->GetBasisPrices(m_delivCondition->currentText(), 2);
    onBuyDemandChange(nullptr);
    if (m_delivCondition->currentIndex() < 0 && m_delivCondition->count() > 0) {
        const QSignalBlocker block(m_delivCondition);
        m_delivCondition->setCurrentIndex(0);
    }
    if (m_lots->model()->rowState(m_grid->currentRow()).bBuying)
        seBuyCostButtonClick(1);
}

void BidPanel::arrangeDelivery()
{
    // The sale condition is offered for long-term deals only.
    ArrangeDeliveryControls(m_state->lists, width(), m_delivPeriod, m_delivMethod, m_saleCondition, m_saleCaption,
                            m_dateFrom, m_dateTo);
}

void BidPanel::cbBuyDelivPeriodChange()
{
    FillDeliveryMethods(m_delivPeriod, m_delivMethod);
    arrangeDelivery();
    onBuyDemandChange(nullptr);
}

void BidPanel::cbBuyDelivPeriodMethodChange()
{
    arrangeDelivery();
    onBuyDemandChange(nullptr);
}

void BidPanel::cbBuySaleConditionChange()
{
    if (m_saleCondition->currentIndex() == 1) {
        selectByObject(m_delivMethod, 3);
        cbBuyDelivPeriodMethodChange();
    }
    onBuyDemandChange(nullptr);
}

void BidPanel::onBuyPriceExit(int slot)
{
    if (!lot().FDemand || !m_price[slot]->isEnabled())
        return;
    lot().FDemand->ChangePriceBySort(slot, lot().FDemand->ShownMoney(m_price[slot]->value()));
    const QSignalBlocker block(m_price[slot]);
    m_price[slot]->setValue(lot().FDemand->GetPrice(slot).toDouble());
    RecalcBuyPanel();
}

void BidPanel::onBuyValueExit(int slot)
{
    if (!lot().FDemand || !m_value[slot]->isEnabled())
        return;
    lot().FDemand->ChangeValueBySort(slot, m_value[slot]->value());
    RecalcBuyPanel();
}

void BidPanel::beBuyPayConditionButtonClick()
{
    onBuyDemandChange(nullptr);
    if (PaymentConditionDialog::EditPayCondition(window(), &m_service->gateway(), m_state->lists,
                                                 lot().FPayConditionData))
        m_payCondition->setText(lot().FPayConditionData.PayCondition);
}

void BidPanel::btnBuyShippersClick()
{
    onBuyDemandChange(nullptr);
    if (isBidMode()) {
        ShippersView::EditShippers(window(), 3, lot().FShippersInfo);
        return;
    }
    ShippersView::EditShippers(window(), 4, lot().FShippersInfo);
    ApplyShippersToSorts();
}

// The counter demand's volumes follow the included shippers.
void BidPanel::ApplyShippersToSorts()
{
    DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    const ShippersRules::SortChange change = ShippersRules::applyToSorts(*demand, lot().FShippersInfo);
    for (int i = 0; i < 6; ++i) {
        if (change.volumesSet) {
            const QSignalBlocker block(m_value[i]);
            m_value[i]->setValue(change.volumes[size_t(i)]);
        }
        const QSignalBlocker block(m_price[i]);
        m_price[i]->setValue(demand->GetPrice(i).toDouble());
        m_price[i]->setEnabled(change.priceEditable[size_t(i)]);
    }
    RecalcBuyPanel();
}

// --- prices ---

void BidPanel::seBuyCostButtonClick(int direction)
{
    DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    lot().dirty.bBuyDirty = true;
    const QString refused =
        DemandPrices::StepRefusalText(demand->ChangeBuyPriceByStep(direction < 0 ? -1 : 1, isBidMode()));
    if (!refused.isEmpty() && m_reporter)
        m_reporter->ShowStatus(refused);
    panel::showStepped(m_price, m_lotValue, *demand);
    RecalcBuyPanel();
}

void BidPanel::RecalcBuyPanel()
{
    const DemandPrices *demand = lot().FDemand.get();
    if (!demand)
        return;
    const ReferenceLists &lists = demand->Lists();
    const QString currency = demand->Currency();
    const SortAmounts amounts = panel::showSortTotals({m_actSlot, m_cost, m_startPrice, m_curPrice, m_sumAct}, *demand,
                                                      [&](const wire::Money &v) { return money(lists, currency, v); });
    const int decimals = GetCurrencyPrecision(lists, currency);
    m_seBuyCost->setDecimals(decimals >= 0 ? decimals : 2);
    m_seBuyCost->setValue(amounts.cost.toDouble());
}

// --- submission ---

BuyDemandInput BidPanel::input() const
{
    BuyDemandInput in;
    in.counter = !isBidMode();
    in.demandIdText = m_filledLot >= 0 ? QString::number(m_filledLot) : QString();
    in.termText = m_delivPeriod->currentText();
    in.methodText = m_delivMethod->currentText();
    in.datesVisible = !m_dateFrom->isHidden() && !m_dateTo->isHidden();
    in.dateFrom = DateEditDate(m_dateFrom);
    in.dateTo = DateEditDate(m_dateTo);
    in.lotValueText = m_lotValue->text();
    in.financeVisible = m_financeShown;
    in.financeId = m_finance->currentIndex() >= 0 ? m_finance->currentData().toInt() : -1;
    in.sectionId = m_ctx->iSectionID;
    in.sessionId = m_ctx->iSessionID;
    const DemandPrices *demand = lot().FDemand.get();
    in.cost = demand ? demand->Cost() : wire::Money();
    in.deliveryCondition = m_delivCondition->currentText();
    if (m_delivPeriod->currentIndex() >= 0 && m_delivMethod->currentIndex() >= 0)
        in.deliveryRequest = BuildDeliveryRequest(m_delivPeriod, m_delivMethod, m_dateFrom, m_dateTo);
    in.payCondition = lot().FPayConditionData;
    in.goodBasisId = m_delivCondition->currentData().toInt();
    in.addInformation = m_addInfo->toPlainText();
    in.saleConditionVisible = !m_saleCondition->isHidden();
    in.saleCondition = m_saleCondition->currentIndex();
    in.branchId = m_branch->currentData().toInt();
    for (int i = 0; i < 6; ++i) {
        in.goodIds[size_t(i)] = m_goodIds[size_t(i)];
        in.prices[size_t(i)] = demand ? demand->GetDemandPrice(i) : wire::Money();
        in.values[size_t(i)] = demand ? demand->GetValue(i) : 0;
    }
    in.shippersVisible = m_withShippers;
    in.shippers = lot().FShippersInfo;
    in.clientId = LotPanelLists::GetClientId(m_state->FClients, m_client->currentText());
    return in;
}

void BidPanel::btnOKBuyDemandClick()
{
    // The submission holds the window from its checks to the list reload: ticks skip
    // and a click that reaches the panel meanwhile is ignored.
    const BusyScope busy(m_service->gateway());
    if (!busy.held())
        return;
    // The bid goes to the lot the panel shows; when another lot is selected meanwhile
    // (its information could not be read), nothing is sent.
    if (m_filledLot != m_state->iSaleDemandId) {
        m_reporter->ShowStatus(lottext::buyPanelOtherLot(m_lotNumber));
        return;
    }
    const BuyDemandInput in = input();
    const QString problem = BuyDemandRequest::check(in);
    if (!problem.isEmpty()) {
        MessageBox::information(window(), problem);
        return;
    }
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    emit buttonsHeld();
    const BuySubmitOutcome out = m_service->submitBuyDemand(in, [this](const QString &question) {
        return MessageBox::question(window(), question, QStringLiteral("Заявки"), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No, QMessageBox::Information)
               == QMessageBox::Yes;
    });
    if (!out.called)
        return; // the gateway reported the failure
    BuyDemandRequest::cleared(lot().dirty);
    if (out.accepted()) {
        m_reporter->ShowStatus(out.ErrMsg);
        m_lots->GetSaleDemands(true);
        m_grid->setFocus();
    } else {
        // The buyer changes the bid and tries again: back to the cost, which is in sight.
        m_seBuyCost->setFocus();
        MessageBox::information(window(), out.ErrMsg);
    }
}

void BidPanel::bindControls(ControlTable &table) const
{
    table.add(WindowControl::PriceStepCaption, m_priceStep);
    table.add(WindowControl::BidClient, m_client);
    table.add(WindowControl::BidFinance, m_finance);
    table.add(WindowControl::DateEdit, {m_dateFrom, m_dateTo});
    table.addSlots(WindowControl::NumberEdit, 0, {m_value, m_price});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_value, m_price, m_actSlot, m_cost});
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_startValue, m_startPriceSlot});
}

} // namespace terminal
