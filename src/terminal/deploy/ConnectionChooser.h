#pragma once
// The connection chooser: one button per connection the path service offers.

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QPushButton;

namespace terminal {

class ConnectionChooser : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectionChooser(QWidget *parent = nullptr);

    // One button per line, laid out by the two placeholders; the window grows for
    // more than two lines and is centred in the work area.
    void setChoices(const QStringList &lines);
    // The index of the clicked button, −1 while none was clicked.
    int choice() const { return FChoice; }

    // Shows the chooser modally and returns the chosen index or −1.
    static int choose(const QString &caption, const QStringList &lines, QWidget *parent = nullptr);

private:
    int FChoice = -1;
    QGroupBox *gbChoice = nullptr;
    QPushButton *btnDummy1 = nullptr;
    QPushButton *btnDummy2 = nullptr;
};

} // namespace terminal
