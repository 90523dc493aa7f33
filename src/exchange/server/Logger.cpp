/*
 * Keeps process-wide log settings in one lazily built state object and turns each event into a
 * single line in one of three formats. write tests the level without locking and formats the line
 * outside the lock. Under the mutex it then hands the line to the test sink if one is set, or else
 * writes it with a newline to stderr and flushes. Level and format are atomics, so they may change
 * while other threads log. Replacing the sink takes the same mutex as writing.
 */
#include "Logger.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace exchange {

namespace {

// State shared by all the static Logger functions; level starts at Info and format at Text until
// set.
struct LogState
{
    std::atomic<int> level{int(Logger::Level::Info)};
    std::atomic<int> format{int(Logger::Format::Text)};
    std::mutex mutex; // whole lines, never interleaved between worker threads
    Logger::Sink sink;
};

LogState &state()
{
    // Function-local static: built on first use, once, even when several threads log first at the
    // same time.
    static LogState s;
    return s;
}

// Debug falls through to the final return, so any other value is also named debug.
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

// sd-daemon(3): the syslog priority in angle brackets, read by journald from stderr.
int journalPriority(Logger::Level level)
{
    // Error 3, Warn 4, Info 6 and Debug 7 are the syslog priorities err, warning, info and debug;
    // 5 is not produced.
    switch (level) {
    case Logger::Level::Error:
        return 3;
    case Logger::Level::Warn:
        return 4;
    case Logger::Level::Info:
        return 6;
    case Logger::Level::Debug:
        break;
    }
    return 7;
}

// key=value, the value quoted when a blank, quote or '=' would make it ambiguous.
QString textFields(const Logger::Fields &fields)
{
    QString out;
    for (const auto &f : fields) {
        QString value = f.second;
        // Backslashes are doubled before quotes are escaped, so the added escapes are not
        // themselves doubled: C:\x becomes "C:\\x" and a"b becomes "a\"b". An empty value is
        // written as a pair of quotes, so the key never stands bare.
        if (value.isEmpty() || value.contains(u' ') || value.contains(u'"') || value.contains(u'=')
            || value.contains(u'\\')) {
            value.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
            value = u'"' + value + u'"';
        }
        // Each field starts with a space, so the result can be appended straight after the
        // message.
        out += u' ' + f.first + u'=' + value;
    }
    return out;
}

QString formatLine(Logger::Format format, Logger::Level level, const QString &message, const Logger::Fields &fields)
{
    QString line;
    switch (format) {
    case Logger::Format::Json: {
        // JSON time is UTC, while the Text format below uses local time.
        QJsonObject o{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                      {QStringLiteral("level"), QLatin1String(levelName(level))},
                      {QStringLiteral("message"), message}};
        // Fields nest under one object. QJsonObject::insert replaces, so a repeated key keeps only
        // its last value.
        if (!fields.isEmpty()) {
            QJsonObject f;
            for (const auto &field : fields)
                f.insert(field.first, field.second);
            o.insert(QStringLiteral("fields"), f);
        }
        // Compact JSON escapes line breaks: one event stays one line.
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    case Logger::Format::Journald:
        // No timestamp or level name: the <n> prefix carries the priority.
        line = u'<' + QString::number(journalPriority(level)) + u'>' + message + textFields(fields);
        break;
    case Logger::Format::Text:
        line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + QLatin1String(levelName(level))
               + u' ' + message + textFields(fields);
        break;
    }
    // One event, one line: a stray line break must not forge another entry.
    return line.replace(u'\n', u' ').replace(u'\r', u' ');
}

} // namespace

void Logger::setFormat(Format format)
{
    state().format = int(format);
}

bool Logger::parseFormat(const QString &text, Format *format)
{
    // Case and surrounding blanks are ignored. *format is left untouched when the text is unknown;
    // parseLevel follows the same rule.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("text"))
        *format = Format::Text;
    else if (t == QLatin1String("json"))
        *format = Format::Json;
    else if (t == QLatin1String("journald"))
        *format = Format::Journald;
    else
        return false;
    return true;
}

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
    // Levels are ordered Error, Warn, Info, Debug (0 to 3). With Info (2) set, Debug (3) is
    // dropped and Warn (1) passes.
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

void Logger::write(Level level, const QString &message, const Fields &fields)
{
    if (!isEnabled(level))
        return;
    LogState &s = state();
    // Formatting happens before the lock so the critical section only covers output. Timestamps
    // are therefore taken before any wait, and lines from different threads can come out slightly
    // out of time order.
    const QString line = formatLine(Format(s.format.load()), level, message, fields);
    std::lock_guard<std::mutex> lock(s.mutex);
    // The sink gets the line without a trailing newline; only stderr gets one appended.
    if (s.sink) {
        s.sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    // Flushed on every line so it is out before a crash or exit.
    std::fflush(stderr);
}

void Logger::setSink(Sink sink)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaced under the write mutex, so a write in progress finishes with the old sink.
    s.sink = std::move(sink);
}

} // namespace exchange
