/*
 * Builds the trading window's page widgets: grids and a one-row search grid with a fixed look,
 * captioned controls, paging controls, combos and side panels. It also keeps a grid's column
 * widths as percentage shares across every resize. keepColumnShares attaches a ColumnShares object
 * to a grid. That object recomputes the widths whenever the viewport resizes or the header
 * captions change, and never sets a width below a caption's floor. addPaging and addPageSize fill
 * the ListPageControls that ListPageController later connects, so listPageLayout must set
 * `controls.page` first. The search-row helpers line a search row up under a grid's columns and
 * apply it once Enter commits the cell.
 */
#include "PageKit.h"

#include "Captions.h"
#include "GridLook.h"
#include "PanelButton.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace terminal::pagekit {

namespace {

// Turns a gridlook colour value into its "#rrggbb" name, for use in the style sheets below.
QString hex(unsigned int tcolor)
{
    return gridlook::colour(tcolor).name();
}

class ColumnShares : public QObject
{
public:
    // The object is owned by the grid, so it lives exactly as long as the grid does. It needs the
    // grid's model to exist already, because it connects to headerDataChanged.
    ColumnShares(QTableWidget *grid, QVector<double> shares, int restLess, QVector<int> minimum)
        : QObject(grid), m_grid(grid), m_shares(std::move(shares)), m_restLess(restLess), m_minimum(std::move(minimum))
    {
        grid->viewport()->installEventFilter(this);
        connect(grid->model(), &QAbstractItemModel::headerDataChanged, this, &ColumnShares::apply);
        apply();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            apply();
        // Returns false so the viewport still handles the resize itself.
        return false;
    }

private:
    // A column is never narrower than the longest word of its caption: a narrow grid
    // scrolls sideways rather than cut its captions.
    int floorOf(int column) const
    {
        // A per-column minimum from `minimum`, or 0 for a column past its end.
        int least = column < m_minimum.size() ? m_minimum[column] : 0;
        const QTableWidgetItem *item = m_grid->horizontalHeaderItem(column);
        if (!item || m_grid->horizontalHeader()->isHidden())
            return least;
        QFont f = m_grid->horizontalHeader()->font();
        // Measured in bold, the weight the header style sheet draws its captions in.
        f.setBold(true);
        const QFontMetrics fm(f);
        // A header one line high cannot wrap: the whole caption is the floor.
        if (m_grid->horizontalHeader()->height() < 2 * fm.lineSpacing())
            return qMax(least, fm.horizontalAdvance(item->text()) + 8);
        // The header is at least two lines high here, so a caption may wrap at its blanks. Only
        // the widest single word, plus 8 pixels, is needed.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = item->text().split(blanks, Qt::SkipEmptyParts);
        for (const QString &word : words)
            least = qMax(least, fm.horizontalAdvance(word) + 8);
        return least;
    }

    void apply()
    {
        // Shares are per cent of the viewport's width. With a width of 500 and shares {20, 0, 30},
        // column 0 gets 100 and column 2 gets 150, each raised to its floor if needed.
        const int width = m_grid->viewport()->width();
        int used = 0;
        int rest = -1;
        for (int c = 0; c < m_shares.size() && c < m_grid->columnCount(); ++c) {
            // A share of 0 or less marks the column that takes the rest. When several shares are
            // 0, only the last of them is sized here.
            if (m_shares[c] <= 0) {
                rest = c;
                continue;
            }
            const int w = qMax(qRound(width * m_shares[c] / 100.0), floorOf(c));
            m_grid->setColumnWidth(c, w);
            used += w;
        }
        // Continuing the example with restLess 12, column 1 gets max(20, its floor, 500 - 250 -
        // 12), which is 238.
        if (rest >= 0)
            m_grid->setColumnWidth(rest, qMax(qMax(20, floorOf(rest)), width - used - m_restLess));
        // Row height follows the grid's font: one text line plus 6 pixels.
        m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    }

