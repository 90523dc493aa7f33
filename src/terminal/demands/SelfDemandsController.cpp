/*
 * Drives the own-demands page. GetSelfDemands requests GetSaleDemands for the model's page, passes
 * the rows to OwnDemandsModel::showList, applies the returned Reselection in followDemand and
 * rebuilds the grid in showRows. Selecting a row loads that demand's counter-demand queue and its
 * info, then fills the card and, when open, the correction panel, with the server-info timer
 * paused during the call. bPer3Dirty is shared with the panel through its binding and stops
 * reload-driven selection from overwriting the panel while the user edits; dropEdits clears it.
 * m_filling and m_queueFilling mute the grids' selection signals while the controller rebuilds
 * them.
 */
#include "SelfDemandsController.h"

#include "CounterQueue.h"
#include "LotPageCounters.h"

#include "OwnDemandsModel.h"
#include "SelfDemandsList.h"
#include "CorrectionPanel.h"
#include "CorrectionService.h"
#include "OwnDemandCardView.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/ListGridDelegate.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "market/LotMarketService.h"
#include "market/LotTexts.h"
#include "market/DemandPrices.h"
#include "market/DeliveryBasesDialog.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

// Column 0 also holds the demand id under Qt::UserRole; the delegate reads both from the row's
// column 0 for every cell.
constexpr int kStateRole = Qt::UserRole + 1; // LotRowState flags of the row, on column 0

// Bits are OR-ed together, e.g. an own, corrected demand stores 3.
enum RowFlags { Own = 1, Corrected = 2, Counter = 4 };

QColor tcolor(unsigned int c)
{
    return PanelButton::fromTColor(c);
}

// Rows of the firm's own demands on grey, corrected ones in blue; column 0 marks a
// demand with counter demands.
class SelfDemandsDelegate : public ListGridDelegate
{
public:
    using ListGridDelegate::ListGridDelegate;

protected:
    QColor backColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (isSelected(option))
            return QColor(0x5a, 0x6e, 0x8c);
        // Only filled own rows get a background; other unselected rows stay transparent.
        return filled(index) && (flags(index) & Own) ? tcolor(0x00EEEEEE) : QColor(Qt::transparent);
    }
    QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = isSelected(option);
        // Corrected is checked before Own, so a corrected own demand takes the corrected text
        // colour.
        if (filled(index) && (flags(index) & Corrected))
            return tcolor(selected ? 0x00FFC0C0 : 0x00C04040);
        if (filled(index) && (flags(index) & Own))
            return tcolor(selected ? 0x0080FFFF : 0x001C772E);
        return selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
    }
    Qt::Alignment textAlignment(const QModelIndex &index) const override
    {
        const int col = index.column();
        return Qt::AlignVCenter
               | ((col == 1 || col == 8 || col == 11) ? Qt::AlignRight
                  : (col == 9 || col == 10)           ? Qt::AlignHCenter
                                                      : Qt::AlignLeft);
    }
    bool paintMark(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Column 0 is always handled here, and a marker is drawn only for filled rows flagged
        // Counter, centred in the cell.
        if (index.column() != 0)
            return false;
        if (filled(index) && (flags(index) & Counter)) {
            const QPixmap marker = pagekit::rowMarker(0);
            p->drawPixmap(option.rect.x() + (option.rect.width() - marker.width()) / 2,
                          option.rect.y() + (option.rect.height() - marker.height()) / 2, marker);
        }
        return true;
    }
private:
    static int flags(const QModelIndex &index) { return index.sibling(index.row(), 0).data(kStateRole).toInt(); }
    // Rows whose column-0 id is missing or -1 get neither colours nor a marker.
    static bool filled(const QModelIndex &index)
    {
        const QVariant id = index.sibling(index.row(), 0).data(Qt::UserRole);
        return id.isValid() && id.toInt() != -1;
    }
};

} // namespace

