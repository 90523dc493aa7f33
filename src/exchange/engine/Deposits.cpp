/*
 * Lists a session's client deposits, lets the auctioneer switch deposit control for the whole
 * session or exclude one client from it, and computes the deposit a bid's cost needs. Both
 * switches check the auctioneer role, the session, the 0/1 sign and that the session is neither
 * finished nor closed. Each then makes its change and its audit record in one database
 * transaction, so the two commit or roll back together.
 */
#include "Deposits.h"

#include "TradeLimits.h"
#include "store/AuditStore.h"
#include "store/Database.h"

#include "Money.h"

namespace exchange {

std::optional<qint64> depositShareUnits(qint64 costUnits, int costDecimals, double sharePct,
                                        const std::optional<DepositCourse> &course, int depositDecimals)
{
    const auto cost = wire::Money::fromUnits(costUnits, costDecimals);
    // A cost that does not fit at `costDecimals`, or a negative one, needs no computed deposit and
    // yields nullopt.
    if (!cost || cost->isNegative())
        return std::nullopt;
    // With no course both counts are 1, so the share is taken in the cost's own currency and only
    // rounded to `depositDecimals`.
    const auto need = wire::shareOf(*cost, sharePct, course ? course->countIn : 1, course ? course->countOut : 1,
                                    depositDecimals);
    return need ? std::optional<qint64>(need->units()) : std::nullopt;
}

Outcome<DepositPage> Deposits::list(Guard &g, const SessionRef &ref, DepositFilter filter)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (filter.firmName.size() > limits::kSearchText || filter.clientName.size() > limits::kSearchText)
        return Refusal::of(refusal::BadRequest, "Слишком длинное значение поиска");
    // Paging is clamped, not refused: first 0 becomes 1, and count 0 or one above kListPage
    // becomes 1 or kListPage.
    filter.first = qMax(1, filter.first);
    filter.count = qBound(1, filter.count, limits::kListPage);
    // A trader sees his own firm's deposits only; a caller of no firm role sees none.
    filter.onlyFirm = g.who().isStaff() ? 0 : (g.who().firmId > 0 ? g.who().firmId : -1);
    // -1 marks a non-staff caller with no firm; such a caller gets an empty page without a store
    // read.
    if (filter.onlyFirm < 0)
        return DepositPage{};
    const auto page = DepositStore(g.sessions().database()).page(s->id, filter);
    if (!page)
        return Refusal::of(refusal::Storage, "Не удалось прочитать задатки");
    return *page;
}

Outcome<Done> Deposits::setControl(Guard &g, const SessionRef &ref, int sign)
{
    if (auto no = g.auctioneer())
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (sign != 0 && sign != 1)
        return Refusal::of(refusal::BadRequest, "Недопустимый признак контроля задатка");
    if (s->stage == stage::Finished || s->stage == stage::Closed)
        return Refusal::of(refusal::WrongStage, "Торговая сессия завершена");
    Database &db = g.sessions().database();
    // Any false step (the session re-read, the update, the audit append) makes the transaction
    // false and rolls the whole change back.
    if (!db.transaction([&] {
            // Read again inside: the trail's "before" is what this change replaced.
            const auto was = g.sessions().session(s->id);
            return was && DepositStore(db).setControl(s->id, sign == 1)
                   && g.audit(s->id, QStringLiteral("deposit.control"), {}, QString::number(was->needControlDeposit),
                              QString::number(sign));
        }))
        return Refusal::of(refusal::Storage, "Не удалось изменить контроль задатка");
    return Done{QString::fromUtf8(sign == 1 ? "Контроль задатка включён" : "Контроль задатка отключён")};
}

Outcome<Done> Deposits::setExcluded(Guard &g, const SessionRef &ref, qint64 firmId, qint64 clientId, int sign)
{
    if (auto no = g.auctioneer())
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (sign != 0 && sign != 1)
        return Refusal::of(refusal::BadRequest, "Недопустимый признак исключения из контроля задатка");
    if (s->stage == stage::Finished || s->stage == stage::Closed)
        return Refusal::of(refusal::WrongStage, "Торговая сессия завершена");
    Database &db = g.sessions().database();
    // Kept outside the transaction so that, once it ends, an update that matched no row can be
    // told apart from a storage failure.
    std::optional<int> changed;
    const bool ok = db.transaction([&] {
        DepositStore store(db);
        const auto before = store.excluded(s->id, firmId, clientId);
        // With no current exclusion value there is nothing to record as "before", so changed stays
        // nullopt and the request ends as a storage refusal.
        changed = before ? store.setExcluded(s->id, firmId, clientId, sign == 1) : std::nullopt;
        // Zero rows changed rolls back (nothing was written) and is answered below as not found.
        if (!changed || *changed == 0)
            return false;
        return g.audit(s->id, QStringLiteral("deposit.exclusion"), QStringLiteral("client:%1").arg(clientId),
                       AuditStore::json({{QStringLiteral("firm"), firmId}, {QStringLiteral("excluded"), *before}}),
                       AuditStore::json({{QStringLiteral("firm"), firmId}, {QStringLiteral("excluded"), sign}}));
    });
    // Tested before `ok`, which is also false in this case, so a missing client is not reported as
    // a storage fault.
    if (changed && *changed == 0)
        return Refusal::of(refusal::NotFound, "Задаток клиента не найден");
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось изменить контроль задатка");
    return Done{QString::fromUtf8(sign == 1 ? "Клиент исключён из контроля задатка"
                                            : "Контроль задатка клиента включён")};
}

} // namespace exchange
