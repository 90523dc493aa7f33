/*
 * The constructor keeps the canonical path of an existing directory, or leaves it empty so that
 * isValid is false and every lookup fails. serve takes the part of the path after PathPrefix,
 * fileFor checks it with isPlainName and resolves it inside the folder, and the reply is either a
 * 404 or names the file with a content type chosen by suffix.
 */
#include "UpdateFolder.h"

#include <QDir>
#include <QFileInfo>

namespace exchange {

UpdateFolder::UpdateFolder(const QString &dir)
{
    const QFileInfo info(dir);
    // Anything that is not a directory leaves m_dir empty.
    if (info.isDir())
        m_dir = info.canonicalFilePath();
}

bool UpdateFolder::isPlainName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are
    // refused.
    if (name.isEmpty() || name.startsWith(u'.') || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString UpdateFolder::fileFor(const QString &name) const
{
    if (!isValid() || !isPlainName(name))
        return {};
    // This comparison works only because m_dir was canonicalised the same way in the constructor.
    const QFileInfo info(QDir(m_dir).filePath(name));
    // A link may point anywhere: only regular files that really live here.
    if (info.isSymLink() || !info.isFile() || info.canonicalPath() != m_dir)
        return {};
    return info.filePath();
}

ServerReply UpdateFolder::serve(const ServerRequest &request) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        ServerReply r = ServerReply::text(405, "Method not allowed\n");
        r.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")});
        return r;
    }
    // For "/updates/a.deb" this gives "a.deb"; "/updates/x/y" gives "x/y", which isPlainName
    // refuses.
    const QString name = request.path.mid(int(qstrlen(PathPrefix)));
    const QString file = fileFor(name);
    if (file.isEmpty())
        return ServerReply::text(404, "Not found\n");
    ServerReply r;
    r.file = file;
    // The suffix match is case-sensitive, so "A.DEB" is sent as application/octet-stream.
    if (name.endsWith(QLatin1String(".deb")))
        r.contentType = "application/vnd.debian.binary-package";
    else if (name.endsWith(QLatin1String(".sha256")))
        r.contentType = "text/plain; charset=utf-8";
    else
        r.contentType = "application/octet-stream";
    r.logDetail = QStringLiteral("update file");
    return r;
}

} // namespace exchange
