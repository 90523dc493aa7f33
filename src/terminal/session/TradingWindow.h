#pragma once
// "Торговый терминал": the trading window. It owns the header, the status line, the
// auctioneer panel, the seven timers and the page control with its pages, and binds
// them to the session logic (period state, view rules, auctioneer flows, start-up).

#include "AuctioneerController.h"
#include "StartupSteps.h"
#include "TimerAction.h"
#include "common/ui/ControlTable.h"
#include "trading/TradingState.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace terminal {

class ChangeWaiter;
class DesktopAlerts;
class LotAlerts;
struct Alert;

class AuctioneerController;
class DealsPage;
class Demands3Page;
class AddressLotsPage;
class DemandsPage;
class ErrorReporter;
class FrameHostPage;
class KeyFilter;
class ListPage;
class ReferenceDataLoader;
class ServiceGateway;
class SessionChoice;
class DeliveryBases;
class LotComparison;
class DepositView;
class TradingHeader;
class AuctioneerPanel;
class MessagesView;
class TradersList;
class TradersPage;
struct SessionContext;

class TradingWindow : public QWidget, private AuctioneerView, private StartupView
{
    Q_OBJECT
public:
    TradingWindow(SessionContext &ctx, ServiceGateway &gateway, ErrorReporter &reporter, QWidget *parent = nullptr);
    ~TradingWindow() override;

    // The login component's application identifier, handed to the messages frame.
    void setSoftwareID(const QString &id) { m_softwareId = id; }

    // The creation event: false when the program must end (its text was shown).
    bool FormCreate();
    // Start-up after the window's creation: session choice to the shown window.
    StartupResult RunStartUp();
    bool InitializeComponents();
    void CreateFrames();

    bool GetCurPeriodState();
    void SetViewByRolePeriod(int role, int period, bool changeTab);
    void StartTimers();
    void StopTimers(bool stopAll);
    void ShowFatalMessage(const QString &text);
    void ShowStatus(const QString &text);

    // The number-edit and date-picker key filters on every such control present now;
    // panels built later call it again.
    void installKeyFilters();

    TradingState &state() { return m_state; }
    const ControlTable &controls() const { return m_controls; }
    QTabWidget *pageControl() const { return m_pages; }
    ListPage *page(int index) const;
    DemandsPage *demandsPage() const { return m_demands; }
    AuctioneerPanel *panForMacler() const { return m_macler; }
    AuctioneerController &auctioneer() { return *m_auctioneer; }
    bool isShownToUser() const { return m_windowShown; }
    // The frames of pages 5 and 4 once CreateFrames made them.
    MessagesView *messageFrame() const { return m_messageFrame; }
    DepositView *depositFrame() const { return m_depositFrame; }
    // The lot page's comparison and delivery-basis frames, and the address-lot page.
    LotComparison *compareFrame() const { return m_compareFrame; }
    DeliveryBases *basisesFrame() const { return m_basisesFrame; }
    AddressLotsPage *adressPage() const { return m_adress; }
    DesktopAlerts *desktopAlerts() const { return m_desktopAlerts; }

    // The settings file the alerts' settings are read from and written to.
    void setAlertSettingsFile(const QString &path);
    // The window comes up, on the lot page with `lotId` selected when it is listed.
    void showLot(int lotId);
    // The deals page, brought up by a deal's alert.
    void showDeals();

public slots:
    void CurTimerTimer();
    void ServerInfoTimerTimer();
    void SynchroTimerTimer();
    void TimerGetPeriodStateTimer();
    void TimerBtnBuyEnableTimer();
    void tmCreateDealsTimer();
    void UpdateTimeDemandTimerTimer();
    void pageControlChange(int index);

