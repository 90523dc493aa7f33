/*
 * Builds the messages page from a message grid, a side panel for choosing a firm and a trader, and
 * an edit box with send controls. Server replies pass through the MessageBook member `m_book`
 * before they reach the widgets, and the grids are always rebuilt from that book. refresh()
 * fetches the traders first, then the messages newer than the book's last ID, then (for role 4)
 * the templates. Sending posts the text with a recipient and, on success, fetches the messages
 * again so the new one appears. The role sets which controls show, and each grid keeps its own
 * sort column and direction.
 */
#include "MessagesView.h"

#include "app/SessionContext.h"
#include "common/ui/Captions.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "service/ServiceGateway.h"
#include "trading/TradingState.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace terminal {

namespace {

// Image 0 of the state images: a trader row.
QPixmap traderMark()
{
    // Draws a 12×12 icon on a transparent background: a small circle above a rounded rectangle.
    // The icon is antialiased so it reads cleanly at grid-row size.
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x6c, 0xb0));
    p.drawEllipse(QRectF(3.5, 0.5, 5, 5));
    p.drawRoundedRect(QRectF(1.5, 6.5, 9, 5), 2, 2);
    return pm;
}

// Returns a new item that the grid takes ownership of in setItem. Cells are left-aligned and
// vertically centred unless the caller passes another alignment.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(int(align));
    return item;
}

// Starts each request with the section and session IDs from the context. Callers append their own
// fields to the writer it returns.
wire::RequestWriter sessionRequest(const SessionContext &ctx)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID).add(QStringLiteral("ID_SESSION"), ctx.iSessionID);
    return w;
}

} // namespace

