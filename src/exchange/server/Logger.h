#pragma once
// The exchange's log: one line per event on stderr, filtered by level, as plain text, as
// one JSON object per line, or with the priority prefixes journald reads (sd-daemon(3)).
// Callers must never pass request bodies, passwords, hashes or keys.

#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

namespace exchange {

class Logger
{
public:
    enum class Level { Error, Warn, Info, Debug };
    enum class Format { Text, Json, Journald };
    // Named values an event carries besides its message ("op", "login", "request_id").
    using Fields = QVector<QPair<QString, QString>>;

    static void setLevel(Level level);
    static Level level();
    static bool isEnabled(Level level);
    // "error", "warn" ("warning"), "info", "debug"; false when unknown.
    static bool parseLevel(const QString &text, Level *level);
    static void setFormat(Format format);
    // "text", "json", "journald"; false when unknown.
    static bool parseFormat(const QString &text, Format *format);

    static void write(Level level, const QString &message, const Fields &fields = {});
    static void error(const QString &message) { write(Level::Error, message); }
    static void warn(const QString &message) { write(Level::Warn, message); }
    static void info(const QString &message) { write(Level::Info, message); }
    static void debug(const QString &message) { write(Level::Debug, message); }

    // Tests capture the formatted lines here instead of stderr; an empty sink restores stderr.
    using Sink = std::function<void(const QString &line)>;
    static void setSink(Sink sink);
};

} // namespace exchange