// The base keeps the model by reference; it is created here as an OwnDemandsModel, so the cast to
// m_model is valid, and setParent below gives it an owner.
SelfDemandsController::SelfDemandsController(const Widgets &w, SessionContext &ctx, ServiceGateway &gateway,
                                             ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer,
                                             QObject *parent)
    : ListPageController(w.list, *new OwnDemandsModel(ctx, state), ctx, reporter, parent),
      m_w(w),
      m_gateway(gateway),
      m_state(state),
      m_serverInfoTimer(serverInfoTimer),
      m_model(static_cast<OwnDemandsModel *>(&m_page))
{
    m_model->setParent(this);
    m_w.grid->setItemDelegate(new SelfDemandsDelegate(m_w.grid));
    // A current-cell change counts as the user's only when the grid has focus, so keyboard moves
    // drop edits but programmatic moves do not.
    connect(m_w.grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            sgSelfDemandsSelectCell(row, m_w.grid->hasFocus());
    });
    // A click always counts as the user's.
    connect(m_w.grid, &QTableWidget::cellClicked, this, [this](int row) {
        if (!m_filling)
            sgSelfDemandsSelectCell(row, true);
    });
    connect(m_w.grid, &QTableWidget::cellDoubleClicked, this, [this] { togglePanel(); });
    connect(m_w.crossInfo, &QAbstractButton::clicked, this, [this] { togglePanel(); });
    if (m_w.queue) {
        connect(m_w.queue, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (!m_queueFilling)
                sgPer3CrossDemandsSelectCell(row, m_w.queue->hasFocus());
        });
        connect(m_w.queue, &QTableWidget::cellClicked, this, [this](int row) {
            if (!m_queueFilling)
                sgPer3CrossDemandsSelectCell(row, true);
        });
    }
    connect(m_w.currency, qOverload<int>(&QComboBox::activated), this, [this] { cbDemands3CurrencyChange(); });

    CorrectionPanel::Binding b;
    b.ctx = &m_ctx;
    b.service = new CorrectionService(m_gateway, m_ctx, this);
    b.reporter = &m_reporter;
    b.state = &m_state;
    // The panel and this controller share one dirty flag through this pointer.
    b.dirty = &bPer3Dirty;
    b.displayCurrency = [this] { return displayCurrency(); };
    b.cardSortCount = [this] { return m_w.card->sortCount(); };
    b.ownDemandShown = [this] { return m_w.card->shown(); };
    m_w.panel->bind(b);
    // An accepted correction reloads the list with update set.
    connect(m_w.panel, &CorrectionPanel::correctionAccepted, this, [this] { GetSelfDemands(true); });
    for (auto closing : {&CorrectionPanel::closeClicked, &CorrectionPanel::headerClicked})
        connect(m_w.panel, closing, this, [this] { m_w.setPanelOpen(false); });
    connect(m_w.panel, &CorrectionPanel::basisesClicked, this, [this] { btnCross3BasisesDemandClick(); });
    // Starts with the single placeholder row and no current row.
    ClearSelfDemands();
}

SelfDemandsController::~SelfDemandsController() = default;

QString SelfDemandsController::displayCurrency() const
{
    // Index 0 of the combo means the demands' own currency, reported as empty.
    return m_w.currency->currentIndex() > 0 ? m_w.currency->currentText() : QString();
}

QString SelfDemandsController::currencyCode() const
{
    if (m_w.currency->currentIndex() <= 0)
        return {};
    const QString code = m_w.currency->currentData().toString();
    // Prefers the code stored as item data and falls back to a lookup by the shown text.
    return code.isEmpty() ? GetCurrencyCode(m_state.lists, m_w.currency->currentText()) : code;
}

LotRowState SelfDemandsController::rowState(int row) const
{
    return m_model->rowState(row);
}

void SelfDemandsController::dropEdits()
{
    bPer3Dirty = false;
    m_w.panel->discardEdits();
}

// --- the list ---

void SelfDemandsController::ClearSelfDemands()
{
    m_model->clearRows();
    showRows(-1);
}

void SelfDemandsController::loadPage()
{
    GetSelfDemands(true);
}

