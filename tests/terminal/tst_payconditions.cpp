// The payment-conditions rules: what the reference table offers per volume and
// split, the day kind, the wording request, the checks before saving and the
// record saved; and the wording asked of a real exchange, also through the dialog.
#include "ExchangeProcess.h"
#include "SessionTestRig.h"
#include "common/Misc.h"
#include "common/Records.h"
#include "common/ReferenceLists.h"
#include "market/PaymentConditionsRules.h"
#include "market/PaymentConditionDialog.h"
#include "service/MessageBox.h"
#include "session/ReferenceData.h"
#include "trading/TradingState.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QtTest>

// Tests PaymentConditionsRules against a small reference table and, in one test, against a running
// exchange process and PaymentConditionDialog. Each test builds rules from three flat string
// lists. It then drives a PayConditionForm through setPrepaid, load, updateDayKind, validate and
// store, and compares the results field by field or as request text with the separators made
// readable. PayConditionForm is registered as a metatype so data rows can carry whole forms. The
// exchange test must log in and fill the reference lists before it builds rules; it then reuses
// the same lists and gateway for the dialog, whose message boxes are recorded instead of shown.
Q_DECLARE_METATYPE(terminal::PayConditionForm)

using namespace terminal;

namespace {

// The exchange's demo table: volumes 1 and 2; moments 1, 2, 4 in bank days, 3 in
// calendar days.
const QStringList kVolumes{"1", "каждой партии товара", "2", "всего объёма товара по договору"};
// Flat triples of moment id, name and day flag. The flag is 1 for moments 1, 2 and 4 and 0 for
// moment 3, which makes moment 3 the only calendar-day moment in the tests below.
const QStringList kMoments{"1", "с даты регистрации договора на Бирже", "1", "2", "с даты отгрузки товара", "1",
                           "3", "с даты поставки товара", "0", "4", "до даты отгрузки товара", "1"};
// A missing moment comes as 0 from the service; an empty one is taken alike.
const QStringList kConditions{"1", "1", "1", "4", "0", "2", "2", "1", "1", "0", "3", "1", "1", "1", "",
                              "4", "1", "2", "1", "2", "5", "1", "2", "1", "3", "6", "2", "2", "1", "2",
                              "7", "1", "3", "0", "2", "8", "1", "3", "",  "3", "9", "2", "3", "0", "1"};

// Joins the ids in list order with commas, so an empty list gives an empty string and a repeated
// id stays visible, e.g. the split row's "1,1".
QString ids(const ComboItems &items)
{
    QStringList out;
    for (const ComboItem &i : items)
        out << QString::number(i.id);
    return out.join(u',');
}

// Replaces each wire::kDel separator with '|' so expected requests can be written as plain
// literals; the parameter is taken by value, so replace works on a copy.
QString readable(QString text)
{
    return text.replace(QChar(wire::kDel), u'|');
}

PaymentConditionsRules demoRules()
{
    return PaymentConditionsRules(kVolumes, kMoments, kConditions);
}

// A form as the controls would hold it after choosing volume and split.
PayConditionForm formFor(int volume, int prepaid)
{
    PayConditionForm f;
    f.volume = volume;
    // setPrepaid also fills the first offered prepayment and deferral moments and the day kind, as
    // the rows below show; with volume 7 nothing is offered and both moments stay -1.
    demoRules().setPrepaid(f, prepaid);
    return f;
}

} // namespace

class TestPayConditions : public QObject
{
    Q_OBJECT

private slots:
    // The expected type is 1 for 100 prepaid, 2 for 40 and 3 for 0, and the moment lists are
    // compared as ids in table order.
    void momentsPerCondition_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("prepaid");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prepaymentMoments");
        QTest::addColumn<QString>("delayMoments"); // after the first prepayment moment
        QTest::addColumn<bool>("prepaymentTerm");
        QTest::addColumn<bool>("delayTerm");
        QTest::addColumn<bool>("bankDays");

