#include "Logger.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace exchange {

namespace {

struct LogState
{
    std::atomic<int> level{int(Logger::Level::Info)};
    std::mutex mutex; // whole lines, never interleaved between worker threads
    Logger::Sink sink;
};

LogState &state()
{
    static LogState s;
    return s;
}

const char *levelName(Logger::Level level)
{
    switch (level) {
    case Logger::Level::Error:
        return "error";
    case Logger::Level::Warn:
        return "warn";
    case Logger::Level::Info:
        return "info";
    case Logger::Level::Debug:
        break;
    }
    return "debug";
}

} // namespace

void Logger::setLevel(Level level)
{
    state().level = int(level);
}

Logger::Level Logger::level()
{
    return Level(state().level.load());
}

bool Logger::isEnabled(Level level)
{
    return int(level) <= state().level.load();
}

bool Logger::parseLevel(const QString &text, Level *level)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("error"))
        *level = Level::Error;
    else if (t == QLatin1String("warn") || t == QLatin1String("warning"))
        *level = Level::Warn;
    else if (t == QLatin1String("info"))
        *level = Level::Info;
    else if (t == QLatin1String("debug"))
        *level = Level::Debug;
    else
        return false;
    return true;
}

void Logger::write(Level level, const QString &message)
{
    if (!isEnabled(level))
        return;
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + QLatin1String(levelName(level))
        + u' ' + message;
    // One event, one line: a stray line break must not forge another entry.
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink) {
        s.sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void Logger::setSink(Sink sink)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

} // namespace exchange