    QTableWidget *m_grid;
    QVector<double> m_shares;
    int m_restLess;
    QVector<int> m_minimum;
};

// Tab goes from cell to cell and, past the last one, on to the next control: the
// keyboard is never caught going round the row.
class SearchRow : public QTableWidget
{
public:
    // Exactly one row, with `columns` cells.
    SearchRow(int columns, QWidget *parent) : QTableWidget(1, columns, parent) {}

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // At the last cell for a forward move, or the first cell for a backward move, it returns
        // an empty index instead of wrapping to the other end of the row.
        if ((action == MoveNext && currentColumn() >= columnCount() - 1) || (action == MovePrevious && currentColumn() <= 0))
            return {};
        return QTableWidget::moveCursor(action, modifiers);
    }
};

// Asks for its chosen width and gives way, down to what its content needs, to the
// grid beside it: the grid keeps its least width on small screens.
class SidePanel : public QWidget
{
public:
    using QWidget::QWidget;
    int wanted = 0;
    // The width hint is whatever setSidePanelWidth last stored. The height comes from the widget's
    // own hint.
    QSize sizeHint() const override { return QSize(wanted, QWidget::sizeHint().height()); }
};

} // namespace

QTableWidget *makeGrid(const QString &name, int columns, QWidget *parent)
{
    // Starts with one empty row. Cells cannot be edited, and selection is one whole row at a time.
    auto *g = new QTableWidget(1, columns, parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setHighlightSections(false);
    // Interactive sections let ColumnShares set each width. The minimum of 8 lets narrow floors
    // take effect.
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setMinimumSectionSize(8);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g->setWordWrap(false);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    g->setStyleSheet(QStringLiteral("QTableWidget { background: %1; color: %2; gridline-color: #b8b8b8;"
                                    " selection-background-color: #5a6e8c; selection-color: white; border: 1px solid #808080; }"
                                    "QHeaderView::section { background: %3; color: white; font-weight: bold;"
                                    " border: 0; border-right: 1px solid #888; padding: 2px 3px; }")
                         .arg(hex(gridlook::kGridBack), hex(gridlook::kGridText), hex(gridlook::kHeaderBack)));
    g->setMinimumHeight(80);
    return g;
}

QTableWidget *makeSearchRow(const QString &name, int columns, QWidget *parent)
{
    // SearchRow makes Tab leave the row at its ends. All edit triggers let typing start in a cell
    // at once.
    auto *g = new SearchRow(columns, parent);
    g->setObjectName(name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // One row h pixels high. The 2 extra pixels of the fixed height leave room for the 1-pixel
    // border above and below.
    const int h = g->fontMetrics().height() + 8;
    g->verticalHeader()->setDefaultSectionSize(h);
    g->setFixedHeight(h + 2);
    g->setStyleSheet(QStringLiteral("QTableWidget { background: white; border: 1px solid #808080; gridline-color: #b8b8b8; }"));
    return g;
}

void setHeaderCaptions(QTableWidget *grid, const QStringList &captions)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Missing header items are created, so every column gets a caption. Captions past the end
        // of the list are set empty, because QStringList::value gives an empty string out of
        // range.
        auto *item = grid->horizontalHeaderItem(c);
        if (!item) {
            item = new QTableWidgetItem;
            grid->setHorizontalHeaderItem(c, item);
        }
        item->setText(captions.value(c));
    }
}

void keepColumnShares(QTableWidget *grid, const QVector<double> &shares, int restLess, const QVector<int> &minimum)
{
    // Not leaked: the ColumnShares takes the grid as its parent.
    new ColumnShares(grid, shares, restLess, minimum);
}

QWidget *captioned(const QString &caption, QWidget *control, QWidget *parent, QWidget *named)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    auto *label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("color: #303030;"));
    v->addWidget(label);
    v->addWidget(control);
    // The caption label is linked to `named` when it is given, otherwise to the control it stands
    // over.
    captions::link(label, named ? named : control);
    return box;
}

QLabel *valuePanel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #808080; padding: 1px 4px; font-weight: bold; }"));
    // Wide enough for a range such as "9999-9999" plus 10 pixels of padding.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("9999-9999")) + 10);
    return l;
}

