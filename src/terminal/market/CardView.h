#pragma once
// A read-only card beside a list grid (a lot's, a deal's, an address lot's): a dark
// header with the card's own close button over a scrolled body of captions, bold values,
// text boxes and the six sort slots. It shows texts by the card data's keys (LotCardData,
// DealCardData); the labels it made answer to them, a card named with a suffix ("Adr")
// answers to the keys without it.

#include "CardWidgets.h"

#include <QHash>
#include <QWidget>

#include <initializer_list>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace terminal {

class CardView : public QWidget
{
    Q_OBJECT
public:
    QAbstractButton *btnHide() const { return m_shell.hide; }

    // Texts (or template captions) of the labels by key; a key the card has no label
    // for is passed over (the template captions name the fields of every card).
    void showTexts(const QHash<QString, QString> &texts);
    void clearTexts(const QStringList &keys);

protected:
    CardView(const QString &name, const QString &title, const card::ShellNames &names, QWidget *parent,
             const QString &suffix = QString());

    struct Field
    {
        const char *captionName, *captionText, *valueName;
    };
    // Caption and value pairs, two pairs a line.
    QGridLayout *fieldPairs(std::initializer_list<Field> fields);
    QWidget *sortGrid(const card::SortGridNames &names);
    QGridLayout *memoRows(std::initializer_list<card::MemoRow> rows, int extraHeight = 0);
    QLabel *caption(const QString &name, const QString &text);
    QLabel *value(const QString &name);
    // The slots whose quantity (`texts`[`quantityKey` + slot]) reads "0" stay listed, greyed.
    void showSlots(const card::SortGridNames &names, const QHash<QString, QString> &texts, const char *quantityKey);
    // The label shown for `key`; null when the card has none.
    QLabel *label(const QString &key) const;
    // The value labels of the sort grid's slots first..5.
    QList<QWidget *> slotValues(const card::SortGridNames &names, int first) const;

    QWidget *body() const { return m_shell.body; }
    QVBoxLayout *bodyLayout() const { return m_shell.layout; }
    // Puts the body, now filled, into its scroll area.
    void finish();
    // Ends the body with an action button (hidden until a record wants it) and puts the
    // body into its scroll area.
    QAbstractButton *finishWithButton(const QString &name, const QString &text);

private:
    QLabel *keep(QLabel *l);

    card::Shell m_shell;
    QString m_suffix;
    card::Labels m_labels; // by objectName
};

} // namespace terminal
