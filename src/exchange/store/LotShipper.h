#pragma once

#include "LotSlots.h"

#include <QString>

#include <array>

namespace exchange {

// A shipper of a lot (and of its deal) with its quantity per sort slot.
struct LotShipper
{
    qint64 id = 0;
    QString name;
    QString location;
    double volume = 0;
    std::array<double, kLotSlots> slotQuantity{}; // 0 for a slot it does not ship
};

} // namespace exchange
