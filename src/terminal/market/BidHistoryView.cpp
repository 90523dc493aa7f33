/*
 * Shows a lot's bid history as a read-only table and a chart, built on a BidHistory parsed
 * elsewhere. fill clears both and rebuilds them completely on every call. The chart's series are
 * added in a fixed order (start line, cost line, own bids), and chartPoints and ownPoints read the
 * series back by that position.
 */
#include "BidHistoryView.h"

#include "BidHistory.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace terminal {

namespace {

enum Column { ColNumber, ColTime, ColCost, ColState, ColBidder, ColumnCount };

// Builds a read-only table item, right-aligned for numbers.
QTableWidgetItem *cell(const QString &text, bool right = false)
{
    auto *i = new QTableWidgetItem(text);
    i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (right)
        i->setTextAlignment(int(Qt::AlignRight | Qt::AlignVCenter));
    return i;
}

// A chart coordinate only: the amounts shown stay exact texts.
double plotted(const std::optional<wire::Decimal> &d)
{
    // A missing amount is plotted at 0.
    return d ? d->toDouble() : 0;
}

} // namespace

BidHistoryView::BidHistoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BidHistoryView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 6, 0, 0);
    v->setSpacing(4);
    m_caption = new QLabel(QStringLiteral("История"), this);
    m_caption->setObjectName(QStringLiteral("lblBidHistory"));
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(m_caption);

    m_list = new QTableWidget(0, ColumnCount, this);
    m_list->setObjectName(QStringLiteral("sgBidHistory"));
    m_list->setAccessibleName(QStringLiteral("История заявок по лоту"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Время"), QStringLiteral("Стоимость"),
                                       QStringLiteral("Состояние"), QStringLiteral("Участник")});
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setMinimumHeight(110);
    v->addWidget(m_list);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("chBidHistory"));
    m_chart->setAccessibleName(QStringLiteral("График стоимости лота"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(200);
    m_chart->chart()->legend()->setAlignment(Qt::AlignBottom);
    m_chart->chart()->setMargins(QMargins(2, 2, 2, 2));
    v->addWidget(m_chart);
}

void BidHistoryView::clear()
{
    // removeAllSeries deletes the chart's series; the axes are then removed one by one so the next
    // fill adds fresh ones.
    m_list->setRowCount(0);
    m_chart->chart()->removeAllSeries();
    for (QAbstractAxis *a : m_chart->chart()->axes())
        m_chart->chart()->removeAxis(a);
}

void BidHistoryView::fill(const BidHistory &h, const ReferenceLists &lists)
{
    clear();
    // The caption says how much is shown when the answer was paged: 20 bids of 50 give "последние
    // 20 из 50".
    m_caption->setText(h.total > h.bids.size()
                           ? QStringLiteral("История (последние %1 из %2)").arg(h.bids.size()).arg(h.total)
                           : QStringLiteral("История"));
    m_list->setRowCount(h.bids.size());
    for (int r = 0; r < h.bids.size(); ++r) {
        const BidHistoryEntry &b = h.bids.at(r);
        m_list->setItem(r, ColNumber, cell(QString::number(b.number), true));
        m_list->setItem(r, ColTime, cell(b.time.toString(QStringLiteral("dd.MM hh:mm:ss"))));
        // The cost is rounded to the currency's decimals before formatting; a bid without a cost
        // gets an empty cell.
        const auto amount = b.cost ? wire::Money::rounded(*b.cost, CurrencyDecimals(lists, h.currency)) : std::nullopt;
        m_list->setItem(r, ColCost,
                        cell(amount ? FormatMoney(GetCurrencyDisplayFormat(lists, h.currency), *amount).trimmed()
                                    : QString(),
                             true));
        m_list->setItem(r, ColState, cell(BidHistory::statusText(b.status)));
        auto *who = cell(BidHistory::bidderText(b));
        // The firm's own bids show their bidder in bold.
        if (b.own) {
            QFont f = who->font();
            f.setBold(true);
            who->setFont(f);
        }
        m_list->setItem(r, ColBidder, who);
    }

    QChart *chart = m_chart->chart();
    auto *cost = new QLineSeries;
    cost->setName(QStringLiteral("Стоимость, ") + h.currency);
    auto *own = new QScatterSeries;
    own->setName(QStringLiteral("Ваши заявки"));
    own->setMarkerSize(9);
    auto *start = new QLineSeries;
    start->setName(QStringLiteral("Стартовая стоимость"));
    QPen dashed = start->pen();
    dashed.setStyle(Qt::DashLine);
    start->setPen(dashed);
    // With no bids the x range is now to now plus 60 s. Otherwise it runs from the first bid's
    // time to one second past the last, so a single bid still gives a range that is not empty.
    const QDateTime first = h.bids.isEmpty() ? QDateTime::currentDateTime() : h.bids.first().time;
    const QDateTime last = h.bids.isEmpty() ? first.addSecs(60) : h.bids.last().time.addSecs(1);
    // The cost line starts at the start cost at the first time, so its point count is one plus
    // every plotted bid.
    cost->append(first.toMSecsSinceEpoch(), plotted(h.startCost));
    for (const BidHistoryEntry &b : h.bids) {
        // A removed bid is no longer the lot's price.
        if (b.status == 2 || !b.cost)
            continue;
        cost->append(b.time.toMSecsSinceEpoch(), plotted(b.cost));
        if (b.own)
            own->append(b.time.toMSecsSinceEpoch(), plotted(b.cost));
    }
    // The start cost is drawn as a flat dashed line across the whole x range.
    start->append(first.toMSecsSinceEpoch(), plotted(h.startCost));
    start->append(last.toMSecsSinceEpoch(), plotted(h.startCost));
    // This order is what chartPoints and ownPoints rely on: index 1 is the cost line, index 2 the
    // own bids.
    chart->addSeries(start);
    chart->addSeries(cost);
    chart->addSeries(own);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("hh:mm:ss"));
    x->setRange(first, last);
    x->setTickCount(3);
    x->setLabelsFont(small);
    auto *y = new QValueAxis;
    // The y labels show whole numbers only; the exact amounts are in the table.
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTickCount(4);
    y->setLabelsFont(small);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Every series is attached to both axes, or it would not be scaled to them.
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // Applied after the series are attached, so the rounded range covers their points.
    y->applyNiceNumbers();
}

int BidHistoryView::chartPoints() const
{
    const QList<QAbstractSeries *> all = m_chart->chart()->series();
    // Returns 0 while the chart has fewer than two series, for example after clear.
    return all.size() > 1 ? static_cast<QLineSeries *>(all.at(1))->count() : 0;
}

int BidHistoryView::ownPoints() const
{
    const QList<QAbstractSeries *> all = m_chart->chart()->series();
    return all.size() > 2 ? static_cast<QScatterSeries *>(all.at(2))->count() : 0;
}

} // namespace terminal
