/*
 * Builds the auctioneer's grey panel: an upward caption at the left, then two rows holding the
 * period controls, the demand time, the price step, the deal buttons and the session-stage
 * buttons. The constructor only creates and lays out widgets and sets their starting values: a
 * 15-minute period length, a 5-minute demand time and a step of 0.5. bind hands the stored
 * pointers to a ControlTable, so it must run after construction. btnDelDeal is not bound, so
 * patches never reach it and it stays as built here, disabled.
 */
#include "AuctioneerPanel.h"

#include "common/ui/ControlTable.h"
#include "common/ui/FitLabel.h"

#include "common/ui/Captions.h"
#include "common/ui/PanelButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace terminal {

namespace {

// Creates an action-hover PanelButton under the given object name; a width of 0 or less leaves the
// width to the layout, and any positive width is fixed.
PanelButton *action(QWidget *parent, const QString &name, const QString &text, int width = 0)
{
    auto *b = new PanelButton(text, PanelButton::Hover::Action, parent);
    b->setObjectName(name);
    if (width > 0)
        b->setFixedWidth(width);
    return b;
}

// A 24-hour editor showing seconds; its minimum width is the advance of "00:00:00" in its own font
// plus 22 pixels, so the full time never clips.
QTimeEdit *timePicker(QWidget *parent, const QString &name, const QTime &t)
{
    auto *e = new QTimeEdit(t, parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 22);
    return e;
}

// The panel's caption, written upwards.
class VerticalCaption : public QWidget
{
public:
    VerticalCaption(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        // The font is set before fontMetrics is read, so both sizes below are measured in the bold
        // 10-pixel font that is painted.
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(10);
        setFont(f);
        // The text is drawn rotated, so its length runs along the height: the width is one line
        // height plus 4 and the minimum height is the text's advance plus 4.
        setFixedWidth(fontMetrics().height() + 4);
        setMinimumHeight(fontMetrics().horizontalAdvance(text) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Moving the origin to the bottom-left corner and rotating by -90 degrees swaps the axes,
        // which is why the rectangle is height by width; the text reads from bottom to top.
        QPainter p(this);
        p.setPen(QColor(0x1d, 0x3a, 0x6b));
        p.translate(0, height());
        p.rotate(-90);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// Long captions on two lines keep the panel within the narrowest window.
PanelButton *twoLines(PanelButton *b)
{
    // Measures the caption already on the button, so action must have set the text first.
    const QFontMetrics fm(b->font());
    int word = 0;
    const QStringList words = b->text().split(u' ');
    for (const QString &w : words)
        word = qMax(word, fm.horizontalAdvance(w));
    // The width is the larger of half the full caption plus 26 and the widest word plus 16, so no
    // word is split; the height is two lines plus 6. Example: a 200 px caption whose widest word
    // is 120 px gives max(126, 136) = 136.
    b->setFixedSize(qMax(fm.horizontalAdvance(b->text()) / 2 + 26, word + 16), fm.height() * 2 + 6);
    return b;
}

// A framed box of related controls in one row.
QFrame *box(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    // The ID selector limits the border to this frame; a plain QFrame rule would also frame the
    // QLabel children, since QLabel derives from QFrame.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #9a9a9a; border-radius: 2px; }").arg(name));
    // Callers cast layout() back to QHBoxLayout, which holds only because this horizontal layout
    // is installed here.
    auto *h = new QHBoxLayout(f);
    h->setContentsMargins(6, 2, 4, 2);
    h->setSpacing(4);
    return f;
}

} // namespace

AuctioneerPanel::AuctioneerPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("panForMacler"));
    // Without autoFillBackground the palette's Window colour would not be painted, and the panel
    // would not be grey.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xc8, 0xc8, 0xc8));
    setPalette(pal);
    setFrameShape(QFrame::NoFrame);

    // The caption runs upwards at the left; two rows of controls beside it: the period,
    // then demand time, price step and the session stage.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 3, 6, 3);
    outer->setSpacing(4);
    auto *caption = new VerticalCaption(QStringLiteral("М а к л е р"), this);
    caption->setObjectName(QStringLiteral("lbMacler"));
    outer->addWidget(caption);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(3);
    outer->addLayout(rows, 1);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(4);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(4);
    rows->addLayout(row1);
    rows->addLayout(row2);

