/*
 * Builds the pieces of a card: styled caption, value and memo labels, the sort grid of six slots
 * by four figures, caption and memo rows, and the shell of a dark header over a scroll area.
 * Builders that take a Labels map record each label they create by objectName, which is how
 * CardView finds them later. shell creates the body but leaves the scroll area empty; finish
 * places the body there once it is filled.
 */
#include "CardWidgets.h"

#include "common/ui/PanelButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace terminal::card {

QLabel *caption(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // The disabled style is what greys a slot's caption when setSlotOffered disables it.
    l->setStyleSheet(QStringLiteral("QLabel { color: #404040; } QLabel:disabled { color: #a8a8a8; }"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel *value(const QString &name, QWidget *parent, Qt::Alignment align)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #202020; } QLabel:disabled { color: #a8a8a8; }"));
    l->setAlignment(align);
    l->setWordWrap(true);
    // Values wrap and can be selected with the mouse, but they cannot be edited.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel *memo(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The minimum height is one text line plus 6 px, which covers the 1 px border and 2 px padding
    // top and bottom.
    l->setMinimumHeight(l->fontMetrics().height() + 6);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #a0a0a0; padding: 2px 3px; }"));
    return l;
}

QString slotName(const char *stem, int slot)
{
    // A stem and a slot of 3 give the stem followed by "3"; the same scheme names every slot and
    // header label.
    return QLatin1String(stem) + QString::number(slot);
}

QWidget *sortGrid(QWidget *parent, const SortGridNames &names, Labels *made)
{
    // With a null map, the labels are still created and laid out, but they are not recorded.
    auto keep = [made](QLabel *l) {
        if (made)
            made->insert(l->objectName(), l);
        return l;
    };
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(names.box));
    box->setAutoFillBackground(true);
    QPalette sp = box->palette();
    sp.setColor(QPalette::Window, QColor(0xe6, 0xe6, 0xe6));
    box->setPalette(sp);
    auto *sorts = new QGridLayout(box);
    sorts->setContentsMargins(6, 4, 6, 4);
    sorts->setHorizontalSpacing(10);
    sorts->setVerticalSpacing(2);
    // The headers fill row 0, columns 1 to 4, named headStem0 to headStem3; row 0, column 0 stays
    // empty above the sort captions.
    const char *const heads[] = {"Количество", "Цена без НДС", "Сумма НДС", "Стоимость (с учётом НДС)"};
    for (int c = 0; c < 4; ++c) {
        QLabel *h = keep(caption(slotName(names.headStem, c), QString::fromUtf8(heads[c]), box));
        h->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        h->setWordWrap(true);
        sorts->addWidget(h, 0, c + 1);
    }
    const char *const slotCaptions[] = {"Сорт Отбор", "Сорт 1/A", "Сорт 2/B", "Сорт 3/C", "Сорт 4/D", "Без сорта"};
    // Slot i sits in row i+1: its sort caption goes in column 0, and figure c (from valueStems[c])
    // goes in column c+1.
    for (int i = 0; i < 6; ++i) {
        sorts->addWidget(keep(caption(slotName(names.sortStem, i), QString::fromUtf8(slotCaptions[i]), box)), i + 1, 0);
        for (int c = 0; c < 4; ++c)
            sorts->addWidget(keep(value(slotName(names.valueStems[c], i), box, Qt::AlignRight | Qt::AlignVCenter)),
                             i + 1, c + 1);
    }
    // Only the four figure columns stretch; the caption column keeps its natural width.
    for (int c = 1; c <= 4; ++c)
        sorts->setColumnStretch(c, 1);
    return box;
}

void setSlotOffered(const Labels &labels, const SortGridNames &names, int slot, bool offered)
{
    // Only the slot's sort caption and its four values change; the header labels keep their state,
    // and names missing from the map are skipped.
    for (const char *stem : {names.sortStem, names.valueStems[0], names.valueStems[1], names.valueStems[2],
                             names.valueStems[3]})
        if (QLabel *l = labels.value(slotName(stem, slot)))
            l->setEnabled(offered);
}

QGridLayout *memoRows(QWidget *parent, std::initializer_list<MemoRow> rows, int extraHeight, Labels *made)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const MemoRow &row : rows) {
        // The caption and the memo are both recorded; the memo's column 1 stretches, and the
        // caption stays in column 0.
        QLabel *c = caption(QLatin1String(row.captionName), QString::fromUtf8(row.captionText), parent);
        grid->addWidget(c, line, 0);
        QLabel *m = memo(QLatin1String(row.memoName), parent);
        if (made) {
            made->insert(c->objectName(), c);
            made->insert(m->objectName(), m);
        }
        // extraHeight is added to the one-line minimum set in memo(); 0 or less leaves it as it
        // is.
        if (extraHeight > 0)
            m->setMinimumHeight(m->minimumHeight() + extraHeight);
        grid->addWidget(m, line++, 1);
    }
    grid->setColumnStretch(1, 1);
    return grid;
}

Shell shell(QWidget *owner, const QString &title, const ShellNames &names)
{
    Shell s;
    // The root layout is installed on owner, with a 4 px left margin and no spacing between the
    // header and the scroll area.
    auto *root = new QVBoxLayout(owner);
    root->setContentsMargins(4, 0, 0, 0);
    root->setSpacing(0);

    auto *head = new QWidget(owner);
    head->setObjectName(QLatin1String(names.header));
    head->setAutoFillBackground(true);
    QPalette hp = head->palette();
    hp.setColor(QPalette::Window, QColor(0x69, 0x69, 0x69));
    head->setPalette(hp);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(6, 2, 2, 2);
    auto *titleLabel = new QLabel(title, head);
    titleLabel->setObjectName(QLatin1String(names.title));
    titleLabel->setStyleSheet(QStringLiteral("color: #f9d873; font-weight: bold;"));
    headRow->addWidget(titleLabel, 1);
    // The close button is only created here; it is returned in Shell so the owner can connect it.
    auto *hide = new PanelButton(QStringLiteral(">"), PanelButton::Hover::List, head);
    hide->setObjectName(QLatin1String(names.hide));
    s.hide = hide;
    headRow->addWidget(hide);
    root->addWidget(head);

    s.scroll = new QScrollArea(owner);
    s.scroll->setObjectName(QLatin1String(names.scroll));
    // With a resizable widget and no horizontal scroll bar, the body follows the scroll area's
    // width, so wrapped labels reflow instead of scrolling sideways.
    s.scroll->setWidgetResizable(true);
    s.scroll->setFrameShape(QFrame::NoFrame);
    s.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body is parented to the scroll area but not set as its widget; finish does that.
    s.body = new QWidget(s.scroll);
    s.body->setObjectName(QLatin1String(names.body));
    s.layout = new QVBoxLayout(s.body);
    s.layout->setContentsMargins(6, 6, 6, 6);
    s.layout->setSpacing(8);
    root->addWidget(s.scroll, 1);
    return s;
}

void finish(const Shell &s)
{
    // Call this after the body's layout is filled, since shell leaves the scroll area without a
    // widget.
    s.scroll->setWidget(s.body);
}

} // namespace terminal::card
