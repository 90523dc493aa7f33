#pragma once
// The counter-demand queue of a demand without its widgets: the request of
// GetBuyDemands (always the first 40, no paging) and of GetCrossDemandInfo, and the
// answer as the four columns of the queue grids.

#include <QString>
#include <QStringList>
#include <QVector>

struct ReferenceLists;

namespace wire {
class RequestWriter;
}

namespace terminal {

struct CounterQueueRequest
{
    int sectionId = 0;
    int sessionId = 0;
    int demandId = 0;
    QString currencyCode; // CODE_VAL_OUT; empty: the demand's own currency
};

struct CounterQueueRow
{
    int id = -1;
    bool own = false;  // ALTER_SELF: the caller's firm placed it
    QStringList cells; // "№", volume, cost with VAT, time
};

class CounterQueue
{
public:
    static constexpr int kCount = 40;
    static constexpr int kColumns = 4;

    static wire::RequestWriter writer(const CounterQueueRequest &r);
    static wire::RequestWriter infoWriter(int sectionId, int sessionId, int counterId);
    static QVector<CounterQueueRow> rows(const QString &response, const ReferenceLists &lists);
    // Whether a counter demand's shippers are shown: to the exchange's staff always, to
    // a trader when the counter demand or the lot is his firm's.
    static bool showsShippers(int role, bool ownCounter, bool ownLot);
};

} // namespace terminal
