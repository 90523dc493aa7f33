#include "SelfDemandsController.h"

#include "CounterQueue.h"
#include "LotPageCounters.h"

#include "SelfDemandsList.h"
#include "CorrectionPanel.h"
#include "CorrectionService.h"
#include "OwnDemandCardView.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "market/LotMarketService.h"
#include "market/LotPaging.h"
#include "market/LotSelection.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

namespace terminal {

namespace {

constexpr int kStateRole = Qt::UserRole + 1; // LotRowState flags of the row, on column 0

enum RowFlags { Own = 1, Corrected = 2, Counter = 4 };

QColor tcolor(unsigned int c)
{
    return PanelButton::fromTColor(c);
}

// Rows of the firm's own demands on grey, corrected ones in blue; column 0 marks a
// demand with counter demands.
class SelfDemandsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int flags = index.sibling(index.row(), 0).data(kStateRole).toInt();
        const bool filled = index.sibling(index.row(), 0).data(Qt::UserRole).toInt() != -1
                            && index.sibling(index.row(), 0).data(Qt::UserRole).isValid();
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        if (selected)
            p->fillRect(option.rect, QColor(0x5a, 0x6e, 0x8c));
        else if (filled && (flags & Own))
            p->fillRect(option.rect, tcolor(0x00EEEEEE));
        QColor text = selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
        if (filled && (flags & Corrected))
            text = tcolor(selected ? 0x00FFC0C0 : 0x00C04040);
        else if (filled && (flags & Own))
            text = tcolor(selected ? 0x0080FFFF : 0x001C772E);
        if (index.column() == 0) {
            if (filled && (flags & Counter)) {
                const QPixmap marker = pagekit::rowMarker(0);
                p->drawPixmap(option.rect.x() + (option.rect.width() - marker.width()) / 2,
                              option.rect.y() + (option.rect.height() - marker.height()) / 2, marker);
            }
        } else {
            const int col = index.column();
            Qt::Alignment align = Qt::AlignVCenter;
            align |= (col == 1 || col == 8 || col == 11) ? Qt::AlignRight
                     : (col == 9 || col == 10)            ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
            p->setPen(text);
            p->setFont(option.font);
            p->drawText(option.rect.adjusted(2, 0, -2, 0), int(align),
                        option.fontMetrics.elidedText(index.data().toString().trimmed(), Qt::ElideRight,
                                                      option.rect.width() - 4));
        }
        p->restore();
    }
};

} // namespace

SelfDemandsController::SelfDemandsController(const Widgets &w, SessionContext &ctx, ServiceGateway &gateway,
                                             ErrorReporter &reporter, TradingState &state, QTimer *serverInfoTimer,
                                             std::function<QString()> priceStepText, QObject *parent)
    : QObject(parent),
      m_w(w),
      m_ctx(ctx),
      m_gateway(gateway),
      m_reporter(reporter),
      m_state(state),
      m_serverInfoTimer(serverInfoTimer),
      m_priceStepText(std::move(priceStepText))
{
    m_w.grid->setItemDelegate(new SelfDemandsDelegate(m_w.grid));
    m_w.grid->installEventFilter(this);
    connect(m_w.grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            sgSelfDemandsSelectCell(row, m_w.grid->hasFocus());
    });
    connect(m_w.grid, &QTableWidget::cellClicked, this, [this](int row) {
        if (!m_filling)
            sgSelfDemandsSelectCell(row, true);
    });
    connect(m_w.grid, &QTableWidget::cellDoubleClicked, this, [this] { togglePanel(); });
    if (auto *b = control<QAbstractButton>("btnCross3InfoDemand"))
        connect(b, &QAbstractButton::clicked, this, [this] { togglePanel(); });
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
    if (auto *b = control<QAbstractButton>("btnNextSelfLot"))
        connect(b, &QAbstractButton::clicked, this, [this] { btnNextSelfLotClick(); });
    if (auto *b = control<QAbstractButton>("btnPreviousSelfLot"))
        connect(b, &QAbstractButton::clicked, this, [this] { btnPreviousSelfLotClick(); });
    if (auto *c = control<QComboBox>("cbDemands3Count"))
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { cbDemands3CountChange(); });
    if (auto *c = control<QComboBox>("cbDemands3Currency"))
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { cbDemands3CurrencyChange(); });

    CorrectionPanel::Binding b;
    b.ctx = &m_ctx;
    b.service = new CorrectionService(m_gateway, m_ctx, this);
    b.reporter = &m_reporter;
    b.state = &m_state;
    b.dirty = &bPer3Dirty;
    b.displayCurrency = [this] { return displayCurrency(); };
    b.priceStepText = m_priceStepText;
    b.reloadList = [this] { GetSelfDemands(true); };
    b.closeClicked = [this] { m_w.setPanelOpen(false); };
    b.headerClicked = [this] { m_w.setPanelOpen(false); };
    b.cardSortCount = [this] { return m_w.card->sortCount(); };
    b.ownDemandShown = [this] { return m_w.card->shown(); };
    b.basisesClicked = [this] { btnCross3BasisesDemandClick(); };
    m_w.panel->bind(b);
    ClearSelfDemands();
}

