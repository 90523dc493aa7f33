// The protocol as an XLSX workbook: a title, one row per lot, the totals by currency and
// unit; A4 landscape fitted to the page's width, the column captions on every page.
#include "ResultsProtocol.h"

#include <QFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace report {

namespace {

// One lot column: its caption and its width in the sheet's character units.
struct Column
{
    const char *caption;
    double width;
};

// The writing loop addresses these columns by index, so inserting one here means shifting every
// later s.text/number/money column argument.
const Column kLotColumns[] = {
    {"№ лота", 7},
    {"ID лота", 9},
    {"Продавец", 22},
    {"Валюта", 7},
    {"Ед. изм.", 7},
    {"Количество", 11},
    {"Начальная стоимость", 15},
    {"Итоговая стоимость", 15},
    {"Заявок", 7},
    {"Победитель", 22},
    {"№ сделки", 17},
    {"Сделка", 10},
    {"Сделку снял", 18},
    {"Лот после снятия сделки", 20},
    {"Встречных заявок (3 период)", 11},
    {"Стоимость встречных заявок", 15},
    {"Адресных сделок", 9},
    {"Стоимость адресных сделок", 15},
};
// kColumns also bounds the merged title rows and the print area.
constexpr int kColumns = int(sizeof(kLotColumns) / sizeof(kLotColumns[0]));

// The totals sit under the lot columns of the same meaning (currency, unit, quantity,
// costs), so that every figure gets a column wide enough for it.
constexpr int kTotalsFirstColumn = 3;
// Placed from kTotalsFirstColumn, so each caption sits over the lot column of matching meaning:
// currency in column 3, quantity in 5, the costs in 6 and 7.
const char *const kTotalColumns[] = {"Валюта",     "Ед. изм.", "Количество", "Начальная стоимость",
                                     "Итоговая стоимость", "Лотов", "Сделок", "Стоимость сделок"};

// A cell's text stays one printable value: control characters would break the sheet's XML.
QByteArray cellText(QString text)
{
    // Every control character, tab and newline included, becomes a blank, so the text keeps its
    // length.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text.toUtf8();
}

QString dealStateText(int state)
{
    // Any state other than 1 or 2 prints as no deal.
    return state == 1 ? QStringLiteral("заключена") : state == 2 ? QStringLiteral("снята") : QStringLiteral("нет");
}

QString reopenedText(const ProtocolLot &l)
{
    // Only a cancelled deal (dealState 2) fills this column; for any other lot it stays empty.
    if (l.dealState != 2)
        return {};
    const QString price = l.reopenedAt == 1   ? QStringLiteral("по начальной цене")
                          : l.reopenedAt == 2 ? QStringLiteral("по достигнутой цене")
                                              : QString();
    const QString state = l.lotState == 0   ? QStringLiteral("на торгах")
                          : l.lotState == 1 ? QStringLiteral("продан")
                                            : QStringLiteral("снят с торгов");
    // For example, lotState 0 with reopenedAt 1 gives the on-offer text followed by the
    // start-price text, while reopenedAt 0 gives the state alone.
    return price.isEmpty() ? state : state + u' ' + price;
}

class Sheet
{
public:
    // The formats belong to the workbook, and the Sheet keeps only pointers to them, so it is of
    // no use after workbook_close.
    Sheet(lxw_workbook *wb, lxw_worksheet *ws) : m_wb(wb), m_ws(ws)
    {
        // The caption format is the bordered, wrapped text format plus bold, a grey fill and
        // centring.
        m_text = format(false);
        m_bold = format(true);
        format_set_bg_color(m_bold, 0xE8E8E8);
        format_set_align(m_bold, LXW_ALIGN_CENTER);
        m_title = workbook_add_format(wb);
        format_set_bold(m_title);
        format_set_font_size(m_title, 14);
        format_set_align(m_title, LXW_ALIGN_CENTER);
        m_line = workbook_add_format(wb);
        format_set_align(m_line, LXW_ALIGN_CENTER);
        // Shows up to eight decimals, and the '#' digits drop trailing zeros.
        m_quantity = format(false);
        format_set_num_format(m_quantity, "0.########");
    }

