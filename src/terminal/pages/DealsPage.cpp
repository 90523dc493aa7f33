#include "DealsPage.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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
    top->addWidget(captioned(QStringLiteral("Отображать"), makeCombo(QStringLiteral("cbDealFilter"), {}), this), 2);
    top->addWidget(captioned(QStringLiteral("Выводить по"),
                             makeCombo(QStringLiteral("cbDealsCount"),
                                       {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")}),
                             this));
    top->addWidget(captioned(QStringLiteral("Сортировка по"), makeCombo(QStringLiteral("cbDealsOrder"), {}), this), 2);
    top->addWidget(captioned(QStringLiteral("Тип рынка"), makeCombo(QStringLiteral("cbDealsMarketType"), {QStringLiteral("Все")}), this), 1);
    top->addWidget(captioned(QStringLiteral("Валюта отображения"),
                             makeCombo(QStringLiteral("cbDealsCodeValCurrency"), {QStringLiteral("Валюта сделки")}), this), 1);
    root->addLayout(top);

    // Totals: sum in the chosen currency, volume in the chosen unit.
    auto *totals = new QHBoxLayout;
    totals->setSpacing(8);
    auto *sum = new QWidget(this);
    auto *sumRow = new QHBoxLayout(sum);
    sumRow->setContentsMargins(0, 0, 0, 0);
    sumRow->addWidget(makeCombo(QStringLiteral("cbDealsCurrency"), {}));
    sumRow->addWidget(valuePanel(QStringLiteral("rpPanSumDeals"), QStringLiteral("0"), sum), 1);
    totals->addWidget(captioned(QStringLiteral("Валюта / Сумма сделок"), sum, this), 1);
    auto *vol = new QWidget(this);
    auto *volRow = new QHBoxLayout(vol);
    volRow->setContentsMargins(0, 0, 0, 0);
    volRow->addWidget(makeCombo(QStringLiteral("cbDealsUnit"), {}));
    volRow->addWidget(valuePanel(QStringLiteral("rpPanVolDeals"), QStringLiteral("0"), vol), 1);
    totals->addWidget(captioned(QStringLiteral("Ед. изм. / Объем сделок"), vol, this), 1);
    totals->addStretch(2);
    root->addLayout(totals);

    m_searchBar = new QWidget(this);
    m_filter = makeSearchRow(QStringLiteral("sgDealFilter"), 2, m_searchBar);
    m_setFilter = button(QStringLiteral("btnSetDealFilter"), QStringLiteral("Применить"), m_searchBar);
    m_clearFilter = button(QStringLiteral("btnClearDealFilter"), QStringLiteral("Очистить"), m_searchBar);
    m_searchBar->setFixedHeight(m_filter->height());
    root->addWidget(m_searchBar);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_grid = makeGrid(QStringLiteral("sgDeals"), 13, this);
    keepColumnShares(m_grid, {3, 10, 17, 7, 11, 7, 5, 11, 5, 6, 3, 3, 0}, 12,
                     {m_grid->fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4});
    row->addWidget(m_grid, 1);
    row->addWidget(makeSidePanel(QStringLiteral("sbPanInfoDeal"), this));
    root->addLayout(row, 1);

    auto *buttons = new QHBoxLayout;
    auto *info = button(QStringLiteral("btnInfoDeal"), QStringLiteral("О сделке"), this);
    buttons->addWidget(info);
    auto *doc = new PanelButton(QStringLiteral("Информация о совершенной биржевой сделке"), PanelButton::Hover::List, this);
    doc->setObjectName(QStringLiteral("btnDealAccountList"));
    buttons->addWidget(doc);
    buttons->addStretch(1);
    root->addLayout(buttons);

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSearchRow(); });
    clearList();
}

void DealsPage::clearList()
{
    m_grid->clearContents();
    m_grid->setRowCount(1);
}

void DealsPage::resizeEvent(QResizeEvent *event)
{
    ListPage::resizeEvent(event);
    placeSearchRow();
}

void DealsPage::placeSearchRow()
{
    // Exactly above columns 0 and 1.
    const int w0 = m_grid->columnWidth(0);
    const int w1 = m_grid->columnWidth(1);
    m_filter->setColumnWidth(0, w0);
    m_filter->setColumnWidth(1, w1);
    const int width = w0 + w1 + 4;
    m_filter->setGeometry(0, 0, width, m_filter->height());
    int x = width + 4;
    m_setFilter->setGeometry(x, 0, m_setFilter->sizeHint().width(), m_filter->height());
    x += m_setFilter->width() + 4;
    m_clearFilter->setGeometry(x, 0, m_clearFilter->sizeHint().width(), m_filter->height());
}

} // namespace terminal
