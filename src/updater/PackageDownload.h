#pragma once
// Fetches one file over HTTPS (plain HTTP only from this machine) with the terminal's
// proxy and extra certificate authorities, into a device, reporting progress.

#include <QString>

#include <functional>

class QIODevice;

namespace updater {

struct DownloadRequest
{
    QString url;
    QString proxy; // "host:port"; empty: the environment's proxy (http_proxy, ...)
    QString proxyUser;
    QString proxyPassword;
    QString caFile;           // PEM authorities trusted besides the system's
    qint64 maxBytes = 0;      // larger answers are refused
    int connectTimeoutMs = 30000;
    int stallTimeoutSec = 60; // no byte for this long ends the transfer
};

struct DownloadResult
{
    enum Outcome { Ok, BadAddress, HttpError, TooLarge, Certificate, CaFile, Network, WriteFailed, Aborted };
    Outcome outcome = Network;
    int status = 0;  // HTTP status of an HttpError
    QString detail;  // the transport's words, for the message
};

// `progress(received, total)` (total 0 when unknown) returns false to abort.
using DownloadProgress = std::function<bool(qint64 received, qint64 total)>;

// Only https://, or http:// to a loopback address.
bool isAllowedAddress(const QString &url);

DownloadResult download(const DownloadRequest &request, QIODevice *out, const DownloadProgress &progress = {});

} // namespace updater
