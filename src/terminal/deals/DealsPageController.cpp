/*
 * Drives the deals page. It wires the grid, buttons and combo boxes to handlers and reads the
 * widgets into the page model's filter. It calls DealService and puts the answers into the grid,
 * the totals panels and the deal card. reload refreshes the unit list first and reads the deals
 * only when a unit remains chosen. m_filling is set around every refill of the rows, so selection
 * handling does not fire card requests for half-built rows. The controller also cancels deals,
 * writes XLSX information documents for the page's eligible deals and shows the results protocol;
 * each server call made for the card, the documents or the protocol pauses the server-info timer.
 */
#include "DealsPageController.h"

#include "DealCardData.h"
#include "DealDocument.h"
#include "DealGridView.h"
#include "DealListModel.h"
#include "DealPageModel.h"
#include "DealService.h"
#include "DealTexts.h"
#include "DealCardView.h"
#include "ResultsProtocolDialog.h"
#include "ResultsProtocolRead.h"
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ui/PageKit.h"
#include "market/ShippersView.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace terminal {

namespace {

bool staff(int role)
{
    // Roles 3 and 4 may write documents for any deal. Together with role 10 they may also use the
    // account list and see the card's parties.
    return role == 3 || role == 4;
}

QMessageBox::StandardButton ask(QWidget *parent, const QString &text)
{
    // The default button is No, so pressing Enter declines.
    return MessageBox::question(parent, text, dealtext::title(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                QMessageBox::Information);
}

} // namespace

bool openWithDesktop(const QString &path)
{
    // Returns false when the desktop cannot open the file, for example when no program handles its
    // type.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DealsPageController::DealsPageController(const DealPageWidgets &widgets, SessionContext &ctx, ServiceGateway &gateway,
                                         ErrorReporter &reporter, TradingState &state, DealWindowHooks hooks,
                                         QObject *parent)
    : ListPageController(widgets.list, *new DealPageModel(*widgets.grid->dealModel(), ctx, state), ctx, reporter,
                         parent),
      m_w(widgets),
      m_state(state),
      m_hooks(std::move(hooks)),
      m_service(std::make_unique<DealService>(gateway, ctx)),
      m_model(static_cast<DealPageModel *>(&m_page))
{
    // Parented to the controller so that it is deleted with it.
    m_model->setParent(this);
    DealGridView *grid = m_w.grid;
    connect(grid, &DealGridView::rowChosen, this, [this](int row) { sgDealsSelectCell(row); });
    // Double-clicking a row toggles the card, just like the info button.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { btnInfoDealClick(); });
    connect(grid, &DealGridView::headerPressed, this, [this](int column) { headerPressed(column); });

    connect(m_w.infoDeal, &QAbstractButton::clicked, this, [this] { btnInfoDealClick(); });
    connect(m_w.accountList, &QAbstractButton::clicked, this, [this] { btnDealAccountListClick(); });
    connect(m_w.protocol, &QAbstractButton::clicked, this, [this] { btnResultsProtocolClick(); });
    connect(m_w.card->btnHide(), &QAbstractButton::clicked, this, [this] { RzPanel3Click(); });
    connect(m_w.card->btnDealShippers(), &QAbstractButton::clicked, this, [this] { btnDealShippersClick(); });

    // The user's choices only (choosing the same item again counts).
    auto onChoice = [this](QComboBox *c, void (DealsPageController::*handler)()) {
        // activated fires only for user choices. The units refill under QSignalBlocker and the
        // programmatic setCurrentIndex in headerPressed therefore never trigger these handlers.
        connect(c, qOverload<int>(&QComboBox::activated), this, [this, handler] { (this->*handler)(); });
    };
    // The order combo goes through pageSizeChosen because that handler also syncs the sort column
    // and restarts at the first page.
    onChoice(m_w.order, &DealsPageController::pageSizeChosen);
    onChoice(m_w.dealFilter, &DealsPageController::cbDealFilterChange);
    onChoice(m_w.marketType, &DealsPageController::cbDealFilterChange);
    onChoice(m_w.unit, &DealsPageController::cbDealsUnitChange);
    onChoice(m_w.sumCurrency, &DealsPageController::reload);
    onChoice(m_w.displayCurrency, &DealsPageController::reload);
    ClearDeals();
}

DealsPageController::~DealsPageController() = default;

DealListModel *DealsPageController::model() const
{
    return &m_model->rows();
}

QStringList DealsPageController::filterValues() const
{
    return m_model->search();
}

QString DealsPageController::displayCurrency() const
{
    // Item 0 means the deals' own currencies. This returns the currency's name, whereas readFilter
    // and the card request send the item's data as a code.
    return m_w.displayCurrency->currentIndex() > 0 ? m_w.displayCurrency->currentText() : QString();
}

bool DealsPageController::cardOpen() const
{
    // The card counts as open exactly while its side panel is wider than 0.
    return pagekit::sidePanelWidth(m_w.cardPanel) > 0;
}

// --- the list ---

bool DealsPageController::GetDealsUnits()
{
    QComboBox *units = m_w.unit;
    // The user is choosing: the list stays as it is.
    if (units->view() && units->view()->isVisible())
        return true;
    const QString chosen = units->currentText();
    const int self = m_w.dealFilter->currentIndex() >= 0 ? m_w.dealFilter->currentData().toInt() : 0;
    const TradeCall c = m_service->GetDealsEdIzm(self);
    if (!c.called) {
        // A blocked call or a refusal gets no message here. Only a fault's message reaches the
        // status line.
        if (!c.blocked && c.cause.kind == ServiceFailure::Kind::Fault)
            m_reporter.ShowStatus(c.cause.message);
        return false;
    }
    if (!c.result)
        return false; // ErrMsg is on the status line
    m_model->setUnits(DealUnits::read(c.Response));
    {
        const QSignalBlocker block(units);
        units->clear();
        units->addItems(m_model->units().names());
        const int again = units->findText(chosen);
        // The previous unit stays chosen if it is still listed; otherwise the first unit is
        // chosen, or -1 when the list is empty.
        units->setCurrentIndex(again >= 0 ? again : (units->count() > 0 ? 0 : -1));
    }
    if (units->currentIndex() < 0) {
        // No deal in any unit (the last one cancelled): the page empty, its count and
        // totals 0, not those of the deals it showed.
        m_filling = true;
        // An empty response gives totals of 0. Returning false below stops reload from requesting
        // the list.
        m_model->showNoDeals(m_state.lists, QString());
        m_filling = false;
        m_w.card->clear();
        showTotals();
        return false;
    }
    return true;
}

void DealsPageController::readFilter()
{
    DealListFilter f;
    if (m_w.dealFilter->currentIndex() >= 0)
        f.selfDeal = m_w.dealFilter->currentData().toInt();
    // The market type filters only while its combo is enabled up to the page and an item past the
    // first one (all markets) is chosen.
    if (m_w.marketType->isEnabledTo(m_w.list.page) && m_w.marketType->currentIndex() > 0)
        f.marketType = GetMarketTypeCode(m_state.lists, m_w.marketType->currentText());
    if (m_w.order->currentIndex() >= 0)
        f.order = m_w.order->currentData().toInt();
    if (m_w.displayCurrency->currentIndex() > 0)
        f.displayCurrency = QString::number(m_w.displayCurrency->currentData().toInt());
    f.unit = m_w.unit->currentText();
    if (m_w.sumCurrency->currentIndex() >= 0)
        f.sumCurrency = QString::number(m_w.sumCurrency->currentData().toInt());
    f.sumCurrencyName = m_w.sumCurrency->currentText();
    m_model->setFilter(f);
}

void DealsPageController::loadPage()
{
    reload();
}

void DealsPageController::GetDealsList()
{
    readFilter();
    // The filter is read from the widgets right before each request, so the request always
    // reflects the current controls.
    const TradeCall c = m_service->GetDeals(m_model->request());
    if (!c.called)
        return;
    if (!c.result) {
        // ErrCode 6 is handled as "no deals". Any other refusal just goes to the status line, and
        // the shown page stays as it was.
        if (c.ErrCode != 6) {
            m_reporter.ShowStatus(c.ErrMsg);
            return;
        }
        // No deals: the first page, empty, with the exchange's totals.
        m_filling = true;
        m_model->showNoDeals(m_state.lists, c.Response);
        m_filling = false;
        m_w.card->clear();
        showTotals();
        return;
    }
    // m_filling keeps sgDealsSelectCell from acting on selection changes while the rows are
    // replaced.
    m_filling = true;
    const Reselection next = m_model->showList(m_state.lists, c.Response, c.FindCount, c.AllCount, displayCurrency(),
                                               m_w.grid->currentRow());
    m_filling = false;
    showTotals();
    if (next.row < 0) {
        m_w.card->clear();
        return;
    }
    // The deal that was selected stays selected; else the same row (the last of a shorter page).
    m_w.grid->setCurrentRow(next.row);
    // Called directly after the refill, so the account button and an open card follow the
    // reselected deal.
    sgDealsSelectCell(next.row);
}

void DealsPageController::showTotals()
{
    m_w.sum->setText(m_model->totals().sum);
    m_w.volume->setText(m_model->totals().volume);
}

void DealsPageController::ClearDeals()
{
    m_filling = true;
    m_model->clearRows();
    m_filling = false;
    m_w.card->clear();
}

void DealsPageController::reload()
{
    // The protocol button's visibility is worked out again on each reload. Once the exchange is
    // found not to support the operation, it stays hidden.
    m_w.protocol->setVisible(m_protocolSupported && mayReadResultsProtocol(m_ctx.iCurRole));
    if (GetDealsUnits())
        GetDealsList();
}

// --- paging, search and filters ---

bool DealsPageController::gridHasRows() const
{
    return model()->hasDeals();
}

void DealsPageController::syncSortColumn()
{
    // The combo's index, not its item data, selects the header column.
    model()->setSortColumn(DealPageModel::sortColumnOf(m_w.order->currentIndex()));
}

void DealsPageController::pageSizeChosen()
{
    const int count = chosenPageSize();
    // Set only for a positive choice; otherwise the current page size stays.
    if (count > 0)
        m_model->setPageSize(count); // one page size for every paged list of the window
    syncSortColumn();
    resetToFirstPage();
    reload();
}

void DealsPageController::cbDealFilterChange()
{
    resetToFirstPage();
    emptySearchRow();
    // The search row is emptied before the search is applied, so the new filter starts without old
    // search values.
    applySearch();
}

void DealsPageController::cbDealsUnitChange()
{
    const int count = chosenPageSize();
    if (count > 0)
        m_model->setPageSize(count);
    resetToFirstPage();
    // The unit list was just chosen from, so only the deals are read and the unit refresh of
    // reload is skipped.
    GetDealsList();
}

void DealsPageController::searchTaken(const QStringList &values)
{
    m_model->setSearch(values);
}

void DealsPageController::runSearch()
{
    reload();
}

void DealsPageController::headerPressed(int column)
{
    // Only header columns 0..9 sort, and only when the order combo has an item at that index. The
    // press then acts like choosing that order item.
    if (column < 0 || column > 9 || column >= m_w.order->count())
        return;
    m_w.order->setCurrentIndex(column);
    pageSizeChosen();
}

// --- the deal and its card ---

void DealsPageController::sgDealsSelectCell(int row)
{
    if (m_filling)
        return;
    const DealRowState state = model()->rowState(row);
    // Empty rows carry -1, so they and rows without a positive id leave both the account button
    // and the card unchanged.
    if (state.iDeal <= 0)
        return;
    // The account button's state is updated even while the card is closed. It is enabled for the
    // firm's own deals (SELF_DEAL 1) and for roles 3, 4 and 10.
    m_w.accountList->setEnabled(state.bSelfDeal == 1 || staff(m_ctx.iCurRole) || m_ctx.iCurRole == 10);
    if (!cardOpen())
        return;
    const QString code = m_w.displayCurrency->currentIndex() > 0
                             ? QString::number(m_w.displayCurrency->currentData().toInt())
                             : QString();
    TradeCall c;
    {
        // The timer is paused only for the call and resumes when the scope ends.
        const pagekit::TimerPause pause(m_hooks.serverInfoTimer);
        c = m_service->GetGoodByDeal(state.iDeal, code);
    }
    if (!answered(c))
        return;
    DealCardInput in;
    in.displayCurrency = displayCurrency();
    in.templateCaptions = m_state.FCaptions;
    in.showParties = staff(m_ctx.iCurRole) || m_ctx.iCurRole == 10;
    const DealCardData d = DealCardData::build(m_state.lists, wire::readOneList(c.Response), in);
    // The shippers are kept for the shippers dialog, which shows those of the card's last read
    // deal.
    m_shippersDeal = d.shippers;
    m_w.card->fill(d);
}

void DealsPageController::setCardOpen(bool open, int width)
{
    pagekit::setSidePanelWidth(m_w.cardPanel, open ? width : 0);
    m_w.infoDeal->setText(open ? dealtext::btnInfoDealHide() : dealtext::btnInfoDeal());
    // Opening the card reads the current row's deal at once.
    if (open)
        sgDealsSelectCell(m_w.grid->currentRow());
}

void DealsPageController::btnInfoDealClick()
{
    // The button opens the card at half the grid's width, while the card's hide button uses half
    // the grid panel's width.
    setCardOpen(!cardOpen(), m_w.grid->width() / 2);
}

void DealsPageController::RzPanel3Click()
{
    setCardOpen(!cardOpen(), m_w.gridPanel->width() / 2);
}

void DealsPageController::btnDealShippersClick()
{
    ShippersView dialog(m_w.list.page->window(), 1, m_shippersDeal);
    dialog.exec();
}

// --- cancelling a deal ---

void DealsPageController::btnDelDealClick()
{
    const DealRowState state = model()->rowState(m_w.grid->currentRow());
    if (state.iDeal <= 0)
        return;
    QWidget *window = m_w.list.page->window();
    // Two questions follow each other. Answering No to the second sends START_CUR_SIGN 2, so the
    // lot returns at the price it reached.
    if (ask(window, dealtext::askDelDeal()) != QMessageBox::Yes)
        return;
    const bool atStart = ask(window, dealtext::askStartPrice()) == QMessageBox::Yes;
    const TradeCall c = m_service->DelDeal(state.iDeal, atStart);
    if (!c.called)
        return;
    // ErrMsg goes to the status line on success too. A refusal is repeated in a message box.
    m_reporter.ShowStatus(c.ErrMsg);
    if (!c.result) {
        MessageBox::information(window, c.ErrMsg);
        return;
    }
    // After a cancellation the units are read again as well, because the last deal of a unit may
    // be gone.
    reload();
}

// --- deal information documents ---

QVector<int> DealsPageController::documentRows() const
{
    QVector<int> rows;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const DealRowState state = model()->rowState(row);
        // Another firm's deal is left out without a word.
        if (state.iDeal > 0 && (state.bSelfDeal == 1 || staff(m_ctx.iCurRole)))
            rows.append(row);
    }
    return rows;
}

