/*
 * Reads a one-line sha256sum-style digest into its 32 raw bytes, and hashes a device's remaining
 * bytes in 64 KiB chunks. The two results are plain byte arrays, so a caller compares them with
 * !=.
 */
#include "PackageDigest.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QList>

#include <cctype>

namespace updater {

QByteArray parseDigest(const QByteArray &text, const QString &fileName)
{
    if (text.size() > 4096)
        return {};
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // Trimming first lets a trailing newline through, but any second line makes the text invalid.
    if (lines.size() != 1)
        return {};
    const QByteArray line = lines.first().trimmed();
    const int space = line.indexOf(' ');
    const QByteArray hex = space < 0 ? line : line.left(space);
    if (hex.size() != 64)
        return {};
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    if (space >= 0) {
        QByteArray name = line.mid(space + 1);
        // Drops the one separator that sha256sum puts before the name: "hex  name" (text mode) and
        // "hex *name" (binary mode) both leave just "name".
        if (name.startsWith(' ') || name.startsWith('*'))
            name.remove(0, 1);
        if (QString::fromUtf8(name) != fileName)
            return {};
    }
    return QByteArray::fromHex(hex);
}

QByteArray sha256Of(QIODevice *device)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device->read(chunk.data(), chunk.size());
        // A read error gives an empty array, which never equals a 32-byte digest.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(chunk.constData(), int(n));
    }
    return hash.result();
}

} // namespace updater
