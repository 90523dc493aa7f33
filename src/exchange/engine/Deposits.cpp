#include "Deposits.h"

#include "TradeLimits.h"
#include "store/Database.h"

#include "Money.h"

namespace exchange {

namespace {

using Wide = __int128;

bool mul(Wide a, Wide b, Wide *out)
{
    return !__builtin_mul_overflow(a, b, out);
}

bool pow10(int n, Wide *out)
{
    *out = 1;
    for (int i = 0; i < n; ++i)
        if (!mul(*out, 10, out))
            return false;
    return true;
}

// n / d, d > 0, n >= 0, ties to even.
Wide divideHalfEven(Wide n, Wide d)
{
    Wide q = n / d;
    const Wide r2 = (n % d) * 2;
    if (r2 > d || (r2 == d && q % 2 != 0))
        ++q;
    return q;
}

} // namespace

std::optional<qint64> depositShareUnits(qint64 costUnits, int costDecimals, double sharePct,
                                        const std::optional<DepositCourse> &course, int depositDecimals)
{
    if (costUnits < 0 || costDecimals < 0 || costDecimals > 18 || depositDecimals < 0 || depositDecimals > 18)
        return std::nullopt;
    const auto pct = wire::Decimal::fromDouble(sharePct);
    const auto out = wire::Decimal::fromDouble(course ? course->countOut : 1);
    const auto in = wire::Decimal::fromDouble(course ? course->countIn : 1);
    if (!pct || !out || !in || pct->isNegative() || out->units() <= 0 || in->units() <= 0)
        return std::nullopt;
    // cost × pct / 100 × out / in, kept to depositDecimals + 4 places (ties to even), then
    // halves away from zero at depositDecimals: the currency rule, on exact values.
    Wide n = 0, scale = 0;
    if (!mul(Wide(costUnits), Wide(pct->units()), &n) || !mul(n, Wide(out->units()), &n))
        return std::nullopt;
    const int up = in->scale() + depositDecimals + 4;
    const int down = costDecimals + pct->scale() + out->scale() + 2;
    Wide d = in->units();
    if (up >= down) {
        if (!pow10(up - down, &scale) || !mul(n, scale, &n))
            return std::nullopt;
    } else if (!pow10(down - up, &scale) || !mul(d, scale, &d)) {
        return std::nullopt;
    }
    const Wide fine = divideHalfEven(n, d);
    const Wide units = (fine + 5000) / 10000;
    if (units > wire::Decimal::kMaxUnits)
        return std::nullopt;
    return qint64(units);
}

Outcome<DepositPage> Deposits::list(Guard &g, const SessionRef &ref, DepositFilter filter)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (filter.firmName.size() > limits::kSearchText || filter.clientName.size() > limits::kSearchText)
        return Refusal::of(refusal::BadRequest, "Слишком длинное значение поиска");
    filter.first = qMax(1, filter.first);
    filter.count = qBound(1, filter.count, limits::kListPage);
    // A trader sees his own firm's deposits only; a caller of no firm role sees none.
    filter.onlyFirm = g.who().isStaff() ? 0 : (g.who().firmId > 0 ? g.who().firmId : -1);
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
    if (!DepositStore(g.sessions().database()).setControl(s->id, sign == 1))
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
    const auto changed = DepositStore(g.sessions().database()).setExcluded(s->id, firmId, clientId, sign == 1);
    if (!changed)
        return Refusal::of(refusal::Storage, "Не удалось изменить контроль задатка");
    if (*changed == 0)
        return Refusal::of(refusal::NotFound, "Задаток клиента не найден");
    return Done{QString::fromUtf8(sign == 1 ? "Клиент исключён из контроля задатка"
                                            : "Контроль задатка клиента включён")};
}

} // namespace exchange
