#pragma once
// A page of the trading window's page control. The refresh timer empties the active
// page's list until the period state is known and reloads it afterwards; each page
// fills in what that means for its list. A list page binds its controls to its
// controller (ListPageController) and its page model; a page whose loader lives
// elsewhere (traders, messages, deposit) is given it.

#include <QWidget>

#include <functional>

namespace terminal {

class ListPage : public QWidget
{
public:
    using QWidget::QWidget;

    // Empty the list (the grid keeps one blank row).
    virtual void clearList() {}
    // Reload the shown page of the list from the service: the given loader, if any.
    virtual void reloadList()
    {
        if (m_reload)
            m_reload();
    }

    // What reloadList runs (the page's loader, set once it exists).
    void setReload(std::function<void()> reload) { m_reload = std::move(reload); }

private:
    std::function<void()> m_reload;
};

} // namespace terminal