MessagesView::MessagesView(QWidget *owner, int role, ServiceGateway &tradeIntf, const SessionContext &ctx,
                     TradingState &state, const QString &softwareId)
    : QWidget(owner), m_role(role), m_gateway(tradeIntf), m_ctx(ctx), m_state(state), m_softwareId(softwareId)
{
    setObjectName(QStringLiteral("MessagesView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xd4, 0xd4, 0xd4));
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(4);
    m_messages = pagekit::makeGrid(QStringLiteral("sgMessages"), 4, this);
    pagekit::setHeaderCaptions(m_messages, {QStringLiteral("От кого"), QStringLiteral("Кому"), QStringLiteral("Время"),
                                            QStringLiteral("Сообщение")});
    m_messages->setWordWrap(true);
    // Starts with one empty row. showNewMessages treats an empty item at (0,0) as "nothing shown
    // yet", so the first batch fills from row 0.
    m_messages->setRowCount(1);
    m_messages->setContextMenuPolicy(Qt::CustomContextMenu);
    m_messages->horizontalHeader()->setSectionsClickable(true);
    middle->addWidget(m_messages, 1);

    m_tradersPanel = new QWidget(this);
    m_tradersPanel->setObjectName(QStringLiteral("pnTraders"));
    m_tradersPanel->setFixedWidth(260);
    auto *side = new QVBoxLayout(m_tradersPanel);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(3);
    auto *select = new QLabel(QStringLiteral("Выбор Трейдера"), m_tradersPanel);
    select->setObjectName(QStringLiteral("pnSelect"));
    select->setAlignment(Qt::AlignCenter);
    select->setStyleSheet(QStringLiteral("QLabel { background: #696969; color: white; font-weight: bold; padding: 3px; }"));
    side->addWidget(select);
    auto *firmRow = new QHBoxLayout;
    auto *firmLabel = new QLabel(QStringLiteral("Фирма:"), m_tradersPanel);
    firmLabel->setObjectName(QStringLiteral("lblFirm"));
    firmRow->addWidget(firmLabel);
    m_firms = new QComboBox(m_tradersPanel);
    m_firms->setObjectName(QStringLiteral("cbFirms"));
    m_firms->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_firms->setMinimumContentsLength(10);
    firmRow->addWidget(m_firms, 1);
    side->addLayout(firmRow);
    auto *refreshBtn = new PanelButton(QStringLiteral("Обновить"), PanelButton::Hover::List, m_tradersPanel);
    refreshBtn->setObjectName(QStringLiteral("btnRefresh"));
    side->addWidget(refreshBtn);
    // The trader grid has three columns: icon, ID and name. The current-cell handler below reads
    // the ID from column 1, and the double-click reply matches on the name in column 2.
    m_traders = pagekit::makeGrid(QStringLiteral("sgTraders"), 3, m_tradersPanel);
    pagekit::setHeaderCaptions(m_traders, {QString(), QStringLiteral("ID"), QStringLiteral("ФИО Трейдера")});
    m_traders->horizontalHeader()->setSectionsClickable(true);
    side->addWidget(m_traders, 1);
    middle->addWidget(m_tradersPanel);
    root->addLayout(middle, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnBottom"));
    auto *b = new QHBoxLayout(bottom);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(6);
    m_edit = new QTextEdit(bottom);
    m_edit->setObjectName(QStringLiteral("mMessage"));
    captions::name(m_edit, QStringLiteral("Текст сообщения"));
    m_edit->setAcceptRichText(false);
    m_edit->setFont(QFont(QStringLiteral("Tahoma")));
    m_edit->setFixedHeight(64);
    // Watches key presses in the edit box to enforce the 400-character limit; see eventFilter.
    m_edit->installEventFilter(this);
    b->addWidget(m_edit, 1);
    auto *buttons = new QVBoxLayout;
    m_size = new QLabel(QStringLiteral("0/400"), bottom);
    m_size->setObjectName(QStringLiteral("pnMessageSize"));
    m_size->setAlignment(Qt::AlignCenter);
    buttons->addWidget(m_size);
    m_send = new PanelButton(QStringLiteral("Отправить"), PanelButton::Hover::Action, bottom);
    m_send->setObjectName(QStringLiteral("btSend"));
    buttons->addWidget(m_send);
    m_sendAll = new QCheckBox(QStringLiteral("Отправить всем"), bottom);
    m_sendAll->setObjectName(QStringLiteral("chbSendAll"));
    buttons->addWidget(m_sendAll);
    b->addLayout(buttons);
    root->addWidget(bottom);

    m_templates = new QMenu(this);
    m_templates->setObjectName(QStringLiteral("pmTemplates"));
    m_messageMenu = new QMenu(this);
    m_messageMenu->setObjectName(QStringLiteral("pmMessages"));
    QAction *copy = m_messageMenu->addAction(QStringLiteral("Скопировать текст сообщения"));
    copy->setObjectName(QStringLiteral("miCopyText"));

    connect(m_send, &QAbstractButton::clicked, this, &MessagesView::btSendClick);
    connect(refreshBtn, &QAbstractButton::clicked, this, &MessagesView::btnRefreshClick);
    // `activated` fires only when the user picks an entry, so setCurrentIndex calls made in code
    // never reach cbFirmsChange.
    connect(m_firms, qOverload<int>(&QComboBox::activated), this, &MessagesView::cbFirmsChange);
    connect(m_edit, &QTextEdit::textChanged, this, &MessagesView::updateSize);
    // A row of -1 means the selection was cleared. An empty ID (the placeholder row) leaves
    // `m_curTrader` as it was instead of resetting it to 0.
    connect(m_traders, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem *id = row >= 0 ? m_traders->item(row, 1) : nullptr;
        if (id && !id->text().isEmpty())
            m_curTrader = id->text().toLongLong();
    });
    connect(m_messages, &QTableWidget::cellDoubleClicked, this, &MessagesView::sgMessagesDblClick);
    connect(m_messages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_messageMenu->popup(m_messages->viewport()->mapToGlobal(at)); });
    connect(copy, &QAction::triggered, this, &MessagesView::miCopyTextClick);
    // A header press runs the hand-made sortGrid, which keeps its own column and direction per
    // grid.
    connect(m_messages->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int c) { sortGrid(m_messages, c); });
    connect(m_traders->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int c) { sortGrid(m_traders, c); });
    // Only role 4 gets the template menu on right-click in the edit box, and it replaces the
    // default context menu.
    if (m_role == 4) {
        m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_edit, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { m_templates->popup(m_edit->mapToGlobal(at)); });
    }
    // Viewport resizes reach eventFilter so the column widths follow the viewport's real width.
    m_messages->viewport()->installEventFilter(this);
    m_traders->viewport()->installEventFilter(this);
    // Runs last because it touches widgets created above.
    layoutByRole();
}

