#pragma once
// The updater's small window: what is happening, a progress bar, and the failure with
// a close button.

#include "UpdateRun.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace updater {

class UpdateWindow : public QWidget, public UpdateView
{
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget *parent = nullptr);

    // UpdateView, callable from any thread.
    void status(const QString &text, qint64 done = 0, qint64 total = 0) override;
    bool ask(const QString &question) override;

public slots:
    void showFailure(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void showStatus(const QString &text, qint64 done, qint64 total);
    bool askHere(const QString &question);

private:
    QLabel *m_text;
    QProgressBar *m_progress;
    QPushButton *m_close;
};

} // namespace updater
