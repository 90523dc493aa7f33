#pragma once
// What the read-only cards (a lot's, a deal's) are made of: a dark header with the
// card's own close button over a scrolled body, captions and bold values, text boxes.

#include <QHash>
#include <QString>
#include <Qt>

#include <initializer_list>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace terminal::card {

QLabel *caption(const QString &name, const QString &text, QWidget *parent);
QLabel *value(const QString &name, QWidget *parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
// A read-only text box: wraps its text and grows with it.
QLabel *memo(const QString &name, QWidget *parent);
// "lblInfoValue" and 3 -> "lblInfoValue3": the controls of the six sort slots.
QString slotName(const char *stem, int slot);

// The labels a builder made, by objectName: a card keeps them to show its texts.
using Labels = QHash<QString, QLabel *>;

// The six sort slots of a card under four headings (quantity, price, VAT, cost), on a
// grey box: captions `headStem`0..3 and `sortStem`0..5, values `valueStems`[c] + slot.
struct SortGridNames
{
    const char *box, *headStem, *sortStem;
    const char *valueStems[4];
};
QWidget *sortGrid(QWidget *parent, const SortGridNames &names, Labels *made = nullptr);
// A slot the lot or deal does not have stays listed, greyed (`labels` are the grid's).
void setSlotOffered(const Labels &labels, const SortGridNames &names, int slot, bool offered);

// Caption and text box a line (terms, parties); `extraHeight` adds to each box's
// minimum height.
struct MemoRow
{
    const char *captionName, *captionText, *memoName;
};
QGridLayout *memoRows(QWidget *parent, std::initializer_list<MemoRow> rows, int extraHeight = 0,
                      Labels *made = nullptr);

struct ShellNames
{
    const char *header, *title, *hide, *scroll, *body;
};
struct Shell
{
    QAbstractButton *hide = nullptr;
    QScrollArea *scroll = nullptr; // already in `owner`'s layout
    QWidget *body = nullptr;       // set into `scroll` by finish()
    QVBoxLayout *layout = nullptr; // the body's
};
// Gives `owner` a vertical layout with the header and the scroll area.
Shell shell(QWidget *owner, const QString &title, const ShellNames &names);
// Puts the body, now filled, into its scroll area.
void finish(const Shell &s);

} // namespace terminal::card
