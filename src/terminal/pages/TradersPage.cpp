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
    setObjectName(QStringLiteral("tsTraders"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Список трейдеров в системе"), this);
    title->setObjectName(QStringLiteral("Label48"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *count = new QLabel(QStringLiteral("0"), this);
    count->setObjectName(QStringLiteral("lbTraderCount"));
    count->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *titleBox = new QHBoxLayout;
    titleBox->addWidget(title);
    titleBox->addWidget(count);
    top->addLayout(titleBox);
    top->addSpacing(20);

    QWidget *range = pagingRange(QStringLiteral("btnPreviousTrader"), QStringLiteral("rpPanCurTrader"),
                                 QStringLiteral("btnNextTrader"), this);
    top->addWidget(captioned(QStringLiteral("Трейдеры"), range, this));
    top->addWidget(captioned(QStringLiteral("Всего трейдеров"),
                             valuePanel(QStringLiteral("rpPanNumTrader"), QStringLiteral("0")), this));
    top->addWidget(captioned(QStringLiteral("Выводить по"),
                             makeCombo(QStringLiteral("cbTradersCount"),
                                       {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")}),
                             this));
    top->addStretch(1);
    root->addLayout(top);

    m_grid = makeGrid(QStringLiteral("sgTraders"), 4, this);
    keepColumnShares(m_grid, {3, 12, 40, 0}, 8);
    root->addWidget(m_grid, 1);
    clearList();
}

void TradersPage::clearList()
{
    m_grid->clearContents();
    m_grid->setRowCount(1);
    if (auto *count = findChild<QLabel *>(QStringLiteral("lbTraderCount")))
        count->setText(QStringLiteral("0"));
}

} // namespace terminal
