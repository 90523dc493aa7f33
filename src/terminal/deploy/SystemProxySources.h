#pragma once
// Proxy sources of a Linux desktop: http_proxy/https_proxy or the desktop's proxy as
// Qt reads it, and the desktop's handler for HTML files (xdg-mime).

#include "ProxySources.h"

namespace terminal {

class SystemProxySources : public ProxySources
{
public:
    QString systemProxy() const override;
    QString defaultBrowserProgram() const override;
    QString homeDir() const override;

    // The program a desktop entry starts (its Exec line), resolved to a full path;
    // empty when the entry or the program cannot be found.
    static QString programOfDesktopEntry(const QString &desktopFile);
};

} // namespace terminal