void MessagesView::layoutByRole()
{
    // Role 4 shows the trader panel and "send to all". Roles 3 to 6 other than 4 may write. Any
    // other role gets the edit box and send button disabled. For role 4 these two widgets keep
    // their default enabled state.
    const bool auctioneer = m_role == 4;
    m_sendAll->setVisible(auctioneer);
    m_tradersPanel->setVisible(auctioneer);
    if (!auctioneer) {
        const bool writes = m_role >= 3 && m_role <= 6;
        m_send->setEnabled(writes);
        m_edit->setEnabled(writes);
    }
    const int from = auctioneer ? 140 : 100;
    // The time column holds "hh:mm:ss" in the grid's bold font at least.
    const int time = qMax(60, m_messages->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12);
    m_messages->setColumnWidth(0, from);
    m_messages->setColumnWidth(1, 140);
    m_messages->setColumnWidth(2, time);
    // The message column takes what is left. For example, a viewport of 800 with from=140 and
    // time=64 gives 800−140−140−64−5 = 451, and the result never drops below 60.
    m_messages->setColumnWidth(3, qMax(60, m_messages->viewport()->width() - from - 140 - time - 5));
    if (auctioneer) {
        m_traders->setColumnWidth(0, 20);
        m_traders->setColumnWidth(1, 40);
        // The name column fills the rest after the 20-pixel icon and 40-pixel ID columns, with a
        // floor of 40.
        m_traders->setColumnWidth(2, qMax(40, m_traders->viewport()->width() - 40 - 20 - 5));
    }
}

void MessagesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutByRole();
    // Word-wrapped message text changes height with the column width, so row heights are
    // recomputed after the widths.
    m_messages->resizeRowsToContents();
}

bool MessagesView::eventFilter(QObject *watched, QEvent *event)
{
    // The grids learn their width after the frame's own resize.
    if ((watched == m_messages->viewport() || watched == m_traders->viewport()) && event->type() == QEvent::Resize) {
        layoutByRole();
        if (watched == m_messages->viewport())
            m_messages->resizeRowsToContents();
        // Returning false lets the viewport still handle its own resize.
        return false;
    }
    // A key press is dropped once the text holds 400 characters, Backspace included.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys that produce no text, such as arrows or Home, always pass, so the user can still
        // move around a full box.
        const bool typed = !key->text().isEmpty() || key->key() == Qt::Key_Backspace;
        if (typed && m_edit->toPlainText().size() >= MessageBook::kMaxText)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MessagesView::updateSize()
{
    // Counts the whole plain text on every change, so pasted or template text is counted too.
    m_size->setText(QString::number(m_edit->toPlainText().size()) + QStringLiteral("/400"));
}

void MessagesView::refresh()
{
    // Traders are fetched before messages so that names are available when the messages are taken
    // in. Templates are fetched only for role 4, and GetTemplates loads them at most once.
    GetAllTradersMsg(false);
    GetMessages();
    if (m_role == 4)
        GetTemplates();
}

void MessagesView::GetAllTradersMsg(bool refreshLists)
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetAllTraders"), sessionRequest(m_ctx),
                                       ContextGuard::Session, OnRefusal::Silent);
    // A failed call changes nothing: the firm list and trader grid keep their contents.
    if (c.ok())
        SetTraders(wire::readRecords(c.Response), refreshLists);
}

void MessagesView::SetTraders(const QVector<wire::ResponseRecord> &records, bool refreshLists)
{
    // When the book reports false, the combo and the grid are left untouched.
    if (!m_book.setTraders(records, refreshLists))
        return;
    const QSignalBlocker block(m_firms);
    m_firms->clear();
    // Index 0 is always the "all firms" entry, which is why elsewhere an index of 0 or less means
    // no firm is chosen.
    m_firms->addItem(msgtext::allFirms());
    m_firms->addItems(m_book.FFirms());
    // Each rebuild resets the firm choice to "all firms".
    m_firms->setCurrentIndex(0);
    fillTraderGrid();
}

void MessagesView::fillTraderGrid()
{
    // Blocked so that clearing and refilling the grid do not run the current-cell handler and
    // overwrite `m_curTrader`.
    const QSignalBlocker block(m_traders);
    const auto rows = m_book.tradersOf(m_firms->currentIndex() <= 0 ? QString() : m_firms->currentText());
    m_traders->clearContents();
    // Keeps at least one row, left empty when the chosen firm has no traders.
    m_traders->setRowCount(qMax(1, rows.size()));
    // Drawn once, on the first call, and shared by every row after that.
    static const QPixmap mark = traderMark();
    for (int i = 0; i < rows.size(); ++i) {
        auto *icon = new QTableWidgetItem;
        icon->setData(Qt::DecorationRole, mark);
        m_traders->setItem(i, 0, icon);
        m_traders->setItem(i, 1, cell(rows.at(i).first));
        m_traders->setItem(i, 2, cell(rows.at(i).second));
    }
    // The chosen trader shows chosen: the grid names whom the message goes to.
    int current = -1;
    // Compares the ID text with `m_curTrader` as a number string. A value of 0 or less selects
    // nothing, and when IDs repeat the last match wins.
    for (int i = 0; i < rows.size() && m_curTrader > 0; ++i)
        if (rows.at(i).first == QString::number(m_curTrader))
            current = i;
    // A row of -1 clears the current cell.
    m_traders->setCurrentCell(current, current >= 0 ? 2 : -1);
}

