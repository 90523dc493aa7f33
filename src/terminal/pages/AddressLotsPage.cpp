/*
 * Builds the address lots page from shared page-kit pieces. The top line holds the paging, the
 * page size and the filter combos. Below it come a search row, then the lot grid with the card
 * panel beside it, then the info and approve buttons and the refresh time. All controls are
 * gathered in m_w, which the AddressPageController created by bind works on. Until bind runs,
 * clearList only resets the grid and reloadList does nothing. The search row is placed again
 * whenever the page or a grid column is resized, so it stays lined up over the grid.
 */
#include "AddressLotsPage.h"

#include "common/ui/ControlTable.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "market/AddressCardView.h"
#include "market/AddressPageController.h"
#include "market/LotGridHeader.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace pagekit;

AddressLotsPage::AddressLotsPage(QWidget *parent) : ListPage(parent)
{
    ListPageControls &list = m_w.list;
    const auto [root, top] = listPageLayout(this, QStringLiteral("tsDemandsAdress"), list);
    addPaging(top, list, {"btnPreviousLotAdr", "rpPanCurDemandAdr", "btnNextLotAdr", "rpPanNumDemandAdr",
                          QStringLiteral("Заявки"), QStringLiteral("Всего заявок")});
    addPageSize(top, list, "cbDemandsCountAdr");
    m_w.filters.demandFilter = makeCombo(QStringLiteral("cbDemandFilterAdr"), {});
    top->addWidget(captioned(QStringLiteral("Отображать"), m_w.filters.demandFilter, this), 1);
    m_w.filters.sortBy = makeCombo(QStringLiteral("cbSortByAdr"),
                           {QStringLiteral("Номер лота"), QStringLiteral("Наименование"),
                            QStringLiteral("Марка\\Сорт\\Класс"), QStringLiteral("Объём"),
                            QStringLiteral("Порода\\Изготовитель"), QStringLiteral("Диаметр\\Масса*Плотность"),
                            QStringLiteral("Длина\\Формат"), QStringLiteral("Цена без НДС")});
    top->addWidget(captioned(QStringLiteral("Сортировка"), m_w.filters.sortBy, this), 2);
    m_w.filters.certificateFilter = makeCombo(QStringLiteral("cbCertificateFilterAdr"),
                                              {QStringLiteral("Все"), QStringLiteral("С сертификатом"),
                                               QStringLiteral("Без сертификата")});
    top->addWidget(captioned(QStringLiteral("Наличие сертификата"), m_w.filters.certificateFilter, this), 1);
    m_w.filters.currency = makeCombo(QStringLiteral("cbDemandsCurrencyAdr"), {QStringLiteral("Валюта заявки")});
    top->addWidget(captioned(QStringLiteral("Валюта отображения"), m_w.filters.currency, this), 1);

    auto *searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("Panel54"));
    m_searchCaption = new QLabel(QStringLiteral("Поиск"), searchBar);
    m_searchCaption->setObjectName(QStringLiteral("lblSearchAdr"));
    list.search = makeSearchRow(QStringLiteral("sgSaleFilterAdr"), 9, searchBar);
    list.applySearch = listButton(QStringLiteral("btnSetFilterAdr"), QStringLiteral("Применить"), searchBar);
    list.clearSearch = listButton(QStringLiteral("btnClearFilterAdr"), QStringLiteral("Очистить"), searchBar,
                                  PanelButton::Hover::ClearFilterAdr);
    // The bar is fixed to the search row's height, so the layout gives it no extra vertical room.
    searchBar->setFixedHeight(list.search->height());
    root->addWidget(searchBar);

    m_w.gridPanel = new QWidget(this);
    auto *row = new QHBoxLayout(m_w.gridPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QTableWidget *grid = makeGrid(QStringLiteral("sgSaleDemandsAdress"), 14, m_w.gridPanel);
    m_w.grid = grid;
    list.grid = grid;
    // The lot grid's header: the long captions wrap, the row grows to the highest.
    grid->setHorizontalHeader(new LotGridHeader(grid));
    // The share list has one entry for each of the 14 columns made above, and the last column gets
    // a share of 0. The width in the last argument is the text "234" measured in the grid's font,
    // plus 4 pixels.
    keepColumnShares(grid, {8, 3, 17, 8, 11, 5, 4, 10, 5, 6, 4, 3, 3, 0}, 12,
                     {0, grid->fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4});
    grid->setMinimumWidth(kGridBesidePanelsWidth);
    row->addWidget(grid, 1);
    // The card panel is a child of the grid panel and sits to the right of the grid in the same
    // row.
    m_w.cardPanel = makeSidePanel(QStringLiteral("sbPanAboutDemandAdress"), m_w.gridPanel);
    {
        auto *v = new QVBoxLayout(m_w.cardPanel);
        v->setContentsMargins(0, 0, 0, 0);
        m_w.card = new AddressCardView(m_w.cardPanel);
        v->addWidget(m_w.card);
    }
    row->addWidget(m_w.cardPanel);
    root->addWidget(m_w.gridPanel, 1);

    auto *bottom = new QHBoxLayout;
    m_w.infoDemand = listButton(QStringLiteral("btnInfoDemandAdr"), QStringLiteral("О заявке"), this);
    bottom->addWidget(m_w.infoDemand);
    m_w.approveDeals = listButton(QStringLiteral("btnAdressDeals"), QStringLiteral("Одобрить"), this,
                                  PanelButton::Hover::Action);
    bottom->addWidget(m_w.approveDeals);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Время последнего обновления:"), this));
    list.refreshTime = new QLabel(QStringLiteral("00:00:00"), this);
    list.refreshTime->setObjectName(QStringLiteral("lblRefreshTimeAdr"));
    list.refreshTime->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom->addWidget(list.refreshTime);
    root->addLayout(bottom);

    // Resizing any grid column moves the search row along with it.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSearchRow(); });
    // The controller does not exist yet at this point, so this takes the branch that empties the
    // grid and leaves it one blank row.
    clearList();
}

