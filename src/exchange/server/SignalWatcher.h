#pragma once
// Turns SIGINT/SIGTERM (Ctrl+C/close on Windows) into a Qt signal delivered on the
// event loop, so the server can stop cleanly instead of dying mid-request, and SIGHUP
// (not on Windows) into a request to reload. One instance per process.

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
    void reloadRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace exchange
