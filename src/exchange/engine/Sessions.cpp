/*
 * Carries the session rules as typed operations. Each takes a Guard that resolves the named
 * session and checks the caller's role, works through SessionStore, and returns an Outcome holding
 * a value or a Refusal. Changes run in a store transaction in which TxOutcome keeps a business
 * refusal apart from a storage failure. Each change also writes an audit entry with the old and
 * new values, and the lambda fails when that write fails. poll works without a Guard: it admits
 * the caller by session key and reads key, session, period and unread count through one store
 * call.
 */
#include "Sessions.h"

#include "Clock.h"
#include "SessionKeys.h"
#include "store/SecretKeys.h"
#include "store/AuditStore.h"
#include "store/Database.h"

#include <iterator>

namespace exchange {

namespace {

bool activeOrPaused(const PeriodRow &p)
{
    return p.state == period::Active || p.state == period::Paused;
}

Refusal storageRefusal(const char *text)
{
    return Refusal::of(refusal::Storage, text);
}

// A period as the audit trail shows it before and after a change.
QString periodText(const std::optional<PeriodRow> &p)
{
    if (!p)
        return {};
    return AuditStore::json({{QStringLiteral("type"), p->type},
                             {QStringLiteral("state"), p->state},
                             {QStringLiteral("length_sec"), p->lengthSec}});
}

// The period state as its readers show it: the session's settings and the period's
// time left (hidden from the traders while the session is not activated).
PeriodStateView stateView(const SessionRow &s, std::optional<PeriodRow> period, QString periodName, qint64 nowMs,
                          bool runsSession)
{
    PeriodStateView v;
    v.sessionId = s.id;
    v.period = std::move(period);
    v.periodName = std::move(periodName);
    if (v.period)
        v.remainingSec = (remainingMs(*v.period, nowMs) + 999) / 1000;
    v.stage = s.stage;
    v.hideTime = (s.stage == stage::NotActivated || s.stage == stage::NotActivated2) && !runsSession;
    v.needControlDeposit = s.needControlDeposit;
    v.priceStepPct = s.priceStepPct;
    v.tradeTimeSec = s.tradeTimeSec;
    return v;
}

// Audit action names. Any target other than Active or Paused is recorded as a stop, which covers
// the three targets setPeriodState accepts.
QString periodAction(int to)
{
    switch (to) {
    case period::Active:
        return QStringLiteral("period.start");
    case period::Paused:
        return QStringLiteral("period.pause");
    default:
        return QStringLiteral("period.stop");
    }
}

} // namespace

// Only kTimberSection has sessions. An empty list is a NotFound refusal, distinct from a read
// failure.
Outcome<QVector<SessionSummary>> Sessions::list(Guard &g, int section, int marketType)
{
    if (section != kTimberSection)
        return Refusal::of(refusal::NoSession, "Секция не найдена");
    auto all = g.sessions().sessions(kTimberSection, marketType);
    if (!all)
        return storageRefusal("Ошибка чтения торговых сессий");
    if (all->isEmpty())
        return Refusal::of(refusal::NotFound, "Торговые сессии не найдены");
    return *all;
}

Outcome<Done> Sessions::registerTrader(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (!g.sessions().registerTrader(s->id, g.who().traderId, m_clock.nowMs()))
        return storageRefusal("Не удалось зарегистрироваться в торговой сессии");
    return Done{};
}

Outcome<StageView> Sessions::stage(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // A blocked firm is reported beside the stage, not as a refusal.
    return StageView{s->stage, g.firmBlocked()};
}

Outcome<Done> Sessions::setStage(Guard &g, const SessionRef &ref, int to)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    const int from = s->stage;
    bool allowed = false;
    const char *done = "";
    switch (to) {
    case stage::Activated:
        allowed = from == stage::NotActivated || from == stage::NotActivated2 || from == stage::Suspended
                  || from == stage::Closed;
        done = "Торговая сессия активирована";
        break;
    case stage::Suspended:
        allowed = from == stage::Activated;
        done = "Торговая сессия приостановлена";
        break;
    case stage::Closed:
        allowed = from == stage::Activated || from == stage::Suspended;
        done = "Торговая сессия закрыта";
        break;
    default:
        break;
    }
    if (!allowed)
        return Refusal::of(refusal::WrongStage, "Переход сессии в это состояние недопустим");
    SessionStore &store = g.sessions();
    TxOutcome tx;
    const bool ok = store.database().transaction([&] {
        // nullopt means a storage failure and ends the transaction as one. false means no row
        // still held the from stage.
        const auto changed = store.setStage(s->id, from, to);
        if (!changed)
            return false;
        // Another auctioneer moved the stage meanwhile: this transition was decided on the old one.
        if (!*changed)
            return tx.refuse(Refusal::of(refusal::WrongStage, "Переход сессии в это состояние недопустим"));
        // A suspended or closed session does not trade: its period stops.
        if (to == stage::Suspended || to == stage::Closed) {
            auto p = g.currentPeriod(s->id);
            if (p && !stopRunning(store, *p, m_clock.nowMs()))
                return false;
        }
        // The trail records the stage codes as plain numbers, from and to.
        return g.audit(s->id, QStringLiteral("session.stage"), {}, QString::number(from), QString::number(to));
    });
    // tx.refusal is checked before ok because a refused transaction also returns false.
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return storageRefusal("Не удалось изменить состояние сессии");
    return Done{QString::fromUtf8(done)};
}