void MessagesView::cbFirmsChange()
{
    // The chosen trader stays while the firm choice lists him; else, with a firm chosen,
    // the message goes to the whole firm.
    m_curTrader = m_book.traderAfterFirmChange(m_curTrader, m_firms->currentIndex() <= 0 ? QString()
                                                                                         : m_firms->currentText());
    // Rebuilt after `m_curTrader` is set so the kept trader shows as current.
    fillTraderGrid();
}

void MessagesView::GetMessages()
{
    wire::RequestWriter w = sessionRequest(m_ctx);
    // Only messages after the book's last ID are requested, so each call returns just the new
    // ones.
    w.add(QStringLiteral("ID_MSG"), qint64(m_book.FLastMessageID()));
    const TradeCall c = m_gateway.call(QStringLiteral("ReceiveMessage"), w, ContextGuard::Session, OnRefusal::Silent);
    if (c.ok())
        SetMessages(wire::readRecords(c.Response));
}

void MessagesView::SetMessages(const QVector<wire::ResponseRecord> &records)
{
    if (records.isEmpty())
        return;
    // takeMessages returns the index of the first record it could not take, or a negative value
    // when it took them all.
    int failed = m_book.takeMessages(records, 0);
    if (failed >= 0) {
        // A participant we cannot name: the traders once more, then the rest of the batch.
        GetAllTradersMsg(true);
        failed = m_book.takeMessages(records, failed);
    }
    // The poll's last ID moves on even when part of the batch was not taken.
    m_state.iLastMsgId = int(m_book.FLastMessageID());
    // While a record still cannot be taken, the grid is not updated.
    if (failed >= 0)
        return;
    showNewMessages();
}

void MessagesView::showNewMessages()
{
    const QTableWidgetItem *first = m_messages->item(0, 0);
    const bool empty = !first || first->text().isEmpty();
    // A single empty placeholder row counts as zero rows shown.
    const int shown = empty ? 0 : m_messages->rowCount();
    const QStringList &all = m_book.FMessages();
    const int count = m_book.messageCount();
    if (count <= shown)
        return;
    m_messages->setRowCount(count);
    // The book holds five strings per message, and fields 1 to 4 fill the columns; for example,
    // message 2 uses entries 11 to 14. Only rows past the ones already shown are added.
    for (int i = shown; i < count; ++i) {
        m_messages->setItem(i, 0, cell(all.at(i * 5 + 1)));
        m_messages->setItem(i, 1, cell(all.at(i * 5 + 2)));
        m_messages->setItem(i, 2, cell(all.at(i * 5 + 3), Qt::AlignCenter));
        m_messages->setItem(i, 3, cell(all.at(i * 5 + 4), Qt::AlignLeft | Qt::AlignTop));
        m_messages->resizeRowToContents(i);
    }
    // Makes the newest message the current row.
    m_messages->setCurrentCell(count - 1, 0);
}

void MessagesView::GetTradersActivity()
{
    const TradeCall c = m_gateway.call(QStringLiteral("GetActiveTraders"), sessionRequest(m_ctx),
                                       ContextGuard::Session, OnRefusal::Silent);
    if (c.ok())
        m_book.setActivity(wire::readRecords(c.Response));
}

void MessagesView::GetTemplates()
{
    // Once the menu holds any action, templates are not requested again. A failed call leaves the
    // menu empty, so the next refresh tries again.
    if (!m_templates->actions().isEmpty())
        return;
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SOFT"), 4);
    const TradeCall c = m_gateway.call(QStringLiteral("GetMessageTempl"), w, ContextGuard::None, OnRefusal::Silent);
    if (!c.ok())
        return;
    // Templates come back as one string separated by '#', and empty pieces are dropped.
    const QStringList texts = c.Response.split(u'#', Qt::SkipEmptyParts);
    for (int i = 0; i < texts.size(); ++i) {
        QAction *a = m_templates->addAction(texts.at(i));
        a->setObjectName(QStringLiteral("miTemplate") + QString::number(i));
        // Each action captures its own index, and chooseTemplate reads the action back by that
        // index.
        connect(a, &QAction::triggered, this, [this, i] { chooseTemplate(i); });
    }
}

void MessagesView::chooseTemplate(int index)
{
    const QList<QAction *> all = m_templates->actions();
    if (index < 0 || index >= all.size())
        return;
    // Replaces any text already typed and ticks "send to all".
    m_edit->setPlainText(all.at(index)->text());
    m_sendAll->setChecked(true);
}