void SelfDemandsController::GetSelfDemands(bool update)
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetSaleDemands"),
                                       SelfDemandsList::writer(m_model->request(update, currencyCode())),
                                       ContextGuard::Session, OnRefusal::Silent);
    // The gateway did not make the call, so nothing changes.
    if (!c.called)
        return;
    if (!c.result) {
        if (c.ErrCode == 101)
            return; // busy: the page stays as it is
        // Every error other than 101 zeroes the shared total, including those reported only as a
        // status message.
        m_state.iSelfDemandsTotal = 0;
        // Code 6 is handled as the firm having no demands: the model resets to page one, the grid
        // shows the placeholder and the card is emptied.
        if (c.ErrCode == 6) {
            followDemand(m_model->showNoDemands(m_w.grid->currentRow(), m_w.panelOpen(), m_w.panel->demandId()));
            showRows(-1);
            m_w.card->clear();
            return;
        }
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    const Reselection next =
        m_model->showList(SelfDemandsList::rows(c.Response, m_state.lists, displayCurrency()), c.AllCount,
                          m_w.grid->currentRow(), m_w.panelOpen(), m_w.panel->demandId());
    // The reselection is applied before the grid is rebuilt, so a closed panel and dropped edits
    // precede the new rows.
    followDemand(next);
    showRows(next.row);
    if (next.row >= 0)
        sgSelfDemandsSelectCell(next.row, false);
}

void SelfDemandsController::showRows(int current)
{
    const QVector<SelfDemandRow> &rows = m_model->rows();
    // setCurrentCell below emits currentCellChanged; m_filling keeps that from loading demand info
    // mid-rebuild.
    m_filling = true;
    m_w.grid->setUpdatesEnabled(false);
    m_w.grid->clearContents();
    m_w.grid->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const SelfDemandRow &row = rows.at(i);
        for (int col = 0; col < SelfDemandsList::kColumns; ++col) {
            // A row with no cells, such as the placeholder, gets only its column-0 item with id
            // and flags.
            if (col > 0 && row.cells.isEmpty())
                break;
            auto *item = new QTableWidgetItem(row.cells.value(col));
            if (col == 0) {
                item->setData(Qt::UserRole, row.state.iDemand);
                item->setData(kStateRole, (row.state.bSelfDemand ? Own : 0) | (row.state.bPrCorrect ? Corrected : 0)
                                              | (row.state.bAlterDemand ? Counter : 0));
            }
            m_w.grid->setItem(i, col, item);
        }
    }
    // Column 1 is made current, not column 0.
    if (current >= 0)
        m_w.grid->setCurrentCell(current, 1);
    m_w.grid->setUpdatesEnabled(true);
    m_filling = false;
}

void SelfDemandsController::followDemand(const Reselection &next)
{
    if (next.lotLeft)
        dropEdits();
    if (next.closePanels) {
        m_w.setPanelOpen(false);
        // leftLot was taken by the model before its rows were replaced, so it names the lot that
        // vanished.
        m_reporter.ShowStatus(lottext::lotLeftPanelClosed(m_model->leftLot()));
    }
}

void SelfDemandsController::sgSelfDemandsSelectCell(int row, bool byUser)
{
    // A user selection drops edits first, so the dirty check below always lets a click through.
    if (byUser)
        dropEdits();
    // While the user edits the panel, a reload leaves the card and the panel alone.
    if (bPer3Dirty)
        return;
    const LotRowState state = rowState(row);
    if (state.iDemand <= 0)
        return;
    // The counter queue is loaded before the demand info.
    GetPer3CrossDemands(state.iDemand);
    TradeCall c;
    {
        // The timer is paused only inside this block and resumes when pause goes out of scope.
        const pagekit::TimerPause pause(m_serverInfoTimer);
        LotMarketService service(m_gateway, m_ctx);
        c = service.GetDemandInfo(state.iDemand);
    }
    if (!answered(c))
        return;
    const wire::ResponseRecord info = wire::readOneList(c.Response);
    m_templateId = info.value(QStringLiteral("ID_TEMPL"));
    // The previous DemandPrices is replaced; the card and later currency changes price from this
    // one.
    m_selfDemand = std::make_unique<DemandPrices>(m_state.lists, info, displayCurrency());
    m_w.card->fill(info, *m_selfDemand, m_state.FCaptions, m_state.priceStepText());
    m_w.panel->setOwnDemand(state.bSelfDemand);
    if (m_w.panelOpen())
        m_w.panel->fill(info);
    // The freshly filled panel starts clean, so the next reload may refresh it.
    bPer3Dirty = false;
    m_w.panel->discardEdits();
}

void SelfDemandsController::btnCross3BasisesDemandClick()
{
    const int demand = rowState(m_w.grid->currentRow()).iDemand;
    if (demand <= 0)
        return;
    const QString currency = displayCurrency();
    // A currency code is sent only when a display currency is chosen, and the template id is the
    // one from the last demand info loaded.
    DeliveryBasesDialog form(m_w.list.page->window(), m_gateway, m_state.lists, m_state.FCaptions, m_ctx.iTypeSession,
                             demand, currency.isEmpty() ? QString() : GetCurrencyCode(m_state.lists, currency),
                             m_templateId);
    // Tests install m_showBasises to avoid a modal loop.
    if (m_showBasises)
        m_showBasises(form);
    else
        form.exec();
}

