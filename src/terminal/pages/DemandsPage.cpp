/*
 * Builds the lots page: a top row of paging, page size and filter combos, a search row kept over
 * the grid's columns, the lot grid with seven side panels, a row of action buttons, and a footer
 * with the selected lot, a legend and the refresh time. The constructor only creates widgets and
 * fills m_w and m_panelControls. bind then creates the LotPageController and, around it, the bid
 * panel binding, corrections and counters, and wires two signals to the correction panel. Until
 * bind runs, clearList clears the model directly, while reloading, page reset and countdown do
 * nothing.
 */
#include "DemandsPage.h"

#include "common/ui/ControlTable.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "demands/LotPageCorrections.h"
#include "demands/LotPageCounters.h"
#include "demands/CorrectionPanel.h"
#include "market/LotGridColours.h"
#include "market/LotGridDelegate.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPanelControls.h"
#include "market/BidPanel.h"
#include "market/LotPanelService.h"
#include "market/LotCardView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QListWidget>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace pagekit;

namespace {

// Action buttons under the grid wrap their long captions on two lines.
PanelButton *actionButton(const QString &name, const QString &text, QWidget *parent,
                          PanelButton::Hover hover = PanelButton::Hover::List)
{
    auto *b = listButton(name, text, parent, hover);
    QFont f = b->font();
    f.setPixelSize(11);
    const QFontMetrics fm(f);
    // Height fits two text lines measured with the button's font set to 11 pixels, plus 8 pixels.
    b->setFixedHeight(fm.height() * 2 + 8);
    // Two lines of the caption: half its length plus room for an uneven break, and
    // never narrower than its longest word.
    int word = 0;
    for (const QString &w : text.split(u' '))
        word = qMax(word, fm.horizontalAdvance(w));
    // Example: a caption 300 px wide whose longest word is 90 px gives max(150 + 46, 106) = 196;
    // at 500 px the 296 is clamped to 200, and a single 20 px word gives max(56, 36) = 56, raised
    // to 72.
    b->setFixedWidth(qBound(72, qMax(fm.horizontalAdvance(text) / 2 + 46, word + 16), 200));
    return b;
}

// One legend entry: the marker picture and its caption side by side, with no margins and 3 px
// between them.
QWidget *legendItem(const QPixmap &marker, const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(3);
    auto *img = new QLabel(w);
    img->setPixmap(marker);
    h->addWidget(img);
    h->addWidget(new QLabel(text, w));
    return w;
}

} // namespace

