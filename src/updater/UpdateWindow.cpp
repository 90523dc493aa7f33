/*
 * Implements UpdateView on a widget so that a worker thread can drive it. status posts a queued
 * call to showStatus. ask runs askHere on the GUI thread and blocks the caller until the user
 * answers. The close button stays hidden until showFailure, and closeEvent uses its visibility to
 * refuse closing while the run is going.
 */
#include "UpdateWindow.h"

#include "UpdaterTexts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace updater {

UpdateWindow::UpdateWindow(QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_close(new QPushButton(texts::Close, this))
{
    setWindowTitle(texts::Title);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(420);
    // A 0..0 range shows a busy indicator until a total is known.
    m_progress->setRange(0, 0);
    m_close->hide();
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addWidget(m_close, 0, Qt::AlignRight);
}

void UpdateWindow::status(const QString &text, qint64 done, qint64 total)
{
    // Queued even from the GUI thread, so texts appear in the order they were posted.
    QMetaObject::invokeMethod(this, "showStatus", Qt::QueuedConnection, Q_ARG(QString, text), Q_ARG(qint64, done),
                              Q_ARG(qint64, total));
}

bool UpdateWindow::ask(const QString &question)
{
    // On the GUI thread a blocking queued call would wait on itself, so askHere is called
    // directly.
    if (QThread::currentThread() == thread())
        return askHere(question);
    bool yes = false;
    QMetaObject::invokeMethod(this, "askHere", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, yes),
                              Q_ARG(QString, question));
    return yes;
}

void UpdateWindow::showStatus(const QString &text, qint64 done, qint64 total)
{
    m_text->setText(text);
    // The bar counts kilobytes: an int holds a package of any size we accept.
    if (total > 0) {
        m_progress->setRange(0, int(total / 1024));
        // done is clamped to total so the bar never passes full. Example: total 4096000 gives
        // range 4000, and done 4200000 shows 4000.
        m_progress->setValue(int(qMin(done, total) / 1024));
    } else {
        m_progress->setRange(0, 0);
    }
}

bool UpdateWindow::askHere(const QString &question)
{
    return QMessageBox::question(this, texts::Title, question) == QMessageBox::Yes;
}

// Closing half-way would leave the run going unseen: the window closes once it ended.
void UpdateWindow::closeEvent(QCloseEvent *event)
{
    if (m_close->isHidden())
        event->ignore();
    else
        event->accept();
}

void UpdateWindow::showFailure(const QString &text)
{
    m_text->setText(text + texts::OldVersionKept);
    m_progress->hide();
    m_close->show();
    m_close->setFocus();
}

} // namespace updater
