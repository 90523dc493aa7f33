#pragma once
// Putting a checked package in place: a per-user installation (the terminal in a folder
// of its user's) gets the package's program files swapped in, all or none; a system
// installation (under /usr) goes to the system's package installer.

#include <QString>

namespace updater {

// The program folder inside the package ("usr/lib/brontal").
QString packageProgramDir();

// A system installation: the program folder lies under /usr.
bool isSystemInstallation(const QString &programDir);

// The package's name from its control data (dpkg-deb), empty with `error` set on failure.
QString packageName(const QString &deb, QString *error);

// Unpacks the package's files into `dir`.
bool extractPackage(const QString &deb, const QString &dir, QString *error);

// Replaces the files of `target` by the regular files directly in `source`: all are
// copied beside their targets first, then swapped in by renames; on any failure the
// files swapped so far are put back, so the old version stays whole.
bool replaceProgramFiles(const QString &source, const QString &target, QString *error);

// Installs the package with the system's installer under pkexec (which asks for the
// administrator's password).
bool systemInstall(const QString &deb, QString *error);

} // namespace updater
