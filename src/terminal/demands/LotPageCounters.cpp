/*
 * Shows counter demands beside the lot. Free functions fill and read the queue grids, and
 * CrossColumns lays out a label or read-only memo per field in two columns and colours the
 * differences. LotPageCounters drives both from the lot controller. When the controller reports a
 * lot's info, fillBase fills the lot column, clears the counter column and requests the queue;
 * choosing a queue row reads that counter demand, fills its column and compares. m_filling mutes
 * the grid's selection signals while the queue is rebuilt, and the server-info timer is paused
 * around the counter read.
 */
#include "LotPageCounters.h"

#include "common/ui/ControlTable.h"

#include "CounterQueue.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/ui/PanelButton.h"
#include "market/TemplateCaptions.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPanelControls.h"
#include "market/LotPageState.h"
#include "market/LotSelection.h"
#include "market/LotTexts.h"
#include "market/SortSums.h"
#include "market/DemandPrices.h"
#include "market/ShippersView.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

// Column-0 item role holding whether the caller's firm placed the counter demand, stored beside
// the id under Qt::UserRole.
constexpr int kOwnRole = Qt::UserRole + 1;
// Format of the six sort volumes; money fields use the currency's own format instead.
const QString kQuantityFormat = QStringLiteral("### ### ### ### ### ##0.####");

// Caption, field name; memos after the labels.
const char *const kLabels[][2] = {
    {"Лот №", "NumLot"},          {"Наименование", "NameGood"},   {"Объём", "LotValue"},
    {"Длина", "SizeGood"},        {"Сорт", "Sort"},               {"Порода", "Poroda"},
    {"Диаметр/Размеры", "Diameter"}, {"Валюта", "Valuta"},        {"Ставка НДС", "Act"},
    {"Текущая стоимость", "CurPrice"}, {"Сумма НДС", "SumAct"},   {"Стоимость (с уч. НДС)", "Cost"}};
// Memo fields get one row each, placed after the labels and the twelve sort-slot rows; the Saler
// row is what sellers do not see.
const char *const kMemos[][2] = {{"Условия поставки", "DelivCondition"},
                                 {"Срок поставки", "DelivPeriod"},
                                 {"Условия оплаты", "UslOpl"},
                                 {"Доп. информация", "AddInfo"},
                                 {"Продавец", "Saler"}};
// Default captions of the six sort slots, indexed 0 to 5; applyCaptions can replace them with the
// template's captions.
const QStringList kSlotNames{QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                             QStringLiteral("Сорт 3/C"),   QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};

// Cells are either QLabel or QPlainTextEdit; a null pointer or any other widget reads as an empty
// string.
QString textOf(const QWidget *w)
{
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    return {};
}

// A null or other widget is silently ignored, so writing to a field that control() does not know
// does nothing.
void setText(QWidget *w, const QString &text)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
}

} // namespace

// --- the queue grids ---

void counterqueue::clear(QTableWidget *grid)
{
    // Leaves one empty row whose column-0 item carries id -1, so idAt on row 0 reports no demand
    // instead of a missing item.
    grid->clearContents();
    grid->setRowCount(1);
    auto *first = new QTableWidgetItem;
    first->setData(Qt::UserRole, -1);
    grid->setItem(0, 0, first);
}

