#pragma once
// The certificate combo: certificate names are long, so every line (the shown one and
// those of the drop-down list) is drawn word-wrapped and centred, and a line of the
// list is as high as its wrapped text plus 5 pixels. The list's selection follows the
// current certificate, open or closed.

#include <QComboBox>

namespace terminal {

class CertificateComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CertificateComboBox(QWidget *parent = nullptr);

    // Height of `text` wrapped to `width` in the combo's font, plus 5 pixels.
    int itemHeightFor(const QString &text, int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace terminal
