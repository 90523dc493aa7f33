#pragma once
// The folder of published terminal versions, served read-only under /updates/NAME:
// only plain file names directly in the folder, no sub-folders, hidden files or links
// out of it.

#include "HttpMessages.h"

namespace exchange {

class UpdateFolder
{
public:
    static constexpr const char *PathPrefix = "/updates/";

    // `dir` must exist; its canonical path is kept.
    explicit UpdateFolder(const QString &dir);

    QString dir() const { return m_dir; }
    bool isValid() const { return !m_dir.isEmpty(); }

    // A name the folder may serve: not empty, no separator, no leading dot, no control
    // characters, at most 255 bytes.
    static bool isPlainName(const QString &name);
    // The file for `name`, empty when it is no plain name or no regular file directly
    // inside the folder.
    QString fileFor(const QString &name) const;

    // Answers a request whose path starts with PathPrefix.
    ServerReply serve(const ServerRequest &request) const;

private:
    QString m_dir;
};

} // namespace exchange
