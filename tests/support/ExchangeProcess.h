#pragma once
// A real brontal-exchange for tests: started on 127.0.0.1 with a free port and a
// fresh database (a SQLite file in a temporary folder, or a database on the test
// PostgreSQL server, see TestDatabases), stopped (or killed) on demand.

#include "TestDatabases.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ExchangeProcess
{
public:
    struct Options
    {
        bool demo = true;
        bool testClock = true;
        QString dbPath;          // a SQLite file to use
        QString dbUrl;           // any database URL (another process's, to restart on it)
        QStringList extraArgs;
    };

    ExchangeProcess();
    ~ExchangeProcess();

    // Starts and waits until it listens; false (with errorText()) otherwise.
    bool start(const Options &options);
    bool start() { return start(Options()); }
    void stop();     // SIGTERM and wait
    void kill();     // SIGKILL, as a crash would
    void terminate(); // SIGTERM, not waiting
    // Waits for the process to end; its exit code, -1 when it did not end normally in time.
    int waitForExit(int ms);
    bool isRunning() const;
    qint64 pid() const { return m_process.processId(); }

    QString baseUrl() const { return m_baseUrl; } // "http://127.0.0.1:port"
    QString metricsUrl() const { return m_metricsUrl; } // with --metrics-listen, else empty
    QString dbPath() const { return m_dbPath; } // empty unless SQLite
    QString dbUrl() const { return m_dbUrl; }
    QString demoKeys() const { return m_demoKeys; } // where the demo's keys and authority are
    QString errorText() const { return m_error; }
    QByteArray output() const { return m_output; }

    // Moves the server's clock (needs the test clock option).
    bool advanceClock(qint64 ms);

    static QString binaryPath();

private:
    QTemporaryDir m_dir;
    TestDatabases m_dbs;
    QString m_dbUrl;
    QString m_demoKeys;
    QProcess m_process;
    QString m_baseUrl;
    QString m_metricsUrl;
    QString m_dbPath;
    QString m_error;
    QByteArray m_output;
};
