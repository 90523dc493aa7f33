#pragma once
// A Windows-style INI reader: section and key names ignore letter case, values are
// taken verbatim (no quoting or list syntax, unlike QSettings).

#include <QHash>
#include <QString>

namespace terminal {

class IniFile
{
public:
    explicit IniFile(const QString &path);

    bool exists() const { return m_exists; }
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

private:
    bool m_exists = false;
    QHash<QString, QString> m_values; // "section\nkey" in lower case -> value
};

} // namespace terminal
