#pragma once
// Session keys and one-time keys: random, and stored only as their SHA-256 so that a
// copy of the database opens no session.

#include <QString>

namespace exchange {

class SecretKeys
{
public:
    // 256 random bits as 64 upper-case hex digits.
    static QString newKey();

    // What the database keeps of a key: SHA-256 of its UTF-8 text, lower-case hex.
    static QString hashOf(const QString &key);
};

} // namespace exchange
