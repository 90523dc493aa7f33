/*
 * Runs dpkg-deb and pkexec apt-get as child processes, and swaps a package's program files into a
 * per-user folder. runTool is the common path for every external call. It turns a missing program,
 * a timeout or a non-zero exit into an error text. replaceProgramFiles first copies each file
 * beside its target as ".name.update". It then moves the old file to ".name.previous" and renames
 * the staged copy into place. Each step is recorded in a Swap so that rollBack can undo them in
 * reverse order.
 */
#include "PackageInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

#ifndef BRONTAL_PACKAGE_PROGRAM_DIR
#error "BRONTAL_PACKAGE_PROGRAM_DIR must be set by the build"
#endif

namespace updater {

namespace {

// Runs a program to its end; its error output becomes `error` on failure.
bool runTool(const QString &program, const QStringList &args, int timeoutMs, QByteArray *out, QString *error)
{
    // Checked first so that a missing tool gives "name: not found" rather than a start failure.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *error = program + QStringLiteral(": not found");
        return false;
    }
    QProcess p;
    p.start(program, args);
    // On timeout the child is killed and waited for up to 5 seconds more. The message then comes
    // from QProcess.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Error output is cut to 500 characters. If there is none, the program name stands in,
        // e.g. "dpkg-deb (2)".
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().left(500);
        *error = QStringLiteral("%1 (%2)").arg(why.isEmpty() ? program : why).arg(p.exitCode());
        return false;
    }
    return true;
}

struct Swap
{
    QString staged, target, previous;
    // The target existed and, once done is set, sits at previous.
    bool hadOld = false;
    // The old file is out of the way, so target may hold the new one.
    bool done = false;
};

void rollBack(std::vector<Swap> &swaps)
{
    for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
        // Only swaps marked done get the target removed and the old file renamed back. Staged
        // copies are removed in every case.
        if (it->done) {
            QFile::remove(it->target);
            if (it->hadOld)
                QFile::rename(it->previous, it->target);
        }
        QFile::remove(it->staged);
    }
}

} // namespace

QString packageProgramDir()
{
    return QStringLiteral(BRONTAL_PACKAGE_PROGRAM_DIR);
}

bool isSystemInstallation(const QString &programDir)
{
    const QFileInfo info(programDir);
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // The canonical path resolves symlinks when the folder exists, so a link into /usr counts as a
    // system installation. "/usr" alone does not match "/usr/".
    return path.startsWith(QLatin1String("/usr/"));
}

QString packageName(const QString &deb, QString *error)
{
    QByteArray out;
    if (!runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Package")}, 60000, &out,
                 error))
        return {};
    return QString::fromUtf8(out).trimmed();
}

bool extractPackage(const QString &deb, const QString &dir, QString *error)
{
    return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, dir}, 300000, nullptr, error);
}

bool replaceProgramFiles(const QString &source, const QString &target, QString *error)
{
    // Only regular files directly in source are taken, hidden ones included. Subfolders are
    // ignored.
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    if (files.isEmpty()) {
        *error = source + QStringLiteral(": no files");
        return false;
    }
    std::vector<Swap> swaps;
    const QDir to(target);
    for (const QFileInfo &file : files) {
        Swap s;
        s.target = to.filePath(file.fileName());
        s.staged = to.filePath(u'.' + file.fileName() + QStringLiteral(".update"));
        s.previous = to.filePath(u'.' + file.fileName() + QStringLiteral(".previous"));
        // A stale staged copy is removed first because QFile::copy does not overwrite.
        QFile::remove(s.staged);
        const bool copied = QFile::copy(file.filePath(), s.staged);
        // Recorded before the check so that rollBack also removes a partly written staged copy.
        swaps.push_back(s);
        if (!copied || !QFile::setPermissions(s.staged, file.permissions())) {
            *error = QStringLiteral("cannot write %1").arg(s.staged);
            rollBack(swaps);
            return false;
        }
    }
    for (Swap &s : swaps) {
        QFile::remove(s.previous);
        s.hadOld = QFileInfo::exists(s.target);
        if (s.hadOld && !QFile::rename(s.target, s.previous)) {
            *error = QStringLiteral("cannot move %1").arg(s.target);
            s.hadOld = false;
            rollBack(swaps);
            return false;
        }
        // Set before the second rename, so that if it fails, rollBack renames the previous file
        // back over target.
        s.done = true;
        if (!QFile::rename(s.staged, s.target)) {
            *error = QStringLiteral("cannot replace %1").arg(s.target);
            rollBack(swaps);
            return false;
        }
    }
    // Old copies are dropped only after every swap has succeeded.
    for (const Swap &s : swaps)
        QFile::remove(s.previous);
    return true;
}

bool systemInstall(const QString &deb, QString *error)
{
    // The hour-long limit covers the administrator's password prompt as well as apt-get's own
    // work.
    return runTool(QStringLiteral("pkexec"),
                   {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("--yes"),
                    QFileInfo(deb).absoluteFilePath()},
                   3600 * 1000, nullptr, error);
}

} // namespace updater
