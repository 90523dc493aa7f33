#pragma once
// "История" of the lot card: the lot's accepted bids in order and a chart of its cost
// over time, the start cost and the firm's own bids marked, in the display currency.

#include <QWidget>

class QLabel;
class QTableWidget;

struct ReferenceLists;

namespace QtCharts {
class QChartView;
}

namespace terminal {

struct BidHistory;

class BidHistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit BidHistoryView(QWidget *parent = nullptr);

    // Amounts in the currency's display format, as the lot list writes them.
    void fill(const BidHistory &history, const ReferenceLists &lists);
    void clear();

    QTableWidget *list() const { return m_list; }
    // Points of the chart's cost line (the start, then one per bid), for tests.
    int chartPoints() const;
    int ownPoints() const;

private:
    QLabel *m_caption;
    QTableWidget *m_list;
    QtCharts::QChartView *m_chart;
};

} // namespace terminal