bool DealsPageController::writeDocument(int row, const QString &folder, QStringList *written)
{
    const DealRowState state = model()->rowState(row);
    QWidget *window = m_w.list.page->window();
    // The three parts are read in this order and stored by position as firms, traders and cargo.
    // The first refusal or failed call stops the document.
    const char *const parts[] = {"GetFirmsParamsByDeal", "GetTradersParamsByDeal", "GetCargoParamsByDeal"};
    QStringList answers;
    for (const char *op : parts) {
        const TradeCall c = m_service->documentPart(QLatin1String(op), state.iDeal);
        if (!c.called)
            return false;
        if (!c.result) {
            m_reporter.ShowStatus(c.ErrMsg);
            MessageBox::information(window, dealtext::lotPrefix() + model()->cell(row, DealListModel::ColLot)
                                                + u'\n' + c.ErrMsg);
            return false;
        }
        answers << c.Response;
    }
    const TradeCall deal = m_service->documentPart(QStringLiteral("GetDealParamsByID"), state.iDeal);
    if (!deal.called)
        return false;
    if (!deal.result) {
        m_reporter.ShowStatus(deal.ErrMsg);
        MessageBox::information(window, deal.ErrMsg);
        return false;
    }
    DealDocumentInput in;
    in.firms = answers.at(0);
    in.traders = answers.at(1);
    in.cargo = answers.at(2);
    in.deal = deal.Response;
    in.sectionCaption = m_state.gridCaption(QStringLiteral("grdSectionDealList"));
    in.locationCaption = m_state.gridCaption(QStringLiteral("grdLocationDealList"));
    in.sessionId = m_ctx.iSessionID;
    in.today = m_hooks.today ? m_hooks.today() : QDate::currentDate();
    const DealDocumentLayout doc = DealDocument::layout(m_state.lists, in);
    QString error;
    QString path;
    // If the folder cannot be created, path and error both stay empty, and the message shown below
    // is the folder itself.
    if (QDir().mkpath(folder)) {
        path = DealDocument::freePath(folder, doc.fileName);
        // An empty freePath means no free file name is left, which is reported with the
        // too-many-documents text.
        if (path.isEmpty())
            error = dealtext::documentsTooMany(QDir::toNativeSeparators(QDir(folder).filePath(doc.fileName)));
    }
    if (path.isEmpty() || !DealDocument::write(doc, path, &error)) {
        const QString text = error.isEmpty() ? QDir::toNativeSeparators(folder) : error;
        m_reporter.ShowStatus(text);
        MessageBox::warning(window, text);
        return false;
    }
    // Only documents actually written are collected. They drive the success message and the
    // opening below.
    written->append(path);
    return true;
}

