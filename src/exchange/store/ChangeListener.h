#pragma once
// PostgreSQL: one connection of its own LISTENs for the changes every instance's commits
// announce and hands them on in batches, each with a data version that includes every
// change of the batch (read after they arrived). Reconnects when the connection is lost.

#include "ChangeNotes.h"
#include "Database.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace exchange {

class ChangeListener
{
public:
    struct Events
    {
        // Listening from `version` on: every change after it will come in a batch.
        std::function<void(qint64 version)> listening;
        std::function<void(const ChangeBatch &)> changes;
        // The connection is lost: changes may go unseen until `listening` again.
        std::function<void()> lost;
    };

    ChangeListener(const PgConnectInfo &info, Events events);
    ~ChangeListener(); // stops
    ChangeListener(const ChangeListener &) = delete;
    ChangeListener &operator=(const ChangeListener &) = delete;

    void start();
    void stop();

    // libpq's connection string of `info`, values quoted.
    static QByteArray connectionString(const PgConnectInfo &info);

private:
    void run();

    QByteArray m_conninfo;
    Events m_events;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace exchange
