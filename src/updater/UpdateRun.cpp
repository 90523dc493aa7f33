/*
 * Carries out one update from a terminal::UpdaterCommand. It checks the address and module name,
 * downloads the ".sha256" digest and then the package into a temporary folder, and verifies the
 * hash and the package name. It then installs through the system installer or by swapping files
 * into the program folder, and starts the installed program detached. Each step reports through
 * UpdateView, and any failure returns its message at once. Nothing in the program folder is
 * touched before the install step. The temporary folder is deleted whenever the function returns.
 */
#include "UpdateRun.h"

#include "PackageDigest.h"
#include "PackageDownload.h"
#include "PackageInstall.h"
#include "UpdaterTexts.h"
#include "deploy/UpdaterCommand.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace updater {

namespace {

// 1 GiB cap, which also keeps the window's kilobyte bar within an int.
const qint64 MaxPackageBytes = qint64(1) << 30;
// The same 4096-byte limit that parseDigest enforces.
const qint64 MaxDigestBytes = 4096;

QString downloadError(const DownloadResult &r, const QString &url)
{
    switch (r.outcome) {
    case DownloadResult::Ok:
        return {};
    case DownloadResult::BadAddress:
        return texts::BadAddress.arg(url);
    case DownloadResult::HttpError:
        // 404 has its own text; any other status is named, e.g. 503 with the address.
        return r.status == 404 ? texts::NotFound.arg(url) : texts::HttpError.arg(r.status).arg(url);
    case DownloadResult::TooLarge:
        return texts::TooLarge;
    case DownloadResult::Certificate:
        return texts::Certificate.arg(r.detail);
    case DownloadResult::CaFile:
        // An empty text here relies on runUpdate's failed lambda, which handles CaFile before
        // calling this.
        return QString(); // told by the caller, who knows the file
    case DownloadResult::WriteFailed:
        return texts::WriteFailed.arg(r.detail);
    case DownloadResult::Network:
    case DownloadResult::Aborted:
        break;
    }
    return texts::Network.arg(r.detail);
}

QString kilobytes(qint64 bytes)
{
    // Rounds up: 1 byte shows as 1 and 2048 bytes as 2.
    return QString::number((bytes + 1023) / 1024);
}

} // namespace

