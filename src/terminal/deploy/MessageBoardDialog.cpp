/*
 * Builds the board window: a read-only, unfocusable memo that wraps at its width and always shows
 * a vertical scroll bar, above a centred Close button.
 */
#include "MessageBoardDialog.h"

#include "MessageBoardTexts.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace terminal {

MessageBoardDialog::MessageBoardDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMessageBoard"));
    setWindowTitle(messageboardtext::designCaption());
    resize(480, 360);
    memNotices = new QPlainTextEdit(this);
    memNotices->setObjectName(QStringLiteral("memNotices"));
    memNotices->setReadOnly(true);
    memNotices->setFont(QFont(QStringLiteral("Tahoma"), 10));
    memNotices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memNotices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memNotices->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memNotices->setFocusPolicy(Qt::NoFocus);
    btnClose = new QPushButton(messageboardtext::close(), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Close rejects, so exec() returns Rejected, and MessageBoard ignores that result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    // Stretch 1 gives the memo all the extra height when the window grows.
    layout->addWidget(memNotices, 1);
    layout->addLayout(buttons);
}

void MessageBoardDialog::setNotices(const QString &text)
{
    QString plain = text;
    // MessageBoardNotices turns each LF into two CR LF pairs; folding them back here gives "a\nb"
    // -> "a\n\nb", one empty line between notices.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memNotices->setPlainText(plain);
}

} // namespace terminal