DemandsPage::DemandsPage(QWidget *parent) : ListPage(parent)
{
    // List controls.
    ListPageControls &list = m_w.list;
    const auto [root, top] = listPageLayout(this, QStringLiteral("tsDemands"), list);
    addPaging(top, list, {"btnPreviousLot", "rpPanCurDemand", "btnNextLot", "rpPanNumDemand", QStringLiteral("Заявки"),
                          QStringLiteral("Всего заявок")});
    addPageSize(top, list, "cbDemandsCount");
    m_w.filters.demandFilter = makeCombo(QStringLiteral("cbDemandFilter"), {});
    // Keeps room for ten characters even while the combo has no items.
    m_w.filters.demandFilter->setMinimumContentsLength(10);
    top->addWidget(captioned(QStringLiteral("Отображать"), m_w.filters.demandFilter, this), 2);
    m_w.filters.sortBy = makeCombo(QStringLiteral("cbSortBy"),
                           {QStringLiteral("Номер лота"), QStringLiteral("Наименование"), QStringLiteral("Марка\\Сорт\\Класс"),
                            QStringLiteral("Объём"), QStringLiteral("Порода\\Изготовитель"),
                            QStringLiteral("Диаметр\\Масса*Плотность"), QStringLiteral("Длина\\Формат"),
                            QStringLiteral("Цена без НДС")});
    m_w.filters.sortBy->setMinimumContentsLength(10);
    top->addWidget(captioned(QStringLiteral("Сортировка"), m_w.filters.sortBy, this), 2);
    m_w.filters.certificateFilter = makeCombo(QStringLiteral("cbCertificateFilter"),
                                              {QStringLiteral("Все"), QStringLiteral("С сертификатом"),
                                               QStringLiteral("Без сертификата")});
    top->addWidget(captioned(QStringLiteral("Наличие сертификата"), m_w.filters.certificateFilter, this), 1);
    m_w.filters.currency = makeCombo(QStringLiteral("cbDemandsCurrency"), {QStringLiteral("Валюта заявки")});
    top->addWidget(captioned(QStringLiteral("Валюта отображения"), m_w.filters.currency, this), 1);
    m_w.filters.marketType = makeCombo(QStringLiteral("cbDemandsMarketType"), {QStringLiteral("Все")});
    // The market type starts with one item and disabled, so the user cannot change it here.
    m_w.filters.marketType->setEnabled(false);
    top->addWidget(captioned(QStringLiteral("Тип рынка"), m_w.filters.marketType, this), 1);

    // Search row over grid columns 1..9; placed by placeSearchRow.
    m_searchBar = new QWidget(this);
    m_searchCaption = new QLabel(QStringLiteral("Поиск"), m_searchBar);
    m_searchCaption->setObjectName(QStringLiteral("lblSearch"));
    m_filter = makeSearchRow(QStringLiteral("sgSaleFilter"), 9, m_searchBar);
    // The current cell is where typing starts; no cell is shown as selected.
    m_filter->setSelectionMode(QAbstractItemView::NoSelection);
    // Cell 8 is the last of the nine search cells, so typing starts in it.
    m_filter->setCurrentCell(0, 8);
    list.search = m_filter;
    list.applySearch = listButton(QStringLiteral("btnSetFilter"), QStringLiteral("Применить"), m_searchBar);
    list.clearSearch = listButton(QStringLiteral("btnClearFilter"), QStringLiteral("Очистить"), m_searchBar);
    // The bar takes the search row's height as created and does not grow with the layout.
    m_searchBar->setFixedHeight(m_filter->height());
    root->addWidget(m_searchBar);

    // The grid and its side panels.
    m_panel8 = new QWidget(this);
    m_panel8->setObjectName(QStringLiteral("Panel8"));
    auto *row = new QHBoxLayout(m_panel8);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_grid = new LotGridView(m_panel8);
    m_grid->setLotModel(new LotListModel(this));
    // The grid keeps at least kGridBesidePanelsWidth while side panels are open, and its stretch
    // of 1 takes any spare width.
    m_grid->setMinimumWidth(kGridBesidePanelsWidth);
    row->addWidget(m_grid, 1);
    m_w.grid = m_grid;
    list.grid = m_grid;
    m_w.gridPanel = m_panel8;
    // The side panels are laid out left to right after the grid in this order; each is stored at
    // m_w.sidePanels[int(which)], so sidePanel(which) finds it whatever its place here.
    const std::pair<LotSidePanel, const char *> sides[] = {
        {LotSidePanel::Card, "sbPanAboutDemand"},        {LotSidePanel::Buy, "sbPanBuyDemand"},
        {LotSidePanel::Edit, "sbPanEditDemand"},         {LotSidePanel::Cross, "sbPanCrossDemand"},
        {LotSidePanel::Compare, "sbPanCompareDemands"},  {LotSidePanel::Basis, "sbPanBasisesDemand"},
        {LotSidePanel::Clients, "sbPanClientsList"}};
    for (const auto &[which, name] : sides) {
        m_w.sidePanels[int(which)] = makeSidePanel(QString::fromLatin1(name), m_panel8);
        row->addWidget(m_w.sidePanel(which));
    }
    {
        // Each block gives one side panel a zero-margin vertical layout and puts its view in it.
        QWidget *host = m_w.sidePanel(LotSidePanel::Card);
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(0, 0, 0, 0);
        m_card = new LotCardView(host);
        v->addWidget(m_card);
        m_w.card = m_card;
    }
    {
        QWidget *host = m_w.sidePanel(LotSidePanel::Buy);
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(0, 0, 0, 0);
        m_buy = new BidPanel(host);
        v->addWidget(m_buy);
    }
    {
        QWidget *host = m_w.sidePanel(LotSidePanel::Edit);
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(0, 0, 0, 0);
        m_edit = new CorrectionPanel(CorrectionPanel::Kind::LotPage, host);
        v->addWidget(m_edit);
    }
    {
        QWidget *host = m_w.sidePanel(LotSidePanel::Cross);
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(4, 0, 0, 0);
        auto *head = new QHBoxLayout;
        auto *caption = new QLabel(QStringLiteral("Встречные заявки"), host);
        caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
        head->addWidget(caption);
        auto *lot = new QLabel(host);
        lot->setObjectName(QStringLiteral("lbCrossDemand"));
        head->addWidget(lot, 1);
        // The lot label and the hide button go into m_panelControls for the panels that use them.
        m_panelControls.crossDemandLot = lot;
        m_panelControls.hideCrossDemand = listButton(QStringLiteral("RzPanel1"), QStringLiteral(">"), host);
        head->addWidget(m_panelControls.hideCrossDemand);
        v->addLayout(head);
        m_cross = makeGrid(QStringLiteral("sgCrossDemands"), 4, host);
        keepColumnShares(m_cross, {10, 30, 30, 0}, 6);
        // The queue is capped at 150 px, so the scrolling field columns below, with stretch 1,
        // take the rest of the height.
        m_cross->setMaximumHeight(150);
        v->addWidget(m_cross);
        // The lot and the chosen counter demand side by side, scrolling on small screens.
        auto *scroll = new QScrollArea(host);
        scroll->setObjectName(QStringLiteral("sbCrossDemandFields"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        m_crossColumns = new CrossColumns(scroll);
        scroll->setWidget(m_crossColumns);
        v->addWidget(scroll, 1);
    }
    {
        QWidget *host = m_w.sidePanel(LotSidePanel::Clients);
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(4, 0, 0, 0);
        auto *head = new QHBoxLayout;
        auto *caption = new QLabel(QStringLiteral("Список клиентов"), host);
        caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
        head->addWidget(caption, 1);
        // The close button and the list are kept as members because bindControls registers them.
        m_clientsClose = listButton(QStringLiteral("RzPanel4"), QStringLiteral(">"), host);
        head->addWidget(m_clientsClose);
        v->addLayout(head);
        m_clients = new QListWidget(host);
        m_clients->setObjectName(QStringLiteral("lbClientsList"));
        v->addWidget(m_clients, 1);
    }
    root->addWidget(m_panel8, 1);

    // Action buttons, countdown, legend and refresh time.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // Takes the member by reference, so each call both stores the new button in m_w and appends it
    // to the row; call order is the left-to-right order of the buttons.
    auto action = [this, buttons](QAbstractButton *&member, const char *name, const QString &text,
                                  PanelButton::Hover hover = PanelButton::Hover::List) {
        member = actionButton(QString::fromLatin1(name), text, this, hover);
        buttons->addWidget(member);
    };
    action(m_w.infoDemand, "btnInfoDemand", QStringLiteral("О заявке"));
    action(m_w.addDemand, "btnAddDemand", QStringLiteral("Заявка на покупку"));
    action(m_w.addAlterDemand, "btnAddAlterDemand", QStringLiteral("Встречная заявка на покупку"));
    action(m_w.editDemand, "btnEditDemand", QStringLiteral("Скорректировать"));
    action(m_w.delLastBuyDemand, "btnDelLastBuyDemand", QStringLiteral("Снять последнюю заявку на покупку"));
    action(m_w.crossDemand, "btnCrossDemand", QStringLiteral("Очередь встречных заявок"));
    action(m_w.compareDemands, "btnCompareDemands", QStringLiteral("Сравнить"));
    // Only this action button uses the Basis hover style.
    action(m_w.basisesDemand, "btnBasisesDemand", QStringLiteral("Базисы поставки"), PanelButton::Hover::Basis);
    action(m_w.setObserved, "btnSetObserved", QStringLiteral("Добавить заявку в наблюдаемые"));
    // The panels beside the grid open from and write to these.
    m_panelControls.infoDemand = m_w.infoDemand;
    m_panelControls.addDemand = m_w.addDemand;
    m_panelControls.addAlterDemand = m_w.addAlterDemand;
    m_panelControls.editDemand = m_w.editDemand;
    m_panelControls.delLastBuyDemand = m_w.delLastBuyDemand;
    m_panelControls.crossDemand = m_w.crossDemand;
    m_panelControls.compareDemands = m_w.compareDemands;
    m_clientsButton = actionButton(QStringLiteral("btnClientsList"), QStringLiteral("Список клиентов"), this);
    buttons->addWidget(m_clientsButton);
    // The stretch pushes all the buttons to the left.
    buttons->addStretch(1);
    root->addLayout(buttons);

    auto *info = new QHBoxLayout;
    info->setSpacing(12);
    // The selected lot and its time to the deal.
    auto *curLot = new QGridLayout;
    curLot->setHorizontalSpacing(6);
    curLot->setVerticalSpacing(0);
    curLot->addWidget(new QLabel(QStringLiteral("Лот №"), this), 0, 0);
    curLot->addWidget(new QLabel(QStringLiteral("Время до сделки"), this), 1, 0);
    // Names and m_w fields are paired by index, so the loop puts lbCurLot in row 0 and
    // lbCurLotTime in row 1.
    const char *const curLotNames[] = {"lbCurLot", "lbCurLotTime"};
    QLabel **curLotLabels[] = {&m_w.curLot, &m_w.curLotTime};
    for (int line = 0; line < 2; ++line) {
        auto *value = new QLabel(this);
        *curLotLabels[line] = value;
        value->setObjectName(QString::fromLatin1(curLotNames[line]));
        value->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // Reserves the width of 99/00:00:00 plus 8 px, so the column does not narrow when a
        // shorter value is shown.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("99/00:00:00")) + 8);
        curLot->addWidget(value, line, 1);
    }
    info->addLayout(curLot);
    info->addSpacing(20);
    auto *legend = new QGridLayout;
    legend->setHorizontalSpacing(12);
    legend->setVerticalSpacing(0);
    // A two-by-two legend: three markers from the grid's delegate and one colour swatch.
    legend->addWidget(legendItem(LotGridDelegate::marker(4), QStringLiteral("- Очередь встречных заявок"), this), 0, 0, Qt::AlignLeft);
    legend->addWidget(legendItem(LotGridDelegate::marker(0), QStringLiteral("- Своя заявка на покупку"), this), 1, 0, Qt::AlignLeft);
    legend->addWidget(legendItem(LotGridDelegate::marker(2), QStringLiteral("- Чужая заявка на покупку"), this), 0, 1, Qt::AlignLeft);
    {
        // Corrected lots are known by their dark blue text.
        QPixmap swatch(16, 16);
        // The swatch is filled entirely with lotcolour::kCorrected, converted by
        // PanelButton::fromTColor.
        swatch.fill(PanelButton::fromTColor(lotcolour::kCorrected));
        legend->addWidget(legendItem(swatch, QStringLiteral("- Скорректированная заявка на продажу"), this), 1, 1, Qt::AlignLeft);
    }
    info->addLayout(legend);
    info->addStretch(1);
    info->addWidget(new QLabel(QStringLiteral("Время последнего обновления:"), this));
    auto *refresh = new QLabel(QStringLiteral("00:00:00"), this);
    refresh->setObjectName(QStringLiteral("lblRefreshTime"));
    refresh->setStyleSheet(QStringLiteral("font-weight: bold;"));
    info->addWidget(refresh);
    // Stored in the list controls beside the grid and the search cells.
    list.refreshTime = refresh;
    root->addLayout(info);

    // The grid's column widths can change without the page resizing, so the search row is also
    // re-placed each time the grid reports columnsLaidOut.
    connect(m_grid, &LotGridView::columnsLaidOut, this, [this] { placeSearchRow(); });
    // No controller exists yet, so this only clears the model.
    clearList();
}

void DemandsPage::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                       QTimer *serverInfoTimer)
{
    // A second bind is ignored, so the controller and everything built around it are created once.
    if (m_lots)
        return;
    // The controller comes first because the panel service, the bid panel, the corrections and the
    // counters all take it.
    m_lots = new LotPageController(m_w, ctx, gateway, reporter, state, serverInfoTimer, this);
    auto *panelService = new LotPanelService(gateway, m_lots); // the lot page's controller owns it
    // The bid panel, corrections and counters share the grid and m_panelControls, whose buttons
    // and labels were filled in the constructor.
    m_buy->bind(m_lots, m_grid, m_panelControls, ctx, *panelService, reporter, state);
    m_corrections = new LotPageCorrections(m_lots, m_grid, m_edit, m_panelControls, ctx, gateway, reporter, state,
                                           this);
    m_counters = new LotPageCounters(m_lots, m_grid, m_cross, m_crossColumns, m_panelControls, ctx, gateway, reporter,
                                     state, serverInfoTimer, this);
    // Opening a bid discards unsaved edits in the correction panel.
    connect(m_buy, &BidPanel::bidOpening, m_edit, &CorrectionPanel::discardEdits);
    // The lot page drops the correction's edits with its own.
    connect(m_lots, &LotPageController::editsDropped, m_edit, &CorrectionPanel::discardEdits);
}

void DemandsPage::setSaleDemandsCaptions(const QStringList &captions)
{
    // Captions go straight to the grid's model, so this also works before bind.
    m_grid->lotModel()->setCaptions(captions);
}

void DemandsPage::reloadList()
{
    // This and the next two methods do nothing until bind has created the controller.
    if (m_lots)
        m_lots->GetSaleDemands(true);
}

void DemandsPage::resetToFirstPage()
{
    if (m_lots)
        m_lots->resetToFirstPage();
}

void DemandsPage::countdownTick()
{
    if (m_lots)
        m_lots->countdownTick();
}

QList<QWidget *> DemandsPage::sidePanels() const
{
    QList<QWidget *> panels;
    // This order differs from the left-to-right order in which the constructor lays the panels
    // out.
    for (LotSidePanel which : {LotSidePanel::Clients, LotSidePanel::Cross, LotSidePanel::Card, LotSidePanel::Edit,
                               LotSidePanel::Buy, LotSidePanel::Compare, LotSidePanel::Basis})
        panels << m_w.sidePanel(which);
    return panels;
}

void DemandsPage::clearList()
{
    // After bind the controller clears the list; before it the model is cleared directly.
    if (m_lots)
        m_lots->ClearSaleDemands();
    else
        m_grid->lotModel()->clear();
}

void DemandsPage::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the search row follows the grid's new geometry.
    ListPage::resizeEvent(event);
    placeSearchRow();
}

