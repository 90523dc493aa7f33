#pragma once
// Building blocks shared by the trading window's pages: the look of the string
// grids, captioned groups of list controls, side-panel hosts and the row markers.

#include "ListPageController.h"
#include "PanelButton.h"

#include <QStringList>
#include <QVector>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QObject;
class QPixmap;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;

namespace terminal::pagekit {

// A string grid with the trading window's look; objectName `name`, one empty row.
QTableWidget *makeGrid(const QString &name, int columns, QWidget *parent = nullptr);
// A one-row editable search grid placed over some columns of a list grid.
QTableWidget *makeSearchRow(const QString &name, int columns, QWidget *parent = nullptr);
// Header captions of a grid (row 0 of the form's grids).
void setHeaderCaptions(QTableWidget *grid, const QStringList &captions);

// Column widths as shares of the grid's width, kept on every resize: a share of 0
// takes what is left less `restLess` pixels; `minimum` gives per-column floors in pixels.
void keepColumnShares(QTableWidget *grid, const QVector<double> &shares, int restLess,
                      const QVector<int> &minimum = {});

// A small caption over a control, as the list controls' groups show it; the caption
// names `named` (the control itself when not given).
QWidget *captioned(const QString &caption, QWidget *control, QWidget *parent = nullptr, QWidget *named = nullptr);
// A framed value label ("1-30", "0") of the list panels.
QLabel *valuePanel(const QString &name, const QString &text, QWidget *parent = nullptr);
// The page-range control of a paged list: "<<" (hidden until a later page), the
// range caption ("1-30") and ">>", named as given, in one box.
QWidget *pagingRange(const QString &previousName, const QString &rangeName, const QString &nextName,
                     QWidget *parent, bool previousRestsGrey = false);
// The same, with its parts.
struct PagingRange
{
    QWidget *box = nullptr;
    QAbstractButton *previous = nullptr;
    QLabel *range = nullptr;
    QAbstractButton *next = nullptr;
};
PagingRange pagingControls(const QString &previousName, const QString &rangeName, const QString &nextName,
                           QWidget *parent, bool previousRestsGrey = false);
// A button of a list page's controls, named as given.
PanelButton *listButton(const QString &name, const QString &text, QWidget *parent,
                        PanelButton::Hover hover = PanelButton::Hover::List);
// A list page's layout: `page` named `name`, a column with 4-pixel margins and gaps,
// and its first row, for the list controls (8 pixels apart); the controls' page set.
struct ListPageLayout
{
    QVBoxLayout *root = nullptr;
    QHBoxLayout *top = nullptr;
};
ListPageLayout listPageLayout(QWidget *page, const QString &name, ListPageControls &controls);
// The paging controls of a list page added to `row` and set into `controls`: "<<",
// the range and ">>" under "Заявки" (or `rangeCaption`), the total under its caption,
// the page size ("Выводить по", 30..60) where `pageSize` names it.
struct PagingNames
{
    const char *previous, *range, *next, *total;
    QString rangeCaption, totalCaption;
    bool previousRestsGrey = false;
};
void addPaging(QBoxLayout *row, ListPageControls &controls, const PagingNames &names);
void addPageSize(QBoxLayout *row, ListPageControls &controls, const char *name);
// A non-editable drop-down with the given items.
QComboBox *makeCombo(const QString &name, const QStringList &items, QWidget *parent = nullptr);

// Side panels right of a grid: closed while their width is 0. An open panel takes its
// width while the grid beside it keeps the grid's minimum width, and less when not.
QWidget *makeSidePanel(const QString &name, QWidget *parent = nullptr);
void setSidePanelWidth(QWidget *panel, int width);
// The least width of a list grid beside side panels: its columns stay readable.
constexpr int kGridBesidePanelsWidth = 400;
int sidePanelWidth(const QWidget *panel);

// The row markers of the lot grids: 0 counter-demand queue, 1 own buy demand,
// 2 someone else's buy demand.
QPixmap rowMarker(int index);

// A search row over grid columns 1..n (n its cells): each cell as wide as its column,
// the first 4 pixels narrower; returns the row's width.
int fitSearchColumns(const QTableView *grid, QTableWidget *search);
// Puts a search row at `left` with `width`, its apply and clear buttons after it at
// 4-pixel gaps and its caption (if any) left of it.
void placeSearchBar(QTableWidget *search, QWidget *apply, QWidget *clear, QWidget *caption, int left, int width);

// Enter in a search row applies it, typed into a cell or not: `apply` runs once the
// cell's editor has handed its text over.
void applyOnCommit(QTableWidget *searchRow, QObject *context, std::function<void()> apply);

// The server-info timer stays off while a card or documents are read, so that no list
// reload starts underneath; it runs again on every way out if it ran before.
class TimerPause
{
public:
    explicit TimerPause(QTimer *timer);
    ~TimerPause();
    TimerPause(const TimerPause &) = delete;
    TimerPause &operator=(const TimerPause &) = delete;

private:
    QTimer *m_timer;
    bool m_was;
};

} // namespace terminal::pagekit
