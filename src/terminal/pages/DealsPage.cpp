/*
 * Builds the deals page. The top line holds the paging, filter and order combos. A second line
 * shows the sum and volume totals beside their currency and unit combos, along with market type
 * and display currency. Below come a two-column search row, the deal grid with its card panel, and
 * the info, account and protocol buttons. The grid's DealListModel is owned by the page, and
 * captions go straight to that model. A DealsPageController created by bind works on m_w; before
 * that, clearList empties the model and reloadList does nothing. The search row is placed again
 * when the grid lays out its columns and when the page is resized.
 */
#include "DealsPage.h"

#include "common/ui/ControlTable.h"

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
// A combo with its value panel beside it, under one caption.
QWidget *comboWithValue(const QString &caption, QComboBox *combo, QLabel *value, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(combo);
    // The value panel is reparented into the row widget, so it lives and is laid out together with
    // the combo under one caption.
    value->setParent(w);
    // Stretch factor 1 gives the spare width to the value panel, while the combo keeps its own
    // size.
    row->addWidget(value, 1);
    // The caption covers the whole row widget, and the combo is passed separately as the last
    // argument.
    return captioned(caption, w, parent, combo);
}
} // namespace

DealsPage::DealsPage(QWidget *parent) : ListPage(parent)
{
    ListPageControls &list = m_w.list;
    const auto [root, top] = listPageLayout(this, QStringLiteral("tsDeals"), list);
    addPaging(top, list, {"btnPreviousDeal", "rpPanCurDeal", "btnNextDeal", "rpPanNumDeal", QStringLiteral("Сделки"),
                          QStringLiteral("Всего сделок")});
    m_w.dealFilter = makeCombo(QStringLiteral("cbDealFilter"), {});
    m_w.dealFilter->setMinimumContentsLength(8);
    top->addWidget(captioned(QStringLiteral("Отображать"), m_w.dealFilter, this), 2);
    addPageSize(top, list, "cbDealsCount");
    m_w.order = makeCombo(QStringLiteral("cbDealsOrder"), {});
    m_w.order->setMinimumContentsLength(8);
    top->addWidget(captioned(QStringLiteral("Сортировка по"), m_w.order, this), 2);

    // Totals (the sum in the chosen currency, the volume in the chosen unit), market
    // type and display currency: a second line, so that the smallest window shows all.
    auto *totals = new QHBoxLayout;
    totals->setSpacing(8);
    m_w.sumCurrency = makeCombo(QStringLiteral("cbDealsCurrency"), {});
    m_w.sumCurrency->setMinimumContentsLength(4);
    m_w.sum = valuePanel(QStringLiteral("rpPanSumDeals"), QStringLiteral("0"));
    totals->addWidget(comboWithValue(QStringLiteral("Валюта / Сумма сделок"), m_w.sumCurrency, m_w.sum, this), 1);
    m_w.unit = makeCombo(QStringLiteral("cbDealsUnit"), {});
    m_w.unit->setMinimumContentsLength(4);
    m_w.volume = valuePanel(QStringLiteral("rpPanVolDeals"), QStringLiteral("0"));
    totals->addWidget(comboWithValue(QStringLiteral("Ед. изм. / Объем сделок"), m_w.unit, m_w.volume, this), 1);
    m_w.marketType = makeCombo(QStringLiteral("cbDealsMarketType"), {QStringLiteral("Все")});
    totals->addWidget(captioned(QStringLiteral("Тип рынка"), m_w.marketType, this), 1);
    m_w.displayCurrency = makeCombo(QStringLiteral("cbDealsCodeValCurrency"), {QStringLiteral("Валюта сделки")});
    totals->addWidget(captioned(QStringLiteral("Валюта отображения"), m_w.displayCurrency, this), 1);
    root->addLayout(totals);

    auto *searchBar = new QWidget(this);
    list.search = makeSearchRow(QStringLiteral("sgDealFilter"), 2, searchBar);
    // NoSelection keeps clicks in the search row from highlighting its cells.
    list.search->setSelectionMode(QAbstractItemView::NoSelection);
    list.applySearch = listButton(QStringLiteral("btnSetDealFilter"), QStringLiteral("Применить"), searchBar);
    list.clearSearch = listButton(QStringLiteral("btnClearDealFilter"), QStringLiteral("Очистить"), searchBar);
    searchBar->setFixedHeight(list.search->height());
    root->addWidget(searchBar);

    m_w.gridPanel = new QWidget(this);
    m_w.gridPanel->setObjectName(QStringLiteral("Panel8Deals"));
    auto *row = new QHBoxLayout(m_w.gridPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_w.grid = new DealGridView(m_w.gridPanel);
    // The model is parented to the page rather than the grid, so it is destroyed along with the
    // page.
    m_w.grid->setDealModel(new DealListModel(this));
    list.grid = m_w.grid;
    row->addWidget(m_w.grid, 1);
    m_w.cardPanel = makeSidePanel(QStringLiteral("sbPanInfoDeal"), m_w.gridPanel);
    row->addWidget(m_w.cardPanel);
    {
        auto *v = new QVBoxLayout(m_w.cardPanel);
        v->setContentsMargins(0, 0, 0, 0);
        m_w.card = new DealCardView(m_w.cardPanel);
        v->addWidget(m_w.card);
    }
    root->addWidget(m_w.gridPanel, 1);

    auto *buttons = new QHBoxLayout;
    m_w.infoDeal = listButton(QStringLiteral("btnInfoDeal"), QStringLiteral("О сделке"), this);
    buttons->addWidget(m_w.infoDeal);
    m_w.accountList = listButton(QStringLiteral("btnDealAccountList"),
                                 QStringLiteral("Информация о совершенной биржевой сделке"), this);
    buttons->addWidget(m_w.accountList);
    m_w.protocol = listButton(QStringLiteral("btnResultsProtocol"), QStringLiteral("Протокол торгов"), this);
    // The protocol button is added to the layout but starts hidden.
    m_w.protocol->hide();
    buttons->addWidget(m_w.protocol);
    buttons->addStretch(1);
    root->addLayout(buttons);

    connect(m_w.grid, &DealGridView::columnsLaidOut, this, [this] { placeSearchRow(); });
    // No controller exists yet, so this clears the grid's model directly.
    clearList();
}

void DealsPage::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                     const DealWindowHooks &hooks)
{
    // Binding happens only once: a later call keeps the first controller and ignores the new hooks
    // and references.
    if (m_deals)
        return;
    m_deals = new DealsPageController(m_w, ctx, gateway, reporter, state, hooks, this);
}

