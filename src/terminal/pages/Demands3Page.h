#pragma once
// Page 1, own demands of period 3: the list, the counter-demand queue of the selected
// demand and the correction panel, side by side in one splitter.

#include "common/ui/ListPage.h"

class QSplitter;
class QTableWidget;

namespace terminal {

class Demands3Page : public ListPage
{
    Q_OBJECT
public:
    explicit Demands3Page(QWidget *parent = nullptr);

    QTableWidget *sgSelfDemands() const { return m_grid; }
    QTableWidget *sgPer3CrossDemands() const { return m_cross; }
    QSplitter *splDemandPer3() const { return m_splitter; }
    // The splitter's third pane (the correction panel host).
    void setThirdPaneVisible(bool on);

    void clearList() override;

private:
    QTableWidget *m_grid = nullptr;
    QTableWidget *m_cross = nullptr;
    QSplitter *m_splitter = nullptr;
};

} // namespace terminal
