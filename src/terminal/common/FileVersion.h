#pragma once

#include <QString>

// The file version ("a.b.c.d") of a program file. Only the running executable
// carries one here: its version is compiled in. Any other file gives an empty text.
QString GetFileVersion(const QString &fileName);
