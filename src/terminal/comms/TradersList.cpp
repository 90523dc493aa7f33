#include "TradersList.h"

#include "app/SessionContext.h"
#include "common/ui/PanelButton.h"
#include "market/LotPaging.h"
#include "pages/TradersPage.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

namespace terminal {

TradersList::TradersList(TradersPage &page, ServiceGateway &gateway, ErrorReporter &reporter, const SessionContext &ctx,
                         TradingState &state)
    : QObject(&page),
      m_page(page),
      m_gateway(gateway),
      m_reporter(reporter),
      m_ctx(ctx),
      m_state(state),
      m_grid(page.sgTraders()),
      m_count(page.traderCount()),
      m_range(page.controls().range),
      m_total(page.controls().total),
      m_prev(page.controls().previous),
      m_next(page.controls().next)
{
    m_range->setText(LotPaging::rangeText(1, m_state.iCountDemands));
    connect(m_next, &QAbstractButton::clicked, this, &TradersList::btnNextTraderClick);
    connect(m_prev, &QAbstractButton::clicked, this, &TradersList::btnPreviousTraderClick);
    if (QComboBox *count = page.controls().pageSize)
        connect(count, qOverload<int>(&QComboBox::activated), this, &TradersList::cbTradersCountChange);
    m_grid->installEventFilter(this);
    page.setReload([this] { GetTradersList(); });
}

void TradersList::ClearTraders()
{
    m_page.clearList();
}

void TradersList::GetTradersList()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("CUR_TRADER"), m_state.iTradersStart)
        .add(QStringLiteral("COUNT_TRADERS"), m_state.iCountDemands);
    const TradeCall c = m_gateway.call(QStringLiteral("GetInfoTraders"), w, ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        m_count->setText(QStringLiteral("0"));
        if (c.ErrCode == 6) {
            m_grid->clearContents();
            m_grid->setRowCount(1);
        } else {
            m_reporter.ShowStatus(c.ErrMsg);
        }
        return;
    }
    m_total->setText(QString::number(c.AllCount));
    // The title's count agrees with the total instead of staying at "0".
    m_count->setText(QString::number(c.AllCount));
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    const int found = qMax(0, qMin(c.FindCount, int(records.size())));
    m_grid->setUpdatesEnabled(false);
    m_grid->clearContents();
    m_grid->setRowCount(qMax(1, found));
    for (int i = 0; i < found; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        auto *n = new QTableWidgetItem(QString::number(i + 1));
        n->setTextAlignment(int(Qt::AlignRight | Qt::AlignVCenter));
        m_grid->setItem(i, 0, n);
        m_grid->setItem(i, 1, new QTableWidgetItem(r.value(QStringLiteral("CURRENT_NAME"))));
        m_grid->setItem(i, 2, new QTableWidgetItem(r.value(QStringLiteral("NAME_SH"))));
        m_grid->setItem(i, 3, new QTableWidgetItem(r.value(QStringLiteral("FIO"))));
    }
    m_grid->setUpdatesEnabled(true);
}

void TradersList::btnNextTraderClick()
{
    const QTableWidgetItem *first = m_grid->item(0, 0);
    const auto move = LotPaging::next(m_range->text(), m_total->text(), m_state.iCountDemands, m_state.iTradersStart,
                                      first && !first->text().isEmpty());
    if (!move)
        return;
    m_state.iTradersStart = move->start;
    m_range->setText(move->range);
    if (move->prevVisible)
        m_prev->setVisible(*move->prevVisible);
    if (move->nextVisible)
        m_next->setVisible(*move->nextVisible);
    GetTradersList();
}

void TradersList::btnPreviousTraderClick()
{
    const auto move = LotPaging::previous(m_range->text(), m_total->text(), m_state.iCountDemands);
    if (!move)
        return;
    m_state.iTradersStart = move->start;
    m_range->setText(move->range);
    if (move->prevVisible)
        m_prev->setVisible(*move->prevVisible);
    if (move->nextVisible)
        m_next->setVisible(*move->nextVisible);
    GetTradersList();
}

void TradersList::cbTradersCountChange()
{
    const QComboBox *count = m_page.controls().pageSize;
    // One page size for every paged list of the window.
    m_state.iCountDemands = count->currentText().toInt();
    m_state.iTradersStart = 1;
    const LotPageMove first = LotPaging::firstPage(m_state.iCountDemands);
    m_range->setText(first.range);
    m_prev->setVisible(false);
    m_next->setVisible(true);
    GetTradersList();
}

bool TradersList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageDown && m_grid->currentRow() == m_grid->rowCount() - 1) {
            btnNextTraderClick();
            return true;
        }
        if (key == Qt::Key_PageUp && m_grid->currentRow() == 0) {
            btnPreviousTraderClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace terminal
