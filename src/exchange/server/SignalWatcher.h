#pragma once
// Turns SIGINT/SIGTERM (Ctrl+C/close on Windows) into a Qt signal delivered on the
// event loop, so the server can stop cleanly instead of dying mid-request.
// One instance per process.

#include <QObject>

class QSocketNotifier;

namespace exchange {

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    bool install(QString *error);

signals:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace exchange