void counterqueue::fill(QTableWidget *grid, const QVector<CounterQueueRow> &rows, bool markOwn)
{
    // Repaints are off while all items are replaced, and are turned back on after the last cell.
    grid->setUpdatesEnabled(false);
    clear(grid);
    // At least one row remains; an empty answer keeps clear's placeholder row with id -1.
    grid->setRowCount(qMax(1, rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const CounterQueueRow &row = rows.at(i);
        for (int col = 0; col < CounterQueue::kColumns; ++col) {
            auto *item = new QTableWidgetItem(row.cells.value(col));
            // Column 3, the time, is centred; the number, volume and cost are right-aligned.
            item->setTextAlignment(int(col == 3 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
            if (col == 0) {
                item->setData(Qt::UserRole, row.id);
                item->setData(kOwnRole, row.own);
            }
            // Own rows are coloured only when markOwn is set and the id is positive, and every
            // cell of such a row is coloured.
            if (markOwn && row.own && row.id > 0) {
                item->setBackground(PanelButton::fromTColor(0x00EEEEEE));
                item->setForeground(PanelButton::fromTColor(0x001C772E));
            }
            grid->setItem(i, col, item);
        }
    }
    grid->setUpdatesEnabled(true);
}

int counterqueue::idAt(const QTableWidget *grid, int row)
{
    // A negative row, meaning no current cell, or an empty cell both yield -1, which callers treat
    // as no demand.
    const QTableWidgetItem *item = row >= 0 ? grid->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// --- the two columns ---

CrossColumns::CrossColumns(QWidget *parent) : QWidget(parent)
{
    // Builds a three-column grid: captions, the lot's cells and the counter demand's cells. Both
    // cells of each field are registered in m_cells under the field name, so fill, clear and
    // compare find them by name.
    setObjectName(QStringLiteral("pnCrossCompare"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    auto *fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("pnFieldsCross"));
    // Row counter shared by reference with the lambdas; each added field advances it by one.
    int row = 0;
    auto head = [&](const QString &text, int col) {
        auto *h = new QLabel(text, this);
        h->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(h, row, col);
    };
    head(QString(), 0);
    head(QStringLiteral("Лот"), 1);
    head(QStringLiteral("ВСТРЕЧНАЯ"), 2);
    ++row;
    auto addLabel = [&](const QString &caption, const QString &field) {
        auto *fieldCaption = new QLabel(caption, this);
        fieldCaption->setObjectName(QStringLiteral("lblFieldCross") + field);
        m_fieldCaptions.insert(field, fieldCaption);
        grid->addWidget(fieldCaption, row, 0);
        for (int c = 1; c <= 2; ++c) {
            auto *l = new QLabel(this);
            l->setObjectName(QStringLiteral("lbl") + (c == 1 ? QStringLiteral("Base") : QStringLiteral("Cross")) + field);
            l->setWordWrap(true);
            grid->addWidget(l, row, c);
            // Index 0 is the lot's cell and index 1 the counter demand's; a repeated field name
            // would overwrite the earlier pair.
            m_cells[field][size_t(c - 1)] = l;
        }
        ++row;
    };
    for (const auto &l : kLabels)
        addLabel(QString::fromUtf8(l[0]), QLatin1String(l[1]));
    // The sort slots give fields Value0 to Value5 and Price0 to Price5, the names fill builds from
    // the six SortLines.
    for (int i = 0; i < 6; ++i) {
        addLabel(kSlotNames.at(i) + QStringLiteral(", объём"), QStringLiteral("Value") + QString::number(i));
        addLabel(kSlotNames.at(i) + QStringLiteral(", цена"), QStringLiteral("Price") + QString::number(i));
    }
    for (const auto &m : kMemos) {
        auto *caption = new QLabel(QString::fromUtf8(m[0]), this);
        caption->setObjectName(QStringLiteral("lblFieldCross") + QLatin1String(m[1]));
        grid->addWidget(caption, row, 0);
        // The Saler caption is kept so fill can hide it together with the memo.
        if (qstrcmp(m[1], "Saler") == 0)
            m_salerCaption = caption;
        for (int c = 1; c <= 2; ++c) {
            auto *e = new QPlainTextEdit(this);
            e->setObjectName(QStringLiteral("me") + (c == 1 ? QStringLiteral("Base") : QStringLiteral("Cross"))
                             + QLatin1String(m[1]));
            e->setReadOnly(true);
            e->setMaximumHeight(40);
            grid->addWidget(e, row, c);
            m_cells[QLatin1String(m[1])][size_t(c - 1)] = e;
        }
        ++row;
    }
    // Starts hidden; fillBase shows it only for a lot with cargo firms.
    m_shippers = new QPushButton(QStringLiteral("Грузоотправители"), this);
    m_shippers->setObjectName(QStringLiteral("btnCrossShippers"));
    m_shippers->hide();
    grid->addWidget(m_shippers, row++, 1);
    // The row after the last one takes all spare height, keeping the fields packed at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

QWidget *CrossColumns::control(const QString &prefix, const char *field) const
{
    // An unknown field gives nullptr, which setText and textOf both tolerate.
    const auto it = m_cells.constFind(QLatin1String(field));
    if (it == m_cells.constEnd())
        return nullptr;
    // Any prefix other than "Base" selects the counter column.
    return it.value()[prefix == QLatin1String("Base") ? 0 : 1];
}

void CrossColumns::applyCaptions(const TemplateFieldCaptions &captions)
{
    auto set = [this](const QString &field, const QString &text) {
        // A null caption keeps the current text, so a template without its own caption leaves the
        // default; an empty but non-null text does replace it.
        if (QLabel *l = m_fieldCaptions.value(field); l && !text.isNull())
            l->setText(text);
    };
    set(QStringLiteral("SizeGood"), captions.sizeGood);
    set(QStringLiteral("Sort"), captions.sort);
    set(QStringLiteral("Poroda"), captions.poroda);
    set(QStringLiteral("Diameter"), captions.diameter);
    for (int i = 0; i < 6; ++i) {
        // An unnamed slot keeps both of its default captions.
        const QString slot = captions.sortSlots[size_t(i)];
        if (slot.isNull())
            continue;
        set(QStringLiteral("Value") + QString::number(i), slot + QStringLiteral(", объём"));
        set(QStringLiteral("Price") + QString::number(i), slot + QStringLiteral(", цена"));
    }
}

void CrossColumns::clear(const QString &prefix)
{
    const size_t column = prefix == QLatin1String("Base") ? 0 : 1;
    for (const auto &cells : qAsConst(m_cells))
        setText(cells[column], QString());
}

void CrossColumns::fill(const QString &prefix, const wire::ResponseRecord &info, const DemandPrices &demand, bool seller)
{
    const ReferenceLists &lists = demand.Lists();
    // The demand's currency, or its input currency when that is empty; this currency also picks
    // the money format.
    const QString currency = demand.Currency().isEmpty() ? demand.CurrencyIn() : demand.Currency();
    const QString format = GetCurrencyDisplayFormat(lists, currency);
    auto put = [&](const char *field, const QString &text) { setText(control(prefix, field), text); };
    put("NumLot", info.value(QStringLiteral("NUM_LOT")));
    put("NameGood", info.value(QStringLiteral("NAME_GOOD")));
    put("LotValue", info.value(QStringLiteral("LOT_VALUE")) + u' ' + info.value(QStringLiteral("ED_IZM")));
    put("SizeGood", info.value(QStringLiteral("SIZE_GOOD")));
    put("Sort", info.value(QStringLiteral("SORT")));
    put("Poroda", info.value(QStringLiteral("WOOD")));
    put("Diameter", info.value(QStringLiteral("DIAMETER")));
    put("Valuta", currency);
    put("Act", demand.ShownAct());
    put("DelivCondition", info.value(QStringLiteral("DELIVERY_CONDITION")));
    put("DelivPeriod", info.value(QStringLiteral("DELIVERY_PERIOD")));
    put("UslOpl", info.value(QStringLiteral("USL_OPL")));
    put("AddInfo", info.value(QStringLiteral("ADD_INFORMATION")));
    // A seller does not see who else sells.
    for (QWidget *w : {control(prefix, "Saler"), static_cast<QWidget *>(m_salerCaption)})
        w->setVisible(!seller);
    put("Saler", seller ? QString()
                        : info.value(QStringLiteral("NAME_SALER")) + QStringLiteral(" \\ ")
                              + info.value(QStringLiteral("NAME_CLIENT_SALER")) + QStringLiteral(" \\ ")
                              + info.value(QStringLiteral("NAME_FIRM_BRANCH_SALER")));
    // Line i fills Price{i} and Value{i}; for example, i = 3 writes "Price3" and "Value3".
    const SortLines lines = sortLines(demand);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        const SortLine &line = lines[size_t(i)];
        setText(control(prefix, ("Price" + n.toStdString()).c_str()), FormatMoney(format, line.price).trimmed());
        setText(control(prefix, ("Value" + n.toStdString()).c_str()), FormatFloat(kQuantityFormat, line.value).trimmed());
    }
    // The totals are derived from the same sort lines, the currency and the shown VAT rate, so
    // they agree with the six rows above.
    const SortAmounts amounts = sortAmounts(lists, lines, currency, demand.ShownAct());
    put("CurPrice", FormatMoney(format, demand.CurPrice()).trimmed());
    // When no VAT sum is shown, the cell reads "-".
    put("SumAct", amounts.actShown ? FormatMoney(format, amounts.actSum).trimmed() : QStringLiteral("-"));
    QString cost = FormatMoney(format, amounts.cost).trimmed();
    // A PCC of exactly "1" appends the price-correction note to the cost.
    if (info.value(QStringLiteral("PCC")) == QLatin1String("1"))
        cost += QStringLiteral(" с условием корректировки цены");
    put("Cost", cost);
}

// Only the counter cells are restyled: red when their text differs from the base twin, grey
// otherwise. Against a cleared counter column, every non-empty base field therefore turns its twin
// red.
void CrossColumns::compare()
{
    for (const auto &cells : qAsConst(m_cells)) {
        QWidget *const base = cells[0];
        QWidget *const cross = cells[1];
        const bool differs = textOf(cross) != textOf(base);
        cross->setStyleSheet(differs ? QStringLiteral("color: #FF0000;") : QStringLiteral("color: #363636;"));
    }
}

// --- the lot page's panel ---

LotPageCounters::LotPageCounters(LotPageController *lots, LotGridView *grid, QTableWidget *queue,
                                 CrossColumns *columns, const LotPanelControls &controls, SessionContext &ctx,
                                 ServiceGateway &gateway, ErrorReporter &reporter, TradingState &state,
                                 QTimer *serverInfoTimer, QObject *parent)
    : QObject(parent),
      m_lots(lots),
      m_grid(grid),
      m_queue(queue),
      m_columns(columns),
      m_infoDemand(controls.infoDemand),
      m_compareDemands(controls.compareDemands),
      m_queueLot(controls.crossDemandLot),
      m_ctx(ctx),
      m_gateway(gateway),
      m_reporter(reporter),
      m_state(state),
      m_serverInfoTimer(serverInfoTimer)
{
    // The base column and the queue are redrawn from every lot info the controller reads.
    connect(lots, &LotPageController::counterInfoRead, this, &LotPageCounters::fillBase);
    // The counter column follows a new display currency at once; the base column and
    // the queue follow with the reload.
    connect(lots, &LotPageController::displayCurrencyChanging, this, [this](const QString &currency) {
        // Before any counter demand has been read there is nothing to redraw.
        if (!m_cross || !m_crossInfo)
            return;
        // The stored info is reused, so the currency switch needs no new server call.
        m_cross->ChangeCurrency(currency);
        m_columns->fill(QStringLiteral("Cross"), *m_crossInfo, *m_cross, m_ctx.iSalerBuyerState == 2);
        m_columns->compare();
    });
    // Both buttons are optional; a missing one stays unconnected.
    if (controls.crossDemand)
        connect(controls.crossDemand, &QAbstractButton::clicked, this, [this] { btnCrossDemandClick(); });
    if (controls.hideCrossDemand)
        connect(controls.hideCrossDemand, &QAbstractButton::clicked, this, [this] { RzPanel1Click(); });
    connect(m_columns->shippersButton(), &QPushButton::clicked, this, [this] { btnCrossShippersClick(); });
    // Both a current-cell change and a click reread the row, so clicking the row that is already
    // current still refreshes it. While m_filling is set the signals are ignored, because fill is
    // replacing the items.
    connect(m_queue, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            sgCrossDemandsSelectCell(row);
    });
    connect(m_queue, &QTableWidget::cellClicked, this, [this](int row) {
        if (!m_filling)
            sgCrossDemandsSelectCell(row);
    });
    // The page starts with an empty queue: a placeholder row and a cleared counter column.
    ClearCrossDemands();
}

LotPageCounters::~LotPageCounters() = default;

void LotPageCounters::btnCrossDemandClick()
{
    if (m_infoDemand)
        m_infoDemand->setText(lottext::btnInfoDemand());
    if (m_compareDemands)
        m_compareDemands->setText(lottext::btnCompareDemands());
    // Like the correction button, it resets both captions, then closes an open panel or opens it
    // at 75 percent and reselects the lot row.
    if (m_lots->openPanels().cross) {
        m_lots->closeLotPanels();
        return;
    }
    m_lots->openSidePanel("sbPanCrossDemand", 75);
    m_lots->sgSaleDemandsSelectCell(m_grid->currentRow(), LotPageController::Sender::Window);
    m_queue->setFocus();
    // Moving the current cell to (0,0) raises currentCellChanged, which reads that counter demand
    // if its id is positive.
    if (m_queue->rowCount() > 0)
        m_queue->setCurrentCell(0, 0);
}

void LotPageCounters::RzPanel1Click()
{
    if (m_lots->openPanels().cross)
        m_lots->closeLotPanels();
    else
        m_lots->openSidePanel("sbPanCrossDemand", 50);
}

void LotPageCounters::fillBase(const wire::ResponseRecord &info)
{
    // The lot is priced in the display currency that is current at this moment.
    const DemandPrices base(m_state.lists, info, m_lots->GetDisplayCurrency());
    if (m_queueLot)
        m_queueLot->setText(info.value(QStringLiteral("ID_DEMAND")));
    // The shippers button shows only when IS_FIRMS_CARGO is non-zero.
    m_columns->shippersButton()->setVisible(info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0);
    m_columns->applyCaptions(templateFieldCaptions(m_state.FCaptions, info.value(QStringLiteral("ID_TEMPL"))));
    m_columns->fill(QStringLiteral("Base"), info, base, m_ctx.iSalerBuyerState == 2);
    // The old counter column, the stored counter demand and its shippers are dropped before the
    // new queue is read, so no counter from the previous lot is compared with the new one.
    m_columns->clear(QStringLiteral("Cross"));
    m_cross.reset();
    m_crossInfo.reset();
    m_lots->lotState().FShippersInfoAlter.clear();
    GetCrossDemands(info.intValue(QStringLiteral("ID_DEMAND"), 0));
}

void LotPageCounters::ClearCrossDemands()
{
    // The flag mutes the selection signals that clearing the grid raises.
    m_filling = true;
    counterqueue::clear(m_queue);
    m_filling = false;
    m_columns->clear(QStringLiteral("Cross"));
}

void LotPageCounters::GetCrossDemands(int demandId)
{
    CounterQueueRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.demandId = demandId;
    r.currencyCode = m_lots->GetDisplayCurrencyCode();
    // Unlike the counter read, no OnFailure argument is passed here.
    const TradeCall c = m_gateway.call(QStringLiteral("GetBuyDemands"), CounterQueue::writer(r),
                                       ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        // Error code 6 empties the queue, 101 stays silent, and any other code reports its message
        // in the status line; the grid is otherwise left as it was.
        if (c.ErrCode == 6)
            ClearCrossDemands();
        else if (c.ErrCode != 101)
            m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    m_filling = true;
    counterqueue::fill(m_queue, CounterQueue::rows(c.Response, m_state.lists), true);
    m_filling = false;
    // The current row, or row 0 when there is none, is read once here, because the signals were
    // muted during fill.
    const int row = qMax(0, m_queue->currentRow());
    if (counterqueue::idAt(m_queue, row) > 0)
        sgCrossDemandsSelectCell(row);
}

void LotPageCounters::sgCrossDemandsSelectCell(int row)
{
    const int id = counterqueue::idAt(m_queue, row);
    // The placeholder row's id of -1 stops the read.
    if (id <= 0)
        return;
    // No tick reloads the list while the counter demand is read.
    const bool ticking = m_serverInfoTimer && m_serverInfoTimer->isActive();
    if (ticking)
        m_serverInfoTimer->stop();
    const TradeCall c = m_gateway.call(QStringLiteral("GetCrossDemandInfo"),
                                       CounterQueue::infoWriter(m_ctx.iSectionID, m_ctx.iSessionID, id),
                                       ContextGuard::Session, OnRefusal::Silent,
                                       OnFailure::ShowException);
    // The timer is restarted only if it was running before, so a stopped timer stays stopped.
    if (ticking)
        m_serverInfoTimer->start();
    if (!c.called)
        return;
    // A refusal is reported twice, in the status line and in a message box.
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_queue->window(), c.ErrMsg);
        return;
    }
    const wire::ResponseRecord info = wire::readOneList(c.Response);
    // The own flag comes from column 0's kOwnRole; a missing item counts as not own.
    const bool ownCounter = m_queue->item(row, 0) && m_queue->item(row, 0)->data(kOwnRole).toBool();
    const bool ownLot = m_lots->model()->rowState(m_grid->currentRow()).bSelfDemand;
    const bool mayShip = CounterQueue::showsShippers(m_ctx.iCurRole, ownCounter, ownLot);
    // The counter demand's shippers are kept only when it has cargo firms and the role may see
    // them. Otherwise the list is emptied, which btnCrossShippersClick takes to mean the lot only.
    m_lots->lotState().FShippersInfoAlter = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0 && mayShip
                                                ? LotSelection::readShippers(info)
                                                : ShipperList();
    // Both are stored so a later currency change can redraw the counter column.
    m_cross = std::make_unique<DemandPrices>(m_state.lists, info, m_lots->GetDisplayCurrency());
    m_crossInfo = std::make_unique<wire::ResponseRecord>(info);
    m_columns->fill(QStringLiteral("Cross"), info, *m_cross, m_ctx.iSalerBuyerState == 2);
    m_columns->compare();
}

void LotPageCounters::btnCrossShippersClick()
{
    LotPageState &lot = m_lots->lotState();
    // Without counter shippers the dialog gets 1 and the lot's list; otherwise it gets 7 and both
    // lists.
    if (lot.FShippersInfoAlter.isEmpty()) {
        ShippersView dialog(m_queue->window(), 1, lot.FShippersInfo);
        dialog.exec();
        return;
    }
    ShippersView dialog(m_queue->window(), 7, lot.FShippersInfo, lot.FShippersInfoAlter);
    dialog.exec();
}

void CrossColumns::bindControls(ControlTable &table) const
{
    // Slot 0 is left out: slots 1 to 5 of both Price and Value, in both columns, are added, that
    // is 5 × 2 × 2 = 20 widgets.
    for (int i = 1; i < 6; ++i)
        for (const char *field : {"Price", "Value"})
            for (QWidget *cell : m_cells.value(QLatin1String(field) + QString::number(i)))
                table.add(WindowControl::ExtraSortSlot, cell);
}

} // namespace terminal
