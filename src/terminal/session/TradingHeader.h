#pragma once
// The trading window's header: logo, exchange name, the user's kind, version and
// session, the exchange clock, period name and state, remaining time, the suspension
// notice and the window's own "_" and "X" buttons.

#include <QWidget>

class QLabel;

namespace terminal {

class ControlTable;
class PanelButton;

class TradingHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TradingHeader(QWidget *parent = nullptr);

    PanelButton *btnMinimize() const { return m_minimize; }
    PanelButton *btnClose() const { return m_close; } // RzPanel2
    QLabel *versionLabel() const { return m_version; }

    // Its labels under their keys.
    void bind(ControlTable &table) const;
    void setExchangeTime(const QString &text);

    // The exchange's mark, drawn here (no picture file is shipped).
    static QPixmap logo(int size);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PanelButton *m_minimize = nullptr;
    PanelButton *m_close = nullptr;
    QLabel *m_exchangeName = nullptr;
    QLabel *m_exchangeNameShade = nullptr;
    QLabel *m_session = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_kinds[3] = {}; // seller, buyer, viewer
    QLabel *m_exchangeTime = nullptr;
    QLabel *m_periodName = nullptr;
    QLabel *m_periodState = nullptr;
    QLabel *m_remaining = nullptr;
    QWidget *m_remainingGroup = nullptr;
    QLabel *m_suspended = nullptr;
};

} // namespace terminal