void DealsPageController::btnDealAccountListClick()
{
    QWidget *window = m_w.list.page->window();
    QVector<int> rows = documentRows();
    // Nothing to write: one message, no questions first.
    if (rows.isEmpty()) {
        MessageBox::information(window, dealtext::documentsNoDeals());
        return;
    }
    // "All" is asked only when the answer changes what is written.
    const int current = m_w.grid->currentRow();
    // The "all deals" question is skipped when only the current row qualifies. On No, only the
    // current deal is written if it qualifies; otherwise nothing is. Example: rows {0, 2} with
    // current row 1 and the answer No ends here.
    if (rows != QVector<int>{current} && ask(window, dealtext::askAllDeals()) != QMessageBox::Yes) {
        if (!rows.contains(current))
            return;
        rows = {current};
    }
    const bool open =
        ask(window, rows.size() > 1 ? dealtext::askOpenAfterMany() : dealtext::askOpenAfter()) == QMessageBox::Yes;
    const QDate today = m_hooks.today ? m_hooks.today() : QDate::currentDate();
    QString documents = m_hooks.documentsFolder ? m_hooks.documentsFolder() : QString();
    if (documents.isEmpty())
        documents = QDir::homePath(); // a relative folder would land wherever the program was started
    // The documents go into a dated subfolder of the documents folder.
    const QString folder = DealDocument::folder(documents, today);
    QStringList written;
    {
        const pagekit::TimerPause pause(m_hooks.serverInfoTimer);
        for (const int row : qAsConst(rows)) {
            // The first failure stops the run. Documents already written are still reported and
            // opened.
            if (!writeDocument(row, folder, &written))
                break;
        }
    }
    if (written.isEmpty()) {
        // A question box with only Ok serves as a critical notice.
        MessageBox::question(window, dealtext::documentsNone(), MessageBox::defaultTitle(), QMessageBox::Ok,
                             QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    QString notOpened;
    // Files are opened only when the user agreed and an open hook is set. The first file that
    // fails to open ends the opening.
    if (open && m_hooks.openFile) {
        // Without a program for the type the next file fares no better.
        for (const QString &path : qAsConst(written)) {
            if (!m_hooks.openFile(path)) {
                notOpened = path;
                break;
            }
        }
    }
    const QString saved = dealtext::documentsSaved() + u'"' + QDir::toNativeSeparators(folder) + u'"';
    if (notOpened.isEmpty())
        MessageBox::information(window, saved);
    else
        MessageBox::warning(window, saved + QStringLiteral("\n\n")
                                        + dealtext::documentNotOpened(QDir::toNativeSeparators(notOpened)));
}

void DealsPageController::btnResultsProtocolClick()
{
    ProtocolReading reading;
    {
        const pagekit::TimerPause pause(m_hooks.serverInfoTimer);
        // The timer stays paused for the whole protocol reading.
        reading = readResultsProtocol(*m_service);
    }
    QWidget *window = m_w.list.page->window();
    switch (reading.outcome) {
    case ProtocolReading::Unsupported:
        // An exchange without the operation: the page as it always was.
        m_protocolSupported = false;
        // The button stays hidden for good because reload checks m_protocolSupported.
        m_w.protocol->hide();
        return;
    case ProtocolReading::Refused:
    case ProtocolReading::Failed:
        m_reporter.ShowStatus(reading.error);
        MessageBox::information(window, reading.error);
        return;
    case ProtocolReading::Read:
        break;
    }
    // A copy is captured by the save callback, which returns a result text to the dialog.
    const report::ResultsProtocol protocol = reading.protocol;
    ResultsProtocolDialog dialog(
        protocol,
        [this, protocol] {
            const QString folder = m_hooks.documentsFolder ? m_hooks.documentsFolder() : QString();
            // Unlike the deal documents, the protocol has no home-folder fallback.
            if (folder.isEmpty())
                return QStringLiteral("Не найдена папка документов");
            const QString path = resultsProtocolPath(folder, protocol.sessionId);
            QString error;
            if (!report::writeResultsProtocol(protocol, path, &error))
                return QStringLiteral("Протокол не сохранён: %1").arg(error);
            m_reporter.ShowStatus(QStringLiteral("Протокол торгов сохранён: %1").arg(path));
            if (m_hooks.openFile)
                m_hooks.openFile(path);
            return QStringLiteral("Сохранён: %1").arg(QDir::toNativeSeparators(path));
        },
        window);
    // The dialog takes nine tenths of the window's size.
    dialog.resize(window->size() * 9 / 10);
    // A runDialog hook, when set, replaces the modal exec.
    if (m_hooks.runDialog)
        m_hooks.runDialog(dialog);
    else
        dialog.exec();
}

} // namespace terminal
