/*
 * Builds the deposit page: a filter row with paging, the total and the page-size combo, a search
 * row laid over the grid's firm and client columns, an eight-column grid, and a side panel with
 * two switch buttons. load() asks GetFirmDepositInfo for one page using the search texts, the
 * first record number and the page size, fills both m_rows and the grid, and selects the
 * previously chosen firm/client pair again. Button state always comes from DepositRules through
 * updateButtons(). Both switch handlers call the service and then go through afterSwitch(), which
 * reloads before it reports.
 */
#include "DepositView.h"

#include "common/ui/ControlTable.h"

#include "common/ui/Captions.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "service/MessageBox.h"
#include "service/ServiceGateway.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

namespace {

// The grid takes ownership of the new item through setItem(). Text is left-aligned or centred
// across the cell, and always centred vertically.
QTableWidgetItem *cell(const QString &text, bool left)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(int((left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter));
    return item;
}

} // namespace

DepositView::DepositView(QWidget *owner, int sessionId, ServiceGateway &tradeIntf,
                     TCBSendCurrentStateProcedure sendCurrentState)
    : QWidget(owner),
      m_sessionId(sessionId),
      m_gateway(tradeIntf),
      m_formCaption(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()),
      m_sendCurrentState(std::move(sendCurrentState))
{
    setObjectName(QStringLiteral("DepositView"));
    using namespace pagekit;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(6);

    auto *main = new QVBoxLayout;
    main->setSpacing(4);
    auto *filter = new QHBoxLayout;
    filter->setSpacing(10);
    const PagingRange paging = pagingControls(QStringLiteral("btnPreviousPage"), QStringLiteral("rpPanCurFirm"),
                                              QStringLiteral("btnNextPage"), this);
    m_prev = paging.previous;
    m_next = paging.next;
    m_range = paging.range;
    QWidget *curFirm = captioned(QStringLiteral("Клиенты"), paging.box, this);
    curFirm->setObjectName(QStringLiteral("gbCurFirm"));
    filter->addWidget(curFirm);
    m_total = valuePanel(QStringLiteral("rpPanNumFirm"), QStringLiteral("0"), this);
    QWidget *numFirm = captioned(QStringLiteral("Всего клиентов"), m_total, this);
    numFirm->setObjectName(QStringLiteral("gbNumFirm"));
    filter->addWidget(numFirm);
    m_count = makeCombo(QStringLiteral("cbFirmsCount"),
                        {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")}, this);
    // Index 0 is "30", the same size m_pageCount starts with.
    m_count->setCurrentIndex(0);
    QWidget *numberFirms = captioned(QStringLiteral("Выводить по"), m_count, this);
    numberFirms->setObjectName(QStringLiteral("gbNumberFirms"));
    filter->addWidget(numberFirms);
    filter->addStretch(1);
    main->addLayout(filter);

    m_searchRow = new QWidget(this);
    m_searchRow->setObjectName(QStringLiteral("pnFirmsFilter"));
    m_searchRow->setFixedHeight(24);
    m_filterLabel = new QLabel(QStringLiteral("Поиск"), m_searchRow);
    m_filterLabel->setObjectName(QStringLiteral("lblFilter"));
    m_firmName = new QLineEdit(m_searchRow);
    m_firmName->setObjectName(QStringLiteral("edFirmName"));
    m_clientName = new QLineEdit(m_searchRow);
    m_clientName->setObjectName(QStringLiteral("edClientName"));
    // The search fields lie over the grid's columns of the same names.
    captions::name(m_firmName, QStringLiteral("Поиск: Участник"));
    captions::name(m_clientName, QStringLiteral("Поиск: Клиент"));
    m_setFilter = new PanelButton(QStringLiteral("Применить"), PanelButton::Hover::List, m_searchRow);
    m_setFilter->setObjectName(QStringLiteral("btnFirmsSetFilter"));
    m_clearFilter = new PanelButton(QStringLiteral("Очистить"), PanelButton::Hover::List, m_searchRow);
    m_clearFilter->setObjectName(QStringLiteral("btnFirmsClearFilter"));
    main->addWidget(m_searchRow);

    m_grid = makeGrid(QStringLiteral("sgFirms"), 8, this);
    setHeaderCaptions(m_grid, {QStringLiteral("№ п\\п"), QStringLiteral("Участник"), QStringLiteral("Клиент"),
                               QStringLiteral("Свободный задаток"), QStringLiteral("Текущий свободный задаток"),
                               QStringLiteral("Текущий заблокированный задаток"), QStringLiteral("Валюта"),
                               QStringLiteral("Контроль задатка")});
    m_grid->setWordWrap(true);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    // Leaves room for three lines of wrapped header caption plus a 10 px margin.
    m_grid->horizontalHeader()->setMinimumHeight(m_grid->fontMetrics().height() * 3 + 10);
    // The control column keeps room for its two-line caption on the smallest window.
    keepColumnShares(m_grid, {0.1, 24, 24, 10, 10, 12, 6, 7.5}, 8, {40, 0, 0, 0, 0, 112, 46, 62});
    main->addWidget(m_grid, 1);
    root->addLayout(main, 1);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("pnDepositActions"));
    m_actions->setFixedWidth(185);
    auto *actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_curFirm = new PanelButton(deptext::controlOn(), PanelButton::Hover::Action, m_actions);
    m_curFirm->setObjectName(QStringLiteral("btnCurFirm"));
    // Both switch buttons start disabled until the first updateButtons() decides about them.
    m_curFirm->setEnabled(false);
    m_allFirm = new PanelButton(deptext::allOn(), PanelButton::Hover::Action, m_actions);
    m_allFirm->setObjectName(QStringLiteral("btnAllFirm"));
    m_allFirm->setEnabled(false);
    actions->addWidget(m_curFirm);
    actions->addWidget(m_allFirm);
    actions->addStretch(1);
    root->addWidget(m_actions);

    showPaging();

    connect(m_next, &QAbstractButton::clicked, this, &DepositView::btnNextPageClick);
    connect(m_prev, &QAbstractButton::clicked, this, &DepositView::btnPreviousPageClick);
    connect(m_count, qOverload<int>(&QComboBox::activated), this, &DepositView::cbFirmsCountChange);
    connect(m_setFilter, &QAbstractButton::clicked, this, &DepositView::btnFirmsSetFilterClick);
    connect(m_clearFilter, &QAbstractButton::clicked, this, &DepositView::btnFirmsClearFilterClick);
    connect(m_curFirm, &QAbstractButton::clicked, this, &DepositView::btnCurFirmClick);
    connect(m_allFirm, &QAbstractButton::clicked, this, &DepositView::btnAllFirmClick);
    // Only the new row is passed on; the column and the previous cell are ignored.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { sgFirmsSelectCell(row); });
    // Resizing a column moves the search edits, so they stay over their columns.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSearch(); });
}

void DepositView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSearch();
    // Wrapped cells change height when column widths change, so rows are measured again.
    m_grid->resizeRowsToContents();
}

