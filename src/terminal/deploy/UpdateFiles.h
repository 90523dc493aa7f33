#pragma once
// The update's files and folders: the per-user folder under the application-data
// folder ("NRVX/" + program name), the user's settings file, the local-installation
// marker (".loc" beside the program) and the copy of the updater program.

#include <QString>

namespace terminal {

class UpdateFiles
{
public:
    UpdateFiles(); // the user's application-data folder, the updater name of the build

    // Tests point these elsewhere.
    void setAppDataDir(const QString &dir) { m_appData = dir; }
    void setUpdaterName(const QString &name) { m_updaterName = name; }

    QString GetUserAppDir() const { return m_appData; }
    static QString GetUserDocDir();
    // The updater's file name: the configured name, with ".exe" on Windows.
    QString updaterFileName() const;

    // The program file's name without a trailing ".exe" ("brontal").
    static QString programName(const QString &appPath);
    bool IsNRVXTrader(const QString &appPath) const;
    // Application data + "/NRVX/" + name.
    QString userFolder(const QString &name) const;
    QString GetIniPath(const QString &appPath) const;
    // Makes the user folder and copies the updater from the program folder over the
    // updater there; nothing for a local installation. Failures are ignored; always 0.
    int PrepareFiles(const QString &appPath) const;
    // The updater as started for the module `moduleName`.
    QString updaterPath(const QString &moduleName) const;

private:
    QString m_appData;
    QString m_updaterName;
};

} // namespace terminal
