#pragma once
// The lot grid's header row: light yellow bold captions on dark grey, the long
// captions word-wrapped, and as high as its highest caption needs, so no caption is
// ever cut.

#include <QHeaderView>

namespace terminal {

class LotGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit LotGridHeader(QWidget *parent = nullptr);

    // Columns whose captions wrap (2..7, 9, 12, 13); the others stay on one line.
    static bool wraps(int column);

    QSize sizeHint() const override;
    // The narrowest width a column can have with its caption whole: the caption's
    // longest word for wrapped columns, the whole caption for the others.
    int captionFloor(int column) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QString captionOf(int column) const;
    QFont captionFont() const;
};

} // namespace terminal
