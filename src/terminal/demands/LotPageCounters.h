#pragma once
// Counter demands on screen: the queue grids of both pages, and on the lot page the
// panel "Встречные заявки" ("Очередь встречных заявок"): the lot and the selected
// counter demand side by side, every field of the counter demand that differs in red.

#include <QHash>
#include <QObject>
#include <QVector>
#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class DemandPrices;

namespace wire {
class ResponseRecord;
}

namespace terminal {

struct TemplateFieldCaptions;

class ControlTable;

class ErrorReporter;
class LotGridView;
class LotPageController;
class ServiceGateway;
struct CounterQueueRow;
struct LotPanelControls;
struct SessionContext;
struct TradingState;

namespace counterqueue {
// The queue's rows (identifier on column 0 as Qt::UserRole); one empty row without any.
// `markOwn`: the caller's own counter demands on grey in green (the lot page).
void fill(QTableWidget *grid, const QVector<CounterQueueRow> &rows, bool markOwn);
void clear(QTableWidget *grid);
int idAt(const QTableWidget *grid, int row);
} // namespace counterqueue

// The two columns of the lot panel: "base" (the lot) and "ВСТРЕЧНАЯ".
class CrossColumns : public QWidget
{
    Q_OBJECT
public:
    explicit CrossColumns(QWidget *parent = nullptr);

    // `prefix` "Base" or "Cross"; `seller`: the seller caption and memo are shown.
    void fill(const QString &prefix, const wire::ResponseRecord &info, const DemandPrices &demand, bool seller);
    void clear(const QString &prefix);
    // Every counter control that differs from its base twin, red.
    void compare();
    // The field captions of the lot's template (length, sort, wood, diameter, sorts).
    void applyCaptions(const TemplateFieldCaptions &captions);
    QPushButton *shippersButton() const { return m_shippers; }
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

private:
    QWidget *control(const QString &prefix, const char *field) const;
    QPushButton *m_shippers = nullptr;
    QLabel *m_salerCaption = nullptr;
    QHash<QString, QLabel *> m_fieldCaptions; // per field, the caption in the first column
    // Per field (e.g. "NumLot", "Price3") its cell of the lot and of the counter demand.
    QHash<QString, std::array<QWidget *, 2>> m_cells;
};

class LotPageCounters : public QObject
{
    Q_OBJECT
public:
    LotPageCounters(LotPageController *lots, LotGridView *grid, QTableWidget *queue, CrossColumns *columns,
                    const LotPanelControls &controls, SessionContext &ctx, ServiceGateway &gateway,
                    ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer, QObject *parent = nullptr);
    ~LotPageCounters() override;

    void btnCrossDemandClick();
    void RzPanel1Click();
    void GetCrossDemands(int demandId);
    void ClearCrossDemands();
    void sgCrossDemandsSelectCell(int row);
    void btnCrossShippersClick();

private:
    void fillBase(const wire::ResponseRecord &info);

    LotPageController *m_lots;
    LotGridView *m_grid;
    QTableWidget *m_queue;
    CrossColumns *m_columns;
    QAbstractButton *m_infoDemand;
    QAbstractButton *m_compareDemands;
    QLabel *m_queueLot;
    SessionContext &m_ctx;
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    TradingState &m_state;
    QTimer *m_serverInfoTimer;
    std::unique_ptr<DemandPrices> m_cross; // FCrossDemand
    std::unique_ptr<wire::ResponseRecord> m_crossInfo;
    bool m_filling = false;
};

} // namespace terminal
