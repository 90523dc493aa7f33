/*
 * Loads an INI file into a map keyed by lowercased "section\nkey", which the typed readers look up
 * with a default for missing or unreadable values. writeValues works independently: it reads the
 * file as raw lines, replaces or inserts keys inside one section, and writes the whole file back
 * atomically.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace terminal {

IniFile::IniFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened leaves exists() false and every read returning its default.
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
            // Section names are lowercased here, and lookups lowercase their arguments, so letter
            // case never matters.
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(u'=');
        // A line with no '=' or starting with '=' (an empty key) is ignored.
        if (eq <= 0)
            continue;
        // The newline cannot occur inside a single read line, so it separates section from key
        // without ambiguity. Keys before any header fall into the empty section.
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
    // Accepts "true" or "false" in any case, otherwise any integer, with nonzero meaning true.
    // Text that is neither gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeValues(const QString &path, const QString &section,
                          const QVector<QPair<QString, QString>> &values)
{
    QStringList lines;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            in.setCodec("UTF-8");
            while (!in.atEnd())
                lines << in.readLine();
        }
    }
    auto sectionOf = [](const QString &line) {
        const QString t = line.trimmed();
        return t.startsWith(u'[') && t.endsWith(u']') ? t.mid(1, t.size() - 2).trimmed() : QString();
    };
    // If the section is found and nothing follows it, the range runs to the end of the file.
    int begin = -1; // the section's header line
    int end = int(lines.size()); // the line after its last key
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = sectionOf(lines.at(i));
        if (name.isEmpty())
            continue;
        // The next header after the found section closes it. Headers before it are only skipped.
        if (begin >= 0) {
            end = i;
            break;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            begin = i;
    }
    // A missing section is appended, separated from previous content by one blank line, and starts
    // out empty.
    if (begin < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << u'[' + section + u']';
        begin = int(lines.size()) - 1;
        end = int(lines.size());
    }
    // New keys go before the blank lines and comments that open the next section.
    auto parting = [](const QString &line) {
        const QString t = line.trimmed();
        return t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#');
    };
    // For example, if a section ends with a blank line and a ";comment" before the next header,
    // end moves back past both, so new keys land above them.
    while (end > begin + 1 && parting(lines.at(end - 1)))
        --end;
    for (const auto &kv : values) {
        bool set = false;
        // Only the first matching key in the section is rewritten. Later duplicates keep their old
        // values, although the reader also honours the first.
        for (int i = begin + 1; i < end && !set; ++i) {
            const QString line = lines.at(i).trimmed();
            const int eq = line.indexOf(u'=');
            if (eq > 0 && line.left(eq).trimmed().compare(kv.first, Qt::CaseInsensitive) == 0) {
                // The line is rewritten without its original spacing, using the caller's key
                // spelling.
                lines[i] = kv.first + u'=' + kv.second;
                set = true;
            }
        }
        if (!set)
            lines.insert(end++, kv.first + u'=' + kv.second);
    }
    // QSaveFile writes to a temporary file. The target is replaced only when commit succeeds, so a
    // failed write leaves the old file untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream w(&out);
    w.setCodec("UTF-8");
    for (const QString &line : lines)
        w << line << '\n';
    w.flush();
    return out.commit();
}

} // namespace terminal