        // Volume 1, type 1 matches table rows 1 and 3, giving prepayment moments 4 then 1 and no
        // deferral.
        QTest::newRow("all prepaid") << 1 << 100 << 1 << "4,1" << "" << true << false << true;
        // One item per table row: moment 1 appears twice for the split.
        QTest::newRow("split") << 1 << 40 << 2 << "1,1" << "2,3" << true << true << true;
        QTest::newRow("all deferred") << 1 << 0 << 3 << "" << "2,3" << false << true << true;
        QTest::newRow("single moment") << 2 << 100 << 1 << "1" << "" << true << false << true;
        QTest::newRow("other volume deferred") << 2 << 0 << 3 << "" << "1" << false << true << true;
        // Volume 7 has no rows, yet the prepayment term stays enabled and the day kind is bank
        // days, the default for an unknown moment.
        QTest::newRow("unknown volume") << 7 << 100 << 1 << "" << "" << true << false << true;
    }

    // Checks the type for the split, then asks for deferral moments given the first prepayment
    // moment (or -1 when none is offered), then checks what formFor set; deferred() is 100 minus
    // the prepaid share, e.g. 60 for 40.
    void momentsPerCondition()
    {
        QFETCH(int, type);
        QFETCH(QString, prepaymentMoments);
        QFETCH(QString, delayMoments);
        QFETCH(bool, prepaymentTerm);
        QFETCH(bool, delayTerm);
        QFETCH(bool, bankDays);
        QFETCH(int, volume);
        QFETCH(int, prepaid);
        const PaymentConditionsRules rules = demoRules();
        QCOMPARE(PaymentConditionsRules::paymentType(prepaid), type);
        const ComboItems pre = rules.prepaymentMoments(volume, PaymentConditionsRules::paymentType(prepaid));
        QCOMPARE(ids(pre), prepaymentMoments);
        // -1 stands for no prepayment moment; with it the all-deferred rows still get their
        // deferral moments.
        const int first = pre.isEmpty() ? -1 : pre.first().id;
        QCOMPARE(ids(rules.delayMoments(volume, PaymentConditionsRules::paymentType(prepaid), first)),
                 delayMoments);

        const PayConditionForm f = formFor(volume, prepaid);
        QCOMPARE(f.prepaymentTermEnabled(), prepaymentTerm);
        QCOMPARE(f.delayTermEnabled(), delayTerm);
        QCOMPARE(f.bankDays, bankDays);
        QCOMPARE(f.deferred(), 100 - prepaid);
    }

    // One form is walked through three splits to show that setPrepaid keeps what still applies and
    // resets the rest.
    void splitChangesBlankVanishedTermsAndRefillMoments()
    {
        const PaymentConditionsRules rules = demoRules();
        PayConditionForm f = formFor(1, 40);
        f.prepaymentTerm = 5;
        f.delayTerm = 20;
        f.delayMoment = 3;

        // Going from 40 to 100 leaves only a prepayment: its term 5 is kept, the deferral term is
        // blanked to 0, the prepayment moment is refilled with the first offered one (4) and the
        // deferral moment drops to -1.
        QVERIFY(rules.setPrepaid(f, 100));
        QCOMPARE(f.prepaymentTerm, 5);
        QCOMPARE(f.delayTerm, 0);
        QCOMPARE(f.prepaymentMoment, 4);
        QCOMPARE(f.delayMoment, -1);

        // Going to 0 blanks the prepayment side instead and refills the deferral moment with the
        // first type-3 entry, 2.
        QVERIFY(rules.setPrepaid(f, 0));
        QCOMPARE(f.prepaymentTerm, 0);
        QCOMPARE(f.prepaymentMoment, -1);
        QCOMPARE(f.delayMoment, 2);

        // Nothing prepaid: the day kind follows the deferral moment.
        f.delayMoment = 3;
        rules.updateDayKind(f);
        QVERIFY(!f.bankDays);

        // No row of the table for the volume: no moment at all.
        f.volume = 7;
        // setPrepaid returns false when no moment can be offered and leaves both moments at -1.
        QVERIFY(!rules.setPrepaid(f, 50));
        QCOMPARE(f.prepaymentMoment, -1);
        QCOMPARE(f.delayMoment, -1);
    }

    // An unknown id and an empty moments table both count as bank days, so only a known moment
    // with flag 0, here 3, turns them off; an unknown id has an empty name.
    void dayKindOfUnknownMomentIsBankDays()
    {
        QVERIFY(demoRules().isBankDayMoment(99));
        QVERIFY(PaymentConditionsRules(kVolumes, {}, kConditions).isBankDayMoment(3));
        QVERIFY(!demoRules().isBankDayMoment(3));
        QCOMPARE(demoRules().momentName(99), QString());
    }

    // Each row is a stored record; expected packs the loaded form into one space-separated string
    // in the order given beside that column.
    void loadRecord_data()
    {
        QTest::addColumn<int>("deliveryValue");
        QTest::addColumn<int>("prepayment");
        QTest::addColumn<int>("prepaymentPeriod");
        QTest::addColumn<int>("prepaymentMoment");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("delayPeriod");
        QTest::addColumn<int>("delayMoment");
        QTest::addColumn<QString>("expected"); // volume prepaid preTerm preMoment delayTerm delayMoment bank

        // A reset record (all -1) opens with nothing prepaid and no volume.
        QTest::newRow("reset") << -1 << -1 << -1 << -1 << -1 << -1 << -1 << "-1 0 0 -1 0 -1 1";
        // Prepayment 30 gives a split; the day kind is bank days although deferral moment 3 is
        // calendar, so with a prepayment the deferral moment alone does not decide it.
        QTest::newRow("split, chosen moments") << 1 << 30 << 3 << 1 << 70 << 10 << 3 << "1 30 3 1 10 3 1";
        // A prepayment of -1 loads as 0 prepaid, so the deferral moment 3 decides and the days
        // become calendar days.
        QTest::newRow("deferred in calendar days") << 1 << -1 << -1 << -1 << 100 << 45 << 3 << "1 0 0 -1 45 3 0";
        // A moment the table does not offer keeps the first one.
        QTest::newRow("moment not offered") << 1 << 100 << 5 << 2 << -1 << 9 << -1 << "1 100 5 4 0 -1 1";
        // Volume 9 has no rows: the volume loads as -1 and moment 4 is dropped, while the prepaid
        // share and its term are kept.
        QTest::newRow("unknown volume") << 9 << 100 << 5 << 4 << -1 << -1 << -1 << "-1 100 5 -1 0 -1 1";
    }

    void loadRecord()
    {
        QFETCH(int, deliveryValue);
        QFETCH(int, prepayment);
        QFETCH(int, prepaymentPeriod);
        QFETCH(int, prepaymentMoment);
        QFETCH(int, delay);
        QFETCH(int, delayPeriod);
        QFETCH(int, delayMoment);
        QFETCH(QString, expected);
        PayConditionData d;
        d.DeliveryValue = deliveryValue;
        d.Prepayment = prepayment;
        d.PrepaymentPeriod = prepaymentPeriod;
        d.PrepaymentMoment = prepaymentMoment;
        d.Delay = delay;
        d.DelayPeriod = delayPeriod;
        d.DelayMoment = delayMoment;
        const PayConditionForm f = demoRules().load(d);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(f.volume)
                     .arg(f.prepaid)
                     .arg(f.prepaymentTerm)
                     .arg(f.prepaymentMoment)
                     .arg(f.delayTerm)
                     .arg(f.delayMoment)
                     .arg(f.bankDays ? 1 : 0),
                 expected);
    }

    // Each row holds a whole form, which needs the metatype declared at the top; the request is
    // built for GetPaymentCondTxt and compared with separators shown as '|'.
    void conditionRequest_data()
    {
        QTest::addColumn<PayConditionForm>("form");
        QTest::addColumn<QString>("request");

        // Bank days add both PREPAYMENT_DAY_CUR and DEFERRED_DAY_CUR, even though nothing is
        // deferred in this row.
        PayConditionForm all = formFor(1, 100);
        all.prepaymentTerm = 5;
        QTest::newRow("all prepaid")
            << all
            << "DELIVERIES_CUR=1|PREPAYMENT_CUR=100|PREPAYMENT_TERM_CUR=5|PREPAYMENT_MOMENT_CUR=4|PREPAYMENT_DAY_CUR=1|"
               "DEFERRED_1_CUR=0|DEFERRED_DAY_CUR=1|ID_APPLICATION=4|";
        // With calendar days neither day item appears, and with nothing prepaid the prepayment
        // term and moment are left out while DEFERRED_1_CUR carries the full 100.
        PayConditionForm calendar = formFor(1, 0);
        calendar.delayMoment = 3;
        calendar.bankDays = false;
        calendar.delayTerm = 30;
        QTest::newRow("deferred, calendar days")
            << calendar << "DELIVERIES_CUR=1|PREPAYMENT_CUR=0|DEFERRED_1_CUR=100|DEFERRED_TERM_1_CUR=30|"
                           "DEFERRED_MOMENT_CUR=3|ID_APPLICATION=4|";
        // A default form sends no volume, term or moment, only a 100 prepaid, 0 deferred split.
        PayConditionForm none;
        none.bankDays = false;
        QTest::newRow("nothing chosen") << none << "PREPAYMENT_CUR=100|DEFERRED_1_CUR=0|ID_APPLICATION=4|";
    }

    void conditionRequest()
    {
        QFETCH(QString, request);
        QFETCH(PayConditionForm, form);
        QCOMPARE(readable(wire::requestText(QStringLiteral("GetPaymentCondTxt"), PaymentConditionsRules::conditionRequest(form))),
                 request);
    }

    // Rows start from one complete split and break one field each; an empty message means the form
    // passes.
    void validate_data()
    {
        QTest::addColumn<PayConditionForm>("form");
        QTest::addColumn<QString>("message");

        PayConditionForm ok = formFor(1, 40);
        ok.prepaymentTerm = 5;
        ok.delayTerm = 10;
        ok.text = QStringLiteral("Предоплата ...");
        QTest::newRow("complete") << ok << QString();

        PayConditionForm f = ok;
        f.prepaymentTerm = 0;
        f.volume = -1; // a later failure does not win
        QTest::newRow("prepayment term") << f << "Необходимо заполнить поле \"Срок предоплаты\"";
        f = ok;
        f.prepaymentMoment = -1;
        QTest::newRow("prepayment moment") << f << "Необходимо заполнить поле \"Момент предоплаты\"";
        f = ok;
        f.delayTerm = 0;
        QTest::newRow("delay term") << f << "Необходимо заполнить поле \"Срок отсрочки\"";
        f = ok;
        f.delayMoment = -1;
        QTest::newRow("delay moment") << f << "Необходимо заполнить поле \"Момент отсрочки\"";
        f = ok;
        f.volume = -1;
        QTest::newRow("volume") << f << "Необходимо заполнить поле \"Объём поставки\"";

        PayConditionForm calendar = ok;
        calendar.bankDays = false;
        // The limit applies to the prepayment term in calendar days: 31 passes and 32 fails, while
        // 45 bank days and a 90-day calendar deferral pass.
        calendar.prepaymentTerm = 31;
        QTest::newRow("31 calendar days") << calendar << QString();
        calendar.prepaymentTerm = 32;
        QTest::newRow("32 calendar days") << calendar << "Значение поля \"Срок предоплаты\" должно быть меньше 31";
        PayConditionForm bank = ok;
        bank.prepaymentTerm = 45;
        QTest::newRow("45 bank days") << bank << QString();
        // calendar still holds bankDays false here, so this row checks a long deferral in calendar
        // days.
        calendar.prepaymentTerm = 5;
        calendar.delayTerm = 90; // the deferral has no such limit
        QTest::newRow("long deferral") << calendar << QString();

        f = ok;
        f.text.clear();
        QTest::newRow("no wording") << f << "Текст условия оплаты не сформирован.";
        // All prepaid: the disabled deferral term is not asked for.
        PayConditionForm full = formFor(1, 100);
        full.prepaymentTerm = 3;
        full.text = QStringLiteral("x");
        QTest::newRow("all prepaid") << full << QString();
    }

    void validate()
    {
        QFETCH(QString, message);
        QFETCH(PayConditionForm, form);
        QCOMPARE(PaymentConditionsRules::validate(form), message);
    }

    // store copies the form onto a base record, and BuildPayConditionRequest turns that record
    // into request text; the base day flags start at 7 so any change to them shows.
    void storeFeedsTheDemandRequest()
    {
        PayConditionData base;
        base.PrepaymentDays = 7;
        base.DelayDays = 7;

        PayConditionForm split = formFor(1, 40);
        split.prepaymentTerm = 5;
        split.delayTerm = 10;
        split.delayMoment = 3;
        split.text = QStringLiteral("Предоплата 40%");
        const PayConditionData d = PaymentConditionsRules::store(split, base);
        QCOMPARE(d.DeliveryValue, 1);
        QCOMPARE(d.Prepayment, 40);
        QCOMPARE(d.Delay, 60);
        // Bank days store as 1 in PrepaymentDays, replacing the base's 7.
        QCOMPARE(d.PrepaymentDays, 1);
        QCOMPARE(d.DelayMoment, 3);
        // Unlike conditionRequest, this text carries the wording as USL_OPL and has no
        // ID_APPLICATION.
        QCOMPARE(readable(BuildPayConditionRequest(d)),
                 QStringLiteral("DELIVERIES_CUR=1|PREPAYMENT_CUR=40|PREPAYMENT_TERM_CUR=5|PREPAYMENT_MOMENT_CUR=1|"
                                "PREPAYMENT_DAY_CUR=1|DEFERRED_1_CUR=60|DEFERRED_TERM_1_CUR=10|DEFERRED_MOMENT_CUR=3|"
                                "DEFERRED_DAY_CUR=1|USL_OPL=Предоплата 40%|"));

        // No deferral moment: the deferral is -1 and its day flag stays as it was.
        PayConditionForm full = formFor(1, 100);
        full.prepaymentTerm = 3;
        full.bankDays = false;
        const PayConditionData p = PaymentConditionsRules::store(full, base);
        QCOMPARE(p.Delay, -1);
        QCOMPARE(p.DelayPeriod, -1);
        QCOMPARE(p.DelayMoment, -1);
        QCOMPARE(p.DelayDays, 7);
        // Calendar days store PrepaymentDays as -1, and the request then omits the day items and
        // every deferral item; the empty wording is still sent.
        QCOMPARE(p.PrepaymentDays, -1);
        QCOMPARE(readable(BuildPayConditionRequest(p)),
                 QStringLiteral("DELIVERIES_CUR=1|PREPAYMENT_CUR=100|PREPAYMENT_TERM_CUR=3|PREPAYMENT_MOMENT_CUR=4|"
                                "USL_OPL=|"));
    }

    // The lists and the wording from a real exchange.
    void wordingFromExchange()
    {
        // Starts a local exchange process; the test stops with its error text if the process
        // cannot start.
        ExchangeProcess exchange;
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        SessionTestRig rig(exchange.baseUrl());
        // The gateway calls need the session key from a login; the session id and load stage are
        // set directly on the context.
        rig.ctx.strSessionKey = loginToExchange(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(!rig.ctx.strSessionKey.isEmpty());
        rig.ctx.iSessionID = 1;
        rig.ctx.iLoadStage = 2;

        TradingState state;
        ReferenceDataLoader loader(rig.gateway, rig.ctx, state);
        const ReferenceLists &lists = state.lists;
        // The three loaders fill state.lists, and the rules are built from their lines exactly as
        // from the demo lists.
        QVERIFY(loader.GetVolumeList());
        QVERIFY(loader.GetPaymentMomentList());
        QVERIFY(loader.GetPaymentConditionList());
        const QStringList volumes = lists.slVolumes.lines();
        const QStringList moments = lists.slPaymentMoments.lines();
        const QStringList conditions = lists.slPaymentConditions.lines();
        const PaymentConditionsRules rules(volumes, moments, conditions);

        PayConditionForm f;
        f.volume = 1;
        QVERIFY(rules.setPrepaid(f, 30));
        f.prepaymentTerm = 5;
        f.delayTerm = 21;
        f.delayMoment = 3;
        // requestConditionText sends the form to the exchange; on success Response holds the
        // wording, otherwise ErrMsg and failure explain why.
        TradeCall c = PaymentConditionsRules::requestConditionText(rig.gateway, f);
        QVERIFY2(c.ok(), qPrintable(c.ErrMsg + c.failure));
        QCOMPARE(c.Response,
                 QStringLiteral("Предоплата в размере 30% стоимости каждой партии товара в течение 5 банковских дней "
                                "с даты регистрации договора на Бирже; оплата 70% стоимости каждой партии товара с "
                                "отсрочкой платежа в течение 21 банковского дня с даты поставки товара."));

        // The whole edit as the dialog does it: loaded from a reset record, saved.
        PayConditionData reset;
        // A record with every field -1, which is also the state the dialog opens from below.
        reset.DeliveryValue = reset.Prepayment = reset.PrepaymentPeriod = reset.PrepaymentMoment = -1;
        reset.Delay = reset.DelayPeriod = reset.DelayMoment = -1;
        PayConditionForm edit = rules.load(reset);
        // Volume 2, all prepaid, term 10: its wording then passes validate and is kept by store as
        // PayCondition.
        edit.volume = 2;
        QVERIFY(rules.setPrepaid(edit, 100));
        edit.prepaymentTerm = 10;
        c = PaymentConditionsRules::requestConditionText(rig.gateway, edit);
        QVERIFY(c.ok());
        edit.text = c.Response;
        QCOMPARE(PaymentConditionsRules::validate(edit), QString());
        const PayConditionData saved = PaymentConditionsRules::store(edit, reset);
        QCOMPARE(saved.PayCondition, QStringLiteral("Предоплата в размере 100% стоимости всего объёма товара по "
                                                    "договору в течение 10 банковских дней с даты регистрации "
                                                    "договора на Бирже."));

        // A combination the table does not allow gets no wording.
        f.delayMoment = 1;
        c = PaymentConditionsRules::requestConditionText(rig.gateway, f);
        QVERIFY(c.called);
        QVERIFY(!c.result);
        QCOMPARE(c.ErrMsg, QStringLiteral("Невозможно установить данное условие оплаты"));

        // The dialog on the same service: the wording follows every change, and
        // only a complete condition is saved.
        MessageBox::setTestMode(true);
        MessageBox::clearShown();
        // The dialog gets the same lists, gateway and reset record; its controls are found by
        // object name.
        PaymentConditionDialog dialog(nullptr, &rig.gateway, volumes, moments, conditions, reset);
        auto *volume = dialog.findChild<QComboBox *>(QStringLiteral("cbDeliveryValue"));
        auto *prepaid = dialog.findChild<QSpinBox *>(QStringLiteral("nePrepayment"));
        auto *delay = dialog.findChild<QSpinBox *>(QStringLiteral("neDelay"));
        auto *prepaymentTerm = dialog.findChild<QLineEdit *>(QStringLiteral("nePrepaymentPeriod"));
        auto *delayTerm = dialog.findChild<QLineEdit *>(QStringLiteral("neDelayPeriod"));
        auto *moment = dialog.findChild<QComboBox *>(QStringLiteral("cbPrepaymentMoment"));
        auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("mPayCondition"));
        QCOMPARE(volume->currentIndex(), -1);
        QCOMPARE(prepaid->value(), 0);
        QCOMPARE(memo->toPlainText(), QString()); // no volume: refused, nothing shown
        QVERIFY(MessageBox::shownTexts().isEmpty());

        // Picking volume 2 by its item data and then setting 100 percent updates the other
        // controls and requests the wording right away.
        volume->setCurrentIndex(volume->findData(2));
        prepaid->setValue(100);
        QCOMPARE(delay->value(), 0);
        QVERIFY(!delayTerm->isEnabled());
        QCOMPARE(moment->count(), 1);
        QVERIFY(!moment->isEnabled()); // a single moment is shown, not offered
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("Предоплата в размере 100% стоимости всего объёма")));
        // Saving with an empty prepayment term shows the validate message.
        dialog.btnSaveClick();
        QCOMPARE(MessageBox::shownTexts().value(0), QStringLiteral("Необходимо заполнить поле \"Срок предоплаты\""));
        // Typing the term triggers a new request whose wording matches the one stored above.
        QTest::keyClicks(prepaymentTerm, QStringLiteral("10"));
        QCOMPARE(memo->toPlainText(), saved.PayCondition);
        // This save is accepted; the record has no deferral and holds the typed term.
        dialog.btnSaveClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.data().PayCondition, saved.PayCondition);
        QCOMPARE(dialog.data().Delay, -1);
        QCOMPARE(dialog.data().PrepaymentPeriod, 10);

        // A split keeps the prepayment term and asks for the deferral's.
        MessageBox::clearShown();
        // Changing the split to 50 sets the deferral spin box to 50 and enables its term, while
        // the typed prepayment term stays.
        prepaid->setValue(50);
        QCOMPARE(delay->value(), 50);
        QVERIFY(delayTerm->isEnabled());
        QCOMPARE(prepaymentTerm->text(), QStringLiteral("10"));
        QVERIFY(memo->toPlainText().contains(QStringLiteral("с отсрочкой платежа")));
        dialog.btnSaveClick();
        // Exactly one message is shown, so the kept prepayment term passes and only the deferral
        // term is asked for.
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Необходимо заполнить поле \"Срок отсрочки\"")});
    }
};

QTEST_MAIN(TestPayConditions)
#include "tst_payconditions.moc"