void DealsPage::setDealsCaptions(const QStringList &captions)
{
    // The captions go straight to the model, whether or not the page has been bound.
    m_w.grid->dealModel()->setCaptions(captions);
}

void DealsPage::clearList()
{
    if (m_deals)
        m_deals->ClearDeals();
    else
        m_w.grid->dealModel()->clear();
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
    const int width = sidePanelWidth(m_w.cardPanel);
    // A closed card reports width 0 and is left alone. With a 900 pixel page, a card wider than
    // 450 is cut down to 450.
    if (width > 0 && width > this->width() / 2)
        setSidePanelWidth(m_w.cardPanel, this->width() / 2);
    placeSearchRow();
}

void DealsPage::placeSearchRow()
{
    // Exactly above columns 0 and 1 (following the grid when it scrolls sideways).
    const int left = -m_w.grid->horizontalScrollBar()->value();
    const int w0 = m_w.grid->columnWidth(0);
    const int w1 = m_w.grid->columnWidth(1);
    // The search cells copy the grid's column widths, so each filter cell sits over its column.
    m_w.list.search->setColumnWidth(0, w0);
    m_w.list.search->setColumnWidth(1, w1);
    // No caption label is passed here. The bar is 4 pixels wider than the two columns together, so
    // widths of 100 and 60 give 164.
    placeSearchBar(m_w.list.search, m_w.list.applySearch, m_w.list.clearSearch, nullptr, left, w0 + w1 + 4);
}

// Registers the deal buttons, the card panel and the five combos that the session logic decides
// about, then lets the card add its own controls.
void DealsPage::bindControls(ControlTable &table) const
{
    table.add(WindowControl::DealInfo, m_w.infoDeal);
    table.add(WindowControl::DealAccountList, m_w.accountList);
    table.add(WindowControl::DealCardPanel, m_w.cardPanel);
    table.add(WindowControl::DealsDisplayCurrency, m_w.displayCurrency);
    table.add(WindowControl::DealsCurrency, m_w.sumCurrency);
    table.add(WindowControl::DealsMarketType, m_w.marketType);
    table.add(WindowControl::DealsFilter, m_w.dealFilter);
    table.add(WindowControl::DealsOrder, m_w.order);
    m_w.card->bindControls(table);
}

} // namespace terminal
