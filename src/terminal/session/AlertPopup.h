#pragma once
// A notification of the terminal's own, for desktops without a tray to carry one: a small
// window in the screen's lower right corner, above the others, that takes no focus and
// goes after a while. A click on it brings the trading window up on what it tells.

#include <QFrame>

class QLabel;
class QTimer;

namespace terminal {

class AlertPopup : public QFrame
{
    Q_OBJECT
public:
    explicit AlertPopup(QWidget *parent = nullptr);

    static constexpr int kShownMs = 10000;

    // Shows `text` under `title`; `more` other alerts not seen yet are counted under it.
    void showAlert(const QString &title, const QString &text, int more);
    // Where it goes on a screen with this free area.
    static QPoint placeIn(const QRect &available, const QSize &size);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_more;
    QTimer *m_hide;
};

} // namespace terminal
