/*
 * Holds the shippers dialog's list logic apart from its widgets: toggling and comparing inclusion,
 * colouring against the counter demand's list, volume totals and their text, and pushing included
 * volumes into a demand's sort slots. The sums and inclusion checks start at entry 1, so entry 0
 * is never counted.
 */
#include "ShippersRules.h"

#include "DemandPrices.h"

#include "WireText.h"

#include <cmath>

namespace terminal {

bool ShippersRules::isEditingAction(int action)
{
    return action == 2 || action == 4 || action == 5;
}

bool ShippersRules::showsAlter(int action)
{
    return action == 5 || action == 7;
}

ShipperList ShippersRules::copyShippers(const ShipperList &list)
{
    // Entry 0 is left default-constructed rather than copied.
    ShipperList copy(list.size());
    for (int i = 1; i < list.size(); ++i)
        copy[i] = list.at(i);
    return copy;
}

void ShippersRules::markCommonShippers(ShipperList &main, ShipperList &alter)
{
    // All colours are reset first, so a shipper that matched in an earlier call but no longer does
    // loses its green. Matching is by name, and each main shipper greens only the first alter
    // entry with its name. Entry 0 of each list is compared too.
    const int c = alter.isEmpty() ? kBlack : kRed;
    for (ShipperInfo &s : main)
        s.Color = c;
    for (ShipperInfo &s : main) {
        for (ShipperInfo &a : alter) {
            if (a.Name == s.Name) {
                s.Color = kGreen;
                a.Color = kGreen;
                break;
            }
        }
    }
    // Alter entries left unmatched get the same non-green colour as the main ones.
    for (ShipperInfo &a : alter)
        if (a.Color != kGreen)
            a.Color = c;
}

double ShippersRules::includedVolume(const ShipperList &list)
{
    double sum = 0;
    // Only included shippers (State 0) count.
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i).State == 0)
            sum += list.at(i).Volume;
    return sum;
}

QString ShippersRules::totalText(const ShipperList &list)
{
    return QStringLiteral("Всего: ") + wire::formatDecimal(includedVolume(list));
}

QString ShippersRules::volumeText(double volume)
{
    // Rounds to four decimals, drops trailing zeros and a bare point, and groups thousands with
    // spaces. E.g. -1234567.12504 gives "-1 234 567.125". The sign is added after grouping, and a
    // value that rounds to 0 shows as "0" with no sign.
    const double rounded = std::round(volume * 10000.0) / 10000.0;
    QString digits = QString::number(std::fabs(rounded), 'f', 4);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.endsWith(u'.'))
        digits.chop(1);
    const int dot = digits.indexOf(u'.');
    QString whole = dot < 0 ? digits : digits.left(dot);
    const QString fraction = dot < 0 ? QString() : digits.mid(dot);
    for (int pos = whole.size() - 3; pos > 0; pos -= 3)
        whole.insert(pos, u' ');
    return (rounded < 0 ? QStringLiteral("-") : QString()) + whole + fraction;
}

QString ShippersRules::sortValueText(double value)
{
    return wire::formatDecimal(value);
}

void ShippersRules::toggle(ShipperList &list, int row)
{
    // Row 0 and out-of-range rows are ignored.
    if (row > 0 && row < list.size())
        list[row].State = list.at(row).State == 0 ? 1 : 0;
}

bool ShippersRules::isChanged(const ShipperList &list, const ShipperList &base)
{
    // Compares only the common length, and entry 0 is compared too.
    for (int i = 0; i < list.size() && i < base.size(); ++i)
        if (list.at(i).State != base.at(i).State)
            return true;
    return false;
}

bool ShippersRules::hasIncluded(const ShipperList &list)
{
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i).State == 0)
            return true;
    return false;
}

void ShippersRules::restoreStates(ShipperList &list, const ShipperList &base)
{
    for (int i = 0; i < list.size() && i < base.size(); ++i)
        list[i].State = base.at(i).State;
}

QString ShippersRules::actionCaption(const ShipperList &list, int row)
{
    // Row 0 or an out-of-range row gets the removal caption.
    const bool excluded = row > 0 && row < list.size() && list.at(row).State != 0;
    return excluded ? QStringLiteral("Вернуть грузоотправителя") : QStringLiteral("Убрать грузоотправителя");
}

std::array<double, 6> ShippersRules::sumsBySort(const ShipperList &list)
{
    std::array<double, 6> sums{};
    // Excluded shippers add nothing; each included shipper's six Values add into the matching
    // slots.
    for (int i = 1; i < list.size(); ++i) {
        if (list.at(i).State != 0)
            continue;
        for (size_t s = 0; s < sums.size(); ++s)
            sums[s] += list.at(i).Values[s];
    }
    return sums;
}

void ShippersRules::markExcluded(ShipperList &own, const ShipperList &alter)
{
    // Matching is by ID, unlike the name matching in markCommonShippers. Entry 0 keeps its state.
    for (int i = 1; i < own.size(); ++i) {
        bool named = false;
        for (int j = 1; j < alter.size() && !named; ++j)
            named = alter.at(j).ID == own.at(i).ID;
        own[i].State = named ? 0 : 1;
    }
}

ShippersRules::SortChange ShippersRules::applyToSorts(DemandPrices &demand, const ShipperList &list)
{
    SortChange out;
    out.volumes = sumsBySort(list);
    // A list of size 2 holds one shipper, and then the demand's volumes are left as the user set
    // them. The price steps still run for every sort: a sort whose sum is 0 gets ShownMoney(0) as
    // its price, and one with a sum but a zero price calls UpdateByOriginalDemand.
    out.volumesSet = list.size() != 2;
    for (int i = 0; i < 6; ++i) {
        const double s = out.volumes[size_t(i)];
        if (out.volumesSet)
            demand.ChangeValueBySort(i, s);
        if (demand.GetPrice(i).isZero() && s != 0)
            demand.UpdateByOriginalDemand(i);
        if (s == 0)
            demand.ChangePriceBySort(i, demand.ShownMoney(0));
        out.priceEditable[size_t(i)] = s != 0;
    }
    return out;
}

} // namespace terminal