    void btnClientsListClick();
    void RzPanel4Click();
    void RzPanel5Click();
    void RzPanel2Click();
    void btnMinimizeClick();

signals:
    // The window was closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void clearStaleStatus();
    // What the push channel said changed, refreshed at once (while the polls run).
    void refreshChanged();
    void followShownLots(); // tells the change waiter which lots the window shows
    // The lot page `page` reloads only for changes of its own lots (and of other kinds).
    bool lotPageKept(int page) const;
    // The lot list as shown now, and the unread messages, told to the alert rules.
    void checkLotAlerts();
    void showAlerts(const QVector<Alert> &alerts);
    // The firm's own deals, read when the list or the push channel hints at a new one.
    void readOwnDeals();
    void editAlertSettings();
    // The lists' poll: the period's interval, long while changes come pushed.
    int listPollMs() const;
    // Both polls follow the push channel: long while it holds, the period's when it fails.
    void followPushChannel();
    // AuctioneerView and StartupView (infoBox, apply and timers serve both)
    AuctioneerInput input() override;
    AskAnswer ask(const QString &text, const QString &title, AskButtons buttons) override;
    void infoBox(const QString &text) override;
    void errorBox(const QString &text) override;
    void apply(const WindowPatch &patch) override;
    void timers(TimerAction action) override;
    void refreshPeriodState(bool rebuildView, int periodOverride) override;
    void reloadDeals() override;
    void busyCursor(bool busy) override;
    bool showSessionChooser() override;
    void fatal(const QString &text) override;
    void resetInterface() override;
    void applyCombos(const WindowCombos &combos, const WindowPatch &patch) override;
    bool getCurPeriodState() override;
    bool finishWindow() override;

    void buildUi();
    void bindAuctioneerPanel();
    void applyPatch(const WindowPatch &patch);
    void applyTimers(TimerAction action);
    void applyComboContents(const WindowCombos &combos);
    void runPeriodsChange(bool fromLoader);
    void syncPageDependents();
    void setGridHeaders();
    void hideSortSlots();
    void createLotFrames();
    void showWindow();
    void bindPageControls();

    SessionContext &m_ctx;
    ServiceGateway &m_gateway;
    ErrorReporter &m_reporter;
    TradingState m_state;
    ControlTable m_controls;
    QString m_softwareId;
    bool m_windowShown = false;

    std::unique_ptr<ReferenceDataLoader> m_loader;
    std::unique_ptr<SessionChoice> m_choice;
    std::unique_ptr<AuctioneerController> m_auctioneer;

    TradingHeader *m_header = nullptr;
    AuctioneerPanel *m_macler = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTabWidget *m_pages = nullptr;
    DemandsPage *m_demands = nullptr;
    Demands3Page *m_demands3 = nullptr;
    DealsPage *m_deals = nullptr;
    TradersPage *m_traders = nullptr;
    FrameHostPage *m_deposit = nullptr;
    FrameHostPage *m_messages = nullptr;
    AddressLotsPage *m_adress = nullptr;
    MessagesView *m_messageFrame = nullptr;
    DepositView *m_depositFrame = nullptr;
    LotComparison *m_compareFrame = nullptr;
    DeliveryBases *m_basisesFrame = nullptr;
    TradersList *m_tradersList = nullptr;
    QLabel *m_status = nullptr;
    QDateTime m_statusShownAt; // when the status line got its text
    KeyFilter *m_numberKeys = nullptr;
    KeyFilter *m_dateKeys = nullptr;

    // A refresh tick that found a call running comes back this soon.
    static constexpr int kBusyRetryMs = 250;
    static constexpr int kPeriodPollMs = 7000;
    // While changes come pushed the polls only catch a lost wake-up.
    static constexpr int kPushedPollMs = 60000;

    QTimer *m_curTimer = nullptr;
    QTimer *m_serverInfoTimer = nullptr;
    // The exchange's push channel and the changes it reported, gathered for one refresh.
    ChangeWaiter *m_waiter = nullptr;
    std::unique_ptr<LotAlerts> m_alerts;
    DesktopAlerts *m_desktopAlerts = nullptr;
    QString m_alertSettingsFile;
    static constexpr int kOwnDealsRead = 500; // the exchange's longest page
    int m_ownDealsTotal = 0;
    bool m_ownDealsRetry = false; // a reading waits for the running call
    QTimer *m_changeTimer = nullptr;
    double m_pushedReloadMs = 0; // how long a pushed reload takes, smoothed
    QStringList m_changedKinds;
    QSet<int> m_changedLots;          // named by every lots change gathered
    bool m_changedLotsUnnamed = false; // one lots change named none
    QTimer *m_synchroTimer = nullptr;
    QTimer *m_periodStateTimer = nullptr;
    QTimer *m_updateTimeDemandTimer = nullptr;
    QTimer *m_btnBuyEnableTimer = nullptr;
    QTimer *m_createDealsTimer = nullptr;
};

} // namespace terminal
