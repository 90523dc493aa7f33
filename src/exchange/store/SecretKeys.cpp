#include "SecretKeys.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sodium.h>

namespace exchange {

QString SecretKeys::newKey()
{
    // randombytes_buf works without sodium_init (it falls back to the system source),
    // but initialising picks the best one.
    static const bool ready = sodium_init() >= 0;
    Q_UNUSED(ready)
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString SecretKeys::hashOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace exchange
