#pragma once
// The filter controls of the lot lists (lots, address lots): "Отображать", "Наличие
// сертификата", "Сортировка", "Валюта отображения" and, on the lot page, "Тип рынка".

#include "LotPageModel.h"

class QComboBox;
class QWidget;

namespace terminal {

struct LotFilterControls
{
    QComboBox *demandFilter = nullptr;
    QComboBox *certificateFilter = nullptr;
    QComboBox *sortBy = nullptr;
    QComboBox *currency = nullptr;
    QComboBox *marketType = nullptr; // none on the address lots

    // The filter as the user set it; the market type only while its control is enabled
    // on `page`.
    LotListFilter read(const ReferenceLists &lists, const QWidget *page) const;
    // The display currency: empty for "Валюта заявки", else its name.
    QString displayCurrency() const;
};

} // namespace terminal
