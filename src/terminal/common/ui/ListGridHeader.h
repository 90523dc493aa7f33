#pragma once
// The header row of a list grid: light yellow bold captions on dark grey, the long
// captions word-wrapped, and as high as its highest caption needs, so no caption is
// ever cut. Which columns wrap is the grid's.

#include <QHeaderView>

#include <functional>

namespace terminal {

class ListGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    // `wraps` says which columns wrap their captions; `boxed` draws a frame round each
    // caption rather than a line right of it.
    ListGridHeader(std::function<bool(int)> wraps, bool boxed, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The narrowest width a column can have with its caption whole: the caption's
    // longest word for wrapped columns, the whole caption for the others.
    int captionFloor(int column) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    // The caption's colour; the sort column's may differ.
    virtual QColor captionColour(int column) const;

private:
    QString captionOf(int column) const;
    QFont captionFont() const;
    int textFlags(int column) const;

    std::function<bool(int)> m_wraps;
    bool m_boxed;
};

} // namespace terminal
