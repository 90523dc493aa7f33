#pragma once
// "Информация по заявке" (Panel22): the read-only card of the selected own demand on
// the own-demands page, with the volume and price of each of its sorts.

#include <QHash>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class DemandPrices;
struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ControlTable;

struct ShownDemand;

class OwnDemandCardView : public QWidget
{
    Q_OBJECT
public:
    explicit OwnDemandCardView(QWidget *parent = nullptr);

    // The card of `info` as `demand` (FSelfDemand3) prices it.
    void fill(const wire::ResponseRecord &info, const DemandPrices &demand, const QStringList &templateCaptions,
              const QString &priceStepText);
    // Prices and totals again, after the display currency changed.
    void showPrices(const DemandPrices &demand);
    void clear();
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;
    // Sorts whose volume reads other than "0": the number that chooses the operation.
    int sortCount() const;
    // What the card shows, for the correction panel beside it.
    ShownDemand shown() const;

private:
    QLabel *value(const char *name) const { return m_labels.value(QLatin1String(name)); }

    QHash<QString, QLabel *> m_labels; // captions and values by objectName
    QPlainTextEdit *m_memos[4] = {};
    QLabel *m_values[6] = {};
    QLabel *m_prices[6] = {};
};

} // namespace terminal
