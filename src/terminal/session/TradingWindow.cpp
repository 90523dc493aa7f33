/*
 * Hosts the trading terminal's frameless main window and ties the session subsystems to it. The
 * constructor builds the header, the auctioneer panel, the tab pages and the status line, binds
 * their controls into one ControlTable, creates the loaders and controllers, and wires seven
 * timers, a push-channel waiter with a single-shot gather timer, and the desktop alerts. The
 * window also serves as the StartupView and AuctioneerView those flows call back into; their
 * decisions come back as WindowPatch, combo or TimerAction values that applyPatch,
 * applyComboContents and applyTimers carry out. SessionContext and TradingState hold the shared
 * state that the timer handlers read and update at every tick.
 */
#include "TradingWindow.h"

#include "AlertSettingsDialog.h"
#include "DesktopAlerts.h"

#include "app/Roles.h"
#include "trading/ChangeWaiter.h"

#include "AuctioneerActions.h"
#include "AuctioneerController.h"
#include "PeriodState.h"
#include "ReferenceData.h"
#include "SessionChoice.h"
#include "SessionTexts.h"
#include "TradingHeader.h"
#include "AuctioneerPanel.h"
#include "SessionDialog.h"
#include "ViewRules.h"
#include "app/Clock.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/FileVersion.h"
#include "common/ui/Captions.h"
#include "common/ui/ControlBinding.h"
#include "common/ui/KeyFilter.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "comms/DepositView.h"
#include "comms/MessagesView.h"
#include "comms/TradersList.h"
#include "WireText.h"
#include "deals/DealService.h"
#include "deals/DealsPageController.h"
#include "market/AddressPageController.h"
#include "market/LotPageController.h"
#include "app/IniFile.h"
#include "market/LotAlerts.h"
#include "market/LotListModel.h"
#include "market/LotListRequest.h"
#include "market/LotPanelControls.h"
#include "demands/CorrectionPanel.h"
#include "market/BidPanel.h"
#include "market/DeliveryBases.h"
#include "market/LotComparison.h"
#include "pages/DealsPage.h"
#include "pages/Demands3Page.h"
#include "pages/AddressLotsPage.h"
#include "pages/DemandsPage.h"
#include "pages/FrameHostPage.h"
#include "pages/TradersPage.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace terminal {

namespace {

// Nested layouts are invalidated first, so the cached sizes of every sub-layout are dropped along
// with those of this one.
void invalidateLayouts(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *sub = layout->itemAt(i)->layout())
            invalidateLayouts(sub);
    }
    layout->invalidate();
}

// Every layout of the page and of the widgets in it.
void invalidatePage(QWidget *page)
{
    // A child widget's layout is not an item of the page's layout tree, so each widget that
    // findChildren finds, at any depth, is handled on its own.
    for (QWidget *w : page->findChildren<QWidget *>())
        if (QLayout *l = w->layout())
            invalidateLayouts(l);
    if (QLayout *l = page->layout())
        invalidateLayouts(l);
}

} // namespace

namespace {

// Picker times always get two-digit hours: 9:05:00 is written "09:05:00".
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

QTimer *makeTimer(QObject *owner, const char *name, int intervalMs)
{
    // The owner parents and deletes the timer; it is created stopped.
    auto *t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}

void enableTimer(QTimer *t)
{
    // Starting a running QTimer restarts its interval, so this leaves a running timer alone and
    // repeated calls never push its next tick back.
    if (!t->isActive())
        t->start();
}

AskAnswer toAnswer(QMessageBox::StandardButton b)
{
    // Yes and Cancel map across; every other button counts as No.
    switch (b) {
    case QMessageBox::Yes:
        return AskAnswer::Yes;
    case QMessageBox::Cancel:
        return AskAnswer::Cancel;
    default:
        return AskAnswer::No;
    }
}

} // namespace

