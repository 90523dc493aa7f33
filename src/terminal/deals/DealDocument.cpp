/*
 * Turns the four document answers into a cell layout and writes it as an XLSX workbook. layout
 * reads the deal, firms, traders and cargo records. It places party rows 10 to 15, the headings on
 * row 17 and the values on row 18, then terms and notes whose rows shift by one when there are
 * shippers. write builds the workbook through libxlsxwriter into a ".part" file with column
 * widths, estimated row heights and print settings, then reads it back so completePageSetup can
 * patch the sheet before QSaveFile puts it at the target path. fileName, sheetName and freePath
 * derive names that file systems and Excel accept, without replacing an older document.
 */
#include "DealDocument.h"

#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <xlsxwriter.h>
#include <zlib.h>

#include <cmath>

namespace terminal {

namespace {

using Cell = DealDocumentCell;

// Excel keeps at most 32767 characters in a cell; what is longer is cut.
constexpr int kMaxCellText = 32000;
// Documents of one deal a day beyond this are a fault, not a need.
constexpr int kMaxCopies = 999;

// Used twice, in the title of row 2 and in the sentence of row 8, so the two stay alike.
QString exchangeName()
{
    return QStringLiteral("\"Норвекс\"");
}

// Wraps a record so a field reads as deal("NUM_DEAL"); a default-constructed Rec stands for a
// party or trader the answers leave out.
struct Rec
{
    wire::ResponseRecord r;
    QString operator()(const char *name) const { return r.value(QLatin1String(name)); }
};

// A text counts as a number when wire::parseDecimal accepts it; the parsed value itself is
// dropped.
bool isNumber(const QString &text)
{
    bool ok = false;
    wire::parseDecimal(text, &ok);
    return ok;
}

// An amount of the deal's currency, "-" when the answer carries none.
QString amountOrDash(const ReferenceLists &lists, const QString &currency, const QString &amount)
{
    return isNumber(amount) ? AmountText(lists, currency, amount) + u' ' + currency : QStringLiteral("-");
}

// Registration numbers read "xx/ddmmyyyy-nnn": the slash becomes a dash, not a folder.
bool isSeparator(uint c)
{
    return c == u'/' || c == u'\\';
}

// Characters a name may not carry: invisible ones, and the stand-in for broken text
// (a lone half of a surrogate pair reads as one).
bool isInvisible(uint c)
{
    // The replacement character is checked first because its category is an ordinary symbol, which
    // the switch would let through.
    if (c == QChar::ReplacementCharacter)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // bidirectional overrides would disguise the extension
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// `text` by code points, each through `map`, at most `limit` UTF-16 units: a pair of
// surrogates is one character and is never cut in two.
template<typename Map>
QString mapped(const QString &text, int limit, Map map)
{
    // Each code point is mapped, turned back into one or two UTF-16 units, and appended only while
    // the total stays within limit; the first that would overflow ends the text. Example: with
    // limit 31 and 30 units used, a two-unit character stops the loop rather than leaving half of
    // it.
    QString out;
    for (const uint c : text.toUcs4()) {
        const uint m = map(c);
        const QString s = QString::fromUcs4(&m, 1);
        if (out.size() + s.size() > limit)
            break;
        out += s;
    }
    return out;
}

} // namespace

// Linear scan: returns the first cell on `row` whose merged range covers `col`, or nullptr where
// no text was put.
const DealDocumentCell *DealDocumentLayout::at(int row, int col) const
{
    for (const Cell &c : cells)
        if (c.row == row && col >= c.firstCol && col <= c.lastCol)
            return &c;
    return nullptr;
}

const QVector<int> &DealDocument::columnWidths()
{
    // Eleven columns; 4608 is 18 characters. Column 11 is reached only by the merged rows of
    // additional conditions and shippers, which span columns 1 to 11.
    static const QVector<int> widths{4608, 4608, 4608, 3840, 3328, 3072, 2304, 3584, 3584, 3840, 2304};
    return widths;
}

DealDocumentLayout DealDocument::layout(const ReferenceLists &lists, const DealDocumentInput &in)
{
    DealDocumentLayout doc;
    // The deal answer is read as one list and the others as record lists; QVector::value turns a
    // missing seller, buyer or trader into a default-constructed record.
    const Rec deal{wire::readOneList(in.deal)};
    const QVector<wire::ResponseRecord> firms = wire::readRecords(in.firms);
    const QVector<wire::ResponseRecord> traders = wire::readRecords(in.traders);
    const Rec seller{firms.value(0)};
    const Rec buyer{firms.value(1)};
    Rec sellerClient, buyerClient, sellerBranch, buyerBranch;
    // Records from the third on are sorted by ID_FIRM_TYPE: 4 and 6 fill the seller's client and
    // branch, 3 and 5 the buyer's. Other types are dropped, and a later record of a type replaces
    // an earlier one.
    for (int i = 2; i < firms.size(); ++i) {
        switch (firms.at(i).intValue(QStringLiteral("ID_FIRM_TYPE"), 0)) {
        case 4:
            sellerClient.r = firms.at(i);
            break;
        case 3:
            buyerClient.r = firms.at(i);
            break;
        case 6:
            sellerBranch.r = firms.at(i);
            break;
        case 5:
            buyerBranch.r = firms.at(i);
            break;
        default:
            break;
        }
    }
    const Rec sellerTrader{traders.value(0)};
    const Rec buyerTrader{traders.value(1)};
    QStringList shippers;
    // Each cargo record becomes one shipper line: the values of its "key=value" fields joined with
    // ", ", where a field without '=' is kept whole. Blank lines are skipped.
    for (const wire::ResponseRecord &r : wire::readRecords(in.cargo)) {
        QStringList values;
        for (const QString &f : r.fields()) {
            const int eq = f.indexOf(u'=');
            values << (eq < 0 ? f : f.mid(eq + 1));
        }
        const QString line = values.join(QStringLiteral(", ")).trimmed();
        if (!line.isEmpty())
            shippers << line;
    }

    doc.numDeal = deal("NUM_DEAL");
    // The sheet is named after NUM_DEAL, the file after REG_NUMBER, with NUM_DEAL as the fallback
    // when the registration number is blank.
    doc.sheetName = sheetName(doc.numDeal);
    const QString regNumber = deal("REG_NUMBER").trimmed();
    doc.fileName = fileName(regNumber.isEmpty() ? doc.numDeal : regNumber);
    // Every cell goes through put, which cuts its text to kMaxCellText; cells keep the order of
    // the calls.
    auto put = [&doc](int row, int first, int last, const QString &text, Cell::Format f) {
        doc.cells.append(Cell{row, first, last, text.left(kMaxCellText), f});
    };

    put(2, 1, 10, QStringLiteral("Открытое акционерное общество ") + exchangeName(), Cell::F1);
    put(4, 1, 10, QStringLiteral("ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ"), Cell::F1);
    put(6, 1, 2, in.sectionCaption, Cell::F6);
    put(6, 3, 4, QStringLiteral("Торговая сессия №") + QString::number(in.sessionId), Cell::F6);
    put(6, 5, 6, in.today.toString(QStringLiteral("dd.MM.yyyy")), Cell::F6);
    put(8, 1, 8,
        QStringLiteral("На биржевых торгах в ОАО ") + exchangeName() + QStringLiteral(" совершена следующая сделка:"),
        Cell::F7);
    put(9, 2, 5, QStringLiteral("Продавец"), Cell::F3);
    put(9, 6, 10, QStringLiteral("Покупатель"), Cell::F3);
    // Each party row holds a label in column 1, the seller in columns 2 to 5 and the buyer in 6 to
    // 10, under the headings of row 9.
    auto party = [&put](int row, const QString &label, const QString &s, const QString &b) {
        put(row, 1, 1, label, Cell::F2);
        put(row, 2, 5, s, Cell::F3);
        put(row, 6, 10, b, Cell::F3);
    };
    // A value the answer leaves out or blank stays an empty cell.
    auto trimmed = [](const Rec &r, const char *name) { return r(name).trimmed(); };
    party(10, QStringLiteral("Рег. номер участника"), trimmed(seller, "REG_NUMBER"), trimmed(buyer, "REG_NUMBER"));
    party(11, QStringLiteral("Сведения об участнике биржевой торговли"), seller("PARTICIPANT"), buyer("PARTICIPANT"));
    // A firm trading on its own account is its own client, and is named here too.
    party(12, QStringLiteral("Регистр. номер клиента"), trimmed(sellerClient, "REG_NUMBER"),
          trimmed(buyerClient, "REG_NUMBER"));
    party(13, QStringLiteral("Сведения о клиенте, в интересах которого совершена сделка"),
          trimmed(sellerClient, "PARTICIPANT"), trimmed(buyerClient, "PARTICIPANT"));
    party(14, QStringLiteral("Сведения о структурном подразделении"), sellerBranch("PARTICIPANT"),
          buyerBranch("PARTICIPANT"));
    auto trader = [&trimmed](const Rec &t) {
        // Name and registration number with blanks dropped: both present give "name,  number", one
        // alone gives just that one, and neither gives an empty cell.
        QStringList parts{trimmed(t, "FIO"), trimmed(t, "REG_NUMBER")};
        parts.removeAll(QString());
        return parts.join(QStringLiteral(",  "));
    };
    party(15, QStringLiteral("Трейдер (Ф.И.О.), регистрационный номер"), trader(sellerTrader), trader(buyerTrader));

    const QStringList heads{QStringLiteral("Регистрационный номер сделки (xx/dddddddd-nnn)"),
                            QStringLiteral("Наименование товара, код ТН ВЭД ТС"),
                            QStringLiteral("Соответствие качества товара стандартам и другим документам"),
                            in.locationCaption,
                            QStringLiteral("Количество товара"),
                            QStringLiteral("Цена (без НДС)"),
                            QStringLiteral("Ставка НДС"),
                            QStringLiteral("Сумма НДС"),
                            QStringLiteral("Стоимость (с учётом НДС)"),
                            QStringLiteral("Условия поставки")};
    // The headings on row 17 and the values on row 18 take one column each, 1 to 10, in the same
    // order.
    for (int c = 0; c < heads.size(); ++c)
        put(17, c + 1, c + 1, heads.at(c), Cell::F3);

    const QString currency = deal("VALUTA");
    const QString act = deal("ACT");
    // ACT decides the VAT cells: a numeric rate such as 10 shows as "10%" with its VAT amount, and
    // anything else is shown as it stands with "-" for the amount.
    const bool rated = isNumber(act);
    // The cost is formatted whether SUM_DEAL is numeric or not, unlike the price and the VAT
    // amount.
    const QStringList values{
        deal("REG_NUMBER"),
        deal("NAME_GOOD"),
        deal("STANDART"),
        deal("LOCATION"),
        deal("LOT_VALUE") + u' ' + deal("NAME_ED_IZM"),
        // A combined lot's PRICE is the lot's price as a whole.
        amountOrDash(lists, currency, deal("PRICE")),
        rated ? act + u'%' : act,
        rated ? amountOrDash(lists, currency, deal("SUM_ACT")) : QStringLiteral("-"),
        AmountText(lists, currency, deal("SUM_DEAL")) + u' ' + currency,
        deal("DELIVERY_CONDITION")};
    for (int c = 0; c < values.size(); ++c)
        put(18, c + 1, c + 1, values.at(c), Cell::F3);

    put(19, 1, 10, QStringLiteral("Условия оплаты: ") + deal("USL_OPL"), Cell::F5);
    put(20, 1, 10, QStringLiteral("Срок поставки : ") + deal("DELIVERY_PERIOD"), Cell::F5);
    put(21, 1, 11, QStringLiteral("Дополнительные условия : ") + deal("ADD_INFORMATION"), Cell::F5);
    // k is 1 when there are shippers: their row 22 is inserted and every later row moves down by
    // one, e.g. the legend from row 24 to 25.
    const int k = shippers.isEmpty() ? 0 : 1;
    if (k)
        put(22, 1, 11, QStringLiteral("Грузоотправители : ") + shippers.join(QStringLiteral("; ")), Cell::F5);
    put(22 + k, 1, 10,
        QStringLiteral("Совершенная биржевая сделка оформляется биржевым договором. Условия, содержащиеся в биржевом "
                       "договоре, должны соответствовать  существу совершенной биржевой сделки. "),
        Cell::F4);
    put(24 + k, 1, 10, QStringLiteral("xx-код секции; dddddddd-дата торгов, nnn-порядковый номер регистрации сделки"),
        Cell::F5);
    // Auto-fit reaches the closing sentence on row 22 or 23, but not the legend two rows below it,
    // which keeps the default height.
    doc.lastAutoFitRow = 22 + k;
    return doc;
}

QString DealDocument::folder(const QString &documents, const QDate &today)
{
    // The date reads year, day, month, joined by '_' to the fixed market name.
    return QDir(documents).filePath(today.toString(QStringLiteral("yyyy.dd.MM")) + u'_'
                                    + QStringLiteral("Лесоматериалы (внешний рынок)"));
}

QString DealDocument::fileName(const QString &number)
{
    // Example: "02/13122026-15" becomes "02-13122026-15", and a character from <>:"|?* or an
    // invisible one becomes '_'.
    QString name = mapped(number, 100, [](uint c) -> uint {
        if (isSeparator(c))
            return u'-';
        const bool reserved = c < 128 && QByteArrayLiteral("<>:\"|?*").contains(char(c));
        return reserved || isInvisible(c) ? u'_' : c;
    });
    // After trimming, trailing dots and blanks are also removed, because Windows drops them from
    // names.
    name = name.trimmed();
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    // Windows takes "CON.xlsx" or "NUL.1.xlsx" for a device as well.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // An empty name, or one starting with a dot, gets "deal" in front: "" gives "deal.xlsx" and
    // ".x" gives "deal.x.xlsx".
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("deal"));
    // A device name gets '_' in front, e.g. "con.1" becomes "_con.1.xlsx".
    if (device.match(name).hasMatch())
        name.prepend(u'_');
    return name + QStringLiteral(".xlsx");
}

QString DealDocument::freePath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const QFileInfo name(fileName);
    const QString stem = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : u'.' + name.suffix();
    // The first free name wins: name.xlsx, then (2) up to (999). When (999) is taken too, n
    // reaches 1000 and the result is empty. A dangling symbolic link also counts as taken, since
    // exists() follows the link and would report the name free.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        if (n > kMaxCopies)
            return QString();
        path = dir.filePath(stem + QStringLiteral(" (") + QString::number(n) + u')' + suffix);
    }
    return path;
}

