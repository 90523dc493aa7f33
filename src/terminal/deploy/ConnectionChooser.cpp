/*
 * A modal dialog that offers one button per connection line and returns the index of the clicked
 * one. The constructor lays out two hidden placeholder buttons, and setChoices reads their
 * geometry to place the real buttons at the same left edge and width with the same vertical step.
 * It then resizes the window and the group box for the number of lines and centres the window in
 * the work area. choose runs the whole sequence and returns −1 when the dialog ends without a
 * click.
 */
#include "ConnectionChooser.h"

#include "DeployTexts.h"

#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

namespace terminal {

namespace {
const int ClientWidth = 330;
const int ClientHeight = 141;
} // namespace

ConnectionChooser::ConnectionChooser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPathLoaderMenu"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    gbChoice = new QGroupBox(deploytexts::ChooseConnection, this);
    gbChoice->setObjectName(QStringLiteral("gbChoice"));
    gbChoice->setGeometry(8, 8, ClientWidth - 16, ClientHeight - 16);
    btnDummy1 = new QPushButton(deploytexts::ChoicePlaceholder1, gbChoice);
    btnDummy1->setObjectName(QStringLiteral("btnDummy1"));
    btnDummy1->setGeometry(16, 24, ClientWidth - 48, 33);
    btnDummy1->hide();
    btnDummy2 = new QPushButton(deploytexts::ChoicePlaceholder2, gbChoice);
    btnDummy2->setObjectName(QStringLiteral("btnDummy2"));
    btnDummy2->setProperty("tag", 1);
    btnDummy2->setGeometry(16, 65, ClientWidth - 48, 33);
    btnDummy2->hide();
}

void ConnectionChooser::setChoices(const QStringList &lines)
{
    const QRect first = btnDummy1->geometry();
    // The step is 65 − 24 = 41 pixels between the placeholders' tops, and every new button's top
    // is the first top plus i steps.
    const int step = btnDummy2->geometry().top() - first.top();
    for (int i = 0; i < lines.size(); ++i) {
        auto *b = new QPushButton(lines.at(i), gbChoice);
        b->setObjectName(QStringLiteral("btnChoice%1").arg(i));
        b->setProperty("tag", i);
        b->setGeometry(first.left(), first.top() + i * step, first.width(), first.height());
        // i is captured by value, so each button stores its own index in FChoice before accepting.
        connect(b, &QPushButton::clicked, this, [this, i] {
            FChoice = i;
            accept();
        });
    }
    // The base size fits two buttons: three lines give 41 and a height of 182, one line gives −41
    // and a height of 100, and an empty list shrinks the window by 82.
    const int grow = step * (lines.size() - 2);
    setFixedSize(ClientWidth, ClientHeight + grow);
    gbChoice->resize(gbChoice->width(), gbChoice->height() + grow);
    // Centring is skipped when the dialog has no screen.
    if (const QScreen *s = screen()) {
        const QRect work = s->availableGeometry();
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
}

int ConnectionChooser::choose(const QString &caption, const QStringList &lines, QWidget *parent)
{
    ConnectionChooser menu(parent);
    menu.setWindowTitle(caption);
    menu.setChoices(lines);
    // Closing by the title bar or any other rejection returns −1 rather than the stored choice.
    return menu.exec() == QDialog::Accepted ? menu.choice() : -1;
}

} // namespace terminal
