#pragma once
// A label whose text always shows whole when it can: a text too long for the label's
// width is drawn in a smaller font (down to a floor), and only then cut with "…"; the
// full text is its tooltip. The header's period and session names use it on laptop
// screens.

#include <QComboBox>
#include <QLabel>

namespace terminal {

class FitLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FitLabel(QWidget *parent = nullptr, int minPixelSize = 9);

    // The pixel size the text is drawn at in `width` (the font's own when it fits).
    int fittedPixelSize(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_minPixelSize;
};

// A drop-down whose chosen text is drawn smaller rather than cut when the box is narrow;
// its list opens as wide as its longest item.
class FitComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit FitComboBox(QWidget *parent = nullptr, int minPixelSize = 9);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showPopup() override;

private:
    int m_minPixelSize;
};

} // namespace terminal
