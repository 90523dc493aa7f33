/*
 * Supplies the shared part of the list grids' table models: a fixed column count, header captions
 * with per-column tool tips, per-role cell answers, and the insert or remove notifications around
 * a change of row count.
 */
#include "ListTableModel.h"

namespace terminal {

ListTableModelBase::ListTableModelBase(int columns, QObject *parent) : QAbstractTableModel(parent), m_columns(columns)
{
}

int ListTableModelBase::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant ListTableModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    if (role == Qt::ToolTipRole)
        return columnToolTip(section);
    return {};
}

void ListTableModelBase::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    // Every column's header is announced as changed, whatever the number of captions given.
    emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

QVariant ListTableModelBase::columnToolTip(int) const
{
    return {};
}

QVariant ListTableModelBase::cellData(const QString &text, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case Qt::TextAlignmentRole:
        return int(columnAlignment(column));
    case Qt::ToolTipRole:
        return columnToolTip(column);
    default:
        return {};
    }
}

void ListTableModelBase::beginResize(int now, int rows)
{
    // Going from 1 to 4 rows inserts rows 1-3; going from 4 to 1 removes rows 1-3.
    if (rows > now)
        beginInsertRows(QModelIndex(), now, rows - 1);
    else
        beginRemoveRows(QModelIndex(), rows, now - 1);
}

void ListTableModelBase::endResize(int now, int rows)
{
    // Must get the same arguments as beginResize, so that the matching end call closes the
    // notification it opened.
    if (rows > now)
        endInsertRows();
    else
        endRemoveRows();
}

} // namespace terminal
