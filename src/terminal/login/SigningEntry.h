#pragma once
// One signing entry offered to the user: a key container with its certificate, or a
// certificate held by the local crypto service (provider type kCryptoServiceProvider).

#include <QByteArray>
#include <QString>

namespace terminal {

inline constexpr quint32 kCryptoServiceProvider = 99999;
inline constexpr quint32 kIdCardProviderType = 424;

// The certificate an entry signs with.
struct CertificateEncoding
{
    bool IsAvailable = false;
    QString CertName;
    QByteArray CertEncodedData; // DER
};

class SigningEntry
{
public:
    QString FContainerName; // the name shown to the user
    QString FFQCN;          // fully qualified container name, or the crypto service's certificate id
    bool FIsPasswordSet = false;
    bool FIsCertOnContainer = false;
    QString FProviderName;
    quint32 FProviderType = 0;
    QString FCertContName;
    QByteArray FCertContData; // DER of the certificate stored in the container
    QString FCertStorName;
    QByteArray FCertStorData; // DER of the matching certificate of the personal store
    quint32 FKeySpecification = 2; // 2 signature key, 1 exchange key
    QString FCertSummary; // holder and validity of a container's certificate, for the list

    // The line a list of entries shows: a container's name with its certificate's holder
    // and validity, so that the right key can be told apart.
    QString DisplayLine() const
    {
        return FCertSummary.isEmpty() ? FContainerName : FContainerName + QStringLiteral(" — ") + FCertSummary;
    }

    QString ContainerName() const { return FContainerName; }
    quint32 ProviderType() const { return FProviderType; }
    // The crypto service's certificates need the key password typed in the dialog.
    bool needsPassword() const { return FProviderType == kCryptoServiceProvider; }

    void LoadCertAsCertCont(const QByteArray &der)
    {
        if (!der.isEmpty())
            FCertContData = der;
    }
    void LoadCertAsCertStor(const QByteArray &der)
    {
        if (!der.isEmpty())
            FCertStorData = der;
    }
    // The container's certificate when it has one, else the store's.
    CertificateEncoding CertEncodedData() const
    {
        CertificateEncoding d;
        if (!FCertContData.isEmpty()) {
            d = {true, FCertContName, FCertContData};
        } else if (!FCertStorData.isEmpty()) {
            d = {true, FCertStorName, FCertStorData};
        }
        return d;
    }
};

} // namespace terminal
