/*
 * Builds the read-only, paged traders list. listPageLayout supplies the root and top layouts and
 * fills m_list. The top row holds a bold title with a bold count label beside it, the paging
 * controls and the page-size box, all bound to m_list. A four-column grid below takes the
 * remaining height, and clearList resets it to one blank row with a count of "0".
 */
#include "TradersPage.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace pagekit;

TradersPage::TradersPage(QWidget *parent) : ListPage(parent)
{
    const auto [root, top] = listPageLayout(this, QStringLiteral("tsTraders"), m_list);
    auto *title = new QLabel(QStringLiteral("Список трейдеров в системе"), this);
    title->setObjectName(QStringLiteral("Label48"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_count = new QLabel(QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("lbTraderCount"));
    m_count->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *titleBox = new QHBoxLayout;
    titleBox->addWidget(title);
    titleBox->addWidget(m_count);
    top->addLayout(titleBox);
    top->addSpacing(20);

    addPaging(top, m_list, {"btnPreviousTrader", "rpPanCurTrader", "btnNextTrader", "rpPanNumTrader",
                            QStringLiteral("Трейдеры"), QStringLiteral("Всего трейдеров")});
    addPageSize(top, m_list, "cbTradersCount");
    top->addStretch(1);

    m_grid = makeGrid(QStringLiteral("sgTraders"), 4, this);
    // The grid exists only after makeGrid, so m_list learns of it here, after paging and page size
    // were already attached.
    m_list.grid = m_grid;
    keepColumnShares(m_grid, {3, 12, 40, 0}, 8);
    root->addWidget(m_grid, 1);
    // Runs last because it needs both m_grid and m_count to exist.
    clearList();
}

void TradersPage::clearList()
{
    m_grid->clearContents();
    // One empty row is left rather than none.
    m_grid->setRowCount(1);
    m_count->setText(QStringLiteral("0"));
}

} // namespace terminal
