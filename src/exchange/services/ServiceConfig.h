#pragma once
// Deployment settings of the exchange's services (from the command line).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace exchange {

struct ServiceConfig
{
    QString publicUrl;         // what the path service hands out, e.g. "http://127.0.0.1:8450"
    QStringList softwareIds;   // application identifiers the services accept
    QString newestVersion;     // newest terminal version "a.b.c.d"
    QString downloadLink;      // where the newest terminal is downloaded from
    int sessionIdleMinutes = 480;  // a session key expires after this long without use
    int tempKeyLifetimeSeconds = 300;
    QByteArray signatureCaPem;         // authorities signer certificates chain to (PEM); none: no signature login
    int signingTimeWindowSeconds = 300; // how far a signature's time may be from the server's
    QString menuCaption = QStringLiteral("Основное подключение");
};

} // namespace exchange
