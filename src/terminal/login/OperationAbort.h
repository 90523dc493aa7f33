#pragma once
// Lets another thread end a blocking signing call: socket loops poll the flag, and
// an HTTP transfer in flight is ended through the hook its owner sets.

#include <atomic>
#include <functional>
#include <mutex>

namespace terminal {

class OperationAbort
{
public:
    void abort()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
        if (m_hook)
            m_hook();
    }
    bool isAborted() const { return m_aborted; }

    // `hook` runs on abort() while it is set (at once when already aborted); an empty
    // function clears it.
    void setHook(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
        if (m_aborted && m_hook)
            m_hook();
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_aborted{false};
    std::function<void()> m_hook;
};

} // namespace terminal
