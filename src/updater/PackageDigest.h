#pragma once
// The SHA-256 digest an exchange publishes beside a package ("<package>.sha256", the
// line sha256sum writes) and the check of a downloaded file against it.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace updater {

// The 32 digest bytes of `text`: 64 hex digits, optionally followed by the file name
// (sha256sum's " " or " *" form), which must then be `fileName`. Empty when it is
// anything else.
QByteArray parseDigest(const QByteArray &text, const QString &fileName);

// SHA-256 of the device's remaining bytes; empty on a read error.
QByteArray sha256Of(QIODevice *device);

} // namespace updater