void DepositView::placeSearch()
{
    // The search edits stand over the firm and client columns.
    const int labelWidth = m_filterLabel->sizeHint().width();
    const int h = m_searchRow->height() - 2;
    const int firstCol = m_grid->columnWidth(0);
    // The label ends 5 px before the firm column. When the first column is narrower than the
    // label, the position is clamped to 0; for example, 40 − 45 − 5 = −10 becomes 0.
    m_filterLabel->setGeometry(qMax(0, firstCol - labelWidth - 5), 1, labelWidth, h);
    const int firmX = firstCol;
    // Each edit is at least 40 px wide, even when its column is narrower.
    m_firmName->setGeometry(firmX, 1, qMax(40, m_grid->columnWidth(1)), h);
    m_clientName->setGeometry(m_firmName->geometry().right(), 1, qMax(40, m_grid->columnWidth(2)), h);
    const int setX = m_clientName->geometry().right() + 5;
    // The two buttons are at least 70 px wide, 5 px after the client edit and 4 px apart.
    const int bw = qMax(m_setFilter->sizeHint().width(), 70);
    m_setFilter->setGeometry(setX, 1, bw, h);
    m_clearFilter->setGeometry(setX + bw + 4, 1, qMax(m_clearFilter->sizeHint().width(), 70), h);
}