void MessagesView::btSendClick()
{
    const QString text = MessageBook::textToSend(m_edit->toPlainText());
    // isHidden reflects whether the checkbox was hidden by layoutByRole, and unlike isVisible it
    // does not depend on whether the page itself is on screen. So only role 4 passes `true` here.
    const qint64 to = MessageBook::recipientOf(!m_sendAll->isHidden(), m_sendAll->isChecked(), m_curTrader);
    wire::RequestWriter w = sessionRequest(m_ctx);
    w.add(QStringLiteral("ID_TO"), to).add(QStringLiteral("MSG_TEXT"), text);
    // No trader picked: the firm chosen above the traders, when there is one.
    if (to == 0 && m_firms->currentIndex() > 0) {
        const qint64 firm = m_book.firmIdOf(m_firms->currentText());
        // The firm ID is added only when the book finds a positive ID for the chosen name.
        if (firm > 0)
            w.add(QStringLiteral("ID_FIRM"), firm);
    }
    // A refusal shows on the status line and keeps the text for another try.
    const TradeCall c = m_gateway.call(QStringLiteral("SendMessage"), w, ContextGuard::Session,
                                       OnRefusal::ShowStatus);
    if (!c.ok())
        return;
    // On success the text and the "send to all" box are reset, and the fetch shows the message
    // just sent.
    m_edit->clear();
    m_sendAll->setChecked(false);
    GetMessages();
}

void MessagesView::sgMessagesDblClick()
{
    // Uses the current row rather than the clicked cell; a double click has already made that row
    // current.
    const int row = m_messages->currentRow();
    const QTableWidgetItem *from = row >= 0 ? m_messages->item(row, 0) : nullptr;
    const QTableWidgetItem *to = row >= 0 ? m_messages->item(row, 1) : nullptr;
    if (!from || !to)
        return;
    // An empty name means there is no one to reply to, and nothing changes.
    const QString who = MessageBook::replyCounterpart(from->text(), to->text());
    if (who.isEmpty())
        return;
    {
        const QSignalBlocker block(m_firms);
        // Switching to "all firms" with signals blocked skips cbFirmsChange, so the chosen trader
        // is not recomputed for a firm.
        m_firms->setCurrentIndex(0);
    }
    fillTraderGrid();
    for (int r = 0; r < m_traders->rowCount(); ++r) {
        const QTableWidgetItem *name = m_traders->item(r, 2);
        if (name && name->text() == who) {
            // This selection is made outside fillTraderGrid's signal blocker, so the current-cell
            // handler sets `m_curTrader` to that row's ID. Only the first row with a matching name
            // is chosen.
            m_traders->setCurrentCell(r, 2);
            break;
        }
    }
}

void MessagesView::miCopyTextClick()
{
    const int row = m_messages->currentRow();
    // Copies the full message text from column 3 of the current row, if that row has one.
    if (const QTableWidgetItem *text = row >= 0 ? m_messages->item(row, 3) : nullptr)
        QApplication::clipboard()->setText(text->text());
}

void MessagesView::sortGrid(QTableWidget *grid, int column)
{
    int &col = grid == m_messages ? m_orderColMsg : m_orderColTr;
    int &dir = grid == m_messages ? m_orderDivisionMsg : m_orderDivisionTr;
    // Pressing the same column again flips the direction, and a new column starts ascending. For
    // example, pressing column 2 twice sorts it ascending, then descending.
    dir = col == column ? -dir : 1;
    col = column;
    QVector<QList<QTableWidgetItem *>> rows;
    // Items are taken out of the grid, which releases them from it, and are placed back after
    // sorting so no item is recreated.
    for (int r = 0; r < grid->rowCount(); ++r) {
        QList<QTableWidgetItem *> items;
        for (int c = 0; c < grid->columnCount(); ++c)
            items << grid->takeItem(r, c);
        rows << items;
    }
    const auto key = [column](const QList<QTableWidgetItem *> &r) {
        return r.value(column) ? r.value(column)->text() : QString();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        // A case-sensitive text compare: "hh:mm:ss" times order correctly, but numeric IDs compare
        // as text, so "10" comes before "9". Missing items compare as empty strings and so come
        // first when ascending.
        const int cmp = QString::compare(key(a), key(b), Qt::CaseSensitive);
        return dir > 0 ? cmp < 0 : cmp > 0;
    });
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            grid->setItem(r, c, rows.at(r).at(c));
    grid->viewport()->update();
}

} // namespace terminal
