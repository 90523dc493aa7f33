/*
 * Serves WaitForChange, a long wait for changes of a trading session. The request's session,
 * version, optional wait length and shown lots are checked, and the current data version is found.
 * ChangeWaiters then either answers at once or holds the request, and the held answer is given
 * later through the callback it takes.
 */
#include "ChangeWaiters.h"
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "store/LotListQuery.h"

namespace exchange {

namespace {

constexpr int kLongestWaitSec = ChangeWaiters::kLongestWaitSec;

TradeAnswer answerOf(const ChangeWaiters::Answer &a)
{
    wire::AnswerWriter w;
    writeChangeAnswer(w, a);
    return TradeAnswer::ok(w.text());
}

// Held until the caller's session changes in a way he may see, or MAX_WAIT runs out.
TradeAnswer waitForChange(ChangeWaiters *waiters, const TradeRequest &r)
{
    const wire::ResponseRecord &a = r.args;
    bool ok = false;
    const int session = a.value(QStringLiteral("ID_SESSION")).trimmed().toInt(&ok);
    // A missing, non-numeric, zero or negative session is refused.
    if (!ok || session <= 0)
        return TradeAnswer::refused(QStringLiteral("Не указана торговая сессия"), refusal::BadRequest);
    const qint64 since = a.value(QStringLiteral("VERSION")).trimmed().toLongLong(&ok);
    // VERSION 0 is accepted; a negative or non-integer version is refused.
    if (!ok || since < 0)
        return TradeAnswer::refused(QStringLiteral("Версия данных должна быть целым числом не меньше 0"),
                                    refusal::BadRequest);
    // Without MAX_WAIT the wait is the longest allowed. A given value outside 1..kLongestWaitSec
    // is refused, not clamped.
    int seconds = kLongestWaitSec;
    const QString maxWait = a.value(QStringLiteral("MAX_WAIT")).trimmed();
    if (!maxWait.isEmpty()) {
        seconds = maxWait.toInt(&ok);
        if (!ok || seconds < 1 || seconds > kLongestWaitSec)
            return TradeAnswer::refused(QStringLiteral("Время ожидания: от 1 до %1 секунд").arg(kLongestWaitSec),
                                        refusal::BadRequest);
    }
    std::optional<QSet<qint64>> shows;
    // Without SHOWS, every lot change counts; a SHOWS that cannot be read is refused.
    if (a.has(QStringLiteral("SHOWS"))) {
        shows = ChangeWaiters::readShows(a.value(QStringLiteral("SHOWS")));
        if (!shows)
            return TradeAnswer::refused(ChangeWaiters::badShowsText(), refusal::BadRequest);
    }
    // The principal's own data version is preferred; otherwise it is read from the store.
    const std::optional<qint64> current
        = r.who.dataVersion ? r.who.dataVersion : LotListQuery(r.db).dataVersion();
    if (!current)
        return TradeAnswer::refused(QStringLiteral("Хранилище недоступно"), refusal::Storage);
    // With no waiters registry, the answer comes at once: the current version, with every kind
    // changed.
    if (!waiters)
        return answerOf(ChangeWaiters::Answer::of(*current, change::All, true));

    ChangeWaiters::Caller caller;
    caller.sessionId = session;
    caller.traderId = r.who.traderId;
    caller.firmId = r.who.firmId;
    caller.staff = r.who.isStaff();
    caller.address = r.who.address;
    // A newer wait with the same key ends the older one held for it.
    caller.key = r.who.sessionKey;
    caller.shows = std::move(shows);
    // ChangeWaiters calls this only when it holds the wait. If no held answer can be had, the
    // empty Deliver makes the wait answer at once with the busy flag.
    const auto take = [&r]() -> ChangeWaiters::Deliver {
        HeldAnswer later = r.hold ? r.hold() : HeldAnswer();
        if (!later)
            return {};
        return [later](const ChangeWaiters::Answer &answer) { later(answerOf(answer)); };
    };
    // An empty result means the wait is held; heldOver stands for the answer given later.
    if (const auto now = waiters->wait(caller, since, *current, seconds, take))
        return answerOf(*now);
    return TradeAnswer::heldOver();
}

} // namespace

void addChangeOperations(TradingService &service, ChangeWaiters *waiters)
{
    service.add(QStringLiteral("WaitForChange"), [waiters](const TradeRequest &r) { return waitForChange(waiters, r); });
}

} // namespace exchange