SelfDemandsController::~SelfDemandsController() = default;

template <typename T>
T *SelfDemandsController::control(const char *name) const
{
    return m_w.page->findChild<T *>(QLatin1String(name));
}

QString SelfDemandsController::displayCurrency() const
{
    const auto *c = control<QComboBox>("cbDemands3Currency");
    return c && c->currentIndex() > 0 ? c->currentText() : QString();
}

LotRowState SelfDemandsController::rowState(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : LotRowState();
}

void SelfDemandsController::applyMove(int start, const QString &range, std::optional<bool> prev,
                                      std::optional<bool> next)
{
    m_state.iSelfDemandsStart = start;
    if (auto *l = control<QLabel>("rpPanCurSelfDemand"))
        l->setText(range);
    if (prev)
        if (auto *b = control<QWidget>("btnPreviousSelfLot"))
            b->setVisible(*prev);
    if (next)
        if (auto *b = control<QWidget>("btnNextSelfLot"))
            b->setVisible(*next);
}

void SelfDemandsController::dropEdits()
{
    bPer3Dirty = false;
    m_w.panel->discardEdits();
}

// --- the list ---

void SelfDemandsController::ClearSelfDemands()
{
    m_filling = true;
    m_w.grid->clearContents();
    m_w.grid->setRowCount(1);
    auto *first = new QTableWidgetItem;
    first->setData(Qt::UserRole, -1);
    m_w.grid->setItem(0, 0, first);
    m_rows = {LotRowState()};
    m_filling = false;
}

