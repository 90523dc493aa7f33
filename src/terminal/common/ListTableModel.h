#pragma once
// The rows of a list grid (lots, deals): each row's cell texts and its state record,
// the header captions, and per column the alignment and tool tip. Without rows the
// model holds one empty row, as the grids always show one. The grid keeps no data of
// its own; it draws what the model holds.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <array>

namespace terminal {

class ListTableModelBase : public QAbstractTableModel
{
    Q_OBJECT
public:
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setCaptions(const QStringList &captions);
    QString caption(int column) const { return m_captions.value(column); }

protected:
    ListTableModelBase(int columns, QObject *parent);

    virtual Qt::Alignment columnAlignment(int column) const = 0;
    // A column's tool tip, on its caption and on its cells; none by default.
    virtual QVariant columnToolTip(int column) const;
    // What a cell of `column` with `text` answers for `role`.
    QVariant cellData(const QString &text, int column, int role) const;
    // Model rows go from `now` to `rows` (at least one).
    void beginResize(int now, int rows);
    void endResize(int now, int rows);

private:
    int m_columns;
    QStringList m_captions;
};

// `State` is the row's state record: default-constructed it is the empty row's, and
// `isEmpty()` and `id()` say whether a row shows something and what.
template <typename State, int Columns>
class ListTableModel : public ListTableModelBase
{
public:
    static constexpr int kColumns = Columns;
    using Cells = std::array<QString, Columns>;
    struct Row
    {
        State state;
        Cells cells;
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= Columns)
            return {};
        return cellData(m_rows.at(index.row()).cells[size_t(index.column())], index.column(), role);
    }

    // One empty row with an empty state.
    void clear()
    {
        setRowCountTo(1);
        m_rows[0] = Row();
        emit dataChanged(index(0, 0), index(0, Columns - 1));
    }

    // The state of model row `row`; an empty state outside the rows.
    const State &rowState(int row) const
    {
        static const State empty;
        return row >= 0 && row < m_rows.size() ? m_rows.at(row).state : empty;
    }
    QString cell(int row, int column) const
    {
        if (row < 0 || row >= m_rows.size() || column < 0 || column >= Columns)
            return {};
        return m_rows.at(row).cells[size_t(column)];
    }
    bool hasRows() const { return !m_rows.isEmpty() && !m_rows.first().state.isEmpty(); }
    // The identifiers of the rows that show one.
    QVector<int> ids() const
    {
        QVector<int> all;
        if (!hasRows())
            return all;
        all.reserve(m_rows.size());
        for (const Row &r : m_rows)
            all << r.state.id();
        return all;
    }

protected:
    explicit ListTableModel(QObject *parent) : ListTableModelBase(Columns, parent) { m_rows.resize(1); }

    // Shows `rows`; none leaves the one empty row. Returns the number of rows shown.
    int showRows(QVector<Row> rows)
    {
        if (rows.isEmpty()) {
            clear();
            return 0;
        }
        const int count = rows.size();
        setRowCountTo(count);
        m_rows.swap(rows);
        emit dataChanged(index(0, 0), index(count - 1, Columns - 1));
        return count;
    }
    QVector<Row> &rows() { return m_rows; }

private:
    void setRowCountTo(int rows)
    {
        rows = qMax(1, rows);
        const int now = m_rows.size();
        if (rows == now)
            return;
        beginResize(now, rows);
        m_rows.resize(rows);
        endResize(now, rows);
    }

    QVector<Row> m_rows;
};

} // namespace terminal
