#pragma once
// A flat clickable panel: rests in one colour pair and switches to a highlight pair
// while the mouse is over it (and, for some, while it has the keyboard focus).

#include <QAbstractButton>
#include <QColor>

namespace terminal {

class PanelButton : public QAbstractButton
{
    Q_OBJECT
public:
    // The colour rules of the trading window's panel buttons.
    enum class Hover {
        Action,         // auctioneer actions, bid and shippers buttons
        EditAction,     // correction send buttons
        List,           // list, card and filter buttons
        Basis,          // delivery basises
        ClearFilterAdr, // focus and mouse give different text colours
        TitleBar,       // "_" and "X": only the text colour changes
        Cross3,         // rests in grey and returns there
        PreviousSelfLot // rests in grey, leaves to the list colours
    };

    explicit PanelButton(const QString &text, Hover hover = Hover::List, QWidget *parent = nullptr);

    Hover hover() const { return m_hover; }
    void setHover(Hover hover);
    // The send buttons take the focus when the mouse enters them, so that the edit
    // typed in last runs its exit handler before the click.
    void setFocusOnHover(bool on) { m_focusOnHover = on; }

    QColor background() const { return m_bg; }
    QColor textColor() const { return m_fg; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A colour as the form designer writes it: 0x00BBGGRR.
    static QColor fromTColor(unsigned int c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rest();
    void setColours(unsigned int bg, unsigned int fg);

    Hover m_hover;
    bool m_focusOnHover = false;
    QColor m_bg;
    QColor m_fg;
};

} // namespace terminal