Outcome<QVector<PeriodLine>> Sessions::periods(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // Read first so that a run-out period is finished before the list is built. The current type's
    // actual length replaces the default.
    const auto cur = g.currentPeriod(s->id);
    const auto types = g.sessions().periodTypes(s->id);
    if (!types || types->isEmpty())
        return Refusal::of(refusal::NotFound, "Торговые периоды не найдены");
    QVector<PeriodLine> lines;
    for (const PeriodType &t : *types)
        lines.append({t.type, t.name, cur && cur->type == t.type ? cur->lengthSec : t.defaultLengthSec});
    return lines;
}

Outcome<PeriodStateView> Sessions::periodState(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    QString name;
    // currentPeriod also fills name with the current period's display name.
    std::optional<PeriodRow> period = g.currentPeriod(s->id, false, &name);
    return stateView(*s, std::move(period), std::move(name), m_clock.nowMs(), g.who().runsSession());
}

Outcome<PeriodStateView> Sessions::poll(Database &db, const QString &key, qint64 keyIdleMs, ActivityMarks *marks,
                                        const SessionRef &ref, qint64 afterMessageId, Principal *who)
{
    // An empty or blank key, an unknown key and a key that admit rejects all get this same
    // NoSession refusal with no text, so the answer does not say which case applied.
    const Refusal notLive = Refusal::of(refusal::NoSession, "");
    if (key.trimmed().isEmpty())
        return notLive;
    const QString hash = SecretKeys::hashOf(key);
    SessionStore store(db);
    // A request for another section passes session -1, so the key is still checked but no session
    // is found. A negative afterMessageId is read as 0.
    const auto row = store.periodPoll(hash, ref.section == kTimberSection ? ref.session : -1,
                                      qMax<qint64>(0, afterMessageId),
                                      QVector<int>(std::begin(Principal::kStaffRoles), std::end(Principal::kStaffRoles)));
    const qint64 now = m_clock.nowMs();
    // admit also extends the key's idle time, noting it in marks when given, and fills who, which
    // stateView reads below.
    if (!row || !row->key || !SessionKeys::admit(db, *row->key, hash, now, keyIdleMs, who, marks))
        return notLive;
    // The refusals the guard gives, in its order.
    if (ref.section != kTimberSection)
        return Refusal::of(refusal::NoSession, "Секция не найдена");
    if (!row->session)
        return Refusal::of(refusal::NoSession, "Торговая сессия не найдена");
    // Works on a copy so the run-out finish can be applied to the answer as well as written to the
    // store.
    std::optional<PeriodRow> period = row->period;
    if (period && hasRunOut(*period, now)) {
        // As Guard::currentPeriod: the first reader after the end writes it.
        store.finishRunOut(*period);
        period->state = period::Finished;
        period->consumedMs = period->lengthSec * 1000;
    }
    PeriodStateView v = stateView(*row->session, std::move(period), row->periodName, now, who->runsSession());
    v.newMessages = row->unreadMessages;
    return v;
}

