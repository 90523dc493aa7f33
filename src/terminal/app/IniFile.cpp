#include "IniFile.h"

#include <QFile>
#include <QTextStream>

namespace terminal {

IniFile::IniFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_exists = true;
    QString section;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = section + u'\n' + line.left(eq).trimmed().toLower();
        if (!m_values.contains(key)) // the first entry wins, as the system reader does
            m_values.insert(key, line.mid(eq + 1).trimmed());
    }
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return m_values.value(section.toLower() + u'\n' + key.toLower(), defaultValue);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const QString v = readString(section, key).toLower();
    if (v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("false"))
        return false;
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace terminal
