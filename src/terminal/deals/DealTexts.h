/*
 * Holds the deals page's fixed Russian texts as inline functions. They are the window title used
 * for questions, the card button's two captions and the card header, the confirmation questions
 * for cancelling a deal and writing documents, and the outcomes of a document run.
 * documentNotOpened and documentsTooMany append the path they are given. documentsSaved and
 * lotPrefix end so that the caller can append a quoted folder or a lot number.
 */
#pragma once
// The deals page's own texts: toggles, questions and the document run's outcome.

#include <QString>

namespace terminal::dealtext {

inline QString title() { return QStringLiteral("Сделки"); }
inline QString btnInfoDeal() { return QStringLiteral("О сделке"); }
// Shown on the info button while the card panel is open.
inline QString btnInfoDealHide() { return QStringLiteral("О сделке / Скрыть"); }
inline QString cardHeader() { return QStringLiteral("Информация по сделке"); }
inline QString btnDealShippers() { return QStringLiteral("Грузоотправители"); }

inline QString askDelDeal() { return QStringLiteral("Снять сделку?"); }
inline QString askStartPrice() { return QStringLiteral("Установить начальную цену?"); }

inline QString askAllDeals() { return QStringLiteral("Сформировать информацию по всем совершённым биржевым сделкам?"); }
inline QString askOpenAfter() { return QStringLiteral("Открыть документ после сохранения?"); }
inline QString askOpenAfterMany() { return QStringLiteral("Открыть документы после сохранения?"); }
inline QString documentsSaved()
{
    // The trailing space is there because the controller appends the quoted folder right after it.
    return QStringLiteral("Информация по совершённым биржевым сделкам успешно сохранена в директорию ");
}
inline QString documentsNone() { return QStringLiteral("Информация по совершённым биржевым сделкам не сформирована"); }
inline QString documentsNoDeals()
{
    return QStringLiteral("На странице нет сделок, по которым можно сформировать информацию о совершённой биржевой "
                          "сделке.");
}
inline QString documentNotOpened(const QString &path)
{
    return QStringLiteral("Открыть документ не удалось: не найдена программа для файлов XLSX.\nДокумент: ") + path;
}
inline QString documentsTooMany(const QString &path)
{
    return QStringLiteral("В папке слишком много документов этой сделки: ") + path;
}
// Put before the lot number in the message box that reports a refused document part.
inline QString lotPrefix() { return QStringLiteral("Лот - "); }
inline QString costWithPcc() { return QStringLiteral(" с условием корректировки цены"); }

} // namespace terminal::dealtext
