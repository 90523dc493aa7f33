#pragma once
// Password verifiers. The terminal never sends a password, only the MD5 digest of it
// (32 upper-case hex digits); the exchange keeps just a salted Argon2id verifier of
// that digest.

#include <QByteArray>
#include <QString>

namespace exchange {

class PasswordHash
{
public:
    // The digest the terminal sends: MD5 of the password in the Windows Cyrillic code
    // page (characters it lacks become '?'), as 32 upper-case hex digits.
    static QString md5Hex(const QString &password);

    // Argon2id verifier (libsodium string form, salt included). Empty on failure
    // (out of memory). `light`: libsodium's least cost, for load-test accounts whose
    // password is public anyway (thousands of logins would otherwise take minutes).
    static QByteArray makeVerifier(const QString &md5hex, bool light = false);

    // Case of the hex digits does not matter.
    static bool checkVerifier(const QByteArray &verifier, const QString &md5hex);

    // True when the verifier was made with weaker parameters than makeVerifier uses now.
    static bool needsRehash(const QByteArray &verifier);
};

} // namespace exchange