PagingRange pagingControls(const QString &previousName, const QString &rangeName, const QString &nextName,
                           QWidget *parent, bool previousRestsGrey)
{
    PagingRange r;
    auto *range = new QWidget(parent);
    auto *row = new QHBoxLayout(range);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *prev = new PanelButton(QStringLiteral("<<"),
                                 previousRestsGrey ? PanelButton::Hover::PreviousSelfLot : PanelButton::Hover::List, range);
    prev->setObjectName(previousName);
    // "<<" starts hidden. ListPageController::showPaging sets its visibility from the paging once
    // the page model reports it.
    prev->hide();
    auto *next = new PanelButton(QStringLiteral(">>"), PanelButton::Hover::List, range);
    next->setObjectName(nextName);
    r.box = range;
    r.previous = prev;
    // "1-30" is only the text shown until the paging sets the range.
    r.range = valuePanel(rangeName, QStringLiteral("1-30"), range);
    r.next = next;
    row->addWidget(prev);
    row->addWidget(r.range);
    row->addWidget(next);
    return r;
}

QWidget *pagingRange(const QString &previousName, const QString &rangeName, const QString &nextName,
                     QWidget *parent, bool previousRestsGrey)
{
    return pagingControls(previousName, rangeName, nextName, parent, previousRestsGrey).box;
}

ListPageLayout listPageLayout(QWidget *page, const QString &name, ListPageControls &controls)
{
    page->setObjectName(name);
    controls.page = page;
    ListPageLayout l;
    l.root = new QVBoxLayout(page);
    l.root->setContentsMargins(4, 4, 4, 4);
    l.root->setSpacing(4);
    l.top = new QHBoxLayout;
    l.top->setSpacing(8);
    l.root->addLayout(l.top);
    return l;
}

void addPaging(QBoxLayout *row, ListPageControls &controls, const PagingNames &names)
{
    QWidget *page = controls.page;
    // The names are plain C strings in PagingNames, so they are wrapped as Latin-1 object names.
    const PagingRange range = pagingControls(QLatin1String(names.previous), QLatin1String(names.range),
                                             QLatin1String(names.next), page, names.previousRestsGrey);
    controls.previous = range.previous;
    controls.range = range.range;
    controls.next = range.next;
    row->addWidget(captioned(names.rangeCaption, range.box, page));
    // Created without a parent. The layout inside captioned gives it one when it adds the label.
    controls.total = valuePanel(QLatin1String(names.total), QStringLiteral("0"));
    row->addWidget(captioned(names.totalCaption, controls.total, page));
}

void addPageSize(QBoxLayout *row, ListPageControls &controls, const char *name)
{
    // The page sizes offered are 30, 40, 50 and 60. ListPageController reads the chosen item's
    // text as the size.
    controls.pageSize = makeCombo(QLatin1String(name), {QStringLiteral("30"), QStringLiteral("40"),
                                                        QStringLiteral("50"), QStringLiteral("60")});
    row->addWidget(captioned(QStringLiteral("Выводить по"), controls.pageSize, controls.page));
}

PanelButton *listButton(const QString &name, const QString &text, QWidget *parent, PanelButton::Hover hover)
{
    auto *b = new PanelButton(text, hover, parent);
    b->setObjectName(name);
    return b;
}

QComboBox *makeCombo(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    return c;
}

QWidget *makeSidePanel(const QString &name, QWidget *parent)
{
    auto *p = new SidePanel(parent);
    p->setObjectName(name);
    p->setAutoFillBackground(true);
    p->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A new panel starts closed: width 0 and hidden.
    setSidePanelWidth(p, 0);
    return p;
}

void setSidePanelWidth(QWidget *panel, int width)
{
    // A negative width is treated as 0, which closes the panel.
    width = qMax(0, width);
    if (auto *side = dynamic_cast<SidePanel *>(panel))
        side->wanted = width;
    // The maximum width is the recorded width: sidePanelWidth reads it back, and it caps what the
    // layout may give the panel.
    panel->setMaximumWidth(width);
    panel->setVisible(width > 0);
    panel->updateGeometry();
}

