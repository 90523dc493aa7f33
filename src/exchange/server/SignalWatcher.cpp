/*
 * Turns termination and reload signals into Qt signals emitted on the event loop. On POSIX the
 * handler writes one byte per signal into a nonblocking socket pair: 'H' for SIGHUP, 'T'
 * otherwise. A socket notifier on the read end drains the pair and emits reloadRequested and/or
 * terminationRequested at most once per wake-up. On Windows the console handler queues
 * terminationRequested. A second install is refused through the global instance pointer. The
 * destructor restores default handling only for the instance that installed.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace exchange {

namespace {

// Set by a successful install and cleared by that instance's destructor.
SignalWatcher *g_instance = nullptr;

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    if (SignalWatcher *w = g_instance)
        QMetaObject::invokeMethod(w, &SignalWatcher::terminationRequested, Qt::QueuedConnection);
    // TRUE tells Windows the event is handled, so default console handling does not run.
    return TRUE;
}
#else
int g_pipe[2] = {-1, -1};

// Only async-signal-safe calls here: the event loop does the rest.
void onSignal(int signal)
{
    const int saved = errno;
    const char byte = signal == SIGHUP ? 'H' : 'T';
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    // errno is restored because the interrupted code may be about to read it.
    errno = saved;
}
#endif

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{ }

SignalWatcher::~SignalWatcher()
{
    // A watcher that never installed, or failed to, leaves the handlers and the pipe alone.
    if (g_instance != this)
        return;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    struct sigaction sa
    {
    };
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Default handling is restored before the pipe closes, so no handler writes to a closed
    // descriptor.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
    g_instance = nullptr;
}

bool SignalWatcher::install(QString *error)
{
    if (g_instance) {
        *error = QStringLiteral("signals are already watched");
        return false;
    }
#ifdef Q_OS_WIN
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        *error = QStringLiteral("SetConsoleCtrlHandler failed");
        return false;
    }
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        bool stop = false, reload = false;
        // Several signals may be pending at one wake-up. All are read, and reload is emitted
        // before termination.
        for (ssize_t n; (n = ::read(g_pipe[0], buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < n; ++i)
                (buffer[i] == 'H' ? reload : stop) = true;
        }
        if (reload)
            emit reloadRequested();
        if (stop)
            emit terminationRequested();
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
#endif
    g_instance = this;
    return true;
}

} // namespace exchange
