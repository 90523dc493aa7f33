/*
 * Splits the path service's menu and paths texts into lines and picks the same line index from
 * both.
 */
#include "PathLoaderAnswer.h"

namespace terminal {

QStringList PathLoaderAnswer::splitLines(const QString &text)
{
    QString t = text;
    // Line feeds become CR LF here before splitting: "a\nb" becomes "a\r\nb" and splits into {"a",
    // "b"}.
    t.replace(u'\n', QStringLiteral("\r\n"));
    QStringList lines;
    int i = 0;
    const int n = t.size();
    while (i < n) {
        const int start = i;
        while (i < n && t.at(i) != u'\r' && t.at(i) != u'\n')
            ++i;
        lines << t.mid(start, i - start);
        if (i < n && t.at(i) == u'\r')
            ++i;
        if (i < n && t.at(i) == u'\n')
            ++i;
    }
    return lines;
}

bool PathLoaderAnswer::choose(const QString &menu, const QString &paths, int index, QString *menuCaption,
                              QStringList *pathList)
{
    const QStringList menuLines = splitLines(menu);
    if (index < 0 || index >= menuLines.size())
        return false;
    const QStringList pathLines = splitLines(paths);
    // The menu index was checked already; the paths text may still have fewer lines than the menu.
    if (index >= pathLines.size())
        return false;
    if (menuCaption)
        *menuCaption = menuLines.at(index);
    // Empty fields are kept, so "x\t\ty" gives three paths.
    if (pathList)
        *pathList = pathLines.at(index).split(u'\t');
    return true;
}

} // namespace terminal
