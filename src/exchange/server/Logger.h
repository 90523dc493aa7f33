#pragma once
// The exchange's log: one line per event on stderr, filtered by level.
// Callers must never pass request bodies, passwords, hashes or keys.

#include <QString>

#include <functional>

namespace exchange {

class Logger
{
public:
    enum class Level { Error, Warn, Info, Debug };

    static void setLevel(Level level);
    static Level level();
    static bool isEnabled(Level level);
    // "error", "warn" ("warning"), "info", "debug"; false when unknown.
    static bool parseLevel(const QString &text, Level *level);

    static void write(Level level, const QString &message);
    static void error(const QString &message) { write(Level::Error, message); }
    static void warn(const QString &message) { write(Level::Warn, message); }
    static void info(const QString &message) { write(Level::Info, message); }
    static void debug(const QString &message) { write(Level::Debug, message); }

    // Tests capture the formatted lines here instead of stderr; an empty sink restores stderr.
    using Sink = std::function<void(const QString &line)>;
    static void setSink(Sink sink);
};

} // namespace exchange
