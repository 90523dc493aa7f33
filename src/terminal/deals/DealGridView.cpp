#include "DealGridView.h"

#include "DealListModel.h"
#include "market/LotGridColours.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace terminal {

namespace {

const double kShares[DealListModel::ColumnCount] = {3, 10, 17, 7, 11, 7, 5, 11, 5, 6, 3, 3, 0};
constexpr int kRestLess = 12;
constexpr int kPadX = 3;
constexpr int kPadY = 3;

QColor colour(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

int captionFlags(int column)
{
    return Qt::AlignCenter | (DealGridView::wraps(column) ? Qt::TextWordWrap : Qt::TextSingleLine);
}

class DealGridHeader : public QHeaderView
{
public:
    explicit DealGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setHighlightSections(false);
        setSectionsClickable(true);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(8);
        QPalette p = palette();
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setColor(role, colour(lotcolour::kHeaderBack));
        setPalette(p);
        setAutoFillBackground(true);
        viewport()->setAutoFillBackground(true);
    }

    QFont captionFont() const
    {
        QFont f = font();
        f.setBold(true);
        return f;
    }
    QString captionOf(int column) const
    {
        return model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }
    // The narrowest width with the caption whole: its longest word when it wraps.
    int captionFloor(int column) const
    {
        const QFontMetrics fm(captionFont());
        int widest = 0;
        if (DealGridView::wraps(column)) {
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            for (const QString &w : captionOf(column).split(blanks, Qt::SkipEmptyParts))
                widest = qMax(widest, fm.horizontalAdvance(w));
        } else {
            widest = fm.horizontalAdvance(captionOf(column));
        }
        return widest + 2 * kPadX + 2;
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(captionFont());
        int height = fm.height();
        const int columns = model() ? model()->columnCount() : 0;
        for (int c = 0; c < columns; ++c) {
            const int width = qMax(1, sectionSize(c) - 2 * kPadX);
            height = qMax(height, fm.boundingRect(QRect(0, 0, width, 10000), captionFlags(c), captionOf(c)).height());
        }
        // The row grows to fit its captions, one pixel more.
        return QSize(length(), height + 2 * kPadY + 1);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const auto *m = qobject_cast<const DealListModel *>(model());
        const bool sorted = m && m->sortColumn() == logicalIndex;
        painter->save();
        painter->fillRect(rect, colour(lotcolour::kHeaderBack));
        painter->setPen(colour(lotcolour::kHeaderBack).lighter(135));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(sorted ? QColor(Qt::white) : colour(lotcolour::kHeaderText));
        painter->setFont(captionFont());
        painter->drawText(rect.adjusted(kPadX, kPadY, -kPadX, -kPadY), captionFlags(logicalIndex),
                          captionOf(logicalIndex));
        painter->restore();
    }
};

class DealGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const DealListModel *>(index.model());
        if (!model) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const DealRowState &row = model->rowState(index.row());
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, DealGridView::backColor(row, selected));
        const QString text = model->cell(index.row(), index.column()).trimmed();
        if (!text.isEmpty()) {
            painter->setFont(option.font);
            painter->setPen(DealGridView::textColor(row, selected));
            const QRect area = option.rect.adjusted(2, 0, -2, 0);
            const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
            painter->drawText(area, int(DealListModel::alignment(index.column())) | Qt::TextSingleLine, shown);
        }
        painter->restore();
    }
};

} // namespace

DealGridView::DealGridView(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("sgDeals"));
    m_header = new DealGridHeader(this);
    setHorizontalHeader(m_header);
    setItemDelegate(new DealGridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    verticalHeader()->setDefaultSectionSize(qMax(20, fontMetrics().height() + 8));
    setStyleSheet(QStringLiteral("QTableView { background: %1; color: %2; gridline-color: #b4b4b4;"
                                 " border: 1px solid #808080; }")
                      .arg(colour(lotcolour::kGridBack).name(), colour(lotcolour::kGridText).name()));
    setMinimumHeight(80);
    connect(m_header, &QHeaderView::sectionPressed, this, &DealGridView::headerPressed);
}

void DealGridView::setDealModel(DealListModel *model)
{
    m_model = model;
    setModel(model);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (!m_programmatic && current.isValid())
                    emit rowChosen(current.row());
            });
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] {
        layoutColumns();
        m_header->viewport()->update();
    });
    layoutColumns();
}

bool DealGridView::wraps(int column)
{
    return (column >= 2 && column <= 7) || column == 9 || column == 11 || column == 12;
}

QColor DealGridView::textColor(const DealRowState &row, bool selected)
{
    if (!row.isEmpty() && row.bSelfDeal > 0)
        return colour(selected ? lotcolour::kOwnSelected : lotcolour::kOwn);
    return colour(selected ? lotcolour::kSelectedText : lotcolour::kGridText);
}

QColor DealGridView::backColor(const DealRowState &row, bool selected)
{
    if (selected)
        return colour(lotcolour::kSelectedBack);
    if (!row.isEmpty() && row.bSelfDeal > 0)
        return colour(lotcolour::kOwnBack);
    return colour(lotcolour::kGridBack);
}

int DealGridView::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DealGridView::setCurrentRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_programmatic = true;
    selectionModel()->setCurrentIndex(m_model->index(row, DealListModel::ColLot),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmatic = false;
}

void DealGridView::layoutColumns()
{
    if (!m_model)
        return;
    auto *header = static_cast<DealGridHeader *>(m_header);
    const int width = viewport()->width();
    const int last = DealListModel::ColumnCount - 1;
    QVector<int> widths(DealListModel::ColumnCount);
    QVector<int> floors(DealListModel::ColumnCount);
    for (int c = 0; c <= last; ++c)
        floors[c] = header->captionFloor(c);
    floors[DealListModel::ColLot] =
        qMax(floors[DealListModel::ColLot], fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4);
    floors[last] = qMax(floors[last], fontMetrics().horizontalAdvance(QStringLiteral("999 999.99")) + 6);
    int used = 0;
    for (int c = 0; c < last; ++c) {
        widths[c] = qMax(qRound(width * kShares[c] / 100.0), floors[c]);
        used += widths[c];
    }
    // In a narrow grid the wide text columns give way first; only then does it scroll sideways.
    int overflow = used + floors[last] + kRestLess - width;
    for (const int c : {int(DealListModel::ColName), int(DealListModel::ColLocation), int(DealListModel::ColDiameter),
                        int(DealListModel::ColRegNumber)}) {
        if (overflow <= 0)
            break;
        const int least = qMax(floors[c], fontMetrics().horizontalAdvance(QStringLiteral("Пиловочник")));
        const int give = qMin(overflow, qMax(0, widths[c] - least));
        widths[c] -= give;
        used -= give;
        overflow -= give;
    }
    widths[last] = qMax(floors[last], width - used - kRestLess);
    for (int c = 0; c <= last; ++c)
        setColumnWidth(c, widths[c]);
    m_header->updateGeometry();
    updateGeometries();
    emit columnsLaidOut();
}

void DealGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutColumns();
}

void DealGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        emit columnsLaidOut();
}

void DealGridView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    if (m_model && event->key() == Qt::Key_PageDown && row == m_model->rowCount() - 1) {
        emit pageDownOnLastRow();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_PageUp && row <= 0) {
        emit pageUpOnFirstRow();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace terminal
