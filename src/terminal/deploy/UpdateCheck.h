#pragma once
// The update service calls: the version check (asynchronous, cancellable) and the
// download address, and what the check's answer means.

#include <QObject>
#include <QString>
#include <memory>

namespace terminal {

class NetworkWorker;
struct SoapCallOutcome;
struct SoapEndpoint;

class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // By iErrCode of the check: 2 outdated (strErrMsg has the current version),
    // 1 an error (strErrMsg is its text), anything else current.
    enum Outcome { Current, Outdated, Failed };
    static Outcome outcomeOf(int errCode);

    // ServerPath, trimmed, + "/soap/IUpdateSrv".
    static QString endpointUrl(const QString &serverPath);
    // A failed call's text: faults unchanged, HTTP statuses and transport failures
    // by the update wording of the status table, with no status number in front.
    static QString failureText(const SoapCallOutcome &outcome);

    explicit UpdateCheck(NetworkWorker &worker, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // CheckVersionNew(softwareId, version); ends with finished(). A failed call
    // reports code 1 with its text.
    void start(const SoapEndpoint &endpoint, const QString &softwareId, const QString &version);
    void cancel();

    // GetDownloadLinkNew(softwareId), synchronous. False with `error` set when the
    // call fails or the service answers a non-zero iErrCode.
    static bool GetDownloadLinkNew(NetworkWorker &worker, const SoapEndpoint &endpoint, const QString &softwareId,
                                   QString *url, QString *error);

signals:
    void finished(const QString &message, int code);

private:
    struct Pending;
    NetworkWorker &m_worker;
    std::unique_ptr<Pending> m_pending;
};

} // namespace terminal