// --- paging and the list's controls ---

void SelfDemandsController::afterPageMove()
{
    dropEdits();
}

void SelfDemandsController::pageSizeChosen()
{
    const int count = chosenPageSize();
    // A non-positive size is ignored.
    if (count <= 0)
        return;
    m_model->setPageSize(count);
    resetToFirstPage();
    dropEdits();
}

void SelfDemandsController::cbDemands3CurrencyChange()
{
    const QString currency = displayCurrency();
    // The DemandPrices and the panel switch currency before the reload, then the card is redrawn
    // from the current m_selfDemand without another info call.
    if (m_selfDemand)
        m_selfDemand->ChangeCurrency(currency);
    m_w.panel->changeCurrency(currency);
    GetSelfDemands(true);
    if (m_selfDemand)
        m_w.card->showPrices(*m_selfDemand);
    // The queue is reloaded in the new currency only when the panel is open and a row is current.
    if (m_w.panelOpen() && m_w.grid->currentRow() >= 0)
        GetPer3CrossDemands(rowState(m_w.grid->currentRow()).iDemand);
}

void SelfDemandsController::togglePanel()
{
    // Edits are dropped first, so the reselection below is not stopped by the dirty flag.
    dropEdits();
    const bool open = !m_w.panelOpen();
    m_w.setPanelOpen(open);
    if (!open)
        return;
    sgSelfDemandsSelectCell(m_w.grid->currentRow(), false);
    if (m_w.queue) {
        m_w.queue->setFocus();
        // The blocker stops the queue's first row from loading counter info as it becomes current.
        const QSignalBlocker block(m_w.queue);
        m_w.queue->setCurrentCell(0, 0);
    }
}

// --- the counter-demand queue of the selected own demand ---

void SelfDemandsController::ClearPer3CrossDemands()
{
    if (!m_w.queue)
        return;
    m_queueFilling = true;
    counterqueue::clear(m_w.queue);
    m_queueFilling = false;
}

bool SelfDemandsController::GetPer3CrossDemands(int demandId)
{
    if (!m_w.queue)
        return false;
    CounterQueueRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.demandId = demandId;
    r.currencyCode = currencyCode();
    const TradeCall c = m_gateway.call(QStringLiteral("GetBuyDemands"), CounterQueue::writer(r),
                                       ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return false;
    // Code 6 empties the queue, 101 is ignored, and other errors go to the status line; each
    // returns false.
    if (!c.result) {
        if (c.ErrCode == 6)
            ClearPer3CrossDemands();
        else if (c.ErrCode != 101)
            m_reporter.ShowStatus(c.ErrMsg);
        return false;
    }
    const QVector<CounterQueueRow> rows = CounterQueue::rows(c.Response, m_state.lists);
    const int current = m_w.queue->currentRow();
    m_queueFilling = true;
    counterqueue::fill(m_w.queue, rows, false);
    // The previous current row is restored only if it still exists after the refill.
    if (current >= 0 && current < m_w.queue->rowCount())
        m_w.queue->setCurrentCell(current, 0);
    m_queueFilling = false;
    return !rows.isEmpty();
}

void SelfDemandsController::sgPer3CrossDemandsSelectCell(int row, bool byUser)
{
    if (byUser)
        dropEdits();
    if (bPer3Dirty || !m_w.queue)
        return;
    const int id = counterqueue::idAt(m_w.queue, row);
    if (id <= 0)
        return;
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_serverInfoTimer);
        c = m_gateway.call(QStringLiteral("GetCrossDemandInfo"),
                           CounterQueue::infoWriter(m_ctx.iSectionID, m_ctx.iSessionID, id), ContextGuard::Session, OnRefusal::Silent, OnFailure::ShowException);
    }
    if (!answered(c))
        return;
    // Counter terms are applied only once the panel reports it is filled.
    if (!m_w.panel->isFilled())
        return;
    m_w.panel->fillFromCounter(wire::readOneList(c.Response), byUser);
}

} // namespace terminal