    auto *period = new QHBoxLayout;
    period->setSpacing(3);
    btnStartPeriod = action(this, QStringLiteral("btnStartPeriod"), QStringLiteral("Старт"), 50);
    btnPausePeriod = action(this, QStringLiteral("btnPausePeriod"), QStringLiteral("Пауза"), 50);
    btnStopPeriod = action(this, QStringLiteral("btnStopPeriod"), QStringLiteral("Стоп"), 50);
    period->addWidget(btnStartPeriod);
    period->addWidget(btnPausePeriod);
    period->addWidget(btnStopPeriod);
    row1->addLayout(period);

    QFrame *periodBox = box(this, QStringLiteral("RzPanel10"));
    auto *pb = static_cast<QHBoxLayout *>(periodBox->layout());
    auto *periodCaption = new QLabel(QStringLiteral("Период"), periodBox);
    periodCaption->setObjectName(QStringLiteral("lbPeriods"));
    pb->addWidget(periodCaption);
    // The FitComboBox is held through a QComboBox pointer; it is sized for at least five
    // characters and takes the row's stretch factor.
    cbPeriods = new FitComboBox(periodBox);
    cbPeriods->setObjectName(QStringLiteral("cbPeriods"));
    cbPeriods->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPeriods->setMinimumContentsLength(5);
    pb->addWidget(cbPeriods, 1);
    auto *lengthCaption = new QLabel(QStringLiteral("Продолжительность периода"), periodBox);
    m_lengthCaption = lengthCaption;
    lengthCaption->setObjectName(QStringLiteral("lbLengthPeriod"));
    // In the narrowest window the caption takes two lines rather than pushing the row out.
    lengthCaption->setWordWrap(true);
    // The minimum width is the advance of the caption's first word plus 2, so wrapping breaks
    // between the words and never inside that word.
    lengthCaption->setMinimumWidth(lengthCaption->fontMetrics().horizontalAdvance(QStringLiteral("Продолжительность")) + 2);
    pb->addWidget(lengthCaption);
    dtpLengthPerodTime = timePicker(periodBox, QStringLiteral("dtpLengthPerodTime"), QTime(0, 15));
    pb->addWidget(dtpLengthPerodTime);
    captions::link(periodCaption, cbPeriods);
    captions::link(lengthCaption, dtpLengthPerodTime);
    // Starts at "00:00:00" and is bound as PeriodLength, so its text is later replaced through
    // patches.
    lbLengthPeriodTime = new QLabel(QStringLiteral("00:00:00"), periodBox);
    lbLengthPeriodTime->setObjectName(QStringLiteral("lbLengthPeriodTime"));
    lbLengthPeriodTime->setStyleSheet(QStringLiteral("font-weight: bold;"));
    pb->addWidget(lbLengthPeriodTime);
    btnSetPeriod = action(periodBox, QStringLiteral("btnSetPeriod"), QStringLiteral("Изменить"));
    pb->addWidget(btnSetPeriod);
    row1->addWidget(periodBox, 1);

    // twoLines fixes the button's size from its caption, so it wraps the button only after action
    // has set the text.
    btnFixDeals = twoLines(action(this, QStringLiteral("btnFixDeals"), QStringLiteral("Зафиксировать сделки")));
    row1->addWidget(btnFixDeals);
    btnDelDeal = twoLines(action(this, QStringLiteral("btnDelDeal"), QStringLiteral("Снять сделку")));
    // Disabled here; bind does not register it, so no WindowPatch changes it.
    btnDelDeal->setEnabled(false);
    row1->addWidget(btnDelDeal);

