/*
 * A fixed-size chooser over a SessionChoice: the constructor builds a bold caption and a wide
 * combo, a sunken separator and two buttons, then fills the combo once and fixes the size.
 * "Выбрать" passes the combo's current index to the choice and accepts only when the choice
 * agrees, so a refused pick leaves the dialog open for another try; "Отмена" rejects. The dialog
 * holds the choice by reference, so the choice must outlive it.
 */
#include "SessionDialog.h"

#include "SessionChoice.h"
#include "common/ui/ControlBinding.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace terminal {

SessionDialog::SessionDialog(SessionChoice &choice, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_choice(choice)
{
    setObjectName(QStringLiteral("SessionDialog"));
    setWindowTitle(QStringLiteral("Выбор торговой сессии"));
    // At start-up no other window of the program is on screen: the chooser is its own
    // top-level window with its own task-bar entry.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 8);
    v->setSpacing(6);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Сессия"), this);
    caption->setObjectName(QStringLiteral("lbSession"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // The effect draws a white, unblurred copy of the caption one pixel down and right behind it,
    // which reads as an engraved edge on the grey gradient.
    auto *shadow = new QGraphicsDropShadowEffect(caption);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    shadow->setColor(QColor(255, 255, 255, 200));
    caption->setGraphicsEffect(shadow);
    row->addWidget(caption);
    m_sessions = new QComboBox(this);
    m_sessions->setObjectName(QStringLiteral("cbSessions"));
    // The combo's 440 pixels plus the caption and margins are what the 522-pixel minimum width
    // below is built around.
    m_sessions->setFixedWidth(440);
    row->addWidget(m_sessions, 1);
    v->addLayout(row);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    v->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *input = new QPushButton(QStringLiteral(" Выбрать "), this);
    input->setObjectName(QStringLiteral("btnInput"));
    input->setDefault(true);
    auto *exit = new QPushButton(QStringLiteral("Отмена"), this);
    exit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(input);
    buttons->addWidget(exit);
    v->addLayout(buttons);

    connect(input, &QPushButton::clicked, this, &SessionDialog::btnInputClick);
    connect(exit, &QPushButton::clicked, this, &SessionDialog::btnExitClick);
    // The combo is filled before the size is fixed, so the size hint already counts its loaded
    // items.
    fill();
    // Each side is the larger of the hint and a floor: a hint of 500 by 70, for example, gives a
    // fixed 522 by 80, and a wider hint is kept as it is.
    setFixedSize(qMax(522, sizeHint().width()), qMax(80, sizeHint().height()));
}

void SessionDialog::fill()
{
    binding::applyComboContent(m_sessions, m_choice.cbSessions());
}

void SessionDialog::btnInputClick()
{
    // An empty combo gives index -1, and the choice still decides; only a true answer closes the
    // dialog with accept, so exec reports Accepted only then.
    if (m_choice.btnInputClick(m_sessions->currentIndex()))
        accept();
}

void SessionDialog::btnExitClick()
{
    reject();
}

void SessionDialog::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0xe8, 0xe8, 0xe8));
    g.setColorAt(1, QColor(0x9c, 0x9c, 0x9c));
    p.fillRect(rect(), g);
    // The gradient goes down first and the base class paints after it, so whatever QDialog draws
    // lands on top of the grey, light at the top left and darker at the bottom right.
    QDialog::paintEvent(event);
}

} // namespace terminal
