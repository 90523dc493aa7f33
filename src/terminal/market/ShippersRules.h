#pragma once
// The rules of the shippers dialog without its widgets. Entry 0 of a list carries
// no shipper; entries 1..n are the rows. State 0 = included, 1 = excluded.

#include "common/Records.h"

#include <array>

class DemandPrices;

namespace terminal {

class ShippersRules
{
public:
    static constexpr int kBlack = 0;
    static constexpr int kRed = 255;
    static constexpr int kGreen = 0x8000;

    // Actions that may exclude shippers, and those that show the counter demand's list.
    static bool isEditingAction(int action);
    static bool showsAlter(int action);

    // Same length, entries 1..n copied, entry 0 left empty.
    static ShipperList copyShippers(const ShipperList &list);
    // With a second list: shippers in both (same name) green, the rest red; else black.
    static void markCommonShippers(ShipperList &main, ShipperList &alter);

    static double includedVolume(const ShipperList &list);
    static QString totalText(const ShipperList &list); // "Всего: 12.5"
    static QString volumeText(double volume);            // "1 234 567.125"
    static QString sortValueText(double value);

    static void toggle(ShipperList &list, int row);
    static bool isChanged(const ShipperList &list, const ShipperList &base);
    static bool hasIncluded(const ShipperList &list);
    // A cancelled edit: the inclusion goes back to what was passed in.
    static void restoreStates(ShipperList &list, const ShipperList &base);
    static QString actionCaption(const ShipperList &list, int row);

    // MarkExcludedShippers: a shipper of `own` the counter demand does not name is
    // excluded, the others included.
    static void markExcluded(ShipperList &own, const ShipperList &alter);

    // Volume per sort slot over the included shippers.
    static std::array<double, 6> sumsBySort(const ShipperList &list);
    // The volumes of a demand follow its included shippers (all of them unless a single
    // shipper leaves the volumes to the user); a sort gets back the price last received
    // when it gains a volume and loses its price with its volume.
    struct SortChange
    {
        bool volumesSet = false;              // the volumes became the shippers' sums
        std::array<double, 6> volumes{};      // the sums per sort
        std::array<bool, 6> priceEditable{};  // the sorts with a volume
    };
    static SortChange applyToSorts(DemandPrices &demand, const ShipperList &list);
};


} // namespace terminal
