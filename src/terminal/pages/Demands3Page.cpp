/*
 * Builds the own-demands page: paging, page size, display currency and a counter-demand toggle on
 * top, then a horizontal splitter whose left side holds the demand grid over a scrolling demand
 * card and whose right side holds the counter-demand queue over a correction panel. The right side
 * starts hidden; setThirdPaneVisible shows or hides it and relabels the toggle button. Until bind
 * creates the SelfDemandsController, clearList works on the bare grid and reloadList does nothing.
 * After bind, both go to the controller, which gets the page's widgets and two callbacks into the
 * pane's visibility.
 */
#include "Demands3Page.h"

#include "common/ui/ControlTable.h"

#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "demands/SelfDemandsController.h"
#include "demands/CorrectionPanel.h"
#include "demands/OwnDemandCardView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace pagekit;

Demands3Page::Demands3Page(QWidget *parent) : ListPage(parent)
{
    ListPageControls &list = m_w.list;
    const auto [root, top] = listPageLayout(this, QStringLiteral("tsDemands3"), list);
    addPaging(top, list, {"btnPreviousSelfLot", "rpPanCurSelfDemand", "btnNextSelfLot", "rpPanNumSelfDemand",
                          QStringLiteral("Заявки"), QStringLiteral("Всего заявок"), true});
    addPageSize(top, list, "cbDemands3Count");
    m_w.currency = makeCombo(QStringLiteral("cbDemands3Currency"), {QStringLiteral("Валюта заявки")});
    top->addWidget(captioned(QStringLiteral("Валюта отображения"), m_w.currency, this));
    top->addStretch(1);
    m_w.crossInfo = listButton(QStringLiteral("btnCross3InfoDemand"), QStringLiteral("Встречные заявки"), this);
    top->addWidget(m_w.crossInfo, 0, Qt::AlignBottom);

    // Index 0 of this splitter is the list-and-card splitter and index 1 the right pane, because
    // they are added in that order; setThirdPaneVisible and thirdPaneVisible reach the pane as
    // widget(1), so the order of the two addWidget calls must stay.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splDemandPer3"));
    // Neither side can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    // The list over the card of its selected demand.
    auto *listAndCard = new QSplitter(Qt::Vertical, m_splitter);
    listAndCard->setObjectName(QStringLiteral("splSelfDemands"));
    listAndCard->setChildrenCollapsible(false);
    // Thirteen columns, matching the thirteen values handed to keepColumnShares next.
    m_grid = makeGrid(QStringLiteral("sgSelfDemands"), 13, listAndCard);
    keepColumnShares(m_grid, {3, 4, 21, 7, 12, 7, 5, 15, 8, 3, 3, 0, 0}, 11,
                     {0, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4});
    listAndCard->addWidget(m_grid);
    // The shared list controls get the same grid that bind later hands to the controller through
    // m_w.grid.
    list.grid = m_grid;
    // The card scrolls rather than widening the page on a small screen.
    auto *cardScroll = new QScrollArea(listAndCard);
    cardScroll->setWidgetResizable(true);
    cardScroll->setFrameShape(QFrame::NoFrame);
    m_card = new OwnDemandCardView(cardScroll);
    cardScroll->setWidget(m_card);
    listAndCard->addWidget(cardScroll);
    // The grid gets three parts of the height to the card's two.
    listAndCard->setStretchFactor(0, 3);
    listAndCard->setStretchFactor(1, 2);
    m_splitter->addWidget(listAndCard);

    // The right pane: the selected demand's counter-demand queue over its editable copy.
    auto *pane = new QWidget(m_splitter);
    pane->setObjectName(QStringLiteral("panCrossPer3Demand"));
    auto *pv = new QVBoxLayout(pane);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(2);
    auto *queueHead = new QHBoxLayout;
    auto *qcap = new QLabel(QStringLiteral("Очередь встречных заявок"), pane);
    qcap->setStyleSheet(QStringLiteral("font-weight: bold;"));
    queueHead->addWidget(qcap, 1);
    pv->addLayout(queueHead);
    // The queue over the copy; the user moves the line between them.
    auto *queueAndCopy = new QSplitter(Qt::Vertical, pane);
    queueAndCopy->setObjectName(QStringLiteral("splPer3Queue"));
    queueAndCopy->setChildrenCollapsible(false);
    // Four columns, matching the four values given to keepColumnShares; with collapsing off, the
    // minimum height stops the queue being squeezed below 60 px.
    m_cross = makeGrid(QStringLiteral("sgPer3CrossDemands"), 4, queueAndCopy);
    keepColumnShares(m_cross, {10, 30, 30, 0}, 6);
    m_cross->setMinimumHeight(60);
    queueAndCopy->addWidget(m_cross);
    auto *per3 = new QWidget(queueAndCopy);
    per3->setObjectName(QStringLiteral("sbPanPer3Demand"));
    auto *ev = new QVBoxLayout(per3);
    ev->setContentsMargins(0, 0, 0, 0);
    m_panel = new CorrectionPanel(CorrectionPanel::Kind::OwnDemands, per3);
    ev->addWidget(m_panel);
    queueAndCopy->addWidget(per3);
    // The copy takes five parts of the height to the queue's one.
    queueAndCopy->setStretchFactor(0, 1);
    queueAndCopy->setStretchFactor(1, 5);
    pv->addWidget(queueAndCopy, 1);
    m_splitter->addWidget(pane);
    // The list side gets two parts of the width to the pane's three.
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 3);
    // Starts with the pane hidden, which also gives the toggle button its closed caption and
    // returns before touching the sizes.
    setThirdPaneVisible(false);
    root->addWidget(m_splitter, 1);
    // No controller exists yet, so this takes the bare path and leaves the grid with one empty
    // row.
    clearList();
}

