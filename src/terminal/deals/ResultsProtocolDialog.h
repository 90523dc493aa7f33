#pragma once
// "Протокол торгов": the session's lots with their outcome and the totals by currency and
// unit, as the exchange gave them; "Сохранить в Excel" writes the workbook.

#include "ResultsProtocol.h"

#include <QDialog>

#include <functional>

class QLabel;
class QTableWidget;

namespace terminal {

class ResultsProtocolDialog : public QDialog
{
    Q_OBJECT
public:
    // `save` writes the workbook and gives the text for the status line.
    ResultsProtocolDialog(const report::ResultsProtocol &protocol, std::function<QString()> save,
                          QWidget *parent = nullptr);

    QTableWidget *lotsTable() const { return m_lots; }
    QTableWidget *totalsTable() const { return m_totals; }
    QString savedText() const;

private:
    QTableWidget *m_lots;
    QTableWidget *m_totals;
    QLabel *m_saved;
};

} // namespace terminal
