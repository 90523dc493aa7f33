#pragma once
// The lot page's controls the panels beside the lot grid use. The panels follow the
// page through LotPageController's signals.

class QAbstractButton;
class QLabel;

namespace terminal {

// The lot page's controls the panels beside the grid open from or write to: the
// buttons under the grid, and the head of the counter-demand queue.
struct LotPanelControls
{
    QAbstractButton *infoDemand = nullptr;       // "О заявке"
    QAbstractButton *addDemand = nullptr;        // "Заявка на покупку"
    QAbstractButton *addAlterDemand = nullptr;   // "Встречная заявка на покупку"
    QAbstractButton *editDemand = nullptr;       // "Скорректировать"
    QAbstractButton *delLastBuyDemand = nullptr; // "Снять последнюю заявку на покупку"
    QAbstractButton *crossDemand = nullptr;      // "Очередь встречных заявок"
    QAbstractButton *compareDemands = nullptr;   // "Сравнить"
    QAbstractButton *hideCrossDemand = nullptr;  // the queue's ">"
    QLabel *crossDemandLot = nullptr;            // the lot the queue is of
};

} // namespace terminal
