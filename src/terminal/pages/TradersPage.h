#pragma once
// Page 3, the traders registered for the session (read-only, paged).

#include "common/ui/ListPage.h"

#include <functional>

class QTableWidget;

namespace terminal {

class TradersPage : public ListPage
{
    Q_OBJECT
public:
    explicit TradersPage(QWidget *parent = nullptr);

    QTableWidget *sgTraders() const { return m_grid; }

    void clearList() override;

    // What reloadList runs (the page's loader, set once it exists).
    void setReload(std::function<void()> reload) { m_reload = std::move(reload); }
    void reloadList() override
    {
        if (m_reload)
            m_reload();
    }

private:
    std::function<void()> m_reload;
    QTableWidget *m_grid = nullptr;
};

} // namespace terminal