    void text(int row, int col, const QString &v, bool bold = false)
    {
        // Every write passes its status through keep, so the first failure survives to result().
        keep(worksheet_write_string(m_ws, lxw_row_t(row), lxw_col_t(col), cellText(v).constData(),
                                    bold ? m_bold : m_text));
    }
    // qint64 goes to a double, which is exact up to 2^53; that covers kMaxId's 15 digits.
    void number(int row, int col, qint64 v) { keep(worksheet_write_number(m_ws, lxw_row_t(row), lxw_col_t(col), double(v), m_text)); }
    // An exact decimal: a number cell where its own 15 significant digits say it exactly,
    // the decimal as text where a number cell would round it.
    void decimal(int row, int col, const wire::Decimal &v, int decimals)
    {
        // A negative `decimals` marks a quantity, written from its normalized text; otherwise the
        // text has exactly `decimals` places.
        const QString exact = decimals < 0 ? v.normalized().toText() : v.toText(decimals);
        // Significant digits skip leading zeros only: "0.00123" counts 3 and "1200.50" counts 6.
        // Points and signs are not digits.
        int digits = 0;
        bool leading = true;
        for (const QChar c : exact) {
            if (c.isDigit() && (c != u'0' || !leading))
                ++digits, leading = false;
        }
        // A double holds 15 significant decimal digits exactly, so a 16-digit amount such as
        // 1234567890123.456 goes in as text instead of being rounded.
        if (digits > 15) {
            keep(worksheet_write_string(m_ws, lxw_row_t(row), lxw_col_t(col), exact.toUtf8().constData(), m_text));
            return;
        }
        // The number cell gets a money format of the value's own scale; a scale of 2 shows as
        // #,##0.00.
        keep(worksheet_write_number(m_ws, lxw_row_t(row), lxw_col_t(col), exact.toDouble(),
                                    decimals < 0 ? m_quantity : moneyFormat(decimals)));
    }
    void money(int row, int col, const wire::Money &v) { decimal(row, col, v.toDecimal(), v.decimals()); }
    void merged(int row, const QString &v, lxw_format *f)
    {
        // Merges columns 0 to kColumns - 1 of one row, the full width of the lot table.
        keep(worksheet_merge_range(m_ws, lxw_row_t(row), 0, lxw_row_t(row), lxw_col_t(kColumns - 1),
                                   cellText(v).constData(), f));
    }

    lxw_format *title() const { return m_title; }
    lxw_format *line() const { return m_line; }
    lxw_format *caption() const { return m_bold; }
    lxw_error result() const { return m_rc; }
    // Only the first error is kept; later calls still run but cannot overwrite it.
    void keep(lxw_error rc)
    {
        if (m_rc == LXW_NO_ERROR)
            m_rc = rc;
    }

private:
    lxw_format *format(bool bold)
    {
        lxw_format *f = workbook_add_format(m_wb);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (bold)
            format_set_bold(f);
        return f;
    }
    lxw_format *moneyFormat(int decimals)
    {
        // Scales are clamped to 0 to 8 to match m_money's nine slots, and each scale's format is
        // created on first use and then reused.
        const int d = qBound(0, decimals, 8);
        if (!m_money[d]) {
            m_money[d] = format(false);
            // For example, d = 2 gives "#,##0.00" and d = 0 gives "#,##0".
            const QByteArray pattern = "#,##0" + (d > 0 ? "." + QByteArray(d, '0') : QByteArray());
            format_set_num_format(m_money[d], pattern.constData());
        }
        return m_money[d];
    }

    lxw_workbook *m_wb;
    lxw_worksheet *m_ws;
    lxw_format *m_text = nullptr, *m_bold = nullptr, *m_title = nullptr, *m_line = nullptr, *m_quantity = nullptr;
    lxw_format *m_money[9] = {};
    lxw_error m_rc = LXW_NO_ERROR;
};

} // namespace

