#pragma once
// The widget side of a list page (lots, own demands, address lots, deals), what every
// one of them has once: its controls held as typed members and connected once; the
// paging controls showing the page model's paging and total, and the paging moves
// ("<<", ">>", PageUp / PageDown at the grid's ends, the page size); the search row
// (Enter or "Применить" applies it, "Очистить" empties it); the time of the last
// refresh. A page's controller derives from it and keeps only what differs.

#include <QObject>
#include <QStringList>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QLabel;
class QTableWidget;
class QWidget;

namespace terminal {

class ErrorReporter;
class ListPageModel;
struct SessionContext;
struct TradeCall;

struct ListPageControls
{
    QWidget *page = nullptr;
    QAbstractItemView *grid = nullptr;
    // Paging: "<<", the range, ">>", the total and the page size ("Выводить по").
    QAbstractButton *previous = nullptr;
    QLabel *range = nullptr;
    QAbstractButton *next = nullptr;
    QLabel *total = nullptr;
    QComboBox *pageSize = nullptr;
    // The search row and its buttons; none on a page without one.
    QTableWidget *search = nullptr;
    QAbstractButton *applySearch = nullptr;
    QAbstractButton *clearSearch = nullptr;
    // "Время последнего обновления"; none on a page without one.
    QLabel *refreshTime = nullptr;
};

class ListPageController : public QObject
{
    Q_OBJECT
public:
    ListPageController(const ListPageControls &controls, ListPageModel &model, SessionContext &ctx,
                       ErrorReporter &reporter, QObject *parent = nullptr);

    // ">>" (also PageDown on the last row) and "<<" (also PageUp on the first row).
    void nextPage();
    void previousPage();
    // Back to the first page (a period change, a filter).
    void resetToFirstPage();
    // The user chose a page size: one for every paged list of the window.
    virtual void pageSizeChosen();
    // "Применить" (also Enter in the search row) and "Очистить".
    void applySearch();
    void clearSearch();
    // The exchange's clock when a list was read, here and on the pages that show it too.
    void showRefreshTime(const QString &time);

signals:
    void refreshed(const QString &time);
    // The list's content filter changed what the window's view rules decide on.
    void contentFilterApplied();

protected:
    // Loads the page the paging stands on.
    virtual void loadPage() = 0;
    // Whether the grid has rows to page from.
    virtual bool gridHasRows() const;
    // What a page move drops besides (panel edits).
    virtual void afterPageMove();
    // The search row's values were taken (`values` by column).
    virtual void searchTaken(const QStringList &values);
    // Loads the search's page: the first one by default.
    virtual void runSearch();

    // The page size the user chose; 0 when none reads as one.
    int chosenPageSize() const;
    // Empties the search row's cells.
    void emptySearchRow();
    // The list was read at `time`: shown, and said to the other pages.
    void listRefreshed(const QString &time);
    // Whether a record's read (a card, a demand) was answered: a refusal goes to the
    // status line and into a box; a call that did not run says nothing more.
    bool answered(const TradeCall &call);

    bool eventFilter(QObject *watched, QEvent *event) override;

    ListPageControls m_controls;
    ListPageModel &m_page;
    SessionContext &m_ctx;
    ErrorReporter &m_reporter;

private:
    void showPaging();
    void showTotal();
    QStringList takeSearchRow();
};

} // namespace terminal