void DepositView::GetFirmsDeposit(int isNeedControlDeposit)
{
    // The flag is stored before load(), because load() draws the control marks from it.
    m_isNeedControlDeposit = isNeedControlDeposit;
    load();
    updateButtons();
}

void DepositView::load()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_sessionId)
        .add(QStringLiteral("FIRM_NAME_SH"), m_firmName->text())
        .add(QStringLiteral("CLIENT_NAME_SH"), m_clientName->text())
        .add(QStringLiteral("CUR_RECORD"), m_recordNumber)
        .add(QStringLiteral("COUNT_RECORDS"), m_count->currentText());
    const TradeCall c = m_gateway.call(QStringLiteral("GetFirmDepositInfo"), w, ContextGuard::Session, OnRefusal::Silent);
    // When the call never took place, the grid and the rows stay as they were.
    if (!c.called)
        return; // a transport failure went to ShowException
    if (!c.result) {
        if (m_sendCurrentState)
            m_sendCurrentState(c.ErrMsg);
        // A refused request empties the list and the total but keeps one blank grid row.
        m_paging.setTotal(0);
        m_total->setText(m_paging.totalText());
        m_rows.clear();
        m_grid->clearContents();
        m_grid->setRowCount(1);
        return;
    }
    const int current = m_grid->currentRow();
    // The selected pair is remembered before m_rows is replaced, so the same firm and client can
    // be found again on the new page.
    if (!m_rows.isEmpty() && current >= 0 && current < m_rows.size()) {
        m_firmId = m_rows.at(current).FirmID;
        m_clientId = m_rows.at(current).ClientID;
    }
    const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
    // The count is clamped to the records actually received; for example, FindCount 30 with 25
    // records gives 25 rows, and a negative count gives 0.
    const int found = qMax(0, qMin(c.FindCount, int(records.size())));
    m_rows.resize(found);
    m_paging.setTotal(c.AllCount);
    m_total->setText(m_paging.totalText());
    int select = -1;
    {
        // Blocking signals stops currentCellChanged during the fill. The buttons are updated once,
        // at the end, instead of once per row.
        const QSignalBlocker block(m_grid);
        m_grid->setUpdatesEnabled(false);
        m_grid->clearContents();
        m_grid->setRowCount(qMax(1, found));
        for (int i = 0; i < found; ++i) {
            const FirmDepositRecord d = FirmDepositRecord::from(records.at(i));
            m_rows[i] = d;
            // Rows are numbered from the page's first record; for example, a page starting at
            // record 31 shows 31, 32, and so on.
            m_grid->setItem(i, 0, cell(QString::number(m_recordNumber + i), false));
            m_grid->setItem(i, 1, cell(d.FirmName, true));
            m_grid->setItem(i, 2, cell(d.ClientName, true));
            m_grid->setItem(i, 3, cell(d.FullDeposit, false));
            m_grid->setItem(i, 4, cell(d.FreeDeposit, false));
            m_grid->setItem(i, 5, cell(d.LockDeposit, false));
            m_grid->setItem(i, 6, cell(d.Currency, false));
            m_grid->setItem(i, 7, cell(DepositRules::controlMark(m_isNeedControlDeposit, d.State), false));
            if (d.FirmID == m_firmId && d.ClientID == m_clientId)
                select = i;
        }
        // With no match, (−1, −1) leaves no cell current.
        m_grid->setCurrentCell(select, select >= 0 ? 0 : -1);
        m_grid->resizeRowsToContents();
        m_grid->setUpdatesEnabled(true);
    }
    // When nothing was reselected, the callers of load() update the buttons themselves.
    if (select >= 0)
        sgFirmsSelectCell(select);
}

void DepositView::sgFirmsSelectCell(int)
{
    updateButtons();
}

void DepositView::updateButtons()
{
    // While the action panel is hidden, the buttons are left untouched.
    if (m_actions->isHidden())
        return;
    const DepositButtons b = DepositRules::buttons(m_isNeedControlDeposit, m_rows, m_grid->currentRow());
    m_allFirm->setEnabled(b.allEnabled);
    // An empty caption from DepositRules means the button keeps its current text.
    if (!b.allCaption.isEmpty())
        m_allFirm->setText(b.allCaption);
    m_curFirm->setEnabled(b.curEnabled);
    if (!b.curCaption.isEmpty())
        m_curFirm->setText(b.curCaption);
}

