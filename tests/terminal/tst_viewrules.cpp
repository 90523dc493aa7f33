// What the trading window shows and enables by role, period, period state and
// session stage.
#include "session/StartupSteps.h"
#include "session/ViewRules.h"

#include <QtTest>

using namespace terminal;

namespace {

// Turns a space-separated list of objectNames from the tables below into a list. SkipEmptyParts
// drops the empty pieces left by leading, trailing and doubled spaces, so the tables can join
// padded fragments freely. For example, "a" + " b c " gives "a b c " and splits into a, b, c.
QStringList split(const QString &names)
{
    return names.split(u' ', Qt::SkipEmptyParts);
}

// The tables name the controls as the window's objectNames do.
QString nameOf(WindowControl key)
{
    // The map is built on the first call and shared by all later calls. It must list every control
    // a decision can hold. A control without an entry gets a "?" followed by its numeric value,
    // which matches no table name, so mismatch() reports it instead of losing it.
    static const QMap<WindowControl, QString> names{
        {WindowControl::ExchangeName, QStringLiteral("NRVXLabel")},
        {WindowControl::ExchangeNameShade, QStringLiteral("NRVXLabelShade")},
        {WindowControl::SessionName, QStringLiteral("lbSessionName")},
        {WindowControl::Version, QStringLiteral("lbPVersion")},
        {WindowControl::SellerCaption, QStringLiteral("lbCaptionSaler")},
        {WindowControl::BuyerCaption, QStringLiteral("lbCaptionBuyer")},
        {WindowControl::ViewerCaption, QStringLiteral("lbCaptionViewer")},
        {WindowControl::PeriodName, QStringLiteral("lbNamePeriod")},
        {WindowControl::PeriodState, QStringLiteral("lbPeriodState")},
        {WindowControl::RemainingTime, QStringLiteral("lbRemaindTime")},
        {WindowControl::RemainingGroup, QStringLiteral("gbRemainTime")},
        {WindowControl::SuspendedNotice, QStringLiteral("RzGrSuspend")},
        {WindowControl::AuctioneerPanel, QStringLiteral("panForMacler")},
        {WindowControl::Periods, QStringLiteral("cbPeriods")},
        {WindowControl::PeriodLengthCaption, QStringLiteral("lbLengthPeriod")},
        {WindowControl::PeriodLengthPicker, QStringLiteral("dtpLengthPerodTime")},
        {WindowControl::PeriodLength, QStringLiteral("lbLengthPeriodTime")},
        {WindowControl::SetPeriod, QStringLiteral("btnSetPeriod")},
        {WindowControl::TradeTimeGroup, QStringLiteral("panTraderTime")},
        {WindowControl::TradeTime, QStringLiteral("dtTradeTime")},
        {WindowControl::SetTradeTime, QStringLiteral("btnSetTradeTime")},
        {WindowControl::StartPeriod, QStringLiteral("btnStartPeriod")},
        {WindowControl::PausePeriod, QStringLiteral("btnPausePeriod")},
        {WindowControl::StopPeriod, QStringLiteral("btnStopPeriod")},
        {WindowControl::FixDeals, QStringLiteral("btnFixDeals")},
        {WindowControl::PriceStepGroup, QStringLiteral("gbPriceStep")},
        {WindowControl::Suspend, QStringLiteral("pnSuspend")},
        {WindowControl::ActivateSession, QStringLiteral("pnActSession")},
        {WindowControl::CloseSession, QStringLiteral("pnCloseSession")},
        {WindowControl::DepositAdmission, QStringLiteral("RzChSpecAdmissionDeposit")},
        {WindowControl::LotInfo, QStringLiteral("btnInfoDemand")},
        {WindowControl::LotCompare, QStringLiteral("btnCompareDemands")},
        {WindowControl::DealInfo, QStringLiteral("btnInfoDeal")},
        {WindowControl::DeleteLastBid, QStringLiteral("btnDelLastBuyDemand")},
        {WindowControl::CounterDemand, QStringLiteral("btnCrossDemand")},
        {WindowControl::EditLot, QStringLiteral("btnEditDemand")},
        {WindowControl::AddressDeals, QStringLiteral("btnAdressDeals")},
        {WindowControl::AddBid, QStringLiteral("btnAddDemand")},
        {WindowControl::AddAlternativeBid, QStringLiteral("btnAddAlterDemand")},
        {WindowControl::ClientsListButton, QStringLiteral("btnClientsList")},
        {WindowControl::DealAccountList, QStringLiteral("btnDealAccountList")},
        {WindowControl::DealBuyerCaption, QStringLiteral("lblFieldDealBuyer")},
        {WindowControl::DealSellerCaption, QStringLiteral("lblFieldDealSaler")},
        {WindowControl::DealBuyerName, QStringLiteral("meDealNameBuyer")},
        {WindowControl::DealSellerName, QStringLiteral("meDealNameSaler")},
        {WindowControl::DepositActions, QStringLiteral("pnDepositActions")},
        {WindowControl::LotCardPanel, QStringLiteral("sbPanAboutDemand")},
        {WindowControl::CounterPanel, QStringLiteral("sbPanCrossDemand")},
        {WindowControl::CorrectionPanel, QStringLiteral("sbPanEditDemand")},
        {WindowControl::BidPanel, QStringLiteral("sbPanBuyDemand")},
        {WindowControl::ComparePanel, QStringLiteral("sbPanCompareDemands")},
        {WindowControl::BasesPanel, QStringLiteral("sbPanBasisesDemand")},
        {WindowControl::DealCardPanel, QStringLiteral("sbPanInfoDeal")},
        {WindowControl::AddressCardPanel, QStringLiteral("sbPanAboutDemandAdress")},
        {WindowControl::LotsCurrency, QStringLiteral("cbDemandsCurrency")},
        {WindowControl::OwnDemandsCurrency, QStringLiteral("cbDemands3Currency")},
        {WindowControl::AddressCurrency, QStringLiteral("cbDemandsCurrencyAdr")},
        {WindowControl::DealsDisplayCurrency, QStringLiteral("cbDealsCodeValCurrency")},
        {WindowControl::DealsCurrency, QStringLiteral("cbDealsCurrency")},
        {WindowControl::LotsMarketType, QStringLiteral("cbDemandsMarketType")},
        {WindowControl::DealsMarketType, QStringLiteral("cbDealsMarketType")},
        {WindowControl::BidClient, QStringLiteral("cbBuyClientCode")},
        {WindowControl::CorrectionClient, QStringLiteral("cbEditClientCode")},
        {WindowControl::Period3Client, QStringLiteral("cbPer3ClientCode")},
        {WindowControl::ClientsList, QStringLiteral("lbClientsList")},
        {WindowControl::BidFinance, QStringLiteral("cbBuyFinance")},
    };
    // value() with a default returns the placeholder without inserting it, so the static map never
    // changes after it is built.
    return names.value(key, QStringLiteral("?%1").arg(int(key)));
}

// Names the five pages by the window's tab objectNames. An unlisted page becomes a bare "?", so
// two unlisted pages would share one key once named() converts them.
QString nameOf(TradingPage page)
{
    // The keys are the TradingPage values that controlsByRolePeriod expects to find in every
    // tabVisible map, five in all.
    static const QMap<TradingPage, QString> names{{PageDemands, QStringLiteral("tsDemands")},
                                                  {PageDemands3, QStringLiteral("tsDemands3")},
                                                  {PageDeals, QStringLiteral("tsDeals")},
                                                  {PageTraders, QStringLiteral("tsTraders")},
                                                  {PageDemandsAdress, QStringLiteral("tsDemandsAdress")}};
    return names.value(page, QStringLiteral("?"));
}

// Converts a decision keyed by WindowControl or TradingPage into one keyed by objectName, so it
// can be compared with the string tables. QHash::insert overwrites, so if two keys ever give the
// same name, the later one in QMap key order wins.
template <typename Key>
QHash<QString, bool> named(const QMap<Key, bool> &decided)
{
    // Only decided keys are carried over. A control the decision never mentions is absent here,
    // not false, and mismatch() tells the two apart.
    QHash<QString, bool> out;
    for (auto it = decided.cbegin(); it != decided.cend(); ++it)
        out.insert(nameOf(it.key()), it.value());
    return out;
}

// Every key of `decided` must be true exactly when it is named in `expectedOn`, and
// every name in `expectedOn` must be decided.
QString mismatch(const QHash<QString, bool> &decided, const QStringList &expectedOn)
{
    // Collects each difference as a short token. A decided control that disagrees with the list is
    // reported with its actual state: decided true but unlisted gives "name=on", decided false but
    // listed gives "name=off". A listed name the decision lacks gives "name undecided".
    QStringList wrong;
    // contains() is true only for listed names, so a control decided false and not listed agrees
    // and adds nothing.
    for (auto it = decided.cbegin(); it != decided.cend(); ++it)
        if (it.value() != expectedOn.contains(it.key()))
            wrong << it.key() + (it.value() ? QStringLiteral("=on") : QStringLiteral("=off"));
    // Catches names the first pass cannot see, because that pass walks only decided keys.
    for (const QString &name : expectedOn)
        if (!decided.contains(name))
            wrong << name + QStringLiteral(" undecided");
    // Sorting makes the text independent of QHash iteration order. The same mismatch then prints
    // identically on every run, and an empty result means the decision fits the list exactly.
    wrong.sort();
    return wrong.join(QStringLiteral(", "));
}

// Overload for enum-keyed decisions: it names the keys first and then applies the string
// comparison.
template <typename Key>
QString mismatch(const QMap<Key, bool> &decided, const QStringList &expectedOn)
{
    return mismatch(named(decided), expectedOn);
}

// Controls that every row showing the usual header expects visible. The rows whose window shows
// the address page leave it out. The spaces at both ends let it be appended to any list without a
// separator, since split() discards the empty pieces.
const char *const kHeader = " gbRemainTime lbLengthPeriod dtpLengthPerodTime btnSetPeriod gbPriceStep panTraderTime ";

} // namespace

