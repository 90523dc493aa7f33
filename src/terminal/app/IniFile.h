#pragma once
// A Windows-style INI reader: section and key names ignore letter case, values are
// taken verbatim (no quoting or list syntax, unlike QSettings).

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

namespace terminal {

class IniFile
{
public:
    explicit IniFile(const QString &path);

    bool exists() const { return m_exists; }
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Sets `values` in `section` of the file at `path`, every other line kept as it is
    // (comments, other sections, the quoted lists this reader leaves alone); a missing
    // section or key is added. The file is replaced whole or not at all.
    static bool writeValues(const QString &path, const QString &section,
                            const QVector<QPair<QString, QString>> &values);

private:
    bool m_exists = false;
    QHash<QString, QString> m_values; // "section\nkey" in lower case -> value
};

} // namespace terminal