bool DepositView::confirm(const PanelButton *button)
{
    // "No" is the default answer, so pressing Enter does not switch.
    return MessageBox::question(this, button->text() + u'?', deptext::title(), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No, QMessageBox::Information)
           == QMessageBox::Yes;
}

void DepositView::afterSwitch(bool called, bool ok, const QString &errMsg)
{
    // Reloading first makes the grid show the state after the switch, whatever the outcome.
    load();
    // Only a call that took place is reported; a transport failure was already shown elsewhere.
    if (called) {
        if (m_sendCurrentState)
            m_sendCurrentState(errMsg);
        if (!ok)
            MessageBox::information(this, errMsg, m_formCaption);
    }
    updateButtons();
}

void DepositView::btnAllFirmClick()
{
    if (!confirm(m_allFirm))
        return;
    // Sends the opposite of the current flag: 1 to turn control on when it is 0, and 0 otherwise.
    const int sign = m_isNeedControlDeposit == 0 ? 1 : 0;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_sessionId).add(QStringLiteral("NCD_SIGN"), sign);
    const TradeCall c = m_gateway.call(QStringLiteral("SetNeedControlDeposit"), w, ContextGuard::Session, OnRefusal::Silent);
    // The local flag changes only on full success. Otherwise the reload draws the marks with the
    // old flag.
    if (c.ok() && c.ErrCode == 0)
        m_isNeedControlDeposit = sign;
    afterSwitch(c.called, c.ok(), c.ErrMsg);
}

void DepositView::btnCurFirmClick()
{
    const int row = m_grid->currentRow();
    // The row is checked before the question is asked, so no confirmation appears without a valid
    // selection.
    if (row < 0 || row >= m_rows.size() || !confirm(m_curFirm))
        return;
    const FirmDepositRecord d = m_rows.at(row);
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_sessionId)
        .add(QStringLiteral("ID_FIRM"), d.FirmID)
        .add(QStringLiteral("ID_CLIENT"), d.ClientID)
        .add(QStringLiteral("EXCLUDED_FDC_SIGN"), DepositRules::exclusionSign(d.State));
    const TradeCall c = m_gateway.call(QStringLiteral("SetExcludedFDC"), w, ContextGuard::Session, OnRefusal::Silent);
    afterSwitch(c.called, c.ok(), c.ErrMsg);
}

void DepositView::showPaging()
{
    m_range->setText(m_paging.range());
    m_prev->setVisible(m_paging.previousVisible());
    m_next->setVisible(m_paging.nextVisible());
}

void DepositView::btnNextPageClick()
{
    // The argument tells m_paging whether the current page has rows. When it refuses the move,
    // nothing is reloaded.
    if (!m_paging.next(!m_rows.isEmpty()))
        return;
    showPaging();
    load();
    updateButtons();
}

void DepositView::btnPreviousPageClick()
{
    if (!m_paging.previous())
        return;
    showPaging();
    load();
    updateButtons();
}

void DepositView::cbFirmsCountChange()
{
    // The new size is stored before firstPage(); m_paging was constructed from m_pageCount.
    m_pageCount = m_count->currentText().toInt();
    m_paging.firstPage();
    showPaging();
    // Goes through GetFirmsDeposit(), which reloads and updates the buttons with the unchanged
    // flag.
    GetFirmsDeposit(m_isNeedControlDeposit);
}

// A new search starts at the first page.
void DepositView::btnFirmsSetFilterClick()
{
    // load() reads the search texts, so the filter applies on this reload.
    m_paging.firstPage();
    showPaging();
    load();
    updateButtons();
}

void DepositView::btnFirmsClearFilterClick()
{
    m_firmName->clear();
    m_clientName->clear();
    // The same path as a new search, so the unfiltered list starts again at its first page.
    btnFirmsSetFilterClick();
}

void DepositView::bindControls(ControlTable &table) const
{
    table.add(WindowControl::DepositActions, m_actions);
}

} // namespace terminal