QString DealDocument::sheetName(const QString &numDeal)
{
    // After trimming, the name is cut to 31 UTF-16 units, with Excel's forbidden characters and
    // invisible ones replaced by '_'.
    QString name = mapped(numDeal.trimmed(), 31, [](uint c) -> uint {
        const bool reserved = c < 128 && QByteArrayLiteral("[]:*?/\\").contains(char(c));
        return reserved || isInvisible(c) ? u'_' : c;
    });
    // A sheet name neither starts nor ends with an apostrophe.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    // An empty result, e.g. from a NUM_DEAL made only of apostrophes, falls back to a fixed name.
    return name.isEmpty() ? QStringLiteral("Сделка") : name;
}

namespace {

// Font size in points, bold, centred both ways (otherwise left and top), and a thin border; write
// and rowHeight both read it.
struct CellStyle
{
    double size;
    bool bold;
    bool centred;
    bool framed;
};

CellStyle styleOf(Cell::Format f)
{
    switch (f) {
    case Cell::F1:
        return {10, true, true, false};
    case Cell::F2:
        return {7, false, true, true};
    case Cell::F3:
        return {9, false, true, true};
    case Cell::F4:
        return {7, false, false, false};
    case Cell::F5:
        return {9, false, false, false};
    case Cell::F6:
        return {10, true, true, true};
    case Cell::F7:
        return {9, false, true, false};
    }
    // Reached only for a value outside the enum.
    return {9, false, true, false};
}

// Row heights as an auto-fit gives them, with the factor 1.1: the lines a text
// needs in its (merged) width at its font size. Times New Roman averages about half
// an em a character.
double rowHeight(const DealDocumentLayout &doc, int row)
{
    // Example for column 1 alone: 4608/256 is 18 characters, times 5.25 is 94.5 pt, less 4 is 90.5
    // pt. A 40-character text at 9 pt needs 180 pt, so it takes 2 lines and a height of 2 × 9 ×
    // 1.2 × 1.1 + 3 = 26.76 pt.
    const QVector<int> &widths = DealDocument::columnWidths();
    double height = 0;
    for (const Cell &c : doc.cells) {
        if (c.row != row)
            continue;
        const CellStyle s = styleOf(c.format);
        double widthPt = 0;
        // Columns beyond the eleven widths are not counted, and the width is kept at 10 pt or more
        // so the division stays finite.
        for (int col = c.firstCol; col <= c.lastCol && col <= widths.size(); ++col)
            widthPt += widths.at(col - 1) / 256.0 * 5.25;
        widthPt = qMax(10.0, widthPt - 4);
        int lines = 0;
        // Each line break starts a new line. The tallest cell of the row sets its height, and 0
        // means the row has no cell.
        for (const QString &part : c.text.split(u'\n')) {
            const double textPt = part.size() * s.size * 0.5;
            lines += qMax(1, int(std::ceil(textPt / widthPt)));
        }
        height = qMax(height, lines * s.size * 1.2 * 1.1 + 3);
    }
    return height;
}

// Little-endian reads and writes of the zip structures.
quint32 u32(const QByteArray &b, int at)
{
    // Out-of-range reads give 0 instead of reading past the buffer, so a damaged offset ends in a
    // failed signature check.
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}
quint16 u16(const QByteArray &b, int at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
void put32(QByteArray &b, quint32 v)
{
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}
void put16(QByteArray &b, quint16 v)
{
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}

bool inflateRaw(const QByteArray &in, qint64 size, QByteArray *out)
{
    // Negative sizes, and sizes above 64 MiB, are refused before the buffer is allocated.
    if (size < 0 || size > 64 * 1024 * 1024)
        return false;
    out->resize(int(size));
    z_stream z{};
    // Negative window bits select raw deflate, the form zip entries store, with no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Success needs both the end of the stream and exactly the size the directory promised.
    return rc == Z_STREAM_END && z.total_out == uLong(size);
}

// The writer library has no setting for the number of copies nor for header and
// footer margins of 0: the sheet's page setup is completed in the finished package.
// Every part is copied as it is; the sheet is stored uncompressed.
bool completePageSetup(QByteArray &zip, QString *error)
{
    // The end-of-central-directory signature is sought backwards from the last place its 22 bytes
    // fit, at most a maximal archive comment (65535 bytes) further back.
    int eocd = -1;
    for (int i = zip.size() - 22; i >= 0 && i >= zip.size() - 22 - 65535; --i)
        if (u32(zip, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0) {
        *error = QStringLiteral("no zip directory");
        return false;
    }
    // The entry count and the central directory's offset, taken from the end record.
    const int entries = u16(zip, eocd + 10);
    int at = int(u32(zip, eocd + 16));
    struct Entry
    {
        QByteArray name;
        quint16 flags, method, time, date;
        quint32 crc, csize, usize;
        QByteArray data;
    };
    QVector<Entry> list;
    for (int i = 0; i < entries; ++i) {
        if (u32(zip, at) != 0x02014b50) {
            *error = QStringLiteral("bad zip directory");
            return false;
        }
        Entry e;
        // Bit 3 (sizes in a trailing data descriptor) is cleared, because the rewritten local
        // headers carry the sizes and no descriptor is written.
        e.flags = u16(zip, at + 8) & ~quint16(0x0008);
        e.method = u16(zip, at + 10);
        e.time = u16(zip, at + 12);
        e.date = u16(zip, at + 14);
        e.crc = u32(zip, at + 16);
        e.csize = u32(zip, at + 20);
        e.usize = u32(zip, at + 24);
        const int nameLen = u16(zip, at + 28);
        const int extraLen = u16(zip, at + 30);
        const int commentLen = u16(zip, at + 32);
        const int local = int(u32(zip, at + 42));
        e.name = zip.mid(at + 46, nameLen);
        // An entry's data starts after the 30-byte local header and the local name and extra
        // field, whose lengths may differ from the central directory's.
        const int dataAt = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        if (u32(zip, local) != 0x04034b50 || dataAt + qint64(e.csize) > zip.size()) {
            *error = QStringLiteral("bad zip entry");
            return false;
        }
        e.data = zip.mid(dataAt, int(e.csize));
        // Only the first worksheet is rewritten; every other entry keeps its compressed bytes,
        // method and CRC.
        if (e.name == "xl/worksheets/sheet1.xml") {
            QByteArray xml;
            if (e.method == 0)
                xml = e.data;
            else if (e.method != 8 || !inflateRaw(e.data, e.usize, &xml)) {
                *error = QStringLiteral("sheet unreadable");
                return false;
            }
            QString text = QString::fromUtf8(xml);
            static const QRegularExpression margins(QStringLiteral("<pageMargins[^>]*/>"));
            // Every pageMargins element is replaced. Header and footer margins become 0, and the
            // other margins repeat what write sets.
            text.replace(margins, QStringLiteral("<pageMargins left=\"0.4\" right=\"0.4\" top=\"0.4\" bottom=\"0.04\" "
                                                 "header=\"0\" footer=\"0\"/>"));
            const int setup = text.indexOf(QStringLiteral("<pageSetup "));
            if (setup < 0) {
                *error = QStringLiteral("no page setup");
                return false;
            }
            // Inserted right after "<pageSetup " (11 characters), so the element keeps its own
            // attributes after the new ones.
            text.insert(setup + 11, QStringLiteral("copies=\"3\" usePrinterDefaults=\"0\" "));
            e.data = text.toUtf8();
            // Stored uncompressed, so both sizes equal the text's byte count and the CRC is
            // computed anew over it.
            e.method = 0;
            e.csize = e.usize = quint32(e.data.size());
            e.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        }
        list.append(e);
        // The next directory record follows the fixed 46 bytes plus this record's name, extra
        // field and comment.
        at += 46 + nameLen + extraLen + commentLen;
    }
    QByteArray out;
    QByteArray dir;
    for (const Entry &e : list) {
        const quint32 offset = quint32(out.size());
        // Shared by the local header and the directory record. It always writes an extra-field
        // length of 0, so extra fields are dropped.
        auto header = [&e](QByteArray &b) {
            put16(b, 20);
            put16(b, e.flags);
            put16(b, e.method);
            put16(b, e.time);
            put16(b, e.date);
            put32(b, e.crc);
            put32(b, e.csize);
            put32(b, e.usize);
            put16(b, quint16(e.name.size()));
            put16(b, 0);
        };
        put32(out, 0x04034b50);
        header(out);
        out += e.name;
        out += e.data;
        put32(dir, 0x02014b50);
        put16(dir, 20);
        header(dir);
        put16(dir, 0); // comment
        put16(dir, 0); // disk
        put16(dir, 0); // internal attributes
        put32(dir, 0); // external attributes
        put32(dir, offset);
        dir += e.name;
    }
    // The directory follows the last entry. The end record gives disk numbers 0, the entry count
    // twice, the directory's size and offset, and no comment.
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(list.size()));
    put16(out, quint16(list.size()));
    put32(out, quint32(dir.size()));
    put32(out, dirOffset);
    put16(out, 0);
    zip = out;
    return true;
}

} // namespace

bool DealDocument::write(const DealDocumentLayout &doc, const QString &path, QString *error)
{
    QString dummy;
    // error may be null; messages then go to a local string.
    QString &err = error ? *error : dummy;
    const QString temp = path + QStringLiteral(".part");
    // The workbook is first written to path + ".part", with any leftover of that name removed
    // beforehand; the target is replaced only at the end.
    QFile::remove(temp);
    lxw_workbook *wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb) {
        err = QStringLiteral("cannot create ") + temp;
        return false;
    }
    const QByteArray sheetName = doc.sheetName.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws) {
        workbook_close(wb);
        QFile::remove(temp);
        err = QStringLiteral("cannot add the sheet");
        return false;
    }
    // Indexed by the Format value 1 to 7, so slot 0 stays empty and formats[c.format] needs no
    // offset.
    lxw_format *formats[8] = {};
    for (int f = Cell::F1; f <= Cell::F7; ++f) {
        const CellStyle s = styleOf(Cell::Format(f));
        lxw_format *x = workbook_add_format(wb);
        format_set_font_name(x, "Times New Roman");
        format_set_font_size(x, s.size);
        if (s.bold)
            format_set_bold(x);
        format_set_text_wrap(x);
        if (s.centred) {
            format_set_align(x, LXW_ALIGN_CENTER);
            format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        } else {
            format_set_align(x, LXW_ALIGN_LEFT);
            format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        }
        if (s.framed)
            format_set_border(x, LXW_BORDER_THIN);
        formats[f] = x;
    }
    const QVector<int> &widths = columnWidths();
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c) / 256.0, nullptr);
    // Rows 4 to lastAutoFitRow get the estimated heights; the library counts rows from 0, hence
    // row - 1.
    for (int row = 4; row <= doc.lastAutoFitRow; ++row) {
        const double h = rowHeight(doc, row);
        if (h > 0)
            worksheet_set_row(ws, lxw_row_t(row - 1), h, nullptr);
    }
    lxw_error rc = LXW_NO_ERROR;
    for (const Cell &c : doc.cells) {
        const QByteArray text = c.text.toUtf8();
        lxw_format *f = formats[c.format];
        const auto row = lxw_row_t(c.row - 1);
        // A range wider than one column is merged with the text and format; a single cell is
        // written as a string.
        if (c.lastCol > c.firstCol)
            rc = worksheet_merge_range(ws, row, lxw_col_t(c.firstCol - 1), row, lxw_col_t(c.lastCol - 1),
                                       text.constData(), f);
        else
            rc = worksheet_write_string(ws, row, lxw_col_t(c.firstCol - 1), text.constData(), f);
        // The first failing write stops the loop, but the workbook is still closed below so the
        // library releases it.
        if (rc != LXW_NO_ERROR)
            break;
    }
    // A fixed scale left the parties' columns to a second page on printers whose
    // margins or fonts differ: the sheet is fitted to the page's width instead.
    int lastRow = 1;
    int lastCol = 1;
    for (const Cell &c : doc.cells) {
        lastRow = qMax(lastRow, c.row);
        lastCol = qMax(lastCol, c.lastCol);
    }
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9); // A4
    // One page wide and any number of pages tall; the print area covers A1 to the last row and
    // column any cell reaches.
    worksheet_fit_to_pages(ws, 1, 0);
    if (rc == LXW_NO_ERROR)
        rc = worksheet_print_area(ws, 0, 0, lxw_row_t(lastRow - 1), lxw_col_t(lastCol - 1));
    worksheet_set_margins(ws, 0.4, 0.4, 0.4, 0.04);
    // Closing writes the package. An error from the writes is reported in preference to one from
    // closing.
    const lxw_error closed = workbook_close(wb);
    if (rc != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        err = QString::fromUtf8(lxw_strerror(rc != LXW_NO_ERROR ? rc : closed));
        return false;
    }
    QFile in(temp);
    if (!in.open(QIODevice::ReadOnly)) {
        err = in.errorString();
        return false;
    }
    // The package is read back and its temporary file removed, and its page setup is completed
    // before anything reaches path.
    QByteArray zip = in.readAll();
    in.close();
    QFile::remove(temp);
    if (!completePageSetup(zip, &err))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file at path untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(zip) != zip.size() || !out.commit()) {
        err = out.errorString();
        return false;
    }
    return true;
}

} // namespace terminal
