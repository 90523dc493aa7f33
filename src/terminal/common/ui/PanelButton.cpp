/*
 * Draws a flat, bold-captioned button whose background and text colours come from colour pairs
 * written in the 0x00BBGGRR form, chosen by its Hover kind. rest() sets the idle pair, and the
 * mouse and focus handlers swap in highlight pairs and then return to rest(). Every colour change
 * goes through setColours(), which converts both values and schedules a repaint. paintEvent() then
 * draws only from the stored m_bg and m_fg, so colour state and drawing stay separate.
 */
#include "PanelButton.h"

#include <QFocusEvent>
#include <QPainter>

namespace terminal {

namespace {
constexpr unsigned int kRest = 9474192;     // grey
constexpr unsigned int kWhite = 0xFFFFFF;
constexpr unsigned int kGray = 0x808080;    // clGray
constexpr unsigned int kSilver = 0xC0C0C0;  // clSilver
constexpr unsigned int kYellow = 7592185;
constexpr unsigned int kLight = 13948116;
constexpr unsigned int kDark = 4539717;
constexpr unsigned int kDarker = 3552822;
constexpr unsigned int kBasisText = 6908265;
constexpr unsigned int kOlive = 283732;
} // namespace

// Takes the low byte as red, the next as green and the third as blue, and ignores the top byte;
// for example, 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
QColor PanelButton::fromTColor(unsigned int c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

PanelButton::PanelButton(const QString &text, Hover hover, QWidget *parent)
    : QAbstractButton(parent), m_hover(hover)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Sets the idle pair at once, so the first paint already has colours to use.
    rest();
}

void PanelButton::setHover(Hover hover)
{
    m_hover = hover;
    // A changed kind takes its own idle pair right away, even if the mouse is over the button.
    rest();
}

void PanelButton::setColours(unsigned int bg, unsigned int fg)
{
    m_bg = fromTColor(bg);
    m_fg = fromTColor(fg);
    // Both enter/leave and focus changes end here, so each one repaints.
    update();
}

void PanelButton::rest()
{
    // Every kind not listed rests in kRest on white text.
    switch (m_hover) {
    case Hover::TitleBar:
        setColours(kSilver, kDark);
        break;
    case Hover::Cross3:
    case Hover::PreviousSelfLot:
        setColours(kGray, kWhite);
        break;
    default:
        setColours(kRest, kWhite);
        break;
    }
}

void PanelButton::enterEvent(QEvent *event)
{
    QAbstractButton::enterEvent(event);
    switch (m_hover) {
    case Hover::Action:
        setColours(kYellow, kDarker);
        break;
    case Hover::EditAction:
        setColours(kYellow, kDark);
        break;
    case Hover::List:
    case Hover::Cross3:
        setColours(kLight, kDark);
        break;
    case Hover::Basis:
        setColours(kLight, kBasisText);
        break;
    case Hover::ClearFilterAdr:
        setColours(kLight, kOlive);
        break;
    case Hover::TitleBar:
        setColours(kSilver, kYellow);
        break;
    case Hover::PreviousSelfLot:
        setColours(kRest, kWhite);
        break;
    }
    // Taking the focus here makes any other widget lose it before the click arrives, which is what
    // the send buttons rely on.
    if (m_focusOnHover && isEnabled())
        setFocus(Qt::MouseFocusReason);
}

void PanelButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    // PreviousSelfLot leaves to the list pair instead of returning to its grey rest. Every other
    // kind, ClearFilterAdr included, returns to rest() even while it still has the focus.
    if (m_hover == Hover::PreviousSelfLot)
        setColours(kLight, kDark);
    else
        rest();
}

void PanelButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    if (m_hover == Hover::ClearFilterAdr)
        setColours(kLight, kDark);
}

void PanelButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // While the mouse is still over the button it keeps its hover pair, and leaveEvent() restores
    // rest later.
    if (m_hover == Hover::ClearFilterAdr && !underMouse())
        rest();
}

QSize PanelButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Pads the caption by 12 px across and 10 px down; for example, text 50 px wide in a 16 px
    // font asks for 62×26.
    return {fm.horizontalAdvance(text()) + 12, fm.height() + 10};
}

QSize PanelButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 8, fm.height() + 6};
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_bg);
    // The dotted focus frame sits 2 px inside the edge and is never drawn for the title-bar kind.
    if (hasFocus() && m_hover != Hover::TitleBar) {
        p.setPen(QPen(m_fg, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
    // Disabled text is drawn in the background made 28% lighter, so it fades into the button.
    p.setPen(isEnabled() ? m_fg : m_bg.lighter(128));
    p.setFont(font());
    // The caption is inset 4 px on each side and wraps onto more lines when the button is narrow.
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}

} // namespace terminal
