#pragma once
// Page 3, the traders registered for the session (read-only, paged).

#include "common/ui/ListPage.h"

class QTableWidget;

namespace terminal {

class TradersPage : public ListPage
{
    Q_OBJECT
public:
    explicit TradersPage(QWidget *parent = nullptr);

    QTableWidget *sgTraders() const { return m_grid; }

    void clearList() override;

private:
    QTableWidget *m_grid = nullptr;
};

} // namespace terminal
