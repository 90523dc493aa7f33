/*
 * Builds the signature settings. The defaults lie under the user's writable data folder, and
 * section Signature of a settings file can then override them.
 */
#include "SignatureSettings.h"

#include "app/IniFile.h"

#include <QStandardPaths>

namespace terminal {

namespace {

QString userDataFolder(const QString &sub)
{
    // For example, sub "keys" gives <generic data location>/brontal/keys; the folder is not
    // created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brontal/") + sub;
}

} // namespace

SignatureSettings::SignatureSettings()
    : KeyFolder(userDataFolder(QStringLiteral("keys"))), CertificateFolder(userDataFolder(QStringLiteral("certs")))
{
}

SignatureSettings LoadSignatureSettings(const QString &iniPath)
{
    SignatureSettings s;
    const IniFile ini(iniPath);
    // A missing file returns the defaults unchanged.
    if (!ini.exists())
        return s;
    const QString section = QStringLiteral("Signature");
    // Each key is read with the current value as its fallback, so an absent key keeps its default.
    s.KeyFolder = ini.readString(section, QStringLiteral("KeyFolder"), s.KeyFolder);
    s.CertificateFolder = ini.readString(section, QStringLiteral("CertificateFolder"), s.CertificateFolder);
    s.CryptoServer = ini.readString(section, QStringLiteral("CryptoServer"), s.CryptoServer);
    s.CryptoPort = ini.readInteger(section, QStringLiteral("CryptoPort"), s.CryptoPort);
    s.CryptoSendTimeOut = ini.readInteger(section, QStringLiteral("CryptoSendTimeOut"), s.CryptoSendTimeOut);
    s.CryptoReciveTimeOut = ini.readInteger(section, QStringLiteral("CryptoReciveTimeOut"), s.CryptoReciveTimeOut);
    s.CryptoListTimeOut = ini.readInteger(section, QStringLiteral("CryptoListTimeOut"), s.CryptoListTimeOut);
    s.IdCardReaderURL = ini.readString(section, QStringLiteral("IdCardReaderURL"), s.IdCardReaderURL);
    return s;
}

} // namespace terminal
