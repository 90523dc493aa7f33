#pragma once
// The trading window's header: logo, exchange name, the user's kind, version and
// session, the exchange clock, period name and state, remaining time, the suspension
// notice and the window's own "_" and "X" buttons.

#include <QWidget>

class QLabel;

namespace terminal {

class PanelButton;

class TradingHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TradingHeader(QWidget *parent = nullptr);

    PanelButton *btnMinimize() const { return m_minimize; }
    PanelButton *btnClose() const { return m_close; } // RzPanel2

    // The exchange's mark, drawn here (no picture file is shipped).
    static QPixmap logo(int size);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    PanelButton *m_minimize = nullptr;
    PanelButton *m_close = nullptr;
};

} // namespace terminal