Outcome<Done> Sessions::setPeriodState(Guard &g, const SessionRef &ref, int type, int to)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    if (to != period::Active && to != period::Paused && to != period::Stopped)
        return Refusal::of(refusal::BadRequest, "Недопустимое состояние периода");
    if (to != period::Stopped && s->stage != stage::Activated)
        return Refusal::of(refusal::WrongStage, "Торговая сессия не активирована");
    SessionStore &store = g.sessions();
    // Read once outside the transaction; its default length sizes a new period created inside.
    const auto periodType = store.periodType(s->id, type);
    if (!periodType)
        return Refusal::of(refusal::WrongPeriod, "Торговый период не найден");

    TxOutcome tx;
    const bool ok = store.database().transaction([&] {
        const qint64 now = m_clock.nowMs();
        auto p = g.currentPeriod(s->id);
        // before is taken ahead of any change, so the trail pairs the period as it was with the
        // period as saved.
        const QString before = periodText(p);
        const QString object = QStringLiteral("period:%1").arg(type);
        if (!p || p->type != type) {
            if (p && activeOrPaused(*p))
                return tx.refuse(Refusal::of(refusal::WrongPeriod, "Текущий торговый период не остановлен"));
            if (to != period::Active)
                return tx.refuse(Refusal::of(refusal::WrongPeriod, "Торговый период не активен"));
            // The new period starts Active at the type's default length and is audited against the
            // period it replaced.
            const auto made = store.newCurrentPeriod(s->id, type, periodType->defaultLengthSec, period::Active, now);
            return made && g.audit(s->id, periodAction(to), object, before, periodText(made));
        }
        switch (to) {
        case period::Active:
            if (p->state == period::Active)
                return tx.refuse(Refusal::of(refusal::WrongPeriod, "Торговый период уже активен"));
            if (p->state != period::Paused)
                p->consumedMs = 0; // a stopped or finished period runs again in full
            else if (p->startedAtMs > 0 && now > p->startedAtMs
                     && !store.shiftLotCountdowns(s->id, now - p->startedAtMs, p->startedAtMs))
                return false; // the lots' countdowns stood still during the pause
            p->startedAtMs = now;
            break;
        case period::Paused:
            if (p->state != period::Active)
                return tx.refuse(Refusal::of(refusal::WrongPeriod, "Торговый период не активен"));
            p->consumedMs = elapsedMs(*p, now);
            p->startedAtMs = now; // the pause began: resuming shifts the lots' countdowns by its length
            break;
        default:
            if (!activeOrPaused(*p))
                return tx.refuse(Refusal::of(refusal::WrongPeriod, "Торговый период не активен"));
            p->consumedMs = elapsedMs(*p, now);
            break;
        }
        p->state = to;
        // The save and its audit entry succeed or fail together inside the transaction.
        return store.savePeriod(*p) && g.audit(s->id, periodAction(to), object, before, periodText(p));
    });
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return storageRefusal("Не удалось изменить состояние периода");
    return Done{};
}

Outcome<Done> Sessions::setPeriod(Guard &g, const SessionRef &ref, int type, qint64 lengthSec, qint64 tradeTimeSec)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    if (s->stage != stage::Activated && s->stage != stage::Suspended)
        return Refusal::of(refusal::WrongStage, "Торговая сессия не активирована");
    SessionStore &store = g.sessions();
    if (!store.periodType(s->id, type))
        return Refusal::of(refusal::WrongPeriod, "Торговый период не найден");
    // Unlike SessionRules::setPeriod, the type is checked before the length, so an unknown type
    // with a bad length gets the WrongPeriod refusal.
    if (lengthSec <= 0)
        return Refusal::of(refusal::BadRequest, "Неверная продолжительность торгового периода");

    TxOutcome tx;
    const bool ok = store.database().transaction([&] {
        const qint64 now = m_clock.nowMs();
        // A tradeTimeSec at or below zero leaves the trade time alone. Otherwise it is re-read for
        // the trail, written and audited before the period change, and undone with it on any later
        // failure.
        if (tradeTimeSec > 0) {
            const auto was = store.session(s->id);
            if (!was || !store.setTradeTime(s->id, tradeTimeSec)
                || !g.audit(s->id, QStringLiteral("session.trade_time"), {}, QString::number(was->tradeTimeSec),
                            QString::number(tradeTimeSec)))
                return false;
        }
        auto p = g.currentPeriod(s->id);
        const QString before = periodText(p);
        const QString object = QStringLiteral("period:%1").arg(type);
        if (p && p->type == type) {
            // The period cannot be cut to or below its used time. With 300,000 ms elapsed, 300 s
            // is refused and 301 s accepted.
            if (activeOrPaused(*p) && lengthSec * 1000 <= elapsedMs(*p, now))
                return tx.refuse(Refusal::of(refusal::WrongPeriod,
                                             "Нельзя установить данную продолжительность торгового периода"));
            p->lengthSec = lengthSec;
            return store.savePeriod(*p)
                   && g.audit(s->id, QStringLiteral("period.set"), object, before, periodText(p));
        }
        if (p && activeOrPaused(*p))
            return tx.refuse(Refusal::of(refusal::WrongPeriod, "Текущий торговый период не остановлен"));
        // A different type replaces a non-running current period with a NotActive one; its clock
        // starts when setPeriodState makes it Active.
        const auto made = store.newCurrentPeriod(s->id, type, lengthSec, period::NotActive, now);
        return made && g.audit(s->id, QStringLiteral("period.set"), object, before, periodText(made));
    });
    if (tx.refusal)
        return *tx.refusal;
    if (!ok)
        return storageRefusal("Не удалось изменить торговый период");
    return Done{QString::fromUtf8("Торговый период изменен")};
}

