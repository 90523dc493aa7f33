/*
 * Reports the compiled-in build version only for the running executable, comparing canonical
 * paths; without an application object, or for a missing or different file, the text is empty.
 */
#include "FileVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifndef BRONTAL_VERSION
#error "BRONTAL_VERSION must be set by the build"
#endif

QString GetFileVersion(const QString &fileName)
{
    if (!QCoreApplication::instance() || fileName.isEmpty())
        return {};
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString file = QFileInfo(fileName).canonicalFilePath();
    if (self.isEmpty() || file != self)
        return {};
    return QStringLiteral(BRONTAL_VERSION);
}
