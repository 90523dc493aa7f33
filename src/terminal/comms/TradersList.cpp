/*
 * Controls the traders page through the list-page base, whose model pages by the start index and
 * page size held in TradingState. GetTradersList sends those values with the session IDs and fills
 * the grid with a row number, current name, short name and full name for each returned trader. The
 * same method runs for the page's reload and for the base's loadPage. A one-row empty grid stands
 * for "no traders".
 */
#include "TradersList.h"

#include "app/SessionContext.h"
#include "common/ListPageModel.h"
#include "pages/TradersPage.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include <QLabel>
#include <QTableWidget>

namespace terminal {

TradersList::TradersList(TradersPage &page, ServiceGateway &gateway, ErrorReporter &reporter, SessionContext &ctx,
                         TradingState &state)
    : ListPageController(page.controls(), *new ListPageModel(state.iTradersStart, state.iCountDemands), ctx,
                         reporter, &page),
      m_view(page),
      m_gateway(gateway),
      m_state(state),
      m_grid(page.sgTraders()),
      m_count(page.traderCount())
{
    m_page.setParent(this);
    // The page's reload action runs the same fetch as a page change.
    page.setReload([this] { GetTradersList(); });
}

bool TradersList::gridHasRows() const
{
    const QTableWidgetItem *first = m_grid->item(0, 0);
    // The placeholder row has no text in (0,0), so this reads as false for an empty list.
    return first && !first->text().isEmpty();
}

void TradersList::ClearTraders()
{
    m_view.clearList();
}

void TradersList::GetTradersList()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("CUR_TRADER"), m_state.iTradersStart)
        .add(QStringLiteral("COUNT_TRADERS"), m_state.iCountDemands);
    const TradeCall c = m_gateway.call(QStringLiteral("GetInfoTraders"), w, ContextGuard::Session, OnRefusal::Silent);
    // When the call was not made at all, the grid and count stay as they were.
    if (!c.called)
        return;
    if (!c.result) {
        m_count->setText(QStringLiteral("0"));
        // Error code 6 clears the grid to one empty row; any other refusal goes to the status line
        // and leaves the rows as they were.
        if (c.ErrCode == 6) {
            m_grid->clearContents();
            m_grid->setRowCount(1);
        } else {
            m_reporter.ShowStatus(c.ErrMsg);
        }
        return;
    }
    m_page.setTotal(c.AllCount);
    // The title's count agrees with the total instead of staying at "0".
    m_count->setText(QString::number(c.AllCount));
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    // Clamps to the rows actually returned. For example, FindCount 25 with 20 records fills 20
    // rows, and a negative count fills none.
    const int found = qMax(0, qMin(c.FindCount, int(records.size())));
    m_grid->setUpdatesEnabled(false);
    m_grid->clearContents();
    m_grid->setRowCount(qMax(1, found));
    for (int i = 0; i < found; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        // Row numbers start at 1 on every page; they are not offset by the start index.
        auto *n = new QTableWidgetItem(QString::number(i + 1));
        n->setTextAlignment(int(Qt::AlignRight | Qt::AlignVCenter));
        m_grid->setItem(i, 0, n);
        m_grid->setItem(i, 1, new QTableWidgetItem(r.value(QStringLiteral("CURRENT_NAME"))));
        m_grid->setItem(i, 2, new QTableWidgetItem(r.value(QStringLiteral("NAME_SH"))));
        m_grid->setItem(i, 3, new QTableWidgetItem(r.value(QStringLiteral("FIO"))));
    }
    m_grid->setUpdatesEnabled(true);
}

} // namespace terminal
