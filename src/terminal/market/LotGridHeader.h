#pragma once
// The lot grid's header row (also the address lots'): the list grids' header with
// the lot columns' wrapping captions.

#include "common/ui/ListGridHeader.h"

namespace terminal {

class LotGridHeader : public ListGridHeader
{
    Q_OBJECT
public:
    explicit LotGridHeader(QWidget *parent = nullptr);

    // Columns whose captions wrap (2..7, 9, 12, 13); the others stay on one line.
    static bool wraps(int column);
};

} // namespace terminal
