/*
 * Maps flags and sort lines to a shown/editable state for each of the six sort slots of the
 * correction panel, using pure functions with no shared state.
 */
#include "CorrectionRules.h"

namespace terminal::correctionrules {

bool pricesOpen(bool signCorrect, int sessionTypeId, int period)
{
    // Only the combination of session type 11 and period 1 closes prices when corrections are
    // allowed.
    return signCorrect && !(sessionTypeId == 11 && period == 1);
}

CorrectionSlotStates fillStates(const std::array<bool, 6> &listed, const SortLines &lines, bool pricesOpen)
{
    CorrectionSlotStates out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].shown = listed[i];
        out[i].valueEditable = listed[i];
        out[i].priceEditable = pricesOpen && !lines[i].price.isZero();
    }
    return out;
}

CorrectionSlotStates ownDemandStates(const std::array<bool, 6> &listed, const SortLines &lines, int shipperEntries)
{
    // An entry count of at most 2 means entry 0 plus at most one shipper.
    const bool volumesFree = shipperEntries <= 2; // none, or a single shipper
    CorrectionSlotStates out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].shown = listed[i];
        out[i].priceEditable = listed[i] && !lines[i].price.isZero();
        out[i].valueEditable = listed[i] && lines[i].value != 0 && volumesFree;
    }
    return out;
}

// Never sets shown, so every slot returned here has shown false.
CorrectionSlotStates counterStates(const std::array<bool, 6> &limited, const SortLines &lines, int counterShippers)
{
    const bool volumesFree = counterShippers <= 2; // none, or a single shipper
    CorrectionSlotStates out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].priceEditable = !lines[i].price.isZero();
        out[i].valueEditable = lines[i].value != 0 && volumesFree && limited[i];
    }
    return out;
}

} // namespace terminal::correctionrules
