/*
 * Gives the shared list-grid header the lot columns whose captions may wrap.
 */
#include "LotGridHeader.h"

namespace terminal {

LotGridHeader::LotGridHeader(QWidget *parent) : ListGridHeader(&LotGridHeader::wraps, false, parent) {}

bool LotGridHeader::wraps(int column)
{
    return (column >= 2 && column <= 7) || column == 9 || column == 12 || column == 13;
}

} // namespace terminal
