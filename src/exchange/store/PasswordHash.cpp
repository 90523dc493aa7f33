/*
 * Turns a password into the upper-case hex MD5 of its Windows-1251 bytes, and guards that digest
 * with libsodium Argon2id verifiers. md5Hex produces the digest. makeVerifier and checkVerifier
 * both pass the digest through normalised first, so surrounding whitespace or lower-case hex still
 * matches the upper-case form. Every libsodium call is gated by sodiumReady, which initialises the
 * library once per process. If initialisation failed, makeVerifier returns an empty array and
 * checkVerifier and needsRehash return false.
 */
#include "PasswordHash.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace exchange {

namespace {

bool sodiumReady()
{
    // A function-local static is initialised once, and C++11 makes that thread-safe, so
    // sodium_init runs on the first call only and every later call reuses its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Windows-1251 bytes 0x80..0xBF; 0 marks the one unassigned byte.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

QByteArray toCp1251(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // ASCII, including U+0000, goes out as the same single byte, so the table's 0 entry can
        // never be matched below.
        if (u < 0x80) {
            out.append(char(u));
        } else if (u >= 0x0410 && u <= 0x044F) { // А..я
            // Cyrillic А..я (U+0410..U+044F) is one contiguous run in both encodings, so an offset
            // gives bytes 0xC0..0xFF: U+0410 becomes 0xC0 and U+044F becomes 0xFF.
            out.append(char(0xC0 + (u - 0x0410)));
        } else {
            // Other characters are looked up in the 0x80..0xBF table, where index i stands for
            // byte 0x80 + i. A character found nowhere becomes '?', so different unmapped
            // characters give the same digest.
            char byte = '?';
            for (int i = 0; i < 64; ++i) {
                if (kCp1251High[i] == u) {
                    byte = char(0x80 + i);
                    break;
                }
            }
            out.append(byte);
        }
    }
    return out;
}

QByteArray normalised(const QString &md5hex)
{
    // Trimming and upper-casing make one digest always hash to the same bytes; hex digits all fit
    // Latin-1.
    return md5hex.trimmed().toUpper().toLatin1();
}

} // namespace

QString PasswordHash::md5Hex(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(toCp1251(password), QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray PasswordHash::makeVerifier(const QString &md5hex, bool light)
{
    if (!sodiumReady())
        return {};
    const QByteArray input = normalised(md5hex);
    // crypto_pwhash_str_alg writes a NUL-terminated string no longer than crypto_pwhash_STRBYTES
    // including the terminator, so QByteArray(out) stops at that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, input.constData(), static_cast<unsigned long long>(input.size()),
                              light ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              light ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QByteArray(out);
}

bool PasswordHash::checkVerifier(const QByteArray &verifier, const QString &md5hex)
{
    // A verifier that could not fit makeVerifier's output buffer (empty, or STRBYTES bytes or
    // longer) is refused before libsodium reads it.
    if (!sodiumReady() || verifier.isEmpty() || verifier.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    const QByteArray input = normalised(md5hex);
    // The verifier must be NUL-terminated for libsodium; QByteArray guarantees it.
    return crypto_pwhash_str_verify(verifier.constData(), input.constData(),
                                    static_cast<unsigned long long>(input.size()))
        == 0;
}

bool PasswordHash::needsRehash(const QByteArray &verifier)
{
    if (!sodiumReady())
        return false;
    // libsodium returns 0 when the verifier's encoded parameters match these interactive limits, 1
    // when they differ and -1 when the string is not a valid verifier. Both non-zero results read
    // as true, so a verifier made with light = true also reports true.
    return crypto_pwhash_str_needs_rehash(verifier.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0;
}

} // namespace exchange