QString runUpdate(const terminal::UpdaterCommand &command, UpdateView &view)
{
    view.status(texts::Preparing.arg(command.actVersion));
    const QString url = command.downloadURL.trimmed();
    const QString fileName = QUrl(url).fileName();
    // The file name becomes the package's name in the work folder and is matched in the digest
    // line. An address ending in "/" gives an empty name and is refused.
    if (!isAllowedAddress(url) || fileName.isEmpty() || fileName.startsWith(u'.'))
        return texts::BadAddress.arg(url);
    // moduleName is joined to the program folder to find the executable, so slashes and a leading
    // dot are refused.
    if (command.moduleName.isEmpty() || command.moduleName.startsWith(u'.') || command.moduleName.contains(u'/'))
        return texts::BadArguments;

    DownloadRequest request;
    request.proxy = command.proxyServer;
    request.proxyUser = command.proxyUser;
    request.proxyPassword = command.proxyPass;
    request.caFile = command.caFile;
    // CaFile outcomes are reported with the configured file's path, which downloadError does not
    // have.
    const auto failed = [&](const DownloadResult &r, const QString &what) {
        return r.outcome == DownloadResult::CaFile ? texts::CaFile.arg(command.caFile) : downloadError(r, what);
    };

    // The digest first: without one nothing is worth downloading.
    const QString digestUrl = url + QStringLiteral(".sha256");
    QBuffer digestText;
    digestText.open(QIODevice::WriteOnly);
    request.url = digestUrl;
    request.maxBytes = MaxDigestBytes;
    DownloadResult r = download(request, &digestText);
    // A missing digest ends the run before the package is fetched.
    if (r.outcome == DownloadResult::HttpError && r.status == 404)
        return texts::DigestMissing.arg(digestUrl);
    if (r.outcome != DownloadResult::Ok)
        return failed(r, digestUrl);
    // Also requires any name in the digest line to equal the package's file name.
    const QByteArray digest = parseDigest(digestText.data(), fileName);
    if (digest.isEmpty())
        return texts::DigestInvalid.arg(digestUrl);

    // QTemporaryDir removes the folder and its contents when it goes out of scope.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/brontal-update-XXXXXX"));
    if (!work.isValid())
        return texts::WriteFailed.arg(work.errorString());
    const QString package = work.filePath(fileName);
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly))
            return texts::WriteFailed.arg(file.errorString());
        request.url = url;
        request.maxBytes = MaxPackageBytes;
        // The callback runs on the download's thread and always returns true, so the user cannot
        // abort here.
        r = download(request, &file, [&view](qint64 done, qint64 total) {
            view.status(total > 0 ? texts::Downloading.arg(kilobytes(done), kilobytes(total))
                                  : texts::DownloadingUnknown.arg(kilobytes(done)),
                        done, total);
            return true;
        });
        // Buffered bytes that cannot be flushed turn a successful transfer into WriteFailed.
        if (r.outcome == DownloadResult::Ok && !file.flush())
            r = {DownloadResult::WriteFailed, 0, file.errorString()};
        if (r.outcome != DownloadResult::Ok)
            return failed(r, url);
    }

    view.status(texts::Checking);
    QFile file(package);
    // A read error gives an empty hash, which never matches, so it too is reported as a mismatch.
    if (!file.open(QIODevice::ReadOnly) || sha256Of(&file) != digest)
        return texts::DigestMismatch;
    file.close();
    QString error;
    // Checked here so that a missing dpkg-deb gets its own message rather than runTool's error.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        return texts::NoDpkg;
    const QString name = packageName(package, &error);
    // When dpkg-deb fails the name is empty, and its error text is shown in place of the name.
    if (name != command.moduleName)
        return texts::BadPackage.arg(command.moduleName, name.isEmpty() ? error : name);

    view.status(texts::Installing);
    const QString programDir = QDir::cleanPath(command.initialDir);
    if (isSystemInstallation(programDir)) {
        // The package stays where the user can find it when the installer fails.
        const QString keep = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // A copy goes to the user's download folder, or to the home folder if there is none.
        const QString kept = QDir(keep.isEmpty() ? QDir::homePath() : keep).filePath(fileName);
        // A failed copy is not reported; the messages below still name the kept path.
        if (QDir().mkpath(QFileInfo(kept).path())) {
            QFile::remove(kept);
            QFile::copy(package, kept);
        }
        if (!view.ask(texts::AskSystemInstall.arg(programDir)))
            return texts::SystemInstallDeclined.arg(kept);
        if (!systemInstall(package, &error))
            return texts::SystemInstallFailed.arg(error, kept);
        // The kept copy is removed only after the installer succeeded.
        QFile::remove(kept);
    } else {
        const QString root = work.filePath(QStringLiteral("root"));
        if (!extractPackage(package, root, &error))
            return texts::BadPackage.arg(command.moduleName, error);
        const QString source = QDir(root).filePath(packageProgramDir());
        // The package must hold the module's executable under the program folder, i.e.
        // root/<program dir>/<module>.
        if (!QFileInfo(QDir(source).filePath(command.moduleName)).isFile())
            return texts::BadPackage.arg(command.moduleName, packageProgramDir());
        if (!replaceProgramFiles(source, programDir, &error))
            return texts::InstallFailed.arg(programDir, error);
    }

    view.status(texts::Starting);
    const QString program = QDir(programDir).filePath(command.moduleName);
    // Starts in the program folder. If starting fails, the new version is already installed.
    if (!QProcess::startDetached(program, {}, programDir))
        return texts::StartFailed.arg(program);
    return {};
}

} // namespace updater
