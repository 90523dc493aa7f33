#pragma once
// A client's address without its port ("203.0.113.5:40312" -> "203.0.113.5",
// "[2001:db8::1]:443" -> "2001:db8::1"): the port changes with every connection, so
// limits and holds per client go by this.

#include <QString>

namespace exchange {

inline QString peerAddress(const QString &peer)
{
    if (peer.startsWith(u'[')) {
        const int close = peer.indexOf(u']');
        return close > 0 ? peer.mid(1, close - 1) : peer;
    }
    const int colon = peer.lastIndexOf(u':');
    return colon > 0 && peer.indexOf(u':') == colon ? peer.left(colon) : peer;
}

} // namespace exchange