void Demands3Page::setThirdPaneVisible(bool on)
{
    m_splitter->widget(1)->setVisible(on);
    m_w.crossInfo->setText(on ? QStringLiteral("Встречные / Скрыть") : QStringLiteral("Встречные заявки"));
    // Hiding keeps the splitter's sizes as they were; only showing resets them.
    if (!on)
        return;
    // The list keeps 40 %; the copy's seven columns take the rest.
    const int w = m_splitter->width();
    m_splitter->setSizes({w * 40 / 100, w * 60 / 100});
}

bool Demands3Page::thirdPaneVisible() const
{
    // isHidden reports the pane's own hidden state, so the answer holds even while the page itself
    // is off screen, where isVisible would say false.
    return !m_splitter->widget(1)->isHidden();
}

void Demands3Page::bind(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                        QTimer *serverInfoTimer)
{
    // A second bind is ignored, so the controller is created once.
    if (m_controller)
        return;
    // Every field of m_w handed to the controller is filled before it is constructed, including
    // the two callbacks that let it open or close the right pane and ask whether it is open.
    m_w.grid = m_grid;
    m_w.card = m_card;
    m_w.panel = m_panel;
    m_w.queue = m_cross;
    m_w.panelOpen = [this] { return thirdPaneVisible(); };
    m_w.setPanelOpen = [this](bool on) { setThirdPaneVisible(on); };
    m_controller = new SelfDemandsController(m_w, ctx, gateway, reporter, state, serverInfoTimer, this);
}

void Demands3Page::clearList()
{
    // Once bound, clearing is the controller's job; before that the grid is emptied directly and
    // keeps one blank row.
    if (m_controller) {
        m_controller->ClearSelfDemands();
        return;
    }
    m_grid->clearContents();
    m_grid->setRowCount(1);
}

void Demands3Page::reloadList()
{
    // Does nothing until bind has created the controller.
    if (m_controller)
        m_controller->GetSelfDemands(true);
}

void Demands3Page::bindControls(ControlTable &table) const
{
    // The card and the correction panel add their own controls; both exist from the constructor,
    // so this can run before bind.
    table.add(WindowControl::OwnDemandsCurrency, m_w.currency);
    m_card->bindControls(table);
    m_panel->bindControls(table);
}

} // namespace terminal
