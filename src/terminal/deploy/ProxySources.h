#pragma once
// Where proxy discovery looks on this machine. The real sources read the desktop
// and the environment (SystemProxySources); tests give fixture folders instead.

#include <QString>

namespace terminal {

class ProxySources
{
public:
    virtual ~ProxySources() = default;

    // The system's proxy as "host:port", empty when none is set.
    virtual QString systemProxy() const = 0;
    // The program that opens ".htm" files: its full path when it could be found,
    // otherwise the desktop's name for it; empty when unknown.
    virtual QString defaultBrowserProgram() const = 0;
    // The user's home folder; browser settings are read below it.
    virtual QString homeDir() const = 0;
};

} // namespace terminal
