#include "DealsPage.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "deals/DealGridView.h"
#include "deals/DealListModel.h"
#include "deals/DealsPageController.h"
#include "deals/DealCardView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace pagekit;

namespace {
PanelButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new PanelButton(text, PanelButton::Hover::List, parent);
    b->setObjectName(name);
    return b;
}

// A combo with its value panel beside it, under one caption.
QWidget *comboWithValue(const QString &caption, QComboBox *combo, const QString &valueName, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(combo);
    row->addWidget(valuePanel(valueName, QStringLiteral("0"), w), 1);
    return captioned(caption, w, parent, combo);
}
} // namespace

DealsPage::DealsPage(QWidget *parent) : ListPage(parent)
{
    setObjectName(QStringLiteral("tsDeals"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QWidget *range = pagingRange(QStringLiteral("btnPreviousDeal"), QStringLiteral("rpPanCurDeal"),
                                 QStringLiteral("btnNextDeal"), this);
    top->addWidget(captioned(QStringLiteral("Сделки"), range, this));
    top->addWidget(captioned(QStringLiteral("Всего сделок"), valuePanel(QStringLiteral("rpPanNumDeal"), QStringLiteral("0")), this));
    auto *show = makeCombo(QStringLiteral("cbDealFilter"), {});
    show->setMinimumContentsLength(8);
    top->addWidget(captioned(QStringLiteral("Отображать"), show, this), 2);
    top->addWidget(captioned(QStringLiteral("Выводить по"),
                             makeCombo(QStringLiteral("cbDealsCount"),
                                       {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")}),
                             this));
    auto *order = makeCombo(QStringLiteral("cbDealsOrder"), {});
    order->setMinimumContentsLength(8);
    top->addWidget(captioned(QStringLiteral("Сортировка по"), order, this), 2);
    root->addLayout(top);

    // Totals (the sum in the chosen currency, the volume in the chosen unit), market
    // type and display currency: a second line, so that the smallest window shows all.
    auto *totals = new QHBoxLayout;
    totals->setSpacing(8);
    auto *currency = makeCombo(QStringLiteral("cbDealsCurrency"), {});
    currency->setMinimumContentsLength(4);
    totals->addWidget(comboWithValue(QStringLiteral("Валюта / Сумма сделок"), currency,
                                     QStringLiteral("rpPanSumDeals"), this), 1);
    auto *unit = makeCombo(QStringLiteral("cbDealsUnit"), {});
    unit->setMinimumContentsLength(4);
    totals->addWidget(comboWithValue(QStringLiteral("Ед. изм. / Объем сделок"), unit, QStringLiteral("rpPanVolDeals"), this), 1);
    totals->addWidget(captioned(QStringLiteral("Тип рынка"), makeCombo(QStringLiteral("cbDealsMarketType"), {QStringLiteral("Все")}), this), 1);
    totals->addWidget(captioned(QStringLiteral("Валюта отображения"),
                                makeCombo(QStringLiteral("cbDealsCodeValCurrency"), {QStringLiteral("Валюта сделки")}), this),
                      1);
    root->addLayout(totals);

    m_searchBar = new QWidget(this);
    m_filter = makeSearchRow(QStringLiteral("sgDealFilter"), 2, m_searchBar);
    m_filter->setSelectionMode(QAbstractItemView::NoSelection);
    m_setFilter = button(QStringLiteral("btnSetDealFilter"), QStringLiteral("Применить"), m_searchBar);
    m_clearFilter = button(QStringLiteral("btnClearDealFilter"), QStringLiteral("Очистить"), m_searchBar);
    m_searchBar->setFixedHeight(m_filter->height());
    root->addWidget(m_searchBar);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel8Deals"));
    auto *row = new QHBoxLayout(m_panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_grid = new DealGridView(m_panel);
    m_grid->setDealModel(new DealListModel(this));
    row->addWidget(m_grid, 1);
    QWidget *cardHost = makeSidePanel(QStringLiteral("sbPanInfoDeal"), m_panel);
    row->addWidget(cardHost);
    {
        auto *v = new QVBoxLayout(cardHost);
        v->setContentsMargins(0, 0, 0, 0);
        m_card = new DealCardView(cardHost);
        v->addWidget(m_card);
    }
    root->addWidget(m_panel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("btnInfoDeal"), QStringLiteral("О сделке"), this));
    buttons->addWidget(button(QStringLiteral("btnDealAccountList"), QStringLiteral("Информация о совершенной биржевой сделке"), this));
    buttons->addStretch(1);
    root->addLayout(buttons);

    connect(m_grid, &DealGridView::columnsLaidOut, this, [this] { placeSearchRow(); });
    clearList();
}

void DealsPage::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                     const DealWindowHooks &hooks)
{
    if (m_deals)
        return;
    DealPageWidgets w;
    w.page = this;
    w.grid = m_grid;
    w.filter = m_filter;
    w.card = m_card;
    w.gridPanel = m_panel;
    m_deals = new DealsPageController(w, ctx, gateway, reporter, state, hooks, this);
}

void DealsPage::setDealsCaptions(const QStringList &captions)
{
    m_grid->dealModel()->setCaptions(captions);
}

void DealsPage::clearList()
{
    if (m_deals)
        m_deals->ClearDeals();
    else
        m_grid->dealModel()->clear();
}

void DealsPage::reloadList()
{
    if (m_deals)
        m_deals->reload();
}

void DealsPage::resizeEvent(QResizeEvent *event)
{
    ListPage::resizeEvent(event);
    // An open card never takes more than half the page: a smaller window keeps the grid in sight.
    if (QWidget *card = m_panel->findChild<QWidget *>(QStringLiteral("sbPanInfoDeal"))) {
        const int width = sidePanelWidth(card);
        if (width > 0 && width > this->width() / 2)
            setSidePanelWidth(card, this->width() / 2);
    }
    placeSearchRow();
}

void DealsPage::placeSearchRow()
{
    // Exactly above columns 0 and 1 (following the grid when it scrolls sideways).
    const int left = -m_grid->horizontalScrollBar()->value();
    const int w0 = m_grid->columnWidth(0);
    const int w1 = m_grid->columnWidth(1);
    m_filter->setColumnWidth(0, w0);
    m_filter->setColumnWidth(1, w1);
    const int width = w0 + w1 + 4;
    m_filter->setGeometry(left, 0, width, m_filter->height());
    int x = left + width + 4;
    m_setFilter->setGeometry(x, 0, m_setFilter->sizeHint().width(), m_filter->height());
    x += m_setFilter->width() + 4;
    m_clearFilter->setGeometry(x, 0, m_clearFilter->sizeHint().width(), m_filter->height());
}

} // namespace terminal
