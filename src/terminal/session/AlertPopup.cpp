/*
 * Shows a frameless tool window with a bold title, a wrapped text and an optional count line,
 * placed in the lower right of the anchor window's screen. A single-shot timer hides it after
 * kShownMs. Each showAlert call refills the labels, moves the window and restarts that timer, so a
 * newer alert gets the full time again. A left click hides it at once and emits clicked.
 */
#include "AlertPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace terminal {

namespace {
constexpr int kMargin = 12;
constexpr int kWidth = 320;
} // namespace

AlertPopup::AlertPopup(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("AlertPopup"));
    // Together with WindowDoesNotAcceptFocus, this keeps show() from taking focus away from the
    // trading window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("#AlertPopup { background: #fffbe6; border: 1px solid #b08800; }"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_more = new QLabel(this);
    m_more->setStyleSheet(QStringLiteral("color: #6b5a00;"));
    v->addWidget(m_title);
    v->addWidget(m_text);
    v->addWidget(m_more);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(kShownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void AlertPopup::showAlert(const QString &title, const QString &text, int more)
{
    m_title->setText(title);
    m_text->setText(text);
    // With more at 0 or below, the count line is hidden but its text is still set.
    m_more->setVisible(more > 0);
    m_more->setText(QStringLiteral("Ещё оповещений: %1").arg(more));
    setAccessibleName(title + QStringLiteral(": ") + text);
    // Resizes to the new text first, so placeIn works with the real height.
    adjustSize();
    // Uses the screen of the parent's top-level window, or the primary screen; with neither, the
    // popup shows at its old position.
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(placeIn(screen->availableGeometry(), size()));
    show();
    raise();
    m_hide->start();
}

QPoint AlertPopup::placeIn(const QRect &available, const QSize &size)
{
    // QRect's right and bottom are inclusive, hence the +1. For an area of 0,0 1920×1040 and a
    // 320×100 popup, x = 1920−12−320 = 1588 and y = 1040−12−100 = 928. qMax keeps the top-left
    // corner inside the area when the popup is larger than it.
    return {qMax(available.left(), available.right() + 1 - kMargin - size.width()),
            qMax(available.top(), available.bottom() + 1 - kMargin - size.height())};
}

void AlertPopup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    hide();
    emit clicked();
}

} // namespace terminal
