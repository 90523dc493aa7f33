#pragma once
// The path-service addresses the path loader tries, by address-list type. The built-in
// lists and the support mailbox are deployment settings compiled into this unit.

#include "app/Settings.h"

#include <QString>
#include <QStringList>

namespace terminal {

class PathLoaderURLs
{
public:
    // The built-in list of plDefault or plLocal (plCustom has none of its own).
    static QStringList builtIn(PathLoaderUrlType type);
    // The list an attempt walks: the built-in one, or for plCustom the custom lines
    // (the plDefault list when they are all blank).
    static QStringList select(PathLoaderUrlType type, const QStringList &custom);
    // The service endpoint of one address: trimmed, then "/soap/IPathLoaderSrv".
    static QString endpoint(const QString &address);
    // The exchange's support mailbox, e.g. "support@example.com".
    static QString supportMail();
};

} // namespace terminal