void SelfDemandsController::GetSelfDemands(bool update)
{
    SelfDemandsRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.update = update;
    if (const auto *c = control<QComboBox>("cbDemands3Currency"); c && c->currentIndex() > 0)
        r.currencyCode = c->currentData().toString().isEmpty() ? GetCurrencyCode(m_state.lists, c->currentText())
                                                               : c->currentData().toString();
    r.start = m_state.iSelfDemandsStart;
    r.count = m_state.iCountDemands;
    const TradeCall c = m_gateway.call(QStringLiteral("GetSaleDemands"), SelfDemandsList::writer(r),
                                       wire::Terminator::Hash, ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return;
    if (!c.result) {
        if (c.ErrCode == 101)
            return; // busy: the page stays as it is
        m_state.iSelfDemandsTotal = 0;
        if (c.ErrCode == 6) {
            if (auto *l = control<QLabel>("rpPanNumSelfDemand"))
                l->setText(QStringLiteral("0"));
            applyMove(1, QStringLiteral("1-") + QString::number(m_state.iCountDemands), false, true);
            followDemand({});
            ClearSelfDemands();
            m_w.card->clear();
            return;
        }
        m_reporter.ShowStatus(c.ErrMsg);
        return;
    }
    m_state.iSelfDemandsTotal = c.AllCount;
    if (auto *l = control<QLabel>("rpPanNumSelfDemand"))
        l->setText(QString::number(c.AllCount));
    const QVector<SelfDemandRow> rows = SelfDemandsList::rows(c.Response, m_state.lists, displayCurrency());
    QVector<int> ids;
    for (const SelfDemandRow &row : rows)
        ids << row.state.iDemand;
    const int current = followDemand(ids);
    m_filling = true;
    m_w.grid->setUpdatesEnabled(false);
    m_w.grid->clearContents();
    m_w.grid->setRowCount(qMax(1, rows.size()));
    m_rows = QVector<LotRowState>(qMax(1, rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const SelfDemandRow &row = rows.at(i);
        m_rows[i] = row.state;
        for (int col = 0; col < SelfDemandsList::kColumns; ++col) {
            auto *item = new QTableWidgetItem(row.cells.value(col));
            if (col == 0) {
                item->setData(Qt::UserRole, row.state.iDemand);
                item->setData(kStateRole, (row.state.bSelfDemand ? Own : 0) | (row.state.bPrCorrect ? Corrected : 0)
                                              | (row.state.bAlterDemand ? Counter : 0));
            }
            m_w.grid->setItem(i, col, item);
        }
    }
    if (rows.isEmpty()) {
        auto *first = new QTableWidgetItem;
        first->setData(Qt::UserRole, -1);
        m_w.grid->setItem(0, 0, first);
    }
    if (current >= 0)
        m_w.grid->setCurrentCell(current, 1);
    m_w.grid->setUpdatesEnabled(true);
    m_filling = false;
    if (current >= 0)
        sgSelfDemandsSelectCell(current, false);
}

int SelfDemandsController::followDemand(const QVector<int> &ids)
{
    // The demand of the open correction panel (else the chosen one) stays selected,
    // wherever it moved; when it left, the panel closes rather than show another one.
    const bool panelOpen = m_w.panelOpen();
    const int previousRow = m_w.grid->currentRow();
    int shown = panelOpen ? m_w.panel->demandId() : -1;
    if (shown <= 0)
        shown = rowState(previousRow).iDemand;
    const LotReselection next = LotSelection::reselect(shown, previousRow, ids, panelOpen);
    if (next.lotLeft)
        dropEdits();
    if (next.closePanels) {
        QString lot;
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows.at(r).iDemand == shown && m_w.grid->item(r, 1))
                lot = m_w.grid->item(r, 1)->text();
        m_w.setPanelOpen(false);
        m_reporter.ShowStatus(lottext::lotLeftPanelClosed(lot));
    }
    return next.row;
}

void SelfDemandsController::sgSelfDemandsSelectCell(int row, bool byUser)
{
    if (byUser)
        dropEdits();
    // While the user edits the panel, a reload leaves the card and the panel alone.
    if (bPer3Dirty)
        return;
    const LotRowState state = rowState(row);
    if (state.iDemand <= 0)
        return;
    GetPer3CrossDemands(state.iDemand);
    TradeCall c;
    {
        const pagekit::TimerPause pause(m_serverInfoTimer);
        LotMarketService service(m_gateway, m_ctx);
        c = service.GetDemandInfo(state.iDemand);
    }
    if (!c.called)
        return;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    const wire::ResponseRecord info = wire::readOneList(c.Response);
    m_templateId = info.value(QStringLiteral("ID_TEMPL"));
    m_selfDemand = std::make_unique<DemandPrices>(m_state.lists, info, displayCurrency());
    m_w.card->fill(info, *m_selfDemand, m_state.FCaptions, m_priceStepText ? m_priceStepText() : QString());
    if (m_w.panelOpen())
        m_w.panel->fill(info);
    bPer3Dirty = false;
    m_w.panel->discardEdits();
}

void SelfDemandsController::btnCross3BasisesDemandClick()
{
    const int demand = rowState(m_w.grid->currentRow()).iDemand;
    if (demand <= 0)
        return;
    const QString currency = displayCurrency();
    DeliveryBasesDialog form(m_w.page->window(), m_gateway, m_state.lists, m_state.FCaptions, m_ctx.iTypeSession,
                             demand, currency.isEmpty() ? QString() : GetCurrencyCode(m_state.lists, currency),
                             m_templateId);
    if (m_showBasises)
        m_showBasises(form);
    else
        form.exec();
}

// --- paging and the list's controls ---

void SelfDemandsController::btnNextSelfLotClick()
{
    const auto *range = control<QLabel>("rpPanCurSelfDemand");
    const auto *total = control<QLabel>("rpPanNumSelfDemand");
    const auto m = LotPaging::next(range ? range->text() : QString(), total ? total->text() : QString(),
                                   m_state.iCountDemands, m_state.iSelfDemandsStart, m_rows.size() > 0);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSelfDemands(true);
    dropEdits();
}

void SelfDemandsController::btnPreviousSelfLotClick()
{
    const auto *range = control<QLabel>("rpPanCurSelfDemand");
    const auto *total = control<QLabel>("rpPanNumSelfDemand");
    const auto m = LotPaging::previous(range ? range->text() : QString(), total ? total->text() : QString(),
                                       m_state.iCountDemands);
    if (!m)
        return;
    applyMove(m->start, m->range, m->prevVisible, m->nextVisible);
    GetSelfDemands(true);
    dropEdits();
}

void SelfDemandsController::cbDemands3CountChange()
{
    const auto *c = control<QComboBox>("cbDemands3Count");
    const int count = c ? c->currentText().toInt() : 0;
    if (count <= 0)
        return;
    // One page size for every paged list; the next tick reloads this one.
    m_state.iCountDemands = count;
    const LotPageMove first = LotPaging::firstPage(count);
    applyMove(first.start, first.range, first.prevVisible, first.nextVisible);
    dropEdits();
}

void SelfDemandsController::cbDemands3CurrencyChange()
{
    const QString currency = displayCurrency();
    if (m_selfDemand)
        m_selfDemand->ChangeCurrency(currency);
    m_w.panel->changeCurrency(currency);
    GetSelfDemands(true);
    if (m_selfDemand)
        m_w.card->showPrices(*m_selfDemand);
    if (m_w.panelOpen() && m_w.grid->currentRow() >= 0)
        GetPer3CrossDemands(rowState(m_w.grid->currentRow()).iDemand);
}

void SelfDemandsController::togglePanel()
{
    dropEdits();
    const bool open = !m_w.panelOpen();
    m_w.setPanelOpen(open);
    if (!open)
        return;
    sgSelfDemandsSelectCell(m_w.grid->currentRow(), false);
    if (m_w.queue) {
        m_w.queue->setFocus();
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
    if (const auto *c = control<QComboBox>("cbDemands3Currency"); c && c->currentIndex() > 0)
        r.currencyCode = c->currentData().toString().isEmpty() ? GetCurrencyCode(m_state.lists, c->currentText())
                                                               : c->currentData().toString();
    const TradeCall c = m_gateway.call(QStringLiteral("GetBuyDemands"), CounterQueue::writer(r),
                                       wire::Terminator::Hash, ContextGuard::Session, OnRefusal::Silent);
    if (!c.called)
        return false;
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
                           CounterQueue::infoWriter(m_ctx.iSectionID, m_ctx.iSessionID, id), wire::Terminator::Hash,
                           ContextGuard::Session, OnRefusal::Silent, OnFailure::ShowException);
    }
    if (!c.called)
        return;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_w.page->window(), c.ErrMsg);
        return;
    }
    if (!m_w.panel->isFilled())
        return;
    m_w.panel->fillFromCounter(wire::readOneList(c.Response), byUser);
}

bool SelfDemandsController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int row = m_w.grid->currentRow();
        if (key == Qt::Key_PageDown && row == m_w.grid->rowCount() - 1) {
            btnNextSelfLotClick();
            return true;
        }
        if (key == Qt::Key_PageUp && row <= 0) {
            btnPreviousSelfLotClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace terminal
