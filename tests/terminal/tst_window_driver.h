#pragma once
// Driving a trading window as a user would in the end-to-end tests: read a label, press
// a button that must be there and enabled, find and choose a lot on the lot page.

#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "pages/DemandsPage.h"
#include "session/TradingWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace tradingwindow {

inline QString text(terminal::TradingWindow &w, const char *name)
{
    auto *l = w.findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

inline void click(terminal::TradingWindow &w, const char *name)
{
    auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(name));
    QVERIFY2(b && b->isEnabled() && b->isVisibleTo(&w), name);
    b->click();
}

inline terminal::LotListModel *lots(terminal::TradingWindow &w)
{
    return w.demandsPage()->sgSaleDemands()->lotModel();
}

inline int rowOf(terminal::TradingWindow &w, const QString &lot)
{
    for (int r = 0; r < lots(w)->rowCount(); ++r)
        if (lots(w)->cell(r, terminal::LotListModel::ColLot) == lot)
            return r;
    return -1;
}

inline void pick(terminal::TradingWindow &w, int row)
{
    w.demandsPage()->sgSaleDemands()->setCurrentRow(row);
    w.demandsPage()->lots()->sgSaleDemandsSelectCell(row, terminal::LotPageController::Sender::Grid);
}

} // namespace tradingwindow