    // Row 2: demand time, price step, session stage.
    QFrame *tradeBox = box(this, QStringLiteral("panTraderTime"));
    m_tradeBox = tradeBox;
    auto *tb = static_cast<QHBoxLayout *>(tradeBox->layout());
    auto *tradeCaption = new QLabel(QStringLiteral("Время подачи заявок"), tradeBox);
    tb->addWidget(tradeCaption);
    dtTradeTime = timePicker(tradeBox, QStringLiteral("dtTradeTime"), QTime(0, 5));
    captions::link(tradeCaption, dtTradeTime);
    tb->addWidget(dtTradeTime);
    btnSetTradeTime = action(tradeBox, QStringLiteral("btnSetTradeTime"), QStringLiteral("Изменить"));
    tb->addWidget(btnSetTradeTime);
    row2->addWidget(tradeBox);

    QFrame *stepBox = box(this, QStringLiteral("gbPriceStep"));
    m_stepBox = stepBox;
    auto *sb = static_cast<QHBoxLayout *>(stepBox->layout());
    auto *stepCaption = new QLabel(QStringLiteral("Шаг изменения цены"), stepBox);
    sb->addWidget(stepCaption);
    // Range 0.01 to 100 with two decimals and a 0.01 step; the C locale keeps a dot as the decimal
    // separator whatever the system locale is.
    sePriceStep = new QDoubleSpinBox(stepBox);
    captions::link(stepCaption, sePriceStep);
    sePriceStep->setObjectName(QStringLiteral("sePriceStep"));
    sePriceStep->setDecimals(2);
    sePriceStep->setSingleStep(0.01);
    sePriceStep->setRange(0.01, 100);
    sePriceStep->setValue(0.5);
    sePriceStep->setLocale(QLocale::c());
    sb->addWidget(sePriceStep);
    btnSetPriceStep = action(stepBox, QStringLiteral("btnSetPriceStep"), QStringLiteral("Изменить"));
    sb->addWidget(btnSetPriceStep);
    row2->addWidget(stepBox);

    // pnSuspend ends row 1, and the other two stage buttons go into row 2; the final stretch keeps
    // row 2's items to the left.
    pnSuspend = twoLines(action(this, QStringLiteral("pnSuspend"), QStringLiteral("Приостановить сессию")));
    pnActSession = twoLines(action(this, QStringLiteral("pnActSession"), QStringLiteral("Активировать сессию")));
    pnCloseSession = twoLines(action(this, QStringLiteral("pnCloseSession"), QStringLiteral("Завершить сессию")));
    row1->addWidget(pnSuspend);
    row2->addWidget(pnActSession);
    row2->addWidget(pnCloseSession);
    RzChSpecAdmissionDeposit = new QCheckBox(QStringLiteral("Особый порядок по задатку"), this);
    RzChSpecAdmissionDeposit->setObjectName(QStringLiteral("RzChSpecAdmissionDeposit"));
    row2->addWidget(RzChSpecAdmissionDeposit);
    row2->addStretch(1);
}

void AuctioneerPanel::bind(ControlTable &table)
{
    // The panel itself is registered as well, so a patch can act on the whole panel; the two
    // private group frames stand for the trade-time and price-step boxes as a whole.
    table.add(WindowControl::AuctioneerPanel, this);
    table.add(WindowControl::Periods, cbPeriods);
    table.add(WindowControl::PeriodLengthCaption, m_lengthCaption);
    table.add(WindowControl::PeriodLengthPicker, dtpLengthPerodTime);
    table.add(WindowControl::PeriodLength, lbLengthPeriodTime);
    table.add(WindowControl::SetPeriod, btnSetPeriod);
    table.add(WindowControl::TradeTimeGroup, m_tradeBox);
    table.add(WindowControl::TradeTime, dtTradeTime);
    table.add(WindowControl::SetTradeTime, btnSetTradeTime);
    table.add(WindowControl::StartPeriod, btnStartPeriod);
    table.add(WindowControl::PausePeriod, btnPausePeriod);
    table.add(WindowControl::StopPeriod, btnStopPeriod);
    table.add(WindowControl::FixDeals, btnFixDeals);
    table.add(WindowControl::PriceStepGroup, m_stepBox);
    table.add(WindowControl::Suspend, pnSuspend);
    table.add(WindowControl::ActivateSession, pnActSession);
    table.add(WindowControl::CloseSession, pnCloseSession);
    table.add(WindowControl::DepositAdmission, RzChSpecAdmissionDeposit);
}

} // namespace terminal
