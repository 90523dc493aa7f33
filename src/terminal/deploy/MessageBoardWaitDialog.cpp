/*
 * Frameless fixed-size waiting window that starts its MessageBoardFetch on first show and closes
 * itself from the fetch's callbacks.
 */
#include "MessageBoardWaitDialog.h"

#include "MessageBoardTexts.h"
#include "service/MessageBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

MessageBoardWaitDialog::MessageBoardWaitDialog(NetworkWorker &worker, const MessageBoardInput &input,
                                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_worker(worker), m_input(input)
{
    setObjectName(QStringLiteral("fmBackground"));
    setFixedSize(413, 98);
    lbBackgroundMessage = new QLabel(messageboardtext::waiting(), this);
    lbBackgroundMessage->setObjectName(QStringLiteral("lbBackgroundMessage"));
    lbBackgroundMessage->setAlignment(Qt::AlignCenter);
    lbBackgroundMessage->setFont(QFont(QStringLiteral("Tahoma"), 10));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbBackgroundMessage);
}

MessageBoardWaitDialog::~MessageBoardWaitDialog()
{
    if (m_thread)
        m_thread->cancel();
}

void MessageBoardWaitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent fires on every show; m_started keeps it to one request.
    if (m_started)
        return;
    m_started = true;
    m_inProcess = true;
    // The fetch is a child of the dialog and watched through QPointer, so the destructor cancels
    // it only while it still exists.
    m_thread = new MessageBoardFetch(
        m_worker, [this](const QString &message, int code) { SendError(message, code); },
        [this](const QString &response) { SendData(response); }, [this] { return m_input; }, this);
    m_thread->start();
}

void MessageBoardWaitDialog::SendData(const QString &response)
{
    m_inProcess = false;
    FResponse = response;
    accept();
}

void MessageBoardWaitDialog::SendError(const QString &message, int errorCode)
{
    m_inProcess = false;
    // Only HTTP statuses get a prefix: 404 gives "(404) text", while -1 and 0 show the message
    // alone.
    const QString text = errorCode > 0 ? QStringLiteral("(%1) ").arg(errorCode) + message : message;
    MessageBox::information(this, text, windowTitle());
    // The base reject is called directly, because the fetch has already reported and there is
    // nothing to cancel.
    QDialog::reject();
}

void MessageBoardWaitDialog::reject()
{
    // Escape or a window close reaches here; cancelling first means a late answer reports nothing.
    if (m_thread)
        m_thread->cancel();
    m_inProcess = false;
    QDialog::reject();
}

} // namespace terminal
