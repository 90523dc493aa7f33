#pragma once
// Where signing entries come from and how they sign: the login dialog lists the
// entries, the signature and ID-card logins sign the one-time key with them.
// Implementations deliver signatures asynchronously, in `context`'s thread, and
// deliver nothing once the returned post is cancelled.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QObject;

namespace terminal {

class PendingPost;
class SigningEntry;

struct SignResult
{
    bool ok = false;
    QByteArray signature; // container signing: the signature bytes
    QString encoded;      // ID-card signing: the signature text as the card service returns it
    QString error;        // shown unchanged, without a code
};

using ContainerList = QVector<std::shared_ptr<SigningEntry>>;
using SignDone = std::function<void(const SignResult &)>;

class CertificateSource
{
public:
    virtual ~CertificateSource() = default;

    // The entries that carry a certificate. False with `error` when the search failed.
    // May run the caller's event loop, user input included, while it waits.
    virtual bool GetContainerList(ContainerList *list, QString *error) = 0;
    // Ends a running GetContainerList at once; it returns what it had found.
    virtual void AbortContainerList() {}

    // `signingTime` is the server's time (days since 30.12.1899).
    virtual PendingPost SignByCont(const SigningEntry &entry, const QString &password, const QByteArray &text,
                                   double signingTime, QObject *context, SignDone done) = 0;
    virtual PendingPost SignByIDCard(const QByteArray &text, double signingTime, QObject *context, SignDone done) = 0;
};

} // namespace terminal
