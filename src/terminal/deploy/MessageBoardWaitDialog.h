#pragma once
// The notice board's waiting window: shown modally while the notices are fetched.
// Closes with OK when they arrived (response()), with Cancel after a failure, which
// it has shown in a message box.

#include "MessageBoardFetch.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace terminal {

class NetworkWorker;

class MessageBoardWaitDialog : public QDialog
{
    Q_OBJECT
public:
    MessageBoardWaitDialog(NetworkWorker &worker, const MessageBoardInput &input, QWidget *parent = nullptr);
    ~MessageBoardWaitDialog() override;

    QString response() const { return FResponse; }
    bool InProcess() const { return m_inProcess; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SendData(const QString &response);
    void SendError(const QString &message, int errorCode);

    NetworkWorker &m_worker;
    MessageBoardInput m_input;
    QString FResponse;
    bool m_inProcess = false;
    bool m_started = false;
    QPointer<MessageBoardFetch> m_thread;
    QLabel *lbBackgroundMessage = nullptr;
};

} // namespace terminal