int sidePanelWidth(const QWidget *panel)
{
    // A hidden panel counts as width 0, whatever its maximum width.
    return panel->isHidden() ? 0 : panel->maximumWidth();
}

QPixmap rowMarker(int index)
{
    QPixmap pm(14, 14);
    // Any other index gives a blank 14x14 transparent pixmap.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: // counter demands queue: two stacked bars
        p.setBrush(QColor(0x2b, 0x6c, 0xb0));
        p.setPen(Qt::NoPen);
        p.drawRect(2, 3, 10, 3);
        p.drawRect(2, 8, 10, 3);
        break;
    case 1: // own buy demand
    case 2: { // someone else's buy demand
        p.setBrush(index == 1 ? QColor(0x2e, 0x9e, 0x3e) : QColor(0xd9, 0x7a, 0x1c));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 0.8));
        const QPointF tri[3] = {{7, 1.5}, {12.5, 12}, {1.5, 12}};
        p.drawPolygon(tri, 3);
        break;
    }
    default:
        break;
    }
    return pm;
}

int fitSearchColumns(const QTableView *grid, QTableWidget *search)
{
    const int cells = search->columnCount();
    // Cell 0 sits under grid column 1, 4 pixels narrower. Each later cell c sits under grid column
    // c+1. With 3 cells over grid widths 100, 80 and 60, the cells get 96, 80 and 60, and the
    // returned width is 240 + 1 = 241.
    int width = cells - 2;
    for (int c = 1; c <= cells; ++c)
        width += grid->columnWidth(c);
    search->setColumnWidth(0, qMax(8, grid->columnWidth(1) - 4));
    for (int c = 1; c < cells; ++c)
        search->setColumnWidth(c, grid->columnWidth(c + 1));
    return width;
}

void placeSearchBar(QTableWidget *search, QWidget *apply, QWidget *clear, QWidget *caption, int left, int width)
{
    const int h = search->height();
    // The buttons always show whole: on a narrow page the row gives way (its cells keep
    // the grid's widths, the last ones are cut instead of "Очистить").
    if (const QWidget *bar = search->parentWidget()) {
        // The space reserved for both buttons at their hinted widths, plus 12 pixels of gaps.
        const int buttons = apply->sizeHint().width() + clear->sizeHint().width() + 12;
        // With a bar 600 wide, left 100, buttons 182 and width 400, the row shrinks to 318. It
        // never goes below 40.
        width = qMax(40, qMin(width, bar->width() - qMax(0, left) - buttons));
    }
    search->setGeometry(left, 0, width, h);
    int x = left + width + 4;
    apply->setGeometry(x, 0, apply->sizeHint().width(), h);
    x += apply->width() + 4;
    clear->setGeometry(x, 0, clear->sizeHint().width(), h);
    if (caption)
        caption->setGeometry(0, 0, qMax(0, left - 4), h);
}

void applyOnCommit(QTableWidget *searchRow, QObject *context, std::function<void()> apply)
{
    QObject::connect(searchRow->itemDelegate(), &QAbstractItemDelegate::closeEditor, context,
                     [context, apply = std::move(apply)](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                         // Enter closes the editor with SubmitModelCache. Tab and Escape give
                         // other hints and so do not apply. Queuing the call lets the editor
                         // finish handing its text to the item before apply reads the row.
                         if (hint == QAbstractItemDelegate::SubmitModelCache)
                             QMetaObject::invokeMethod(context, apply, Qt::QueuedConnection);
                     });
}

// Records whether the timer was running. A null timer counts as not running, and nothing is
// stopped or restarted.
TimerPause::TimerPause(QTimer *timer) : m_timer(timer), m_was(timer && timer->isActive())
{
    if (m_was)
        m_timer->stop();
}

TimerPause::~TimerPause()
{
    // Restarts the timer only if it was running when the pause began.
    if (m_was)
        m_timer->start();
}

} // namespace terminal::pagekit