void AddressLotsPage::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter,
                           TradingState &state, QTimer *serverInfoTimer)
{
    // Binding happens only once: a second call keeps the first controller and ignores the new
    // arguments. The controller is parented to the page.
    if (m_lots)
        return;
    m_lots = new AddressPageController(m_w, ctx, gateway, reporter, state, serverInfoTimer, this);
}

void AddressLotsPage::clearList()
{
    if (m_lots) {
        // Once bound, the controller decides how the list is cleared.
        m_lots->ClearSaleDemandsAdr();
        return;
    }
    // Without a controller, the grid's contents are removed, but the grid keeps exactly one row.
    m_w.grid->clearContents();
    m_w.grid->setRowCount(1);
}

void AddressLotsPage::reloadList()
{
    // Before bind there is nothing to load from, so the call does nothing.
    if (m_lots)
        m_lots->GetSaleDemandsAdr(true);
}

void AddressLotsPage::resizeEvent(QResizeEvent *event)
{
    ListPage::resizeEvent(event);
    placeSearchRow();
}

void AddressLotsPage::placeSearchRow()
{
    // The search row starts 4 pixels past the right edge of column 0. For example, a column 0
    // width of 80 puts it at 84. Its width comes from fitSearchColumns.
    const int left = m_w.grid->columnWidth(0) + 4;
    const int width = fitSearchColumns(m_w.grid, m_w.list.search);
    placeSearchBar(m_w.list.search, m_w.list.applySearch, m_w.list.clearSearch, m_searchCaption, left, width);
}

// Registers the page's two buttons, its card panel and its currency and filter combos with the
// window's table, then lets the card add its own controls.
void AddressLotsPage::bindControls(ControlTable &table) const
{
    table.add(WindowControl::AddressDeals, m_w.approveDeals);
    table.add(WindowControl::AddressLotInfo, m_w.infoDemand);
    table.add(WindowControl::AddressCardPanel, m_w.cardPanel);
    table.add(WindowControl::AddressCurrency, m_w.filters.currency);
    table.add(WindowControl::AddressFilter, m_w.filters.demandFilter);
    m_w.card->bindControls(table);
}

} // namespace terminal
