#pragma once
// A page of the trading window's page control. The refresh timer empties the active
// page's list until the period state is known and reloads it afterwards; each page
// fills in what that means for its list.

#include <QWidget>

namespace terminal {

class ListPage : public QWidget
{
public:
    using QWidget::QWidget;

    // Empty the list (the grid keeps one blank row).
    virtual void clearList() {}
    // Reload the shown page of the list from the service.
    virtual void reloadList() {}
};

} // namespace terminal
