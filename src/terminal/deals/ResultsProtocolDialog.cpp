/*
 * Shows a results protocol in a dialog with two read-only tables: one row per lot with its
 * outcome, and one row per currency and unit with totals from report::protocolTotals. The `table`
 * and `put` helpers build every table and cell, and three small formatters turn deal state,
 * cancellation and count/cost pairs into cell text. The save button runs the caller's `save`
 * callback and puts the text it returns in a status label, which savedText reads back.
 */
#include "ResultsProtocolDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

namespace {

// Makes a table with no rows and one column per caption. It can't be edited, selects whole rows,
// hides the row header and sets each row to the font height plus 6 pixels.
QTableWidget *table(QWidget *parent, const char *name, const QStringList &captions)
{
    auto *t = new QTableWidget(0, captions.size(), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(captions);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return t;
}

// The table takes ownership of the new item. Numbers are right-aligned and other text is
// left-aligned; both are centred vertically.
void put(QTableWidget *t, int row, int column, const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    t->setItem(row, column, item);
}

// dealState 1 gives the registration number and 2 gives it marked cancelled, so "A-7" becomes "A-7
// (отменена)". Any other state falls back to the lot: lotState 2 reads as withdrawn from trading,
// anything else as a dash.
QString dealText(const report::ProtocolLot &l)
{
    switch (l.dealState) {
    case 1:
        return l.regNumber;
    case 2:
        return QStringLiteral("%1 (отменена)").arg(l.regNumber);
    default:
        return l.lotState == 2 ? QStringLiteral("снят с торгов") : QStringLiteral("—");
    }
}

// Empty unless the deal was cancelled. Otherwise it gives who cancelled and when, then the price
// the lot was reopened at: reopenedAt 1 means the starting price and any other value the price
// reached.
QString cancellationText(const report::ProtocolLot &l)
{
    if (l.dealState != 2)
        return {};
    return QStringLiteral("%1, %2; лот возвращён по %3")
        .arg(l.cancelledBy, l.cancelledTime,
             l.reopenedAt == 1 ? QStringLiteral("начальной цене") : QStringLiteral("достигнутой цене"));
}

// A count of zero or less leaves the cell empty; a count of 3 gives "3 на " followed by the
// grouped cost.
QString countAndCost(int count, const wire::Money &cost)
{
    return count > 0 ? QStringLiteral("%1 на %2").arg(count).arg(cost.toGroupedText()) : QString();
}

} // namespace

ResultsProtocolDialog::ResultsProtocolDialog(const report::ResultsProtocol &p, std::function<QString()> save,
                                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ResultsProtocolDialog"));
    setWindowTitle(QStringLiteral("Протокол торгов"));
    auto *v = new QVBoxLayout(this);
    // The session name is HTML-escaped because the label renders the bold markup as rich text; the
    // date and creation time are inserted unescaped.
    auto *head = new QLabel(QStringLiteral("<b>Протокол торгов</b> — %1, %2; сформирован %3; лотов: %4")
                                .arg(p.sessionName.toHtmlEscaped(), p.tradeDate, p.madeAt)
                                .arg(p.lotCount),
                            this);
    head->setObjectName(QStringLiteral("lblProtocolHead"));
    head->setWordWrap(true);
    v->addWidget(head);

    m_lots = table(this, "sgProtocolLots",
                   {QStringLiteral("Лот"), QStringLiteral("Продавец"), QStringLiteral("Кол-во"), QStringLiteral("Ед. изм."),
                    QStringLiteral("Валюта"), QStringLiteral("Начальная стоимость"), QStringLiteral("Итоговая стоимость"),
                    QStringLiteral("Заявок"), QStringLiteral("Покупатель"), QStringLiteral("Сделка"),
                    QStringLiteral("Встречные заявки"), QStringLiteral("Адресные сделки"),
                    QStringLiteral("Отмена сделки")});
    // Rows are sized once from the lot list, and each cell is written by column index, so the
    // indices below must follow the caption order above.
    m_lots->setRowCount(p.lots.size());
    for (int r = 0; r < p.lots.size(); ++r) {
        const report::ProtocolLot &l = p.lots.at(r);
        put(m_lots, r, 0, QString::number(l.numLot), true);
        put(m_lots, r, 1, l.seller);
        put(m_lots, r, 2, l.quantity.toText(), true);
        put(m_lots, r, 3, l.unit);
        put(m_lots, r, 4, l.currency);
        put(m_lots, r, 5, l.startCost.toGroupedText(), true);
        put(m_lots, r, 6, l.finalCost.toGroupedText(), true);
        put(m_lots, r, 7, QString::number(l.bids), true);
        put(m_lots, r, 8, l.buyer);
        put(m_lots, r, 9, dealText(l));
        put(m_lots, r, 10, countAndCost(l.counterCount, l.counterCost));
        put(m_lots, r, 11, countAndCost(l.addressCount, l.addressCost));
        put(m_lots, r, 12, cancellationText(l));
    }
    // Columns are sized after filling so they fit the longest text; stretch factor 1 gives this
    // table all the spare height.
    m_lots->resizeColumnsToContents();
    v->addWidget(m_lots, 1);

    auto *totalsCaption = new QLabel(QStringLiteral("Итого по валютам и единицам измерения"), this);
    v->addWidget(totalsCaption);
    m_totals = table(this, "sgProtocolTotals",
                     {QStringLiteral("Валюта"), QStringLiteral("Ед. изм."), QStringLiteral("Лотов"),
                      QStringLiteral("Количество"), QStringLiteral("Начальная стоимость"),
                      QStringLiteral("Итоговая стоимость"), QStringLiteral("Сделок"), QStringLiteral("Сумма сделок")});
    QVector<report::ProtocolTotal> totals;
    QString error;
    // When the totals can't be computed, the totals table keeps zero rows and the caption above it
    // shows the reason.
    if (report::protocolTotals(p, &totals, &error)) {
        m_totals->setRowCount(totals.size());
        for (int r = 0; r < totals.size(); ++r) {
            const report::ProtocolTotal &t = totals.at(r);
            put(m_totals, r, 0, t.currency);
            put(m_totals, r, 1, t.unit);
            put(m_totals, r, 2, QString::number(t.lots), true);
            put(m_totals, r, 3, t.quantity.toText(), true);
            put(m_totals, r, 4, t.startCost.toGroupedText(), true);
            put(m_totals, r, 5, t.finalCost.toGroupedText(), true);
            put(m_totals, r, 6, QString::number(t.deals), true);
            put(m_totals, r, 7, t.dealsCost.toGroupedText(), true);
        }
    } else {
        totalsCaption->setText(QStringLiteral("Итоги не подсчитаны: %1").arg(error));
    }
    m_totals->resizeColumnsToContents();
    // Caps the height at the header, all rows, both frame edges and 4 pixels, so the totals table
    // never grows past its rows and the lots table keeps the rest.
    m_totals->setMaximumHeight(m_totals->horizontalHeader()->sizeHint().height()
                               + m_totals->verticalHeader()->length() + 2 * m_totals->frameWidth() + 4);
    v->addWidget(m_totals);

    auto *row = new QHBoxLayout;
    m_saved = new QLabel(this);
    m_saved->setObjectName(QStringLiteral("lblProtocolSaved"));
    m_saved->setWordWrap(true);
    row->addWidget(m_saved, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(QStringLiteral("Сохранить в Excel"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("btnSaveProtocol"));
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // `save` is captured by value and runs on every click, each time replacing the status text;
    // saving doesn't close the dialog.
    connect(saveButton, &QPushButton::clicked, this, [this, save] { m_saved->setText(save()); });
    // Only "Закрыть" has the reject role, so only it closes the dialog; the save button's action
    // role leaves it open.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    row->addWidget(buttons);
    v->addLayout(row);
}

// Empty until the first save.
QString ResultsProtocolDialog::savedText() const
{
    return m_saved->text();
}

} // namespace terminal
