#pragma once
// Reading the path service's answer: the menu of connections and, per connection,
// the tab-separated service paths (0 trading, 1 update, 2 login, 3 notice board).

#include <QString>
#include <QStringList>

namespace terminal {

class PathLoaderAnswer
{
public:
    // Line feeds become CR LF first; then CR, LF and CR LF each end a line, and a
    // final line break adds no empty line ("a\nb\n" -> {"a", "b"}).
    static QStringList splitLines(const QString &text);

    // The connection at `index` of the menu: its menu line and its paths.
    // False when the index is outside the menu or the paths text has no such line.
    static bool choose(const QString &menu, const QString &paths, int index, QString *menuCaption,
                       QStringList *pathList);
};

} // namespace terminal
