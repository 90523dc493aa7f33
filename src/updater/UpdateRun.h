#pragma once
// One update as the terminal hands it over: the digest and the package fetched, the
// package checked against the digest and installed, the new version started. Any
// failure leaves the installed version as it was.

#include <QString>

namespace terminal {
class UpdaterCommand;
}

namespace updater {

// What the run shows and asks; called from the run's thread.
class UpdateView
{
public:
    virtual ~UpdateView() = default;
    // `total` 0: no progress to show.
    virtual void status(const QString &text, qint64 done = 0, qint64 total = 0) = 0;
    // The user's answer to a yes/no question.
    virtual bool ask(const QString &question) = 0;
};

// Empty when the new version was installed and started, else the message to show.
QString runUpdate(const terminal::UpdaterCommand &command, UpdateView &view);

} // namespace updater
