#pragma once
// The own-demands list without its widgets: the page request of GetSaleDemands with
// SELF_DEMAND=1, and the answer as grid rows with their row states.

#include "market/LotRowState.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct ReferenceLists;

namespace wire {
class RequestWriter;
}

namespace terminal {

struct SelfDemandsRequest
{
    int sectionId = 0;
    int sessionId = 0;
    bool update = true;
    QString currencyCode; // CODE_VAL_OUT; empty: the demands' own currencies
    int start = 1;        // iSelfDemandsStart
    int count = 30;       // iCountDemands
};

struct SelfDemandRow
{
    LotRowState state;
    QStringList cells; // the 13 columns of sgSelfDemands
};

class SelfDemandsList
{
public:
    static constexpr int kColumns = 13;

    static wire::RequestWriter writer(const SelfDemandsRequest &r);
    static QString text(const SelfDemandsRequest &r);
    // Records of the answer as rows; `displayCurrency` is the name the currency
    // column shows for every row (empty: each row's VALUTA).
    static QVector<SelfDemandRow> rows(const QString &response, const ReferenceLists &lists,
                                       const QString &displayCurrency);
};

} // namespace terminal
