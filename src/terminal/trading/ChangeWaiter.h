#pragma once
// The exchange's push channel, beside the polls, on a connection of its own: a change
// stream (POST <trading service>/changes), whose events tell each change of what the
// terminal shows as it commits and bring the changed rows of the lot page; or, from an
// exchange without streams (404), one WaitForChange call held open and answered as soon
// as something shown changed. The window refreshes what changed at once; the polls stay
// as they are. An exchange that knows neither (a SOAP fault) is not asked again: polling
// alone then. Transport failures and busy answers retry with a growing pause.

#include "service/SoapClient.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace wire {
class ChangeEventReader;
class RequestWriter;
struct ChangeEvent;
class ResponseRecord;
struct HttpResponse;
} // namespace wire

namespace terminal {

class NetworkWorker;
class PendingPost;
struct SessionContext;

class ChangeWaiter : public QObject
{
    Q_OBJECT
public:
    // Below the exchange's 25 s, so that an idle wait also comes back well within the
    // 30 s a proxy in front of the exchange commonly allows.
    static constexpr int kMaxWaitSec = 20;

    // `endpoint` gives the trading service's address as the gateway has it now.
    ChangeWaiter(const SessionContext &ctx, std::function<SoapEndpoint()> endpoint, QObject *parent = nullptr);
    ~ChangeWaiter() override;

    void start();
    void stop();
    // The lots the window shows, when it reloads for no other lots' changes (none: it
    // reloads for any). The wait names them, so the exchange wakes it for those alone;
    // a held wait that does not name one of them is given up for a new one.
    // `listOperation` and `listRequest`: the lot page's list request when its rows may
    // come with the changes; empty: they do not.
    void setShows(const std::optional<QSet<int>> &lots, const QString &listOperation = QString(),
                  const QString &listRequest = QString());
    // Called on `changed` while a reload is gathered: waiting again before it would only
    // wake the window for what it reads anyway, so the next wait goes after `read()`
    // (or after a few seconds, should that not come).
    void holdUntilRead();
    void read();
    // The exchange holds our waits: changes come as they happen.
    bool isActive() const { return m_active; }
    // Changes come on a stream (else on waits).
    bool isStreaming() const { return m_streams; }
    // False once the exchange answered that it has no such operation.
    bool isSupported() const { return m_supported; }

    // What an answer's CHANGED kinds are ("lots,period" → {"lots", "period"}); unknown
    // kinds and blanks dropped.
    static QStringList kindsOf(const QString &changed);
    // The lots an answer's LOTS names ("12,15"); empty when absent or not read whole: any
    // lot may then have changed.
    static QSet<int> lotsOf(const QString &text);
    // Whether the window's page `page` (TradingPage) shows data of one of `kinds`.
    static bool pageShows(int page, const QStringList &kinds);
    // Whether a pushed change reloads the page: it shows a kind changed, unless only lots
    // changed, each named (`lots`; empty: not named), none of them on the page
    // (`pageLots`) and changes of other lots keep the page as it is (`keptByOthers`).
    static bool reloads(int page, const QStringList &kinds, const QSet<int> &lots, const QSet<int> &pageLots,
                        bool keptByOthers);

    // What a wait names for the window's page `page`: the page's lots (`pageLots`) when
    // changes of other lots keep it; no lot when it shows none; else none named (any).
    static std::optional<QSet<int>> shows(int page, bool keptByOthers, const QVector<int> &pageLots);

    // How long pushed changes are gathered before the next reload, when reloads take
    // `reloadMs` (smoothed): 150 ms while the exchange answers at once, longer while it
    // is slow (four times the reload, at most the 2 s of the polls), and up to half as
    // long again at random, so that thousands of terminals woken together neither reload
    // together nor queue the bids behind their lists.
    static int gatherMs(double reloadMs);

signals:
    // `lots`: the lots changed when the exchange named them all; empty: not named.
    void changed(const QStringList &kinds, const QSet<int> &lots);
    // The lot page's changed rows, as list records: the page is current with them in.
    // Comes before the `changed` of the same change (which then names lots no more).
    void rowsChanged(const QString &records);
    // A held wait ended with nothing new: what the terminal shows is current.
    void unchanged();
    void activeChanged(bool active);

private:
    void waitNext();
    // The items of a wait or a stream: session, version, longest quiet, the lots shown
    // (which the wait or stream then holds).
    wire::RequestWriter waitItems();
    void openStream();
    void streamPart(const QByteArray &bytes);
    void streamEvent(const wire::ChangeEvent &e);
    void streamEnded(const wire::HttpResponse &http);
    // What an answer or event says; false when it is no answer of ours.
    bool told(const wire::ResponseRecord &r, bool first);
    void answered(const SoapCallOutcome &outcome);
    void retryLater();
    void setActive(bool on);

    const SessionContext &m_ctx;
    std::function<SoapEndpoint()> m_endpoint;
    std::unique_ptr<NetworkWorker> m_worker; // a connection of its own
    std::unique_ptr<PendingPost> m_post;
    QTimer m_retry;
    QTimer m_held; // the longest a wait is put off for a reload
    bool m_holdNext = false;
    qint64 m_version = 0;
    std::optional<QSet<int>> m_shows;     // as the window last said
    std::optional<QSet<int>> m_heldShows; // as the wait in flight names them
    QString m_list, m_heldList;           // the page's list request: as said, as the stream has it
    bool m_streams = true;                // false once the exchange had no streams
    std::unique_ptr<wire::ChangeEventReader> m_events; // of the stream open
    bool m_streamFresh = false;           // opened without a version: its first change is everything
    bool m_streamBusy = false;
    QElapsedTimer m_streamOpened;
    int m_failures = 0;
    bool m_running = false;
    bool m_active = false;
    bool m_supported = true;
};

} // namespace terminal
