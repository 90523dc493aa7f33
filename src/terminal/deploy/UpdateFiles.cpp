/*
 * Works out where the update's files live. A program counts as a local installation when a ".loc"
 * file sits beside it, and then its settings file is the one beside the program. Otherwise the
 * settings file and a copy of the updater go into a per-user folder under the application-data
 * location, named after the program. PrepareFiles fills that folder and updaterPath names the
 * updater copy inside it. The data root and the updater name are fixed at construction, and the
 * setters can replace them.
 */
#include "UpdateFiles.h"

#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef BRONTAL_UPDATER_NAME
#error "BRONTAL_UPDATER_NAME must be set by the build"
#endif

namespace terminal {

namespace {
// Drops the last four characters of programIniPath's result and appends `ext` in their place.
QString withExtension(const QString &path, const QString &ext)
{
    const QString ini = programIniPath(path); // same rule: the last extension replaced
    return ini.left(ini.size() - 4) + ext;
}
} // namespace

// GenericDataLocation is shared by all applications, which is why userFolder appends "/NRVX/". The
// #error above guarantees BRONTAL_UPDATER_NAME is defined here.
UpdateFiles::UpdateFiles()
    : m_appData(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
      m_updaterName(QStringLiteral(BRONTAL_UPDATER_NAME))
{
}

QString UpdateFiles::GetUserDocDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString UpdateFiles::updaterFileName() const
{
#ifdef Q_OS_WIN
    return m_updaterName + QStringLiteral(".exe");
#else
    return m_updaterName;
#endif
}

QString UpdateFiles::programName(const QString &appPath)
{
    QString name = QFileInfo(appPath).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

bool UpdateFiles::IsNRVXTrader(const QString &appPath) const
{
    return QFileInfo::exists(withExtension(appPath, QStringLiteral(".loc")));
}

QString UpdateFiles::userFolder(const QString &name) const
{
    return m_appData + QStringLiteral("/NRVX/") + name;
}

QString UpdateFiles::GetIniPath(const QString &appPath) const
{
    const QString ini = programIniPath(appPath);
    if (IsNRVXTrader(appPath))
        return ini;
    // For a non-local program, the folder comes from the program name with ".exe" dropped, and the
    // file name from the ini path. For example, "C:/Apps/brontal.exe" gives application data +
    // "/NRVX/brontal/" + that ini file's name.
    return userFolder(programName(appPath)) + u'/' + QFileInfo(ini).fileName();
}

int UpdateFiles::PrepareFiles(const QString &appPath) const
{
    if (IsNRVXTrader(appPath))
        return 0;
    const QString folder = userFolder(programName(appPath));
    // If the folder cannot be made, nothing is copied and the result is still 0.
    if (!QDir().mkpath(folder))
        return 0;
    const QString source = QFileInfo(appPath).absolutePath() + u'/' + updaterFileName();
    const QString target = folder + u'/' + updaterFileName();
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    // Without an updater in the program folder, the existing copy is left as it is.
    if (QFileInfo::exists(source)) {
        QFile::remove(target);
        QFile::copy(source, target);
    }
    return 0;
}

// The module name is used as given, so it must equal programName of the program for this to reach
// the copy PrepareFiles made.
QString UpdateFiles::updaterPath(const QString &moduleName) const
{
    return userFolder(moduleName) + u'/' + updaterFileName();
}

} // namespace terminal
