#pragma once
// "ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ": the deal information document, one
// workbook per deal. `layout` decides every cell, merged range and format from the
// four document answers; `write` puts a layout into an XLSX file with its column
// widths, row heights and print settings (A4 landscape, fitted to the page's width,
// 3 copies, margins).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

struct ReferenceLists;

namespace terminal {

struct DealDocumentInput
{
    QString firms;   // GetFirmsParamsByDeal: seller, buyer, then clients and branches by ID_FIRM_TYPE
    QString traders; // GetTradersParamsByDeal: seller's trader, buyer's trader
    QString cargo;   // GetCargoParamsByDeal: one shipper per record
    QString deal;    // GetDealParamsByID, read as one list
    QString sectionCaption;  // grdSectionDealList
    QString locationCaption; // grdLocationDealList
    int sessionId = 0;
    QDate today;
};

struct DealDocumentCell
{
    enum Format { F1 = 1, F2, F3, F4, F5, F6, F7 };
    int row = 0;       // 1-based, as the rows of the printed table
    int firstCol = 0;  // 1-based
    int lastCol = 0;   // equal to firstCol: a single cell
    QString text;
    Format format = F3;
};

struct DealDocumentLayout
{
    QString sheetName;   // NUM_DEAL, made a valid sheet name
    QString numDeal;     // NUM_DEAL as received
    QString fileName;    // REG_NUMBER, else NUM_DEAL, made a file name
    QVector<DealDocumentCell> cells;
    int lastAutoFitRow = 22; // rows 4 .. this one get heights for their wrapped texts

    const DealDocumentCell *at(int row, int col) const;
};

class DealDocument
{
public:
    // Column widths of columns 1..11 in 1/256 of a character.
    static const QVector<int> &columnWidths();

    static DealDocumentLayout layout(const ReferenceLists &lists, const DealDocumentInput &in);
    // Writes the workbook to `path` (replacing a file there); false with `error` set otherwise.
    static bool write(const DealDocumentLayout &layout, const QString &path, QString *error = nullptr);

    // The dated folder of a day's documents below `documents`:
    // "<documents>/yyyy.dd.mm_Лесоматериалы (внешний рынок)".
    static QString folder(const QString &documents, const QDate &today);
    // A file name from a deal's number that every file system takes: slashes become
    // '-', reserved, control and format characters '_'; no leading dot, no trailing
    // dots or blanks, no device names, at most 100 characters; ".xlsx" appended.
    static QString fileName(const QString &number);
    // `fileName` in `folder`, else "name (2).xlsx", "name (3).xlsx"… : a document
    // written before is never replaced. Empty when even the 999th is taken.
    static QString freePath(const QString &folder, const QString &fileName);
    // A sheet name Excel takes: no []:*?/\, at most 31 characters, not empty.
    static QString sheetName(const QString &numDeal);
};

} // namespace terminal
