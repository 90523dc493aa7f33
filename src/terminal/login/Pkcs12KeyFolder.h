#pragma once
// Key containers of this platform: PKCS#12 files in the user's key folder, one
// container per file, opened with the key-container password (read as UTF-8, as
// PKCS#12 defines its passwords in Unicode). A container's fully qualified name is
// its file's absolute path, its name the file name without extension. Certificates
// of the personal store are PEM or DER files in the user's certificate folder.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct evp_pkey_st;

namespace terminal {

class Pkcs12KeyFolder
{
public:
    // A provider type above the standard ones, and the provider's name.
    static constexpr quint32 kProviderType = 100;
    static QString providerName() { return QStringLiteral("Brontal PKCS#12 Key Folder Provider"); }

    // The PKCS#12 files (".p12", ".pfx") of `folder`, sorted by name; none when the
    // folder does not exist.
    static QStringList containers(const QString &folder);
    static QString containerName(const QString &file);

    // What a container shows without its password: a certificate kept in the clear
    // (any certificate when it opens with an empty password) and the public key (DER
    // SubjectPublicKeyInfo) of its key where it can be known. False when the file is
    // no readable PKCS#12.
    struct PublicPart
    {
        QByteArray certificate; // DER, empty when none can be read
        QByteArray publicKey;   // DER, empty when unknown
        bool passwordProtected = false; // does not open with the empty password
    };
    static bool readPublic(const QString &file, PublicPart *part);

    using Key = std::shared_ptr<evp_pkey_st>;
    // The container's private key. Throws CryptoError: NTE_BAD_KEYSET when the file
    // is missing or unreadable, SCARD_W_WRONG_CHV for a wrong password, NTE_NO_KEY when
    // it holds no key.
    static Key openKey(const QString &file, const QString &password);

    // Certificates (DER) of the store folder's files, each file PEM (one or more
    // certificates) or DER. Unreadable files are skipped.
    static QVector<QByteArray> storeCertificates(const QString &folder);
    // DER SubjectPublicKeyInfo of a certificate; empty when it is none.
    static QByteArray publicKeyOf(const QByteArray &certificate);
};

} // namespace terminal
