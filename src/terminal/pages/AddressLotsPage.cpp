#include "AddressLotsPage.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "market/AddressPageController.h"
#include "market/CardWidgets.h"
#include "market/LotGridHeader.h"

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
PanelButton *button(const QString &name, const QString &text, QWidget *parent,
                    PanelButton::Hover hover = PanelButton::Hover::List)
{
    auto *b = new PanelButton(text, hover, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

AddressLotsPage::AddressLotsPage(QWidget *parent) : ListPage(parent)
{
    setObjectName(QStringLiteral("tsDemandsAdress"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QWidget *range = pagingRange(QStringLiteral("btnPreviousLotAdr"), QStringLiteral("rpPanCurDemandAdr"),
                                 QStringLiteral("btnNextLotAdr"), this);
    top->addWidget(captioned(QStringLiteral("Заявки"), range, this));
    top->addWidget(captioned(QStringLiteral("Всего заявок"),
                             valuePanel(QStringLiteral("rpPanNumDemandAdr"), QStringLiteral("0")), this));
    top->addWidget(captioned(QStringLiteral("Выводить по"),
                             makeCombo(QStringLiteral("cbDemandsCountAdr"),
                                       {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")}),
                             this));
    top->addWidget(captioned(QStringLiteral("Отображать"), makeCombo(QStringLiteral("cbDemandFilterAdr"), {}), this), 1);
    top->addWidget(captioned(QStringLiteral("Сортировка"),
                             makeCombo(QStringLiteral("cbSortByAdr"),
                                       {QStringLiteral("Номер лота"), QStringLiteral("Наименование"),
                                        QStringLiteral("Марка\\Сорт\\Класс"), QStringLiteral("Объём"),
                                        QStringLiteral("Порода\\Изготовитель"), QStringLiteral("Диаметр\\Масса*Плотность"),
                                        QStringLiteral("Длина\\Формат"), QStringLiteral("Цена без НДС")}),
                             this), 2);
    top->addWidget(captioned(QStringLiteral("Наличие сертификата"),
                             makeCombo(QStringLiteral("cbCertificateFilterAdr"),
                                       {QStringLiteral("Все"), QStringLiteral("С сертификатом"), QStringLiteral("Без сертификата")}),
                             this), 1);
    top->addWidget(captioned(QStringLiteral("Валюта отображения"),
                             makeCombo(QStringLiteral("cbDemandsCurrencyAdr"), {QStringLiteral("Валюта заявки")}), this), 1);
    root->addLayout(top);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("Panel54"));
    auto *caption = new QLabel(QStringLiteral("Поиск"), m_searchBar);
    caption->setObjectName(QStringLiteral("lblSearchAdr"));
    m_filter = makeSearchRow(QStringLiteral("sgSaleFilterAdr"), 9, m_searchBar);
    m_setFilter = button(QStringLiteral("btnSetFilterAdr"), QStringLiteral("Применить"), m_searchBar);
    m_clearFilter = button(QStringLiteral("btnClearFilterAdr"), QStringLiteral("Очистить"), m_searchBar,
                           PanelButton::Hover::ClearFilterAdr);
    m_searchBar->setFixedHeight(m_filter->height());
    root->addWidget(m_searchBar);

    m_panel = new QWidget(this);
    auto *row = new QHBoxLayout(m_panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_grid = makeGrid(QStringLiteral("sgSaleDemandsAdress"), 14, m_panel);
    // The lot grid's header: the long captions wrap, the row grows to the highest.
    m_grid->setHorizontalHeader(new LotGridHeader(m_grid));
    keepColumnShares(m_grid, {8, 3, 17, 8, 11, 5, 4, 10, 5, 6, 4, 3, 3, 0}, 12,
                     {0, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4});
    m_grid->setMinimumWidth(kGridBesidePanelsWidth);
    row->addWidget(m_grid, 1);
    QWidget *card = makeSidePanel(QStringLiteral("sbPanAboutDemandAdress"), m_panel);
    buildCard(card);
    row->addWidget(card);
    root->addWidget(m_panel, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(button(QStringLiteral("btnInfoDemandAdr"), QStringLiteral("О заявке"), this));
    bottom->addWidget(button(QStringLiteral("btnAdressDeals"), QStringLiteral("Одобрить"), this, PanelButton::Hover::Action));
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Время последнего обновления:"), this));
    auto *refresh = new QLabel(QStringLiteral("00:00:00"), this);
    refresh->setObjectName(QStringLiteral("lblRefreshTimeAdr"));
    refresh->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom->addWidget(refresh);
    root->addLayout(bottom);

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSearchRow(); });
    clearList();
}

// The card: the lot card's fields with the seller and the buyer, every control named
// with "Adr".
void AddressLotsPage::buildCard(QWidget *host)
{
    using namespace card;
    const Shell sh = shell(host, QStringLiteral("Информация по заявке"),
                           {"pnInfoDemandAdrHeader", "lblInfoDemandAdrHeader", "RzPanel5", "sbInfoDemandAdr",
                            "pnInfoDemandAdrBody"});
    QWidget *body = sh.body;
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(3);
    const char *const pairs[][2][3] = {
        {{"lblFieldInfoNumLotAdr", "Лот №", "lblInfoNumLotAdr"},
         {"lblFieldInfoNameGoodAdr", "Наименование", "lblInfoNameGoodAdr"}},
        {{"lblFieldInfoPorodaAdr", "Порода", "lblInfoPorodaAdr"}, {"lblFieldInfoSortAdr", "Сорт", "lblInfoSortAdr"}},
        {{"lblFieldInfoDiameterAdr", "Диаметр/Размеры", "lblInfoDiameterAdr"},
         {"lblFieldInfoSizeGoodAdr", "Длина", "lblInfoSizeGoodAdr"}},
        {{"lblFieldInfoLotValueAdr", "Объем", "lblInfoLotValueAdr"}, {"lblFieldInfoValutaAdr", "Валюта", "lblInfoValutaAdr"}},
        {{"lblFieldInfoActAdr", "Ставка НДС", "lblInfoActAdr"},
         {"lblFieldInfoPriceStepAdr", "Шаг цены", "lblInfoPriceStepAdr"}},
        {{"lblFieldInfoStartPriceAdr", "Стартовая стоимость", "lblInfoStartPriceAdr"},
         {"lblFieldInfoCurPriceAdr", "Текущая стоимость", "lblInfoCurPriceAdr"}},
        {{"lblFieldInfoSumActAdr", "Сумма НДС", "lblInfoSumActAdr"}, {"lblFieldInfoAdr", "Стоимость (с уч. НДС)", "lblInfoCostAdr"}},
    };
    int line = 0;
    for (const auto &row : pairs) {
        for (int side = 0; side < 2; ++side) {
            fields->addWidget(caption(QLatin1String(row[side][0]), QString::fromUtf8(row[side][1]), body), line, side * 2);
            fields->addWidget(value(QLatin1String(row[side][2]), body), line, side * 2 + 1);
        }
        ++line;
    }
    if (auto *step = body->findChild<QLabel *>(QStringLiteral("lblInfoPriceStepAdr")))
        step->setText(QStringLiteral("2 %"));
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    sh.layout->addLayout(fields);

    // The parties first: an address lot is about who sells to whom.
    sh.layout->addLayout(memoRows(body,
                                  {{"lblFieldInfoNameSalerAdr", "Продавец", "meInfoSalerAdr"},
                                   {"lblFieldInfoNameBuyAdr", "Покупатель", "meInfoBuyAdr"}},
                                  4));

    sh.layout->addWidget(sortGrid(body, {"pnInfoSortsAdr", "lblFieldInfoSlotsAdr", "lblFieldInfoSortAdr",
                                         {"lblInfoValueAdr", "lblInfoPriceAdr", "lblInfoActAdr", "lblInfoCostAdr"}}));

    sh.layout->addLayout(
        memoRows(body,
                 {{"lblFieldInfoDeliveryConditionAdr", "Условия поставки", "meInfoDelivConditionAdr"},
                  {"lblFieldInfoDeliveryPeriodAdr", "Срок поставки", "meInfoDelivPeriodAdr"},
                  {"lblFieldInfoPayConditionAdr", "Условия оплаты", "meInfoUslOplAdr"},
                  {"lblFieldInfoAddInfoAdr", "Доп. информация", "meInfoAddInfoAdr"}},
                 4));
    sh.layout->addStretch(1);
    finish(sh);
}

void AddressLotsPage::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter,
                             TradingState &state, const LotWindowHooks &window)
{
    AddressPageWidgets w;
    w.page = this;
    w.grid = m_grid;
    w.filter = m_filter;
    w.card = m_panel->findChild<QWidget *>(QStringLiteral("sbPanAboutDemandAdress"));
    w.gridPanel = m_panel;
    m_lots = new AddressPageController(w, ctx, gateway, reporter, state, window, this);
}

void AddressLotsPage::clearList()
{
    if (m_lots) {
        m_lots->ClearSaleDemandsAdr();
        return;
    }
    m_grid->clearContents();
    m_grid->setRowCount(1);
}

void AddressLotsPage::reloadList()
{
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
    const int left = m_grid->columnWidth(0) + 4;
    int width = 7;
    for (int c = 1; c <= 9; ++c)
        width += m_grid->columnWidth(c);
    m_filter->setColumnWidth(0, qMax(8, m_grid->columnWidth(1) - 4));
    for (int c = 1; c <= 8; ++c)
        m_filter->setColumnWidth(c, m_grid->columnWidth(c + 1));
    m_filter->setGeometry(left, 0, width, m_filter->height());
    int x = left + width + 4;
    m_setFilter->setGeometry(x, 0, m_setFilter->sizeHint().width(), m_filter->height());
    x += m_setFilter->width() + 4;
    m_clearFilter->setGeometry(x, 0, m_clearFilter->sizeHint().width(), m_filter->height());
    if (auto *caption = m_searchBar->findChild<QLabel *>(QStringLiteral("lblSearchAdr")))
        caption->setGeometry(0, 0, qMax(0, left - 4), m_filter->height());
}

} // namespace terminal