void DemandsPage::placeSearchRow()
{
    // Directly above grid columns 1..9 (following the grid when it scrolls sideways),
    // the buttons after it at 4-pixel gaps.
    const int left = m_grid->columnWidth(0) + 4 - m_grid->horizontalScrollBar()->value();
    const int width = fitSearchColumns(m_grid, m_filter);
    placeSearchBar(m_filter, m_w.list.applySearch, m_w.list.clearSearch, m_searchCaption, left, width);
}

void DemandsPage::bindControls(ControlTable &table) const
{
    // Every control registered here is created in the constructor, so this can run before bind;
    // the four child views then add their own.
    table.add(WindowControl::LotInfo, m_w.infoDemand);
    table.add(WindowControl::LotCompare, m_w.compareDemands);
    table.add(WindowControl::DeleteLastBid, m_w.delLastBuyDemand);
    table.add(WindowControl::CounterDemand, m_w.crossDemand);
    table.add(WindowControl::EditLot, m_w.editDemand);
    table.add(WindowControl::AddBid, m_w.addDemand);
    table.add(WindowControl::AddAlternativeBid, m_w.addAlterDemand);
    table.add(WindowControl::ClientsListButton, m_clientsButton);
    table.add(WindowControl::ClientsListClose, m_clientsClose);
    table.add(WindowControl::ClientsList, m_clients);
    table.add(WindowControl::LotCardPanel, m_w.sidePanel(LotSidePanel::Card));
    table.add(WindowControl::CounterPanel, m_w.sidePanel(LotSidePanel::Cross));
    table.add(WindowControl::CorrectionPanel, m_w.sidePanel(LotSidePanel::Edit));
    table.add(WindowControl::BidPanel, m_w.sidePanel(LotSidePanel::Buy));
    table.add(WindowControl::ComparePanel, m_w.sidePanel(LotSidePanel::Compare));
    table.add(WindowControl::BasesPanel, m_w.sidePanel(LotSidePanel::Basis));
    table.add(WindowControl::LotsCurrency, m_w.filters.currency);
    table.add(WindowControl::LotsMarketType, m_w.filters.marketType);
    table.add(WindowControl::LotsFilter, m_w.filters.demandFilter);
    m_card->bindControls(table);
    m_buy->bindControls(table);
    m_edit->bindControls(table);
    m_crossColumns->bindControls(table);
}

} // namespace terminal