TradingWindow::TradingWindow(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_ctx(ctx),
      m_gateway(gateway),
      m_reporter(reporter),
      m_loader(std::make_unique<ReferenceDataLoader>(gateway, ctx, m_state)),
      m_choice(std::make_unique<SessionChoice>(gateway, reporter, ctx))
{
    setObjectName(QStringLiteral("TradingWindow"));
    setWindowTitle(QStringLiteral("Торговый терминал"));
    captions::markWindow(this);
    setAccessibleName(windowTitle());
    // The trading window sets the program's font: small and dense, as traders know
    // it; styled grids, groups and tabs take the application's font, not the window's.
    QFont appFont = QApplication::font();
    appFont.setPixelSize(11);
    QApplication::setFont(appFont);
    setMinimumSize(1000, 600);
    resize(1000, 600);

    // The pages and panels must exist before the reporter, the auctioneer controller and the page
    // controllers are bound to them below.
    buildUi();

    connect(&m_reporter, &ErrorReporter::statusShown, this, &TradingWindow::ShowStatus);
    connect(&m_reporter, &ErrorReporter::boxShown, this, [this](const QString &text) { MessageBox::information(this, text); });
    // A reporter that stops polling stops every timer, the period poll and the waiter included.
    connect(&m_reporter, &ErrorReporter::pollingStopped, this, [this] { StopTimers(true); });

    bindAuctioneerPanel();

    // The seven timers, as the form creates them.
    m_curTimer = makeTimer(this, "CurTimer", 1000);
    // Intervals in milliseconds: clock and demand countdown 1 s, list refresh 15 s, clock sync 5
    // min, deal creation 3 s; FormCreate later cuts the sync and refresh to 1 s for their first
    // ticks.
    m_serverInfoTimer = makeTimer(this, "ServerInfoTimer", 15000);
    m_synchroTimer = makeTimer(this, "SynchroTimer", 300000);
    m_periodStateTimer = makeTimer(this, "TimerGetPeriodState", kPeriodPollMs);
    m_updateTimeDemandTimer = makeTimer(this, "UpdateTimeDemandTimer", 1000);
    m_btnBuyEnableTimer = makeTimer(this, "TimerBtnBuyEnable", 1000);
    m_createDealsTimer = makeTimer(this, "tmCreateDeals", 3000);
    connect(m_curTimer, &QTimer::timeout, this, &TradingWindow::CurTimerTimer);
    connect(m_serverInfoTimer, &QTimer::timeout, this, &TradingWindow::ServerInfoTimerTimer);
    connect(m_synchroTimer, &QTimer::timeout, this, &TradingWindow::SynchroTimerTimer);
    connect(m_periodStateTimer, &QTimer::timeout, this, &TradingWindow::TimerGetPeriodStateTimer);
    connect(m_updateTimeDemandTimer, &QTimer::timeout, this, &TradingWindow::UpdateTimeDemandTimerTimer);
    connect(m_btnBuyEnableTimer, &QTimer::timeout, this, &TradingWindow::TimerBtnBuyEnableTimer);
    connect(m_createDealsTimer, &QTimer::timeout, this, &TradingWindow::tmCreateDealsTimer);
    m_demands->bind(m_ctx, m_gateway, m_reporter, m_state, m_serverInfoTimer);
    // While the bid buttons are held the enable timer runs, and its handler releases them at the
    // first tick with the gateway idle.
    connect(m_demands->buyPanel(), &BidPanel::buttonsHeld, m_btnBuyEnableTimer, qOverload<>(&QTimer::start));
    // Corrections go to the period the auctioneer panel has chosen.
    const auto chosenPeriod = [this] { return m_macler->cbPeriods->currentIndex(); };
    m_demands->editPanel()->setPeriodChoice(chosenPeriod);
    m_demands3->per3Panel()->setPeriodChoice(chosenPeriod);
    m_adress->bind(m_ctx, m_gateway, m_reporter, m_state, m_serverInfoTimer);
    // A list's content filter changes what the view rules decide on.
    for (ListPageController *lots : {static_cast<ListPageController *>(m_demands->lots()),
                                     static_cast<ListPageController *>(m_adress->lots())})
        connect(lots, &ListPageController::contentFilterApplied, this,
                [this] { SetViewByRolePeriod(m_ctx.iCurRole, m_ctx.iCurPeriod, false); });
    // The lot and address lists show when either was read last.
    connect(m_demands->lots(), &ListPageController::refreshed, m_adress->lots(), &ListPageController::showRefreshTime);
    connect(m_adress->lots(), &ListPageController::refreshed, m_demands->lots(), &ListPageController::showRefreshTime);
    DealWindowHooks dealHooks;
    dealHooks.serverInfoTimer = m_serverInfoTimer;
    // The deals page gets its documents folder and today's date through these hooks and asks for
    // them when it needs them.
    dealHooks.documentsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    dealHooks.today = [] { return Clock::today(); };
    m_deals->bind(m_ctx, m_gateway, m_reporter, m_state, dealHooks);
    connect(m_macler->btnDelDeal, &QAbstractButton::clicked, this, [this] { m_deals->deals()->btnDelDealClick(); });
    m_demands3->bind(m_ctx, m_gateway, m_reporter, m_state, m_serverInfoTimer);
    // Four timers run from construction; the period poll and the deal creation wait for
    // StartTimers or a timer decision.
    m_curTimer->start();
    m_serverInfoTimer->start();
    m_synchroTimer->start();
    m_updateTimeDemandTimer->start();

    m_waiter = new ChangeWaiter(m_ctx, [this] { return m_gateway.GetServ(); }, this);
    m_changeTimer = new QTimer(this);
    m_changeTimer->setObjectName(QStringLiteral("tmChanges"));
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(150); // a burst of bids is one refresh
    connect(m_waiter, &ChangeWaiter::changed, this, [this](const QStringList &kinds, const QSet<int> &lots) {
        // Kinds from several pushes within one gather interval are merged without repeats, and
        // refreshChanged takes them all at once.
        for (const QString &k : kinds)
            if (!m_changedKinds.contains(k))
                m_changedKinds << k;
        if (kinds.contains(QLatin1String("lots"))) {
            // A lots push naming no lot means any lot may have changed: the flag stays set until
            // refreshChanged, which then drops the collected ids.
            m_changedLotsUnnamed = m_changedLotsUnnamed || lots.isEmpty();
            m_changedLots.unite(lots);
        }
        // The first push of a burst starts the single-shot gather timer; later pushes inside its
        // interval do not restart it.
        if (!m_changeTimer->isActive())
            m_changeTimer->start();
        // holdUntilRead pairs with the read() in refreshChanged's scope guard, which asks the
        // waiter again once the changes are taken up.
        m_waiter->holdUntilRead();
    });
    connect(m_changeTimer, &QTimer::timeout, this, &TradingWindow::refreshChanged);
    // Rows pushed with a change: the lot page is current without a reload (while the
    // polls run: stopped polls stop the pushes too).
    connect(m_waiter, &ChangeWaiter::rowsChanged, this, [this](const QString &records) {
        // Pushed rows go in only while the list poll runs, the lists are loaded (stage 4 or more)
        // and the lot page is the one shown.
        if (m_serverInfoTimer->isActive() && m_ctx.iLoadStage >= 4 && m_pages->currentIndex() == PageDemands)
            m_demands->lots()->applyRows(records);
    });
    connect(m_waiter, &ChangeWaiter::activeChanged, this, &TradingWindow::followPushChannel);
    // A wait that ends with nothing new vouches for the lists as they are.
    connect(m_waiter, &ChangeWaiter::unchanged, this, [this] {
        // The same conditions as for pushed rows: a stopped poll or unloaded lists leave the
        // refresh time as it is.
        if (m_serverInfoTimer->isActive() && m_ctx.iLoadStage >= 4)
            for (ListPageController *lots : {static_cast<ListPageController *>(m_demands->lots()),
                                             static_cast<ListPageController *>(m_adress->lots())})
                lots->showRefreshTime(m_state.exchangeTimeText());
    });

    m_alerts = std::make_unique<LotAlerts>();
    m_desktopAlerts = new DesktopAlerts(this);
    connect(m_desktopAlerts, &DesktopAlerts::activated, this, [this](int lotId, int dealId) {
        // A positive deal id opens the deals page; otherwise the alert's lot is looked up on the
        // lot page.
        if (dealId > 0)
            showDeals();
        else
            showLot(lotId);
    });
    connect(m_desktopAlerts, &DesktopAlerts::settingsWanted, this, &TradingWindow::editAlertSettings);
    connect(m_desktopAlerts, &DesktopAlerts::statusText, this, &TradingWindow::ShowStatus);
    // Every refresh of the lot list checks the lot alerts and then tells the waiter which lots are
    // now on screen.
    connect(m_demands->lots(), &ListPageController::refreshed, this, &TradingWindow::checkLotAlerts);
    connect(m_demands->lots(), &ListPageController::refreshed, this, &TradingWindow::followShownLots);

    m_numberKeys = new KeyFilter(KeyFilter::Kind::Number, this);
    m_dateKeys = new KeyFilter(KeyFilter::Kind::NoKeys, this);
    // The key filters attach only after every page control has been bound under its key.
    installKeyFilters();
}

TradingWindow::~TradingWindow()
{
    // The pages going down with the window may still report.
    disconnect(&m_reporter, nullptr, this, nullptr);
}

// --- composition ---

void TradingWindow::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new TradingHeader(this);
    root->addWidget(m_header);
    connect(m_header->btnMinimize(), &QAbstractButton::clicked, this, &TradingWindow::btnMinimizeClick);
    connect(m_header->btnClose(), &QAbstractButton::clicked, this, &TradingWindow::RzPanel2Click);

    m_macler = new AuctioneerPanel(this);
    root->addWidget(m_macler);

    // The tab widget is made without a parent; the scroll area's setWidget below takes it over.
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pageControl"));
    m_pages->setDocumentMode(true);
    m_demands = new DemandsPage;
    m_demands3 = new Demands3Page;
    m_deals = new DealsPage;
    m_traders = new TradersPage;
    m_deposit = new FrameHostPage(QStringLiteral("tsDeposit"));
    m_messages = new FrameHostPage(QStringLiteral("tsMessages"));
    m_adress = new AddressLotsPage;
    m_pages->addTab(m_demands, QStringLiteral(" Заявки "));
    m_pages->addTab(m_demands3, QStringLiteral(" Заявки - 3 период "));
    m_pages->addTab(m_deals, QStringLiteral(" Сделки "));
    m_pages->addTab(m_traders, QStringLiteral(" Трейдеры "));
    m_pages->addTab(m_deposit, QStringLiteral("Задаток"));
    m_pages->addTab(m_messages, QStringLiteral("Сообщения"));
    m_pages->addTab(m_adress, QStringLiteral("Адресные заявки"));
    m_pages->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 12px; }"));
    connect(m_pages, &QTabWidget::currentChanged, this, &TradingWindow::pageControlChange);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbPages"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // With a resizable widget the scroll area stretches the pages to fit, and a window narrower
    // than the widest page scrolls instead of squeezing it.
    m_scroll->setWidget(m_pages);
    root->addWidget(m_scroll, 1);

    auto *statusPanel = new QWidget(this);
    statusPanel->setObjectName(QStringLiteral("panStatus"));
    statusPanel->setAutoFillBackground(true);
    QPalette pal = statusPanel->palette();
    pal.setColor(QPalette::Window, QColor(0xb4, 0xb4, 0xb4));
    statusPanel->setPalette(pal);
    auto *status = new QHBoxLayout(statusPanel);
    status->setContentsMargins(6, 3, 6, 3);
    auto *caption = new QLabel(QStringLiteral("Строка состояния"), statusPanel);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    status->addWidget(caption);
    m_status = new QLabel(statusPanel);
    m_status->setObjectName(QStringLiteral("lblCurrentState"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setStyleSheet(QStringLiteral("QLabel { background: #ececec; padding: 1px 4px; }"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(m_status, 1);
    root->addWidget(statusPanel);

    // The header, the panel and then the pages add their controls, so every later patch finds them
    // under their keys.
    m_header->bind(m_controls);
    m_macler->bind(m_controls);
    bindPageControls();

    // Side-panel toggles of this window.
    auto onClick = [this](WindowControl key, void (TradingWindow::*slot)()) {
        // Each widget under these keys is taken as a button with an unchecked cast, so only
        // buttons may be bound there.
        for (QWidget *w : m_controls.widgets(key))
            connect(static_cast<QAbstractButton *>(w), &QAbstractButton::clicked, this, slot);
    };
    onClick(WindowControl::ClientsListButton, &TradingWindow::btnClientsListClick);
    onClick(WindowControl::ClientsListClose, &TradingWindow::RzPanel4Click);
    onClick(WindowControl::AddressCardClose, &TradingWindow::RzPanel5Click);
}

// --- what the auctioneer's flows ask of the window ---

AuctioneerInput TradingWindow::input()
{
    const AuctioneerPanel *p = m_macler;
    AuctioneerInput in;
    in.periodIndex = p->cbPeriods->currentIndex();
    for (int i = 0; i < p->cbPeriods->count(); ++i)
        in.periodNames << p->cbPeriods->itemText(i);
    in.tradeTime = p->dtTradeTime->time().toString(kTimeFormat);
    in.lengthTime = p->dtpLengthPerodTime->time().toString(kTimeFormat);
    in.remaindTime = m_state.remainingTime;
    in.priceStep = p->sePriceStep->value();
    in.specDepositChecked = p->RzChSpecAdmissionDeposit->isChecked();
    return in;
}

AskAnswer TradingWindow::ask(const QString &text, const QString &title, AskButtons buttons)
{
    // Three-way asks get Yes, No and Cancel, the others Yes and No; No is the default button in
    // both cases.
    const auto set = buttons == AskButtons::YesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                        : QMessageBox::Yes | QMessageBox::No;
    return toAnswer(MessageBox::question(this, text, title, set, QMessageBox::No));
}

void TradingWindow::infoBox(const QString &text)
{
    MessageBox::information(this, text);
}

void TradingWindow::errorBox(const QString &text)
{
    MessageBox::warning(this, text);
}

void TradingWindow::apply(const WindowPatch &patch)
{
    applyPatch(patch);
}

void TradingWindow::timers(TimerAction action)
{
    applyTimers(action);
}

void TradingWindow::refreshPeriodState(bool rebuildView, int periodOverride)
{
    // The period state is always read; the view is rebuilt only on request.
    GetCurPeriodState();
    // A negative override keeps the context's period; an override of 3 draws the view for period 3
    // while iCurPeriod stays as read.
    if (rebuildView)
        SetViewByRolePeriod(m_ctx.iCurRole, periodOverride >= 0 ? periodOverride : m_ctx.iCurPeriod, true);
}

void TradingWindow::reloadDeals()
{
    m_deals->reloadList();
}

void TradingWindow::busyCursor(bool busy)
{
    // Qt stacks override cursors, so each busyCursor(true) needs its own busyCursor(false) to
    // restore the cursor.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// The pages' controls the session logic decides about: each page and frame adds its
// own typed members (the frames once they exist).
void TradingWindow::bindPageControls()
{
    m_demands->bindControls(m_controls);
    m_demands3->bindControls(m_controls);
    m_deals->bindControls(m_controls);
    m_adress->bindControls(m_controls);
    // The frames do not exist before CreateFrames, which calls this again once it has made them.
    if (m_depositFrame)
        m_depositFrame->bindControls(m_controls);
    if (m_compareFrame)
        m_compareFrame->bindControls(m_controls);
    if (m_basisesFrame)
        m_basisesFrame->bindControls(m_controls);
}

void TradingWindow::bindAuctioneerPanel()
{
    AuctioneerPanel *p = m_macler;
    // The controller gets the window as its AuctioneerView, so its flows call back into input,
    // ask, apply and timers here.
    m_auctioneer = std::make_unique<AuctioneerController>(m_gateway, m_reporter, m_ctx, static_cast<AuctioneerView &>(*this));

    AuctioneerController *a = m_auctioneer.get();
    connect(p->btnStartPeriod, &QAbstractButton::clicked, this, [a] { a->btnStartPeriodClick(PeriodButton::Start); });
    connect(p->btnPausePeriod, &QAbstractButton::clicked, this, [a] { a->btnStartPeriodClick(PeriodButton::Pause); });
    connect(p->btnStopPeriod, &QAbstractButton::clicked, this, [a] { a->btnStartPeriodClick(PeriodButton::Stop); });
    connect(p->btnSetPeriod, &QAbstractButton::clicked, this, [a] { a->btnSetPeriodClick(); });
    connect(p->btnSetTradeTime, &QAbstractButton::clicked, this, [a] { a->btnSetTradeTimeClick(); });
    connect(p->btnSetPriceStep, &QAbstractButton::clicked, this, [this, a, p] {
        // The step reaches the trading state only when the controller reports success; a refused
        // or failed change leaves the old step.
        if (a->btnSetPriceStepClick())
            m_state.priceStep = p->sePriceStep->value();
    });
    connect(p->btnFixDeals, &QAbstractButton::clicked, this, [a] { a->btnFixDealsClick(); });
    connect(p->pnSuspend, &QAbstractButton::clicked, this, [a] { a->pnSuspendClick(); });
    connect(p->pnActSession, &QAbstractButton::clicked, this, [a] { a->pnActSessionClick(); });
    connect(p->pnCloseSession, &QAbstractButton::clicked, this, [a] { a->pnCloseSessionClick(); });
    // A period chosen by the user runs as an edit, unlike the loader's selection, which runs with
    // fromLoader set.
    connect(p->cbPeriods, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { runPeriodsChange(false); });
    // Any change of the length picker counts as an edit, including one made by code rather than by
    // the user.
    connect(p->dtpLengthPerodTime, &QTimeEdit::timeChanged, this, [this] { m_ctx.bPeriodEdited = true; });
}

ListPage *TradingWindow::page(int index) const
{
    // Every tab added in buildUi is taken as a ListPage; the index must be that of an existing
    // tab.
    return static_cast<ListPage *>(m_pages->widget(index));
}

void TradingWindow::applyPatch(const WindowPatch &patch)
{
    m_controls.apply(patch);
    // The header's texts are state: the countdown goes on from them.
    if (patch.captions.contains(WindowControl::RemainingTime))
        m_state.remainingTime = patch.captions.value(WindowControl::RemainingTime);
    if (patch.captions.contains(WindowControl::PeriodState))
        m_state.periodStateText = patch.captions.value(WindowControl::PeriodState);
}

void TradingWindow::applyComboContents(const WindowCombos &combos)
{
    m_controls.fill(combos);
    // Loading the periods also runs the change handler for the item that has just become current,
    // as the loader's own selection.
    if (combos.contains(WindowControl::Periods))
        runPeriodsChange(true);
}

void TradingWindow::runPeriodsChange(bool fromLoader)
{
    // The period loader runs the change handler before it counts the periods as
    // loaded: that selection is no edit of the auctioneer's.
    const int loadStage = m_ctx.iLoadStage;
    // At load stage 4, for example, the handler runs with stage 2 and stage 4 is restored
    // afterwards; a stage already below 2 is kept.
    if (fromLoader)
        m_ctx.iLoadStage = qMin(loadStage, 2);
    QComboBox *periods = m_macler->cbPeriods;
    // The second argument tells the handler whether the current item has text, which is false for
    // an empty combo.
    applyPatch(cbPeriodsChange(m_ctx, periods->currentIndex(), !periods->currentText().isEmpty()));
    m_ctx.iLoadStage = loadStage;
}

void TradingWindow::applyTimers(TimerAction action)
{
    switch (action) {
    case TimerAction::None:
        break;
    case TimerAction::StartTimers:
        StartTimers();
        break;
    case TimerAction::StopTimers:
        StopTimers(false);
        break;
    case TimerAction::StopTimersPollStage:
        StopTimers(false);
        // The partial stop keeps the period poll running anyway; this only starts it when it has
        // been stopped.
        enableTimer(m_periodStateTimer);
        break;
    case TimerAction::StopAllTimers:
        StopTimers(true);
        break;
    }
}

void TradingWindow::ShowStatus(const QString &text)
{
    m_status->setText(text);
    // The time shown is kept so clearStaleStatus can tell how old the text is.
    m_statusShownAt = Clock::now();
}

// The refresh tick empties the status line, but not before its text could be read: an
// answer such as "Заявка … принята" stays at least this long.
void TradingWindow::clearStaleStatus()
{
    constexpr qint64 kStatusHoldMs = 10000;
    // A text shown at 12:00:00 survives a tick at 12:00:09 and is cleared by the first tick at
    // 12:00:10 or later; an empty line is never rewritten.
    if (!m_status->text().isEmpty() && m_statusShownAt.msecsTo(Clock::now()) >= kStatusHoldMs)
        ShowStatus(QString());
}

void TradingWindow::installKeyFilters()
{
    // Binding first makes sure the table holds every page control before the filters attach;
    // frames made later get no filters from this call.
    bindPageControls();
    for (QWidget *w : m_controls.widgets(WindowControl::NumberEdit))
        m_numberKeys->attach(w);
    for (QWidget *w : m_controls.widgets(WindowControl::DateEdit))
        m_dateKeys->attach(w);
}

// --- set-up ---

bool TradingWindow::FormCreate()
{
    // The keyboard layout is the user's own choice on this platform; the window does not switch it.
    m_ctx.dServerTime = 0;
    // The clock offsets start at zero and the price step at -1 before any reading.
    m_ctx.dServerTimeShift = 0;
    m_ctx.dPriceStep = -1;
    // Both one-second intervals bring the first sync and refresh soon; SynchroTimerTimer then sets
    // 5 minutes, and ServerInfoTimerTimer's branch for short intervals sets the list interval.
    m_synchroTimer->setInterval(1000);
    m_serverInfoTimer->setInterval(1000);
    // Without delivery conditions the service is marked stopped, so any timer tick that still runs
    // stops every timer at once.
    if (!m_loader->GetDeliveryConditions()) {
        m_ctx.bServiceStopped = true;
        StopTimers(true);
        MessageBox::information(this, sessiontext::deliveryConditionsFailed());
        return false;
    }
    return true;
}

StartupResult TradingWindow::RunStartUp()
{
    // The steps object lives only for this call and holds references, so the window, loader and
    // choice it gets must outlive it, which as members they do.
    StartupSteps steps(m_gateway, m_reporter, m_ctx, m_state, *m_choice, *m_loader, static_cast<StartupView &>(*this));
    return steps.run();
}

// --- what the start-up asks of the window ---

bool TradingWindow::showSessionChooser()
{
    SessionDialog chooser(*m_choice);
    // exec blocks in its own event loop until the chooser closes; only an accept counts as a
    // choice.
    return chooser.exec() == QDialog::Accepted;
}

void TradingWindow::fatal(const QString &text)
{
    ShowFatalMessage(text);
}

void TradingWindow::resetInterface()
{
    m_gateway.ResetInterface();
}

void TradingWindow::applyCombos(const WindowCombos &combos, const WindowPatch &patch)
{
    applyComboContents(combos);
    applyPatch(patch);
}

bool TradingWindow::getCurPeriodState()
{
    return GetCurPeriodState();
}

bool TradingWindow::finishWindow()
{
    // A failed InitializeComponents has already shown its text and stopped the timers; no frame is
    // made and the window stays hidden.
    if (!InitializeComponents())
        return false;
    CreateFrames();
    SetViewByRolePeriod(m_ctx.iCurRole, m_ctx.iCurPeriod, true);
    // The view is set before the first lot reload, and the window is shown only after that.
    m_demands->reloadList();
    showWindow();
    return true;
}

void TradingWindow::showWindow()
{
    m_windowShown = true;
    m_waiter->start(); // the session is chosen: changes may come pushed
    setWindowState(Qt::WindowMaximized);
    show();
}

void TradingWindow::setGridHeaders()
{
    // Captions keyed by grid name come from the trading state; the others are fixed texts shared
    // by several grids.
    auto key = [this](const char *k) { return m_state.gridCaption(QString::fromLatin1(k)); };
    const QString name = QStringLiteral("Наименование");
    const QString sort = QStringLiteral("Сорт");
    const QString volume = QStringLiteral("Объём");
    const QString price = QStringLiteral("Цена без НДС");
    const QString currency = QStringLiteral("Валюта");
    const QString vat = QStringLiteral("НДС");
    const QString cost = QStringLiteral("Стоимость (с учётом НДС)");
    const QString lot = QStringLiteral("Лот");
    using pagekit::setHeaderCaptions;
    // Each list gives a grid's columns in order: 15 for the sale demands, 14 for the address grid,
    // which has no time column, and 13 each for the third-period and deals grids.
    m_demands->setSaleDemandsCaptions(
                      {QStringLiteral("Сост."), lot, name, key("grdPoroda"), key("grdDiameter"), key("grdSize"), sort,
                       key("grdLocation"), volume, price, currency, vat, key("grdPcc"), cost, QStringLiteral("Время")});
    setHeaderCaptions(m_adress->sgSaleDemandsAdress(),
                      {QStringLiteral("Статус"), lot, name, key("grdPoroda"), key("grdDiameter"), key("grdSize"), sort,
                       key("grdLocation"), volume, price, currency, vat, key("grdPcc"), cost});
    setHeaderCaptions(m_demands3->sgSelfDemands(),
                      {QStringLiteral("Сост."), lot, name, key("grdPoroda"), key("grdDiameter"), key("grdSize"), sort,
                       key("grdLocation"), volume, vat, key("grdPcc"), cost, currency});
    m_deals->setDealsCaptions({lot, QStringLiteral("Код сделки"), name, key("grdPoroda"), key("grdDiameter"),
                               key("grdSize"), sort, key("grdLocation"), volume, price, currency, key("grdPcc"), cost});
    const QStringList cross{QStringLiteral("№"), volume, cost, QStringLiteral("Время")};
    setHeaderCaptions(m_demands3->sgPer3CrossDemands(), cross);
    setHeaderCaptions(m_demands->sgCrossDemands(), cross);
    setHeaderCaptions(m_traders->sgTraders(), {QStringLiteral("№"), QStringLiteral("Регистрационное имя"),
                                               QStringLiteral("Фирма"), QStringLiteral("ФИО")});

    for (QWidget *w : m_controls.widgets(WindowControl::DealsOrder)) {
        auto *order = static_cast<QComboBox *>(w);
        // Signals are blocked while the order combo is rebuilt, so clearing and refilling fire no
        // order change; item data is the order code, and code 11 is the deal number order that
        // readOwnDeals also uses.
        const QSignalBlocker block(order);
        order->clear();
        const QList<QPair<QString, int>> items{{lot, 1},
                                               {QStringLiteral("Код сделки"), 2},
                                               {name, 3},
                                               {key("grdPoroda"), 4},
                                               {key("grdDiameter"), 5},
                                               {key("grdSize"), 6},
                                               {sort, 7},
                                               {key("grdLocation"), 8},
                                               {volume, 9},
                                               {price, 10},
                                               {QStringLiteral("Номер сделки"), 11}};
        for (const auto &item : items)
            order->addItem(item.first, item.second);
        order->setCurrentIndex(0);
    }
}

bool TradingWindow::InitializeComponents()
{
    const QString step = FormatFloat(QStringLiteral("#0.##"), 0.5) + u'%';
    WindowPatch patch;
    patch.captions.insert(WindowControl::PriceStepCaption, step);
    patch.captions.insert(WindowControl::ExchangeName, QStringLiteral("Норвекс"));
    patch.captions.insert(WindowControl::ExchangeNameShade, QStringLiteral("Норвекс"));
    QLabel *version = m_header->versionLabel();
    // The version label is put back at y 50, keeping whatever x it has.
    version->move(version->x(), 50);
    patch.captions.insert(WindowControl::Version, version->text() + GetFileVersion(QCoreApplication::applicationFilePath()));
    patch.visible.insert(WindowControl::Version, true);
    for (WindowControl kind : {WindowControl::SellerCaption, WindowControl::BuyerCaption, WindowControl::ViewerCaption}) {
        // The three kind captions are pinned at y 70 the same way.
        for (QWidget *w : m_controls.widgets(kind))
            w->move(w->x(), 70);
    }
    applyPatch(patch);
    for (WindowControl label : {WindowControl::ExchangeName, WindowControl::ExchangeNameShade, WindowControl::Version,
                                WindowControl::SessionName}) {
        // The captions just set may be longer than the texts the labels were built with, so each
        // label takes its new size.
        for (QWidget *w : m_controls.widgets(label))
            w->adjustSize();
    }
    setGridHeaders();

    m_demands->sgSaleFilter()->setCurrentCell(0, 8);
    m_deals->clearList();
    m_demands->clearList();
    m_demands->sgCrossDemands()->clearContents();
    // The cross grid is emptied of content but keeps one blank row.
    m_demands->sgCrossDemands()->setRowCount(1);
    m_adress->clearList();

    // The service counts as running during the list load; a failure marks it stopped again and
    // stops every timer, as FormCreate does.
    m_ctx.bServiceStopped = false;
    const QString failure = m_loader->loadWindowLists();
    if (!failure.isEmpty()) {
        m_ctx.bServiceStopped = true;
        StopTimers(true);
        MessageBox::information(this, failure);
        return false;
    }
    return true;
}

void TradingWindow::CreateFrames()
{
    // A session of type 7 trades one sort slot only.
    if (!m_compareFrame)
        createLotFrames();
    // The frames are made once: later calls skip this block and only rebind and re-hide.
    if (!m_messageFrame) {
        m_messageFrame = new MessagesView(m_messages, m_ctx.iCurRole, m_gateway, m_ctx, m_state, m_softwareId);
        m_messages->setFrame(m_messageFrame);
        m_messages->setReload([this] { m_messageFrame->refresh(); });
        m_depositFrame = new DepositView(m_deposit, m_ctx.iSessionID, m_gateway, [this](const QString &t) { ShowStatus(t); });
        m_deposit->setFrame(m_depositFrame);
        m_deposit->setReload([this] { m_depositFrame->GetFirmsDeposit(m_state.iIsNeedControlDeposit); });
        m_tradersList = new TradersList(*m_traders, m_gateway, m_reporter, m_ctx, m_state);
    }
    bindPageControls(); // the frames made here
    if (m_ctx.iSessionTypeID == 7)
        hideSortSlots();
}

// The comparison and delivery-basis frames in their side panels of the lot page: the
// lot page hands them the selected lot, their close buttons run its toggles.
void TradingWindow::createLotFrames()
{
    LotPageController *lots = m_demands->lots();
    auto host = [this](LotSidePanel which) {
        QWidget *panel = m_demands->sidePanel(which);
        // Each side panel gets a margin-free vertical layout here, so the frame added to it fills
        // the panel.
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        return panel;
    };
    QWidget *comparePanel = host(LotSidePanel::Compare);
    m_compareFrame = new LotComparison(comparePanel, m_ctx, m_gateway, m_state);
    connect(m_compareFrame, &LotComparison::closeClicked, lots, [lots] { lots->btnCompareDemandsClick(); });
    comparePanel->layout()->addWidget(m_compareFrame);

    QWidget *basisPanel = host(LotSidePanel::Basis);
    m_basisesFrame = new DeliveryBases(basisPanel, m_gateway, m_state.lists, m_state.FCaptions);
    connect(m_basisesFrame, &DeliveryBases::closeClicked, lots, [lots] { lots->btnBasisesDemandClick(); });
    basisPanel->layout()->addWidget(m_basisesFrame);

    connect(lots, &LotPageController::comparisonRequested, m_compareFrame,
            [this, lots](bool isCorrected, int demandId, int sessionId, const QString &response) {
                // The frame's fields are set before CompareDemands runs, which works from them and
                // the response.
                m_compareFrame->IsCorrected = isCorrected;
                m_compareFrame->DisplayCurrency = lots->GetDisplayCurrency();
                m_compareFrame->DemandID = demandId;
                m_compareFrame->SessionID = sessionId;
                m_compareFrame->CompareDemands(response);
            });
    connect(lots, &LotPageController::basisesRequested, m_basisesFrame, &DeliveryBases::GetBasises);
}

void TradingWindow::hideSortSlots()
{
    for (QWidget *w : m_controls.widgets(WindowControl::ExtraSortSlot))
        w->hide();
}

void TradingWindow::ShowFatalMessage(const QString &text)
{
    // Timers stop first, so no poll runs while the message box is open.
    StopTimers(true);
    m_gateway.ResetInterface();
    MessageBox::information(this, text);
}

// --- period state and view ---

bool TradingWindow::GetCurPeriodState()
{
    PeriodStateView view;
    view.currentPage = m_pages->currentIndex();
    view.windowShown = m_windowShown;
    for (int i = 0; i < m_macler->cbPeriods->count(); ++i)
        view.periodNames << m_macler->cbPeriods->itemText(i);
    view.periodSelection = m_macler->cbPeriods->currentIndex();
    view.lengthPickerText = m_macler->dtpLengthPerodTime->time().toString(kTimeFormat);
    // The panel is the auctioneers' (it may not be hidden yet at the first reading).
    view.auctioneerPanelVisible = isAuctioneerRole(m_ctx.iCurRole);

    const PeriodStateUpdate u = terminal::GetCurPeriodState(m_gateway, view, m_ctx, m_state);
    // A skipped reading returns its result and leaves the window untouched.
    if (u.skipped)
        return u.result;
    // Only a new interval is set: setting one restarts the running timer, so the 7 s poll
    // would keep a longer refresh interval from ever running out.
    if (u.serverInfoIntervalSec > 0 && m_serverInfoTimer->interval() != listPollMs())
        m_serverInfoTimer->setInterval(listPollMs());
    // The stage applied is the one the update names, which can differ from the stage the context
    // held before.
    if (u.stage)
        m_auctioneer->ApplySessionStage(u.appliedStage);
    if (u.priceStep) {
        // Blocking keeps the programmatic value from reaching any listener of the box's value
        // changes.
        const QSignalBlocker block(m_macler->sePriceStep);
        m_macler->sePriceStep->setValue(*u.priceStep);
        m_state.priceStep = m_macler->sePriceStep->value(); // as the box holds it: 0.01..100, two decimals
    }
    applyTimers(u.timers);
    if (u.resetInterface)
        m_gateway.ResetInterface();
    if (!u.boxText.isEmpty())
        MessageBox::information(this, u.boxText);
    for (const QString &text : u.statusTexts)
        ShowStatus(text);
    // A count of zero or more means the messages were read; -1 means none were.
    if (u.unreadMessages >= 0)
        showAlerts(m_alerts->unreadMessages(u.unreadMessages));
    if (u.messagesTabCaption) {
        m_pages->setTabText(PageMessages, *u.messagesTabCaption);
        m_pages->tabBar()->setTabTextColor(PageMessages, QColor(255, 0, 0));
    }
    if (u.selectPeriodIndex >= 0) {
        // The blocker keeps this selection from running runPeriodsChange, which is connected to
        // the combo's index changes.
        const QSignalBlocker block(m_macler->cbPeriods);
        m_macler->cbPeriods->setCurrentIndex(u.selectPeriodIndex);
    }
    applyPatch(u.controls);
    // The lot page goes back to its first page only when the update asks for it.
    if (u.resetLotPage)
        m_demands->resetToFirstPage();
    return u.result;
}

void TradingWindow::SetViewByRolePeriod(int role, int period, bool changeTab)
{
    auto isEmpty = [this](WindowControl key) {
        const QList<QWidget *> combos = m_controls.widgets(key);
        // A filter counts as empty when no combo is bound under its key or the first such combo
        // has no items.
        return combos.isEmpty() || static_cast<QComboBox *>(combos.first())->count() == 0;
    };
    const ViewInput in = ViewInput::from(m_ctx, role, period, changeTab, isEmpty(WindowControl::LotsFilter),
                                         isEmpty(WindowControl::DealsFilter));
    const ViewDecision d = terminal::SetViewByRolePeriod(in);

    for (WindowControl key : d.closePanels) {
        // Closing a side panel means setting its width to zero; the panel itself stays in place.
        for (QWidget *panel : m_controls.widgets(key))
            pagekit::setSidePanelWidth(panel, 0);
    }
    if (d.hideDemandPer3Pane)
        m_demands3->setThirdPaneVisible(false);
    WindowCombos filters;
    if (d.fillDemandFilterAdr)
        filters.insert(WindowControl::AddressFilter, ReferenceDataLoader::FillDemandFilterAdr());
    if (d.fillDemandFilter)
        filters.insert(WindowControl::LotsFilter, ReferenceDataLoader::FillDemandFilter(role, period, m_ctx.iSalerBuyerState));
    if (d.fillDealFilter)
        filters.insert(WindowControl::DealsFilter, ReferenceDataLoader::FillDealFilter(role));
    m_controls.fill(filters);

    // The tab shown before is kept to tell, after the silent switch, whether another page came up.
    const int shownBefore = m_pages->currentIndex();
    {
        // The blocker keeps these tab changes from running pageControlChange, which would
        // otherwise refresh once for every switch.
        const QSignalBlocker block(m_pages);
        for (auto it = d.tabVisible.cbegin(); it != d.tabVisible.cend(); ++it)
            m_pages->setTabVisible(it.key(), it.value());
        if (d.changeToPage >= 0)
            m_pages->setCurrentIndex(d.changeToPage);
        // Never leave a hidden page on screen.
        if (!m_pages->isTabVisible(m_pages->currentIndex())) {
            // The first visible tab in order takes over; if no tab is visible the current one
            // stays.
            for (int i = 0; i < m_pages->count(); ++i) {
                if (m_pages->isTabVisible(i)) {
                    m_pages->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    // The view decision is itself a patch, applied after the tabs so its captions and visibility
    // land on the final page.
    applyPatch(d);
    // A page out of sight does not lay itself out again when its controls are hidden,
    // yet the page stack is as wide as its widest page: its minimum is taken afresh.
    for (int i = 0; i < m_pages->count(); ++i)
        invalidatePage(m_pages->widget(i));
    // The stack's minimum size is taken afresh after the page layouts were invalidated above.
    m_pages->updateGeometry();
    if (d.createDealsTimer) {
        // An unset decision leaves the deal-creation timer as it is; a set one starts or stops it.
        if (*d.createDealsTimer)
            enableTimer(m_createDealsTimer);
        else
            m_createDealsTimer->stop();
    }
    syncPageDependents();
    // The page the period brings up (the address lots in period 5) shows its list at
    // once: the silent switch above runs no page change.
    if (m_pages->currentIndex() != shownBefore && m_ctx.iLoadStage >= 4)
        page(m_pages->currentIndex())->reloadList();
}

void TradingWindow::syncPageDependents()
{
    const int index = m_pages->currentIndex();
    // The delete-deal button follows the deals page only while the auctioneer panel is shown.
    if (!m_macler->isHidden())
        m_macler->btnDelDeal->setEnabled(index == PageDeals);
    if (index == PageDemands)
        enableTimer(m_updateTimeDemandTimer);
    else
        m_updateTimeDemandTimer->stop();
}

void TradingWindow::StartTimers()
{
    m_waiter->start();
    enableTimer(m_serverInfoTimer);
    enableTimer(m_synchroTimer);
    enableTimer(m_periodStateTimer);
    // startTimersCreateDeals decides from the context whether deal creation runs; the other three
    // timers always start.
    if (startTimersCreateDeals(m_ctx))
        enableTimer(m_createDealsTimer);
}

void TradingWindow::StopTimers(bool stopAll)
{
    // The partial stop keeps the period poll and the waiter; the clock and demand countdown timers
    // never stop here.
    m_serverInfoTimer->stop();
    m_synchroTimer->stop();
    m_createDealsTimer->stop();
    // Only a full stop ends the period poll and the push channel.
    if (stopAll) {
        m_periodStateTimer->stop();
        m_waiter->stop();
    }
}

int TradingWindow::listPollMs() const
{
    const int ms = m_state.iRefreshSec * 1000;
    // With the push channel active the list poll is never shorter than kPushedPollMs; without it
    // the interval is just the refresh seconds, such as 5000 ms for 5 s.
    return m_waiter->isActive() ? qMax(ms, kPushedPollMs) : ms;
}

void TradingWindow::followPushChannel()
{
    // A short kick (a page change, a busy retry) runs out by itself and comes back here.
    if (m_serverInfoTimer->interval() > 1000 && m_serverInfoTimer->interval() != listPollMs())
        m_serverInfoTimer->setInterval(listPollMs());
    // The period poll also slows down while pushes arrive, and returns to kPeriodPollMs when they
    // stop.
    const int periodMs = m_waiter->isActive() ? kPushedPollMs : kPeriodPollMs;
    if (m_periodStateTimer->interval() != periodMs)
        m_periodStateTimer->setInterval(periodMs);
}

void TradingWindow::refreshChanged()
{
    // A call runs: what changed is taken up right after it, not dropped until the next poll.
    if (m_gateway.isBusy() && m_serverInfoTimer->isActive()) {
        // The gather timer restarts, so the changes are taken up one interval after the running
        // call.
        m_changeTimer->start();
        return;
    }
    // What changed from here on is news to the reload below: the waiter asks again after it.
    const auto waitAgain = qScopeGuard([this] { m_waiter->read(); });
    // Taking the fields by exchange empties them, so pushes that come during the reload start a
    // new batch; an early return still runs the guard's read.
    const QStringList kinds = std::exchange(m_changedKinds, {});
    QSet<int> lots = std::exchange(m_changedLots, {});
    // A lots push without names empties the set, which stands for any lot.
    if (std::exchange(m_changedLotsUnnamed, false))
        lots.clear();
    // Stopped polls (a closed session, a test driving the ticks) stop the pushes too.
    if (!m_serverInfoTimer->isActive())
        return;
    const auto any = [&kinds](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (kinds.contains(QLatin1String(n)))
                return true;
        return false;
    };
    // A period or messages change runs the period poll's handler, which reads the state and may
    // redraw the view.
    if (any({"period", "messages"}))
        TimerGetPeriodStateTimer();
    if (any({"deals"})) {
        m_alerts->expectDeals();
        readOwnDeals();
    }
    // Only the page shown reloads, and only when it shows what changed.
    const int page = m_pages->currentIndex();
    LotPageController *lotPage = m_demands->lots();
    const bool kept = lotPageKept(page);
    // The rows' ids are passed only when the lot page is kept by changes to other lots; otherwise
    // an empty set goes in.
    const QVector<int> &ids = lotPage->page().rowIds();
    if (ChangeWaiter::reloads(page, kinds, lots, kept ? QSet<int>(ids.cbegin(), ids.cend()) : QSet<int>(), kept)) {
        // The period is read above when it changed; the page alone is what is new.
        QElapsedTimer took;
        took.start();
        // With the lists loaded and the period unchanged only the page reloads; otherwise the full
        // refresh tick runs in its place.
        if (m_ctx.iLoadStage >= 4 && !any({"period"}))
            this->page(page)->reloadList();
        else
            ServerInfoTimerTimer();
        // A running average that keeps three quarters of the old value: from 200 ms, a 600 ms
        // reload gives 150 + 150 = 300 ms, and the gather interval follows it.
        m_pushedReloadMs = m_pushedReloadMs * 0.75 + double(took.elapsed()) * 0.25;
        m_changeTimer->setInterval(ChangeWaiter::gatherMs(m_pushedReloadMs));
    }
    else if (ChangeWaiter::pageShows(page, kinds) && m_ctx.iLoadStage >= 4)
        lotPage->showRefreshTime(m_state.exchangeTimeText()); // none of its lots changed: it is current
}

void TradingWindow::followShownLots()
{
    if (!m_waiter)
        return;
    const int page = m_pages->currentIndex();
    const bool kept = lotPageKept(page);
    // The request is built with the same argument lotPageKept uses, so the kept check and the
    // operation and text passed match.
    const LotListRequest request = m_demands->lots()->page().request(true);
    // A page that changes of other lots keep may have its changed rows pushed.
    m_waiter->setShows(ChangeWaiter::shows(page, kept, m_demands->lots()->page().rowIds()),
                       kept ? request.operation() : QString(), kept ? request.text() : QString());
}

bool TradingWindow::lotPageKept(int page) const
{
    // Only the lot page can be kept, and only when its request says changes of other lots keep it.
    return page == PageDemands && m_demands->lots()->page().request(true).keptByChangesOfOtherLots();
}

// --- timers ---

void TradingWindow::CurTimerTimer()
{
    // The exchange clock appears only after the first sync; before that the header keeps its last
    // text.
    if (m_ctx.bServerTimeKnown) {
        const QDateTime exchange = Clock::exchangeNow(m_ctx);
        // The hour is formatted without a leading zero and padded by padTimeText before the state
        // and the header take it.
        m_state.exchangeTime = padTimeText(exchange.time().toString(QStringLiteral("H:mm:ss")));
        m_header->setExchangeTime(m_state.exchangeTime);
    }
    // The countdown is worked out from the texts on screen, not from a stored deadline.
    const CountdownTick tick = CurTimerTick(m_state.remainingTime, m_state.periodStateText, m_ctx.iPeriodState,
                                            m_ctx.iCurPeriod);
    WindowPatch countdown;
    countdown.captions.insert(WindowControl::RemainingTime, tick.remaindText);
    countdown.captions.insert(WindowControl::PeriodState, tick.periodStateText);
    // applyPatch writes both texts back into the state, so the next tick counts on from what this
    // one showed.
    applyPatch(countdown);
}

void TradingWindow::SynchroTimerTimer()
{
    if (m_ctx.bServiceStopped) {
        StopTimers(true);
        return;
    }
    // A busy gateway leaves the interval as it is, so before the first sync the retry comes a
    // second later.
    if (m_gateway.isBusy())
        return;
    // The 5-minute interval is set before the read, so a failed GetTime also waits the full
    // interval.
    m_synchroTimer->setInterval(300000);
    QDateTime server;
    if (!m_gateway.GetTime(&server))
        return;
    // The exchange's wall clock as it reads, against ours.
    const QDateTime wall(server.date(), server.time());
    const QDateTime now = Clock::now();
    // Days since 30 December 1899 as a fraction; noon on 31 December 1899 gives 1.5.
    m_ctx.dServerTime = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(wall) / 86400000.0;
    // The shift is in days too: a server clock 30 s ahead of ours gives 30000 / 86400000, about
    // 0.000347.
    m_ctx.dServerTimeShift = now.msecsTo(wall) / 86400000.0;
    m_ctx.bServerTimeKnown = true;
}

void TradingWindow::TimerGetPeriodStateTimer()
{
    if (m_ctx.bServiceStopped) {
        StopTimers(true);
        return;
    }
    if (m_gateway.isBusy())
        return;
    // The session stage is polled only while stagePollNeeded says the current stage needs it.
    if (stagePollNeeded(m_ctx.iCurSessionStage)) {
        int canLogin = 0;
        QString message;
        const StagePollResult r = applyStagePoll(m_ctx, m_choice->GetSessionStage(canLogin, message));
        // An activation found by the poll applies stage 15 to the auctioneer panel.
        if (r.applyActivation)
            m_auctioneer->ApplySessionStage(15);
        if (!r.boxText.isEmpty())
            MessageBox::information(this, r.boxText);
    }
    // The period state is read only past load stage 2, and a true result redraws the view with a
    // tab change.
    if (m_ctx.iLoadStage > 2 && GetCurPeriodState())
        SetViewByRolePeriod(m_ctx.iCurRole, m_ctx.iCurPeriod, true);
}

void TradingWindow::ServerInfoTimerTimer()
{
    if (m_ctx.bServiceStopped) {
        StopTimers(true);
        return;
    }
    if (m_gateway.isBusy()) {
        // Back shortly after the running call rather than a whole interval later: a
        // skipped refresh shows other traders' bids late. The next tick that runs puts
        // the period's interval back.
        m_serverInfoTimer->setInterval(kBusyRetryMs);
        // The interval now stays at kBusyRetryMs until a tick with the gateway idle.
        return;
    }
    // An interval of 1 s or less marks a first or kicked tick (1000 from FormCreate, 150 from a
    // page change): the period's request frequency is applied and the timer restarts at the list
    // interval.
    if (m_serverInfoTimer->interval() <= 1000) {
        m_serverInfoTimer->stop();
        m_state.applyRequestFrequency(m_ctx.iCurPeriod);
        m_serverInfoTimer->setInterval(listPollMs());
        m_serverInfoTimer->start();
    }
    // The refresh keeps the period poll running, restarting it if anything stopped it.
    enableTimer(m_periodStateTimer);
    clearStaleStatus();
    // While load stage 2 lasts the periods are read at every tick, and only their combo is
    // applied; any other combo taken here is dropped.
    if (m_ctx.iLoadStage == 2) {
        m_loader->GetPeriods();
        const WindowCombos combos = m_loader->takeCombos();
        if (combos.contains(WindowControl::Periods)) {
            WindowCombos periods;
            periods.insert(WindowControl::Periods, combos.value(WindowControl::Periods));
            applyComboContents(periods);
        }
    }
    if (m_ctx.iLoadStage > 2 && GetCurPeriodState())
        SetViewByRolePeriod(m_ctx.iCurRole, m_ctx.iCurPeriod, true);
    ListPage *active = page(m_pages->currentIndex());
    // Below stage 4 the shown page is emptied, except the deposit and messages pages, which keep
    // their content.
    if (m_ctx.iLoadStage < 4) {
        if (m_pages->currentIndex() != PageDeposit && m_pages->currentIndex() != PageMessages)
            active->clearList();
    } else {
        active->reloadList();
    }
}

void TradingWindow::TimerBtnBuyEnableTimer()
{
    // Not while the submission still runs (its call, boxes or reload): a click held back
    // meanwhile must find the buttons disabled. A later tick enables them.
    if (m_gateway.isBusy())
        return;
    m_demands->buyPanel()->releaseButtons();
    // The timer stops once the buttons are released, so one hold gives one release.
    m_btnBuyEnableTimer->stop();
}

void TradingWindow::tmCreateDealsTimer()
{
    // A busy gateway skips this tick; the next one comes after the timer's 3 s.
    if (m_gateway.isBusy())
        return;
    m_auctioneer->tmCreateDealsTimer();
}

void TradingWindow::UpdateTimeDemandTimerTimer()
{
    m_demands->countdownTick();
    // Alerts are checked each second, so timed alerts follow the countdown the tick has just moved
    // on.
    checkLotAlerts();
}

// --- alerts ---

void TradingWindow::setAlertSettingsFile(const QString &path)
{
    m_alertSettingsFile = path;
    // The settings are read from the file at once and replace any held before.
    m_alerts->setSettings(AlertSettings::read(IniFile(path)));
}

void TradingWindow::checkLotAlerts()
{
    const LotListModel *model = m_demands->lots()->model();
    QVector<LotSnapshot> lots;
    for (int r = 0; r < model->rowCount(); ++r) {
        const LotRowState &s = model->rowState(r);
        // Rows with an empty state are left out of the snapshot.
        if (s.isEmpty())
            continue;
        // The countdown seconds are read only in period state 3; otherwise the snapshot carries
        // -1.
        lots.append({s.iDemand, model->cell(r, LotListModel::ColLot), s.bSelfBuying, s.bObserved,
                     m_ctx.iPeriodState == 3 ? LotListModel::countdownSeconds(model->cell(r, LotListModel::ColTime)) : -1,
                     s.bSelfDemand});
    }
    showAlerts(m_alerts->listShown(lots));
    // A deal read falls due through the alerts' own schedule, not only through deal pushes.
    if (m_alerts->dealsDue())
        readOwnDeals();
}

void TradingWindow::readOwnDeals()
{
    // Only a firm's traders have deals of their own.
    if (!m_alerts->settings().deals || !isTraderRole(m_ctx.iCurRole) || m_ctx.iLoadStage < 4)
        return;
    // A busy gateway puts the read off by a second instead of dropping it.
    if (m_gateway.isBusy()) {
        // The exchange lets only one retry be pending; its callback clears the flag before it
        // reads again.
        if (!std::exchange(m_ownDealsRetry, true))
            QTimer::singleShot(1000, this, [this] {
                m_ownDealsRetry = false;
                if (m_alerts->dealsDue())
                    readOwnDeals();
            });
        return;
    }
    DealListRequest request;
    request.sectionId = m_ctx.iSectionID;
    request.sessionId = m_ctx.iSessionID;
    request.selfDeal = 1;
    request.order = 11; // by deal number: new deals come last
    request.count = kOwnDealsRead;
    // The read window ends near the last known total: with a total of 130 and a window of 40 it
    // starts at 110, and with no total yet it starts at 1.
    request.start = qMax(1, m_ownDealsTotal - kOwnDealsRead / 2);
    const TradeCall c = DealService(m_gateway, m_ctx).GetDeals(request, OnFailure::Silent);
    // ErrCode 6: no deals yet, which is a reading too.
    if (!c.called || (!c.result && c.ErrCode != 6)) {
        // The alerts learn that the read failed, so they can try again later.
        m_alerts->dealsNotRead();
        return;
    }
    QVector<DealSnapshot> deals;
    if (c.result) {
        const QVector<wire::ResponseRecord> records = wire::readRecords(c.Response);
        // No more than the window's count of rows is taken, and both text fields are trimmed and
        // cut to 32 characters.
        for (int i = 0; i < records.size() && i < kOwnDealsRead; ++i) {
            const wire::ResponseRecord &r = records.at(i);
            deals.append({r.intValue(QStringLiteral("ID_DEAL"), 0), r.value(QStringLiteral("REG_NUMBER")).trimmed().left(32),
                          r.value(QStringLiteral("NUM_LOT")).trimmed().left(32)});
        }
        // The total is bounded to 0 through 2^24, so the next start stays in range.
        m_ownDealsTotal = qBound(0, c.AllCount, 1 << 24);
    }
    // After error 6 the list is empty and still goes to the alerts as a reading.
    showAlerts(m_alerts->dealsShown(deals));
}

void TradingWindow::showDeals()
{
    // showLot(0) raises the window and marks the alerts seen without selecting any lot.
    showLot(0);
    if (m_pages->currentIndex() != PageDeals && m_pages->isTabVisible(PageDeals))
        m_pages->setCurrentIndex(PageDeals);
}

void TradingWindow::showAlerts(const QVector<Alert> &alerts)
{
    for (const Alert &a : alerts)
        m_desktopAlerts->show(a, m_alerts->settings().sound);
}

void TradingWindow::showLot(int lotId)
{
    // A minimised window is restored first; raise and activateWindow alone would leave it in the
    // task bar.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // Alerts count as seen as soon as the window comes up, even when the lot is gone.
    m_desktopAlerts->seen();
    if (lotId <= 0)
        return;
    if (m_pages->currentIndex() != PageDemands)
        m_pages->setCurrentIndex(PageDemands);
    // A lot no longer on the list leaves the page as it is and says so in the status line.
    if (!m_demands->lots()->selectLot(lotId))
        ShowStatus(QStringLiteral("Лот больше не в списке"));
}

void TradingWindow::editAlertSettings()
{
    AlertSettingsDialog dialog(m_alerts->settings(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const AlertSettings s = dialog.settings();
    m_alerts->setSettings(s);
    // New settings take effect even when saving fails; without a settings file nothing is saved.
    if (!m_alertSettingsFile.isEmpty() && !IniFile::writeValues(m_alertSettingsFile, QStringLiteral("Alerts"), s.iniValues()))
        ShowStatus(QStringLiteral("Не удалось сохранить настройки оповещений"));
}

void TradingWindow::pageControlChange(int index)
{
    // The 150 ms interval sends the direct call below into its branch for short intervals, so the
    // request frequency and the list interval are set anew for the new page.
    m_serverInfoTimer->setInterval(150);
    ServerInfoTimerTimer();
    syncPageDependents();
    followShownLots();
    if (index == PageMessages) {
        m_pages->setTabText(PageMessages, sessiontext::messagesTab());
        m_pages->tabBar()->setTabTextColor(PageMessages, PanelButton::fromTColor(12632256));
    }
}

// --- side panels and window buttons ---

void TradingWindow::btnClientsListClick()
{
    WindowPatch captions;
    captions.captions.insert(WindowControl::LotInfo, sessiontext::btnInfoDemand());
    captions.captions.insert(WindowControl::LotCompare, sessiontext::btnCompareDemands());
    applyPatch(captions);
    const QList<QWidget *> panels = m_demands->sidePanels();
    QWidget *clients = panels.first();
    // The clients panel toggles: every side panel closes, and the clients panel reopens at 69% of
    // the grid's width (690 of 1000 pixels) only when it was closed before.
    const bool open = pagekit::sidePanelWidth(clients) > 0;
    for (QWidget *panel : panels)
        pagekit::setSidePanelWidth(panel, 0);
    if (!open)
        pagekit::setSidePanelWidth(clients, m_demands->gridPanel()->width() * 69 / 100);
}

void TradingWindow::RzPanel4Click()
{
    pagekit::setSidePanelWidth(m_demands->sidePanels().first(), 0);
}

void TradingWindow::RzPanel5Click()
{
    WindowPatch caption;
    for (QWidget *card : m_controls.widgets(WindowControl::AddressCardPanel)) {
        // Each address card toggles on its own between closed and half the address grid's width,
        // and the button caption follows the last card handled.
        if (pagekit::sidePanelWidth(card) > 0) {
            pagekit::setSidePanelWidth(card, 0);
            caption.captions.insert(WindowControl::AddressLotInfo, QStringLiteral("О заявке"));
        } else {
            pagekit::setSidePanelWidth(card, m_adress->gridPanel()->width() / 2);
            caption.captions.insert(WindowControl::AddressLotInfo, QStringLiteral("О заявке / Скрыть"));
        }
    }
    applyPatch(caption);
}

void TradingWindow::RzPanel2Click()
{
    close();
}

void TradingWindow::btnMinimizeClick()
{
    showMinimized();
}

void TradingWindow::closeEvent(QCloseEvent *event)
{
    if (MessageBox::question(this, QStringLiteral("Завершить программу?"), QStringLiteral("Завершение работы"))
        != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // Roles 5 and 6 with saler-buyer state 1 also reset the interface before the timers stop.
    if ((m_ctx.iCurRole == 5 || m_ctx.iCurRole == 6) && m_ctx.iSalerBuyerState == 1)
        m_gateway.ResetInterface();
    // The clock and demand countdown timers are not part of StopTimers, so they are stopped
    // separately after it.
    StopTimers(true);
    m_curTimer->stop();
    m_updateTimeDemandTimer->stop();
    event->accept();
    // closed is emitted only after the user confirmed and every timer stopped; a refused close
    // emits nothing.
    emit closed();
}

} // namespace terminal
