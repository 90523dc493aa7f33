#pragma once
// The lot page's own texts: list, selection, card and side-panel toggles.

#include <QString>

namespace terminal::lottext {

// Side-panel toggles
inline QString btnInfoDemand() { return QStringLiteral("О заявке"); }
// Why the cost's up/down did not move the prices.
inline QString stepBelowZero() { return QStringLiteral("Цена сорта не может стать меньше шага цены"); }
inline QString stepBelowFloor() { return QStringLiteral("Стоимость заявки не может быть ниже текущей стоимости лота"); }
inline QString stepTooLarge() { return QStringLiteral("Стоимость заявки превышает допустимую сумму"); }
inline QString btnInfoDemandHide() { return QStringLiteral("О заявке / Скрыть"); }
inline QString btnCompareDemands() { return QStringLiteral("Сравнить"); }
inline QString btnCompareDemandsHide() { return QStringLiteral("Сравнить / Скрыть"); }
inline QString observedAdd() { return QStringLiteral("Добавить заявку в наблюдаемые"); }
inline QString observedRemove() { return QStringLiteral("Убрать заявку из наблюдаемых"); }

// Grid
// A reload no longer lists the lot whose panel was open.
inline QString lotLeftPanelClosed(const QString &lot)
{
    return QStringLiteral("Лот №%1 больше не в списке: панель закрыта").arg(lot);
}
// The bid panel shows another lot than the one selected: nothing is sent.
inline QString buyPanelOtherLot(const QString &lot)
{
    return QStringLiteral("Панель заявки открыта на лот №%1, выбран другой лот: заявка не подана").arg(lot);
}
inline QString pccHint() { return QStringLiteral("Условие корректировки цены"); }
inline QString stateColumn() { return QStringLiteral("Сост."); }
inline QString timeColumn() { return QStringLiteral("Время"); }

// Lot card
inline QString cardHeader() { return QStringLiteral("Информация по заявке"); }
inline QString costWithPcc() { return QStringLiteral(" с условием корректировки цены"); }
inline QString sellerSeparator() { return QStringLiteral(" \\ "); }
inline QString noRate() { return QStringLiteral("-"); }
inline QString btnInfoShippers() { return QStringLiteral("Грузоотправители"); }

} // namespace terminal::lottext