Outcome<Done> Sessions::setTradeTime(Guard &g, const SessionRef &ref, qint64 seconds)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    if (seconds <= 0)
        return Refusal::of(refusal::BadRequest, "Неверное время подачи заявок");
    SessionStore &store = g.sessions();
    if (!store.database().transaction([&] {
            // Read again inside: the trail's "before" is what this change replaced.
            const auto was = store.session(s->id);
            return was && store.setTradeTime(s->id, seconds)
                   && g.audit(s->id, QStringLiteral("session.trade_time"), {}, QString::number(was->tradeTimeSec),
                              QString::number(seconds));
        }))
        return storageRefusal("Не удалось изменить время подачи заявок");
    return Done{QString::fromUtf8("Время подачи заявок изменено: ") + formatHms(seconds)};
}

Outcome<Done> Sessions::setPriceStep(Guard &g, const SessionRef &ref, double percent)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    // Written as a negated range so that a NaN percent, which fails both comparisons, is refused
    // as well.
    if (!(percent >= kMinPriceStep && percent <= kMaxPriceStep))
        return Refusal::of(refusal::BadRequest, "Шаг цены должен быть от 0.01 до 100");
    SessionStore &store = g.sessions();
    if (!store.database().transaction([&] {
            const auto was = store.session(s->id);
            return was && store.setPriceStep(s->id, percent)
                   && g.audit(s->id, QStringLiteral("session.price_step"), {}, QString::number(was->priceStepPct),
                              QString::number(percent));
        }))
        return storageRefusal("Не удалось изменить шаг цены");
    return Done{QString::fromUtf8("Шаг цены изменен")};
}

Outcome<Done> Sessions::setSpecAdmission(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    // Refused while Activated or Finished, so every other stage, including Suspended and Closed,
    // can switch the flag on.
    if (s->stage == stage::Activated || s->stage == stage::Finished)
        return Refusal::of(refusal::WrongStage, "Особый порядок по задатку включается при активации сессии");
    SessionStore &store = g.sessions();
    if (!store.database().transaction([&] {
            const auto was = store.session(s->id);
            return was && store.setSpecAdmission(s->id)
                   && g.audit(s->id, QStringLiteral("session.spec_admission"), {},
                              QString::number(was->specAdmission), QStringLiteral("1"));
        }))
        return storageRefusal("Не удалось включить особый порядок по задатку");
    return Done{QString::fromUtf8("Особый порядок по задатку включен")};
}

// Same rule as SessionRules::stopRunning: a period that is not running is left alone, and a
// running one keeps its used time and is saved as Stopped.
bool Sessions::stopRunning(SessionStore &store, PeriodRow &p, qint64 nowMs)
{
    if (!activeOrPaused(p))
        return true;
    p.consumedMs = elapsedMs(p, nowMs);
    p.state = period::Stopped;
    return store.savePeriod(p);
}

Outcome<QVector<AuditRecord>> Sessions::auditTrail(Guard &g, const SessionRef &ref, qint64 sinceMs, qint64 afterId,
                                                   int limit)
{
    // The staff check comes before the session lookup, so a non-staff caller gets the role refusal
    // even for an unknown session.
    if (auto no = g.staff())
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // limit must lie in 1..kMaxAuditRows, and afterId and sinceMs must not be negative; zero is
    // accepted for both.
    if (limit < 1 || limit > kMaxAuditRows || afterId < 0 || sinceMs < 0)
        return Refusal::of(refusal::BadRequest, "Неверные границы выборки журнала");
    AuditFilter f;
    f.sessionId = s->id;
    f.sinceMs = sinceMs;
    // Reads only this session's entries from sinceMs on; afterId and limit are passed to the store
    // read.
    const auto rows = AuditStore(g.sessions().database()).read(f, afterId, limit);
    if (!rows)
        return Refusal::of(refusal::Storage, "Не удалось прочитать журнал действий");
    return *rows;
}

} // namespace exchange
