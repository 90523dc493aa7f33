#pragma once
// Where the signature engine finds keys and services: the key-container folder
// (PKCS#12 files), the personal certificate folder (PEM or DER files), the local
// crypto service and the local ID-card service.

#include <QString>

namespace terminal {

struct SignatureSettings
{
    QString KeyFolder;         // default: <user data>/brontal/keys
    QString CertificateFolder; // default: <user data>/brontal/certs
    QString CryptoServer = QStringLiteral("127.0.0.1"); // dotted IPv4, no name resolution
    int CryptoPort = 49018;
    int CryptoSendTimeOut = 300;   // seconds
    int CryptoReciveTimeOut = 600; // seconds
    // Bound of each wait while the certificate list is gathered: the service is local
    // and answers a list at once; the long time-outs are for signing, while a PIN is typed.
    int CryptoListTimeOut = 10; // seconds
    QString IdCardReaderURL = QStringLiteral("http://127.0.0.1:8084/sign_kta_cms");

    SignatureSettings();
};

// Section "Signature" of the program's settings file (keys KeyFolder,
// CertificateFolder, CryptoServer, CryptoPort, CryptoSendTimeOut,
// CryptoReciveTimeOut, CryptoListTimeOut, IdCardReaderURL); missing keys keep the
// defaults.
SignatureSettings LoadSignatureSettings(const QString &iniPath);

} // namespace terminal