// Table-driven checks of three pure decision functions: SetViewByRolePeriod, ApplySessionStage and
// startupStage. No window is built. Each row passes raw integers as inputs and compares the whole
// decision with objectName lists, so a control wrongly turned on fails as surely as one left out.
class TestViewRules : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the role, period number, period state, session stage, side, and whether the
    // session has five periods. It then gives the objectNames expected visible, expected enabled,
    // and the pages expected shown. Every other decided control or page must be false. createDeals
    // 0 or 1 is the value the deal-creation timer decision must hold.
    void controlsByRolePeriod_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("stage");
        // The row names treat side 2 as the seller and side 1 as the buyer. The auctioneer,
        // regulator and observer rows pass 2.
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("five");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<int>("createDeals"); // -1: left alone

        const QString header = QLatin1String(kHeader);
        // The four controls naming a deal's parties. The auctioneer rows (through makler) and the
        // regulator rows expect them visible; trader and observer rows do not.
        const QString parties = QStringLiteral(" lblFieldDealBuyer lblFieldDealSaler meDealNameBuyer meDealNameSaler ");
        // Visible set shared by every auctioneer row, parties included, to which each row adds its
        // own buttons.
        const QString makler = QStringLiteral(" panForMacler pnDepositActions btnDealAccountList ") + parties;
        // Enabled set shared by the auctioneer rows whose session allows period editing. The
        // closed-session row expects nothing enabled at all.
        const QString periodEdit = QStringLiteral(" dtTradeTime dtpLengthPerodTime btnSetPeriod btnSetTradeTime ");

        // The seller's correction button appears here in period 1. The next row, with role 6 and
        // state 2, loses it, and its name says the period is paused. Roles 5 and 6 both appear as
        // traders across the rows.
        QTest::newRow("seller corrects in active period 1")
            << 5 << 1 << 3 << 15 << 2 << false
            << QStringLiteral("btnEditDemand btnDealAccountList lbCaptionSaler") + header << QString()
            << QStringLiteral("tsDemands") << -1;
        QTest::newRow("seller, period 1 paused: no correction")
            << 6 << 1 << 2 << 15 << 2 << false << QStringLiteral("btnDealAccountList lbCaptionSaler") + header
            << QString() << QStringLiteral("tsDemands") << -1;
        // In period 2 the buyer gets the counter demand, the bid, the alternative bid and the
        // clients list, and the deals page opens beside the lots.
        QTest::newRow("buyer bids and counters in active period 2")
            << 6 << 2 << 3 << 15 << 1 << false
            << QStringLiteral("btnCrossDemand btnAddDemand btnAddAlterDemand btnClientsList btnDealAccountList "
                              "lbCaptionBuyer")
                   + header
            << QString() << QStringLiteral("tsDemands tsDeals") << -1;
        // Period 4 drops the counter demand and the alternative bid that the period 2 buyer row
        // has.
        QTest::newRow("buyer in active period 4: bid, no counter demand")
            << 5 << 4 << 3 << 15 << 1 << false
            << QStringLiteral("btnAddDemand btnClientsList btnDealAccountList lbCaptionBuyer") + header << QString()
            << QStringLiteral("tsDemands tsDeals") << -1;
        // Only the seller side gets tsDemands3 in period 3. The next row repeats the inputs with
        // side 1, and the page disappears.
        QTest::newRow("seller in period 3 gets its own page")
            << 5 << 3 << 3 << 15 << 2 << false
            << QStringLiteral("btnCrossDemand btnDealAccountList lbCaptionSaler") + header << QString()
            << QStringLiteral("tsDemands tsDemands3 tsDeals") << -1;
        QTest::newRow("buyer in period 3: no own-demands page")
            << 5 << 3 << 3 << 15 << 1 << false
            << QStringLiteral("btnCrossDemand btnClientsList btnDealAccountList lbCaptionBuyer") + header
            << QString() << QStringLiteral("tsDemands tsDeals") << -1;
        // With state 2 the auctioneer may start the period and fix deals. createDeals 0 requires
        // the timer decision to be present and false.
        QTest::newRow("auctioneer, period 2 paused")
            << 4 << 2 << 2 << 15 << 2 << false
            << QStringLiteral("btnDelLastBuyDemand btnCrossDemand") + makler + header
            << QStringLiteral("btnFixDeals btnStartPeriod") + periodEdit << QStringLiteral("tsDemands tsTraders tsDeals")
            << 0;
        // Role 3 with state 3: stop and pause replace start, and the timer decision must be true.
        QTest::newRow("auctioneer, period 2 active: deal creation runs")
            << 3 << 2 << 3 << 15 << 2 << false
            << QStringLiteral("btnDelLastBuyDemand btnCrossDemand") + makler + header
            << QStringLiteral("btnStopPeriod btnPausePeriod") + periodEdit << QStringLiteral("tsDemands tsTraders tsDeals")
            << 1;
        // pnSuspend depends on five. This row and the next both use period 4 but differ in five
        // and in state, and only this one enables suspending.
        QTest::newRow("auctioneer, period 4 finished, five periods: may suspend")
            << 4 << 4 << 4 << 15 << 2 << true << QStringLiteral("btnDelLastBuyDemand") + makler + header
            << QStringLiteral("pnSuspend cbPeriods btnStartPeriod") + periodEdit
            << QStringLiteral("tsDemands tsTraders tsDeals") << 0;
        QTest::newRow("auctioneer, period 4 stopped, four periods: no suspend")
            << 4 << 4 << 1 << 15 << 2 << false << QStringLiteral("btnDelLastBuyDemand") + makler + header
            << QStringLiteral("cbPeriods btnStartPeriod") + periodEdit << QStringLiteral("tsDemands tsTraders tsDeals")
            << 0;
        // Stage 29 leaves pnSuspend off even with five true, while the period controls stay
        // enabled as in the ordinary stopped row.
        QTest::newRow("auctioneer, suspended session: no suspend, panel usable")
            << 4 << 4 << 1 << 29 << 2 << true << QStringLiteral("btnDelLastBuyDemand") + makler + header
            << QStringLiteral("cbPeriods btnStartPeriod") + periodEdit << QStringLiteral("tsDemands tsTraders tsDeals")
            << 0;
        // Stage 25 leaves nothing enabled for the auctioneer, yet with state 3 the timer decision
        // is still true.
        QTest::newRow("auctioneer, closed session: panel locked")
            << 4 << 2 << 3 << 25 << 2 << false << QStringLiteral("btnDelLastBuyDemand btnCrossDemand") + makler + header
            << QString() << QStringLiteral("tsDemands tsTraders tsDeals") << 1;
        // In period 1 the auctioneer gets neither btnDelLastBuyDemand nor btnCrossDemand, cannot
        // fix deals, and has no deals page.
        QTest::newRow("auctioneer, period 1 stopped: no fixing")
            << 4 << 1 << 2 << 15 << 2 << false << makler + header << QStringLiteral("btnStartPeriod") + periodEdit
            << QStringLiteral("tsDemands tsTraders") << 0;
        // Period 5 shows the address page alone. The usual header is not expected, and
        // btnAdressDeals appears.
        QTest::newRow("auctioneer, address period active")
            << 4 << 5 << 3 << 15 << 2 << false << QStringLiteral("btnAdressDeals") + makler
            << QStringLiteral("btnStopPeriod btnPausePeriod") + periodEdit << QStringLiteral("tsDemandsAdress") << 0;
        // Role 10 in period 5 sees the parties and address deals but has nothing enabled.
        // createDeals -1 requires the timer decision to be absent.
        QTest::newRow("regulator, address period active")
            << 10 << 5 << 3 << 15 << 2 << false
            << QStringLiteral("btnAdressDeals btnDealAccountList lbCaptionViewer") + parties << QString()
            << QStringLiteral("tsDemandsAdress") << -1;
        // Outside period 5, role 10 sees the traders page just as the auctioneer rows do.
        QTest::newRow("regulator, period 2")
            << 10 << 2 << 3 << 15 << 2 << false
            << QStringLiteral("btnCrossDemand btnDealAccountList lbCaptionViewer") + parties + header << QString()
            << QStringLiteral("tsDemands tsTraders tsDeals") << -1;
        // Roles 1 and 8 are given identical inputs apart from the role. Only role 1 gets the
        // address page in period 5; role 8 gets no page and the usual header instead.
        QTest::newRow("observer 1 sees the address page")
            << 1 << 5 << 3 << 15 << 2 << false << QStringLiteral("lbCaptionViewer") << QString()
            << QStringLiteral("tsDemandsAdress") << -1;
        QTest::newRow("observer 8 does not: normal header")
            << 8 << 5 << 3 << 15 << 2 << false << QStringLiteral("lbCaptionViewer") + header << QString() << QString()
            << -1;
        // A trader in period 5 has no header and no bid buttons, only the lists and its caption.
        QTest::newRow("trader in the address period")
            << 5 << 5 << 3 << 15 << 1 << false << QStringLiteral("btnClientsList btnDealAccountList lbCaptionBuyer")
            << QString() << QStringLiteral("tsDemandsAdress") << -1;
        // Role 7 appears in no other row. It gets the viewer caption and the counter-demand button
        // but not btnDealAccountList.
        QTest::newRow("unknown role")
            << 7 << 2 << 3 << 15 << 1 << false << QStringLiteral("btnCrossDemand lbCaptionViewer") + header << QString()
            << QStringLiteral("tsDemands tsDeals") << -1;
        // Period -1 with stage 14 shows no page at all, while the seller still sees its caption
        // and the header.
        QTest::newRow("no period yet")
            << 5 << -1 << 0 << 14 << 2 << false << QStringLiteral("btnDealAccountList lbCaptionSaler") + header
            << QString() << QString() << -1;
    }

    // Builds a ViewInput from the row and checks the whole decision. Each QVERIFY2 repeats the
    // mismatch call so that a failure prints the offending names.
    void controlsByRolePeriod()
    {
        QFETCH(int, role);
        QFETCH(int, period);
        QFETCH(int, state);
        QFETCH(int, stage);
        QFETCH(int, side);
        QFETCH(bool, five);
        QFETCH(QString, visible);
        QFETCH(QString, enabled);
        QFETCH(QString, tabs);
        QFETCH(int, createDeals);

        // Fields not set here keep the values ViewInput starts with, including changeTab and both
        // filter-empty flags.
        ViewInput in;
        in.role = role;
        in.period = period;
        in.periodState = state;
        in.sessionStage = stage;
        in.salerBuyerState = side;
        in.fivePeriods = five;
        const ViewDecision d = SetViewByRolePeriod(in);

        QVERIFY2(mismatch(d.visible, split(visible)).isEmpty(), qPrintable(mismatch(d.visible, split(visible))));
        QVERIFY2(mismatch(d.enabled, split(enabled)).isEmpty(), qPrintable(mismatch(d.enabled, split(enabled))));
        QVERIFY2(mismatch(d.tabVisible, split(tabs)).isEmpty(), qPrintable(mismatch(d.tabVisible, split(tabs))));
        // All five pages must be decided on every rebuild, not only the shown ones, so a page
        // missing from the tabs column is expected false rather than skipped.
        QCOMPARE(d.tabVisible.size(), 5);
        // addressMode must agree with the address page's visibility in every row.
        QCOMPARE(d.addressMode, d.tabVisible.value(PageDemandsAdress));
        // -1 requires the optional to be empty; otherwise it must hold true exactly when
        // createDeals is 1.
        QCOMPARE(d.createDealsTimer.has_value(), createDeals >= 0);
        if (createDeals >= 0)
            QCOMPARE(*d.createDealsTimer, createDeals == 1);
        // The period controls and the deal creation are the auctioneer's only.
        QCOMPARE(d.enabled.contains(WindowControl::Periods), role == 3 || role == 4);
        // Every rebuild closes the side panels and resets the panel captions.
        QCOMPARE(d.closePanels.size(), 8);
        // Besides the count, the address card panel must be among the panels closed.
        QVERIFY(d.closePanels.contains(WindowControl::AddressCardPanel));
        // The three button captions are expected to be reset to these fixed Russian texts in every
        // row, whatever the role or period.
        QCOMPARE(d.captions.value(WindowControl::LotInfo), QStringLiteral("О заявке"));
        QCOMPARE(d.captions.value(WindowControl::DealInfo), QStringLiteral("О сделке"));
        QCOMPARE(d.captions.value(WindowControl::LotCompare), QStringLiteral("Сравнить"));
    }

    // Each row gives the role, side, period, the changeTab flag, and the page index expected in
    // changeToPage; -1 means no switch.
    void pageSwitch_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("changeTab");
        QTest::addColumn<int>("page");

        // Pages are compared as plain ints: the row names call 0 the lots, 1 own demands and 6
        // address lots.
        QTest::newRow("seller, period 3 → own demands") << 5 << 2 << 3 << true << 1;
        QTest::newRow("seller, period 2 → lots") << 6 << 2 << 2 << true << 0;
        QTest::newRow("seller, period 5 → address lots") << 5 << 2 << 5 << true << 6;
        // The buyer in period 2 and the auctioneer in period 3 stay put, while both the seller and
        // the auctioneer move in period 5.
        QTest::newRow("buyer, period 2 stays") << 5 << 1 << 2 << true << -1;
        QTest::newRow("auctioneer, period 5 → address lots") << 4 << 2 << 5 << true << 6;
        QTest::newRow("auctioneer, period 3 stays") << 4 << 2 << 3 << true << -1;
        // With changeTab false, changeToPage stays -1 even for inputs that move the page when it
        // is true.
        QTest::newRow("without AChangeTab nothing moves") << 5 << 2 << 3 << false << -1;
        QTest::newRow("without AChangeTab, period 5") << 4 << 2 << 5 << false << -1;
    }

    // State 3 and stage 15 are the same in every row, as in the active-period rows of
    // controlsByRolePeriod, so only role, side, period and changeTab vary.
    void pageSwitch()
    {
        QFETCH(int, role);
        QFETCH(int, side);
        QFETCH(int, period);
        QFETCH(bool, changeTab);
        QFETCH(int, page);
        ViewInput in;
        in.role = role;
        in.salerBuyerState = side;
        in.period = period;
        in.periodState = 3;
        in.sessionStage = 15;
        in.changeTab = changeTab;
        QCOMPARE(SetViewByRolePeriod(in).changeToPage, page);
    }

    // Checks that a filter is asked to be filled only while it is empty. The three fill flags are
    // driven by two input flags.
    void filtersFilledOnlyWhileEmpty()
    {
        ViewInput in;
        in.role = 5;
        in.period = 1;
        // With the default input all three flags are true, so both empty flags must start out
        // true.
        ViewDecision d = SetViewByRolePeriod(in);
        QVERIFY(d.fillDemandFilter && d.fillDemandFilterAdr && d.fillDealFilter);
        // demandFilterEmpty governs both the lot filter and the address lot filter; the deal
        // filter still wants filling.
        in.demandFilterEmpty = false;
        d = SetViewByRolePeriod(in);
        QVERIFY(!d.fillDemandFilter && !d.fillDemandFilterAdr && d.fillDealFilter);
        // Clearing dealFilterEmpty as well turns off the last request.
        in.dealFilterEmpty = false;
        QVERIFY(!SetViewByRolePeriod(in).fillDealFilter);
    }

    // Each row gives the stage, period state, whether the stage is handled, whether the period
    // must be stopped first, the timer action as an int, and the controls expected enabled and
    // disabled.
    void sessionStage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("periodState");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<int>("timers");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");

        // The period-editing controls, which each handled stage switches together with the others.
        const QString edit = QStringLiteral(" btnSetPeriod btnSetTradeTime cbPeriods dtTradeTime dtpLengthPerodTime ");
        // Stage 15 enables start and close, disables activation and deposit admission, and starts
        // the timers.
        QTest::newRow("15 activated") << 15 << 1 << true << false << int(TimerAction::StartTimers)
                                      << QStringLiteral("btnStartPeriod pnCloseSession") + edit
                                      << QStringLiteral("pnActSession RzChSpecAdmissionDeposit btnPausePeriod btnStopPeriod");
        // Stage 25 with state 3 and state 4: only state 3 asks for the period to be stopped first;
        // both stop the timers.
        QTest::newRow("25 closed, running period stopped first")
            << 25 << 3 << true << true << int(TimerAction::StopTimers)
            << QStringLiteral("pnActSession RzChSpecAdmissionDeposit")
            << QStringLiteral("pnCloseSession btnStartPeriod btnPausePeriod btnStopPeriod") + edit;
        QTest::newRow("25 closed, finished period left alone")
            << 25 << 4 << true << false << int(TimerAction::StopTimers)
            << QStringLiteral("pnActSession RzChSpecAdmissionDeposit")
            << QStringLiteral("pnCloseSession btnStartPeriod btnPausePeriod btnStopPeriod") + edit;
        // Stage 29 enables the same controls as stage 15 but stops the timers, and with state 2 it
        // also asks for the period to be stopped.
        QTest::newRow("29 suspended") << 29 << 2 << true << true << int(TimerAction::StopTimers)
                                      << QStringLiteral("btnStartPeriod pnCloseSession") + edit
                                      << QStringLiteral("pnActSession RzChSpecAdmissionDeposit btnPausePeriod btnStopPeriod");
        // Stages 14 and 20 are not handled: no timer action and no decided controls.
        QTest::newRow("14 nothing") << 14 << 0 << false << false << int(TimerAction::None) << QString() << QString();
        QTest::newRow("20 nothing") << 20 << 3 << false << false << int(TimerAction::None) << QString() << QString();
    }

    void sessionStage()
    {
        QFETCH(int, stage);
        QFETCH(int, periodState);
        QFETCH(bool, handled);
        QFETCH(bool, stopFirst);
        QFETCH(int, timers);
        QFETCH(QString, on);
        QFETCH(QString, off);

        // Takes only the stage and period state, unlike SetViewByRolePeriod.
        const StageDecision d = ApplySessionStage(stage, periodState);
        QCOMPARE(d.handled, handled);
        QCOMPARE(d.stopPeriodFirst, stopFirst);
        QCOMPARE(int(d.timers), timers);
        QStringList expectedOn = split(on);
        // Every control decided false must appear in the off list. remove() returns 1 only on the
        // first match, so each off name is consumed once.
        QHash<QString, bool> offOnly;
        for (const QString &name : split(off))
            offOnly.insert(name, false);
        const QHash<QString, bool> enabled = named(d.enabled);
        for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
            if (!it.value())
                QVERIFY2(offOnly.remove(it.key()) == 1, qPrintable(it.key()));
        // Names left here were expected off but were never decided off.
        QVERIFY2(offOnly.isEmpty(), qPrintable(offOnly.keys().join(u',')));
        // Then checks the on list both ways. A control decided true but listed only as off fails
        // here, and controls decided false pass because the loop above already checked them.
        QVERIFY2(mismatch(d.enabled, expectedOn).isEmpty(), qPrintable(mismatch(d.enabled, expectedOn)));
        // Stopping first also sets the status line, zeroes the remaining time and sets the state
        // caption. Without it, neither a status nor any caption may be set.
        if (stopFirst) {
            QCOMPARE(d.status, QStringLiteral("Период остановлен"));
            QCOMPARE(d.captions.value(WindowControl::RemainingTime), QStringLiteral("00:00:00"));
            QCOMPARE(d.captions.value(WindowControl::PeriodState), QStringLiteral("ОСТАНОВЛЕН"));
        } else {
            QVERIFY(d.status.isEmpty() && d.captions.isEmpty());
        }
    }

    // Each row gives the role, stage, whether startup must end, the timer action, the controls
    // expected enabled, and how many controls are decided in total, on or off.
    void startupStage_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<int>("timers");
        QTest::addColumn<QString>("on");
        QTest::addColumn<int>("decided");

        // Stage 20 ends startup for the trader. The last row shows the same stage leaves role 4
        // running.
        QTest::newRow("trader, finished session ends") << 5 << 20 << true << int(TimerAction::None) << QString() << 0;
        // The observer at stage 25 only polls the stage and decides no controls.
        QTest::newRow("observer, closed session polls the stage only")
            << 1 << 25 << false << int(TimerAction::StopTimersPollStage) << QString() << 0;
        // Role 3 at stage 25 gets the observer's timer action but the same eleven decisions as
        // role 4. Two are on, so nine are decided false.
        QTest::newRow("auctioneer 3, closed: timers as for a trader, his panel as the runner's")
            << 3 << 25 << false << int(TimerAction::StopTimersPollStage)
            << QStringLiteral("pnActSession RzChSpecAdmissionDeposit") << 11;
        // At stage 15, roles 3 and 4 decide three controls and enable only closing the session.
        QTest::newRow("auctioneer 3, activated mid-period: no activation offered")
            << 3 << 15 << false << int(TimerAction::None) << QStringLiteral("pnCloseSession") << 3;
        QTest::newRow("runner, activated") << 4 << 15 << false << int(TimerAction::None)
                                           << QStringLiteral("pnCloseSession") << 3;
        QTest::newRow("runner, closed: activation possible, period controls off")
            << 4 << 25 << false << int(TimerAction::None) << QStringLiteral("pnActSession RzChSpecAdmissionDeposit")
            << 11;
        // Suspended, role 4 decides eleven controls and enables nine of them, so two are decided
        // false.
        QTest::newRow("runner, suspended")
            << 4 << 29 << false << int(TimerAction::None)
            << QStringLiteral("pnCloseSession btnSetPeriod btnSetTradeTime btnStartPeriod btnPausePeriod btnStopPeriod "
                              "cbPeriods dtTradeTime dtpLengthPerodTime")
            << 11;
        // Stage 20 for role 4 neither terminates nor decides anything.
        QTest::newRow("runner, finished session is not ended here")
            << 4 << 20 << false << int(TimerAction::None) << QString() << 0;
    }

    void startupStage()
    {
        QFETCH(int, role);
        QFETCH(int, stage);
        QFETCH(bool, terminate);
        QFETCH(int, timers);
        QFETCH(QString, on);
        QFETCH(int, decided);
        // Called through the namespace because the test slot has the same name.
        const StartupStageDecision d = terminal::startupStage(role, stage);
        QCOMPARE(d.terminate, terminate);
        // fatalText must be set exactly when terminate is, and then carry the fixed Russian text.
        QCOMPARE(d.fatalText.isEmpty(), !terminate);
        if (terminate)
            QCOMPARE(d.fatalText, QStringLiteral("Торговая сессия завершена"));
        QCOMPARE(int(d.timers), timers);
        // Counts all decided controls, which catches extra controls decided false; mismatch()
        // alone accepts those.
        QCOMPARE(d.enabled.size(), decided);
        QVERIFY2(mismatch(d.enabled, split(on)).isEmpty(), qPrintable(mismatch(d.enabled, split(on))));
    }
};

// Runs the tests without a GUI application. The .moc include supplies the meta-object for the
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestViewRules)
#include "tst_viewrules.moc"