bool writeResultsProtocol(const ResultsProtocol &p, const QString &path, QString *error)
{
    QString dummy;
    // With no `error` given, messages go to a local, so every path can assign `err` without a
    // check.
    QString &err = error ? *error : dummy;
    // Only a complete protocol (first 1, every lot present) is written; otherwise the totals would
    // cover only part of the session.
    if (!p.isComplete()) {
        err = QStringLiteral("Протокол неполон: %1 лотов из %2").arg(p.lots.size()).arg(p.lotCount);
        return false;
    }
    QVector<ProtocolTotal> totals;
    if (!protocolTotals(p, &totals, &err))
        return false;

    // The workbook is built under path + ".part" and renamed only after a clean close. Any
    // leftover .part from an earlier run is removed first.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    lxw_workbook *wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb) {
        err = QStringLiteral("Не удалось создать ") + temp;
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Протокол");
    if (!ws) {
        // Closing frees the workbook before its partial file is removed.
        workbook_close(wb);
        QFile::remove(temp);
        err = QStringLiteral("Не удалось добавить лист");
        return false;
    }
    Sheet s(wb, ws);
    // Widths are set before any cell is written; a null format leaves each cell's format to its
    // own write.
    for (int c = 0; c < kColumns; ++c)
        s.keep(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), kLotColumns[c].width, nullptr));

    s.merged(0, QStringLiteral("Протокол торгов"), s.title());
    s.merged(1, QStringLiteral("%1 (сессия № %2), дата торгов %3").arg(p.sessionName).arg(p.sessionId).arg(p.tradeDate),
             s.line());
    s.merged(2, QStringLiteral("Составлен %1 по времени биржи; лотов: %2").arg(p.madeAt).arg(p.lotCount), s.line());
    // Rows 0 to 2 hold the title block and row 3 stays empty above the captions.
    constexpr int kHeaderRow = 4;
    // Captions wrap in their narrow columns: three lines of height, set, as no viewer
    // grows a row by itself on opening.
    s.keep(worksheet_set_row(ws, kHeaderRow, 45, nullptr));
    for (int c = 0; c < kColumns; ++c)
        s.text(kHeaderRow, c, QString::fromUtf8(kLotColumns[c].caption), true);

    // Lots start right below the captions, one row each, in the order they were read.
    int row = kHeaderRow + 1;
    for (const ProtocolLot &l : p.lots) {
        s.number(row, 0, l.numLot);
        s.number(row, 1, l.lotId);
        s.text(row, 2, l.seller);
        s.text(row, 3, l.currency);
        s.text(row, 4, l.unit);
        // -1 selects the quantity format, as a quantity has no fixed scale.
        s.decimal(row, 5, l.quantity, -1);
        s.money(row, 6, l.startCost);
        s.money(row, 7, l.finalCost);
        s.number(row, 8, l.bids);
        s.text(row, 9, l.buyer);
        s.text(row, 10, l.regNumber);
        s.text(row, 11, dealStateText(l.dealState));
        s.text(row, 12, l.cancelledBy);
        s.text(row, 13, reopenedText(l));
        s.number(row, 14, l.counterCount);
        s.money(row, 15, l.counterCost);
        s.number(row, 16, l.addressCount);
        s.money(row, 17, l.addressCost);
        ++row;
    }

    // A blank row separates the lots from the totals.
    ++row;
    s.merged(row++, QStringLiteral("Итоги по валютам и единицам измерения"), s.title());
    // Two lines of height for the totals' captions, set by hand like the header row.
    s.keep(worksheet_set_row(ws, lxw_row_t(row), 30, nullptr));
    for (int c = 0; c < int(sizeof(kTotalColumns) / sizeof(kTotalColumns[0])); ++c)
        s.text(row, kTotalsFirstColumn + c, QString::fromUtf8(kTotalColumns[c]), true);
    ++row;
    for (const ProtocolTotal &t : totals) {
        const int c = kTotalsFirstColumn;
        s.text(row, c, t.currency);
        s.text(row, c + 1, t.unit);
        s.decimal(row, c + 2, t.quantity, -1);
        s.money(row, c + 3, t.startCost);
        s.money(row, c + 4, t.finalCost);
        s.number(row, c + 5, t.lots);
        s.number(row, c + 6, t.deals);
        s.money(row, c + 7, t.dealsCost);
        ++row;
    }

    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9); // A4
    // One page wide, and as many pages tall as needed, since 0 sets no height limit.
    worksheet_fit_to_pages(ws, 1, 0);
    // The caption row repeats at the top of each printed page.
    s.keep(worksheet_repeat_rows(ws, kHeaderRow, kHeaderRow));
    // `row` is one past the last totals row, so the print area ends on that row.
    s.keep(worksheet_print_area(ws, 0, 0, lxw_row_t(row - 1), lxw_col_t(kColumns - 1)));
    worksheet_set_margins(ws, 0.4, 0.4, 0.5, 0.5);
    // The workbook is closed before the check. In the message, the sheet's first write error takes
    // precedence over the close error.
    const lxw_error closed = workbook_close(wb);
    if (s.result() != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        err = QString::fromUtf8(lxw_strerror(s.result() != LXW_NO_ERROR ? s.result() : closed));
        return false;
    }
    // rename() replaces an older protocol in one step: a reader never sees half a file.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        // On a failed rename the finished .part is removed, and any older file at `path` stays as
        // it was.
        QFile::remove(temp);
        err = QStringLiteral("Не удалось записать ") + path;
        return false;
    }
    return true;
}

} // namespace report
