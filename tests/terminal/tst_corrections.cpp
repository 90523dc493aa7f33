// A seller's correction without widgets: the before and after records and the
// "no change" rule, each check's text in its order, the request of a one-sort and of
// a combined lot and the operation each goes to; the own-demands list request and rows.
#include "common/ReferenceLists.h"
#include "demands/CorrectionRequest.h"
#include "demands/CorrectionRules.h"
#include "demands/CounterQueue.h"
#include "demands/SelfDemandsList.h"

#include "WireText.h"

#include <QtTest>

using namespace terminal;

using Flags = QVector<bool>;

namespace {

// Exact amounts written as the exchange writes them.
wire::Money money(const char *text)
{
    // Parses with two decimals and unwraps the result directly, so every text passed here must be
    // a valid amount.
    return wire::Money::parse(QString::fromLatin1(text), 2).value();
}

wire::Decimal decimal(const char *text)
{
    // Unwraps the parse result directly, so the text must be a valid decimal.
    return wire::Decimal::parse(QString::fromLatin1(text)).value();
}

// A lot with two sorts (slots 1 and 3) as the panel shows it after a price change.
CorrectionInput combined()
{
    // Six slots: index 0 is "Сорт Отбор" and index 5 is "Без сорта". Only slots 1 and 3 carry
    // limits, volumes and prices.
    CorrectionInput in;
    in.demandIdText = QStringLiteral("41");
    in.limitTexts = {QString(), QStringLiteral("120"), QString(), QStringLiteral("35.5"), QString(), QString()};
    in.sortCaptions = {QStringLiteral("Сорт Отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                       QStringLiteral("Сорт 3/C"),   QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")};
    in.volumes = {0, 120, 0, 35.5, 0, 0};
    in.priceEdits = {money("0"), money("61.5"), money("0"), money("40.25"), money("0"), money("0")};
    in.termText = QStringLiteral("Месяц");
    in.methodText = QStringLiteral("В течение срока");
    // The comma form "155,5" is the volume as typed.
    in.lotValueText = QStringLiteral("155,5");
    in.before.NumLot = 7;
    in.before.LotValue = 155.5;
    in.before.DeliveryCondition = QStringLiteral("FCA Минск");
    in.before.DeliveryPeriod = 3;
    in.before.DeliveryMethod = 1;
    in.before.SaleCondition = 0;
    in.before.PayCondition = QStringLiteral("Предоплата 100%");
    in.before.Values = {0, 120, 0, 35.5, 0, 0};
    in.before.Prices = {decimal("0"), decimal("60"), decimal("0"), decimal("40.25"), decimal("0"), decimal("0")};
    // The after record differs from the before record only in slot 1's price (60 to 61.5) and in
    // the total Price, so check() treats the lot as changed.
    in.after = in.before;
    in.after.Prices[1] = decimal("61.5");
    in.after.Price = decimal("9999"); // the total is not compared
    in.periodId = 11;
    in.sectionId = 2;
    in.sessionId = 1;
    in.cost = money("8808.88");
    // The padding blanks are absent from the sent request, where combinedRequest expects
    // "DELIVERY_CONDITION=FCA Минск".
    in.deliveryCondition = QStringLiteral(" FCA Минск ");
    // The request carries this text's STAT_TERM and DELIVERY_METHOD fields as they are. The
    // literal is split after \x7f so that the next letter, a hex digit such as D, is not read into
    // the escape.
    in.deliveryRequest = QStringLiteral("STAT_TERM=3\x7f" "DELIVERY_METHOD=1\x7f");
    in.payCondition.DeliveryValue = 1;
    in.payCondition.Prepayment = 100;
    in.payCondition.PrepaymentPeriod = 5;
    in.payCondition.PrepaymentMoment = 4;
    in.payCondition.PrepaymentDays = 1;
    in.payCondition.PayCondition = QStringLiteral("Предоплата 100%");
    // In the sent request the line break becomes a blank and the edges are trimmed, giving "склад
    // продавца".
    in.addInformation = QStringLiteral(" склад\r\nпродавца ");
    in.values = in.after.Values;
    // The sent prices are the after prices converted exactly to two decimals, so 61.5 and 40.25
    // are written as PRICE1 and PRICE3.
    for (size_t i = 0; i < in.prices.size(); ++i)
        in.prices[i] = wire::Money::exact(in.after.Prices[i], 2).value();
    in.clientId = QStringLiteral("5");
    return in;
}

QString readable(QString text)
{
    // Swaps the 0x7f field separator for '|' so that expected request texts stay readable.
    return text.replace(QChar(0x7f), u'|');
}

} // namespace

class TestCorrectionLogic : public QObject
{
    Q_OBJECT

private slots:
    // Every field of the before/after comparison counts, the total price does not.
    void noChangeDetection_data()
    {
        // Each row changes one named field of a copy of the before record. Only a total-price
        // change, or the same price written as 60.00 instead of 60, still counts as no change.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("nothing but the total") << "Price" << true;
        QTest::newRow("lot number") << "NumLot" << false;
        QTest::newRow("total volume") << "LotValue" << false;
        QTest::newRow("basis") << "DeliveryCondition" << false;
        QTest::newRow("delivery period") << "DeliveryPeriod" << false;
        QTest::newRow("delivery method") << "DeliveryMethod" << false;
        QTest::newRow("start date") << "DeliveryDateFrom" << false;
        QTest::newRow("end date") << "DeliveryDateTo" << false;
        QTest::newRow("sale condition") << "SaleCondition" << false;
        QTest::newRow("payment") << "PayCondition" << false;
        QTest::newRow("a sort's volume") << "Values" << false;
        QTest::newRow("a sort's price by a ten-thousandth") << "Prices" << false;
        QTest::newRow("a price written with trailing zeros") << "zeros" << true;
    }
    void noChangeDetection()
    {
        QFETCH(QString, field);
        QFETCH(bool, unchanged);
        const DemandData before = combined().before;
        DemandData after = before;
        if (field == "Price")
            after.Price = decimal("10000");
        if (field == "NumLot")
            after.NumLot = 8;
        if (field == "LotValue")
            after.LotValue = 155.4;
        if (field == "DeliveryCondition")
            after.DeliveryCondition = QStringLiteral("CPT Брест");
        if (field == "DeliveryPeriod")
            after.DeliveryPeriod = 4;
        if (field == "DeliveryMethod")
            after.DeliveryMethod = 3;
        if (field == "DeliveryDateFrom")
            after.DeliveryDateFrom = QDate(2026, 12, 20);
        if (field == "DeliveryDateTo")
            after.DeliveryDateTo = QDate(2027, 1, 20);
        if (field == "SaleCondition")
            after.SaleCondition = 1;
        if (field == "PayCondition")
            after.PayCondition = QStringLiteral("Отсрочка");
        if (field == "Values")
            after.Values[3] = 35;
        if (field == "Prices")
            after.Prices[1] = decimal("60.0001");
        if (field == "zeros")
            after.Prices[1] = decimal("60.00");
        QCOMPARE(CorrectionRequest::IsDemandUnchanged(before, after), unchanged);
    }

    // The before record is the answer as the exchange sent it.
    void beforeRecordFromTheAnswer()
    {
        // readOneList parses fields separated by 0x7f and ended by '#'. Where the next field
        // starts with a hex-digit letter (C, D), the literal is split after \x7f to keep that
        // letter out of the escape.
        const wire::ResponseRecord info = wire::readOneList(
            QStringLiteral("NUM_LOT=7\x7fLOT_VALUE=155.5\x7f" "CUR_PRICE=9000\x7f" "DELIVERY_CONDITION=FCA Минск\x7f"
                           "STAT_TERM=32\x7f" "DELIVERY_METHOD=3\x7f" "DELIVERY_DATE_BEGIN=01.02.2027\x7f"
                           "DELIVERY_DATE_END=01.03.2027\x7fPCC=1\x7fUSL_OPL=Оплата\x7f" "LOT_VALUE1=120\x7f"
                           "PRICE1=60\x7f" "LOT_VALUE3=35.5\x7fPRICE3=40.25#"));
        // The numbered fields LOT_VALUE1 and PRICE3 fill slots 1 and 3. Slots missing from the
        // answer read as 0, PCC becomes SaleCondition, and dates are read in dd.MM.yyyy form.
        DemandData d = CorrectionRequest::fromResponse(info);
        QCOMPARE(d.NumLot, 7);
        QCOMPARE(d.DeliveryPeriod, 32);
        QCOMPARE(d.DeliveryDateFrom, QDate(2027, 2, 1));
        QCOMPARE(d.SaleCondition, 1);
        QCOMPARE(d.Values[3], 35.5);
        QCOMPARE(d.Prices[1], decimal("60"));
        QCOMPARE(d.Prices[0], decimal("0"));
        // A new basis moves the record's basis and prices, so it alone is no change.
        CorrectionRequest::applyBasis(d, wire::readOneList(QStringLiteral("DELIVERY_CONDITIONS=CPT Брест\x7f"
                                                                          "CUR_PRICE1=62\x7f" "CUR_PRICE3=41#")));
        QCOMPARE(d.DeliveryCondition, QStringLiteral("CPT Брест"));
        QCOMPARE(d.Prices[1], decimal("62"));
        QCOMPARE(d.Prices[3], decimal("41"));
    }

    // Each check in its order, with its text; both panels where they differ.
    void checks_data()
    {
        // The message is the first check that fails, in order. An empty message means the input
        // passes. "no delivery method" uses the same text as "no delivery period", and equal start
        // and end dates pass.
        QTest::addColumn<bool>("ownPage");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << false << "" << "";
        QTest::newRow("no volume") << false << "noVolume" << "Объём лота должен быть больше 0!";
        // With neither volumes nor limits the lot lists no sorts, so the volume check does not
        // apply and check() reports 0 sorts.
        QTest::newRow("no volume, lot without sorts") << false << "noVolumeNoSorts" << "";
        QTest::newRow("no delivery period") << false << "noTerm" << "Необходимо указать срок поставки!";
        QTest::newRow("no delivery method") << false << "noMethod" << "Необходимо указать срок поставки!";
        QTest::newRow("end before start") << false << "dates"
                                          << "Дата окончания поставки должна быть больше даты начала поставки!";
        QTest::newRow("same start and end") << false << "sameDates" << "";
        QTest::newRow("no demand") << false << "noDemand" << "Повторите, пожалуйста, корректировку заявки!";
        QTest::newRow("nothing changed") << false << "unchanged" << "В заявку не внесены изменения, корректировка невозможна";
        QTest::newRow("total volume 0") << false << "total0" << "Объём товара должен быть больше 0!";
        // The own-demands page words the zero-volume error differently, and it lets a sort with
        // neither price nor volume pass.
        QTest::newRow("total volume 0, own page") << true << "total0" << "Неверно введен объём лота!";
        QTest::newRow("total volume not a number") << false << "totalText" << "Объём товара должен быть больше 0!";
        QTest::newRow("listed sort without a price") << false << "price0" << "Цена \"Сорт 3/C\" должна быть больше 0!";
        QTest::newRow("listed sort without price or volume") << false << "price0volume0"
                                                             << "Цена \"Сорт 3/C\" должна быть больше 0!";
        QTest::newRow("own page: no price, no volume") << true << "price0volume0" << "";
        QTest::newRow("own page: no price with a volume") << true << "price0" << "Цена \"Сорт 3/C\" должна быть больше 0!";
    }
    void checks()
    {
        QFETCH(bool, ownPage);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // Every row starts from the valid combined lot and changes only what its fault names, so
        // one failing check is isolated.
        CorrectionInput in = combined();
        in.ownDemandsPage = ownPage;
        if (fault == "noVolume" || fault == "noVolumeNoSorts") {
            in.volumes = {};
            if (fault == "noVolumeNoSorts")
                in.limitTexts = {};
        }
        if (fault == "noTerm")
            in.termText.clear();
        if (fault == "noMethod")
            in.methodText.clear();
        if (fault == "dates" || fault == "sameDates") {
            in.datesVisible = true;
            in.dateFrom = QDate(2027, 2, 1);
            in.dateTo = fault == "dates" ? QDate(2027, 1, 31) : in.dateFrom;
        }
        if (fault == "noDemand")
            in.demandIdText = QStringLiteral("-");
        if (fault == "unchanged")
            in.after = in.before;
        if (fault == "total0")
            in.lotValueText = QStringLiteral("0");
        if (fault == "totalText")
            in.lotValueText = QStringLiteral("много");
        if (fault.startsWith("price0")) {
            // Slot 3 is listed with a limit, so a zero price there fails with that slot's caption
            // "Сорт 3/C".
            in.priceEdits[3] = money("0");
            if (fault == "price0volume0")
                in.volumes[3] = 0;
        }
        // check() writes the number of sorts the lot lists. The combined lot lists 2, and a lot
        // without limits lists 0.
        int sorts = -1;
        QCOMPARE(CorrectionRequest::check(in, &sorts), message);
        if (message.isEmpty() && !ownPage)
            QCOMPARE(sorts, fault == "noVolumeNoSorts" ? 0 : 2);
    }

    // The request in its order: the combined lot names both sorts, the shippers that
    // are not excluded numbered without gaps, the client last.
    void combinedRequest()
    {
        CorrectionInput in = combined();
        in.saleConditionVisible = true;
        in.saleCondition = 1;
        in.shippersVisible = true;
        // Entry 0 is left unset and 902 is marked excluded, so only 901 and 903 are sent, numbered
        // 1 and 2 without a gap.
        in.shippers = ShipperList(4);
        in.shippers[1].ID = 901;
        in.shippers[1].Volume = 100;
        in.shippers[2].ID = 902;
        in.shippers[2].State = 1; // excluded
        in.shippers[3].ID = 903;
        in.shippers[3].Volume = 55.5;
        int sorts = 0;
        QVERIFY(CorrectionRequest::check(in, &sorts).isEmpty());
        // Two sorts choose the combined-lot operation.
        QCOMPARE(CorrectionRequest::operation(sorts), QStringLiteral("EditEngCombinedDemand"));
        // PRICE is the cost 8808.88, not the record's total of 9999. ADD_INFORMATION is flattened
        // and trimmed. The sorts come after PCC, then the shippers, then the client.
        QCOMPARE(readable(CorrectionRequest::text(in)),
                 QStringLiteral("ID_PERIOD=11|ID_DEMAND=41|ID_SECTION=2|ID_SESSION=1|LOT_VALUE=155.5|PRICE=8808.88|"
                                "ID_NAPRAV=2|DELIVERY_CONDITION=FCA Минск|STAT_TERM=3|DELIVERY_METHOD=1|"
                                "DELIVERIES_CUR=1|PREPAYMENT_CUR=100|PREPAYMENT_TERM_CUR=5|PREPAYMENT_MOMENT_CUR=4|"
                                "PREPAYMENT_DAY_CUR=1|USL_OPL=Предоплата 100%|ADD_INFORMATION=склад продавца|PCC=1|"
                                "LOT_VALUE1=120|PRICE1=61.5|LOT_VALUE3=35.5|PRICE3=40.25|ID_FIRM_CARGO1=901|"
                                "CARGO_VALUE1=100|ID_FIRM_CARGO2=903|CARGO_VALUE2=55.5|ID_CLIENT=5#"));
    }

    // One sort goes to EditEngDemand; on the own-demands page a limit of "0" is not
    // sent and the card's sorts choose the operation.
    void oneSortRequest()
    {
        CorrectionInput in = combined();
        // Only slot 3 keeps a limit, so the lot lists one sort and its volume of 30 replaces 35.5.
        in.limitTexts = {QString(), QString(), QString(), QStringLiteral("35.5"), QString(), QString()};
        in.volumes = {0, 0, 0, 30, 0, 0};
        in.values = {0, 0, 0, 30, 0, 0};
        in.lotValueText = QStringLiteral("30");
        int sorts = 0;
        QVERIFY(CorrectionRequest::check(in, &sorts).isEmpty());
        QCOMPARE(sorts, 1);
        QCOMPARE(CorrectionRequest::operation(sorts), QStringLiteral("EditEngDemand"));
        const QString text = readable(CorrectionRequest::text(in));
        QVERIFY2(text.contains(QStringLiteral("|LOT_VALUE3=30|PRICE3=40.25|ID_CLIENT=5#")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("LOT_VALUE1")));

        in = combined();
        in.ownDemandsPage = true;
        // On the own-demands page a limit of "0" with zero volume leaves slot 1 out of the
        // request. cardSortCount of 1 then picks the one-sort operation.
        in.limitTexts[1] = QStringLiteral("0");
        in.volumes[1] = 0;
        in.cardSortCount = 1;
        QVERIFY(CorrectionRequest::check(in, &sorts).isEmpty());
        QCOMPARE(CorrectionRequest::operation(sorts), QStringLiteral("EditEngDemand"));
        QVERIFY(!readable(CorrectionRequest::text(in)).contains(QStringLiteral("LOT_VALUE1")));
    }

    void volumeLimit_data()
    {
        // The limit text may use a blank as a thousands separator and a comma as the decimal
        // point, as "1 250,5" shows. A value even 0.0001 over the limit counts as over.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("over");
        QTest::addColumn<double>("putBack");
        QTest::newRow("within") << "120" << 119.9999 << false << 120.0;
        QTest::newRow("equal") << "1 250,5" << 1250.5 << false << 1250.5;
        QTest::newRow("one ten-thousandth above") << "120" << 120.0001 << true << 120.0;
        QTest::newRow("limit not a number") << "" << 1.0 << true << 0.0;
    }
    void volumeLimit()
    {
        QFETCH(QString, limit);
        QFETCH(double, value);
        QFETCH(bool, over);
        QFETCH(double, putBack);
        // back starts at -1 so the check can see that overLimit wrote it. In every row it receives
        // the limit, which is 0 when the limit text is not a number.
        double back = -1;
        const QString m = CorrectionRequest::overLimit(limit, QStringLiteral("Сорт 2/B"), value, &back);
        QCOMPARE(!m.isEmpty(), over);
        QCOMPARE(back, putBack);
        if (over)
            QCOMPARE(m, QStringLiteral("Количество \"Сорт 2/B\" больше допустимого!"));
    }

    // Prices open with the lot's permission, never in period 1 of session type 11.
    void pricesOpen_data()
    {
        QTest::addColumn<bool>("signCorrect");
        QTest::addColumn<int>("sessionType");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("open");
        // Session type 11 closes prices only in period 1. In every other row the lot's permission
        // alone decides.
        QTest::newRow("allowed") << true << 10 << 1 << true;
        QTest::newRow("not allowed") << false << 10 << 3 << false;
        QTest::newRow("type 11, period 1") << true << 11 << 1 << false;
        QTest::newRow("type 11, period 3") << true << 11 << 3 << true;
    }
    void pricesOpen()
    {
        QFETCH(bool, signCorrect);
        QFETCH(int, sessionType);
        QFETCH(int, period);
        QTEST(correctionrules::pricesOpen(signCorrect, sessionType, period), "open");
    }

    // Slots: 0 listed and priced, 1 listed without a price, 2 priced but not the lot's.
    void slotsAfterAFill_data()
    {
        QTest::addColumn<bool>("pricesOpen");
        QTest::addColumn<Flags>("priceEditable");
        QTest::newRow("prices open") << true << Flags{true, false, true};
        QTest::newRow("prices closed") << false << Flags{false, false, false};
    }
    void slotsAfterAFill()
    {
        QFETCH(bool, pricesOpen);
        QFETCH(Flags, priceEditable);
        // Slot 0 has a volume and a price, slot 1 a volume without a price, and slot 2 a price
        // without a volume.
        SortLines lines;
        lines[0] = {10, money("50")};
        lines[1] = {5, money("0")};
        lines[2] = {0, money("7")};
        // Listing alone decides whether a slot is shown and whether its volume can be edited. When
        // prices are open, price editing follows a nonzero price, so unlisted slot 2 can be priced
        // while listed slot 1 cannot.
        const CorrectionSlotStates st = correctionrules::fillStates({true, true, false}, lines, pricesOpen);
        const Flags listed{true, true, false};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(st[size_t(i)].shown, listed[i]);
            QCOMPARE(st[size_t(i)].valueEditable, listed[i]);
            QCOMPARE(st[size_t(i)].priceEditable, priceEditable[i]);
        }
    }

    // The own demand's copy in period 3: prices open wherever there is one (the
    // correction sign opens only the delivery and payment terms); volumes unless
    // several shippers split them.
    void slotsOfTheOwnDemand_data()
    {
        QTest::addColumn<int>("shippers");
        QTest::addColumn<Flags>("valueEditable");
        // The shipper count includes one entry that is not a shipper, so 2 means a single shipper.
        // Volumes lock only at 3, which is two shippers splitting them.
        QTest::newRow("no shippers") << 0 << Flags{true, true, false};
        QTest::newRow("one shipper") << 2 << Flags{true, true, false};
        QTest::newRow("two shippers") << 3 << Flags{false, false, false};
    }
    void slotsOfTheOwnDemand()
    {
        QFETCH(int, shippers);
        QFETCH(Flags, valueEditable);
        SortLines lines;
        lines[0] = {10, money("50")};
        lines[1] = {5, money("0")};
        lines[2] = {0, money("7")};
        lines[3] = {4, money("9")}; // not one of the lot's sorts
        // Slot 3 has a volume and a price but is not one of the lot's sorts, so it stays hidden
        // and fully locked.
        const CorrectionSlotStates st = correctionrules::ownDemandStates({true, true, true, false}, lines, shippers);
        const Flags priceEditable{true, false, true, false};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(st[size_t(i)].shown);
            QCOMPARE(st[size_t(i)].priceEditable, priceEditable[i]);
            QCOMPARE(st[size_t(i)].valueEditable, valueEditable[i]);
        }
        QVERIFY(!st[3].shown && !st[3].priceEditable && !st[3].valueEditable);
    }

    // A counter demand's volumes stay within the own demand's limits and are the
    // shippers' to set when the counter names more than one.
    void slotsAfterACounterDemand_data()
    {
        QTest::addColumn<int>("shippers");
        QTest::addColumn<Flags>("valueEditable");
        // Volume stays editable only in slot 0, which has both a limit of the own demand and a
        // volume. Slot 1 has no limit and slot 2 has no volume, and two shippers lock every slot.
        QTest::newRow("no shippers") << 0 << Flags{true, false, false};
        QTest::newRow("one shipper") << 2 << Flags{true, false, false};
        QTest::newRow("two shippers") << 3 << Flags{false, false, false};
    }
    void slotsAfterACounterDemand()
    {
        QFETCH(int, shippers);
        QFETCH(Flags, valueEditable);
        SortLines lines;
        lines[0] = {10, money("50")}; // within a limit
        lines[1] = {5, money("0")};   // no limit of the own demand
        lines[2] = {0, money("7")};   // no volume
        // As in the other states, price editing follows a nonzero price here, not the limit flags.
        const CorrectionSlotStates st = correctionrules::counterStates({true, false, true}, lines, shippers);
        const Flags priceEditable{true, false, true};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(st[size_t(i)].priceEditable, priceEditable[i]);
            QCOMPARE(st[size_t(i)].valueEditable, valueEditable[i]);
        }
    }

    void ownDemandsRequestAndRows()
    {
        SelfDemandsRequest r;
        r.sectionId = 2;
        r.sessionId = 1;
        r.currencyCode = QStringLiteral("840");
        r.start = 31;
        r.count = 30;
        // Fields are written in a fixed order, with SELF_DEMAND and UPDATE always 1. start and
        // count become CUR_DEMAND and COUNT_DEMANDS.
        QCOMPARE(readable(SelfDemandsList::text(r)),
                 QStringLiteral("ID_SECTION=2|ID_SESSION=1|SELF_DEMAND=1|UPDATE=1|CODE_VAL_OUT=840|CUR_DEMAND=31|"
                                "COUNT_DEMANDS=30#"));
        r.currencyCode.clear();
        QVERIFY(!SelfDemandsList::text(r).contains(QStringLiteral("CODE_VAL_OUT")));

        ReferenceLists lists;
        // As the checks below show, prices in BYN are written with two decimals and prices in JPY
        // with none.
        lists.slCurrencies.append({QStringLiteral("933"), QStringLiteral("BYN"), QStringLiteral("2"), QStringLiteral("1"),
                                   QStringLiteral("1")});
        lists.slCurrencies.append({QStringLiteral("392"), QStringLiteral("JPY"), QStringLiteral("0"), QStringLiteral("0"),
                                   QStringLiteral("0")});
        const QString answer = QStringLiteral(
            "ID_DEMAND=5\x7fNUM_LOT=3\x7fSELF_DEMAND=1\x7fNAME_GOOD=Пиловочник\x7fWOOD=Сосна\x7f"
            "DIAMETER=20-24\x7fSIZE_GOOD=6\x7fSORT=1/A\x7fLOCATION= Брест \x7fLOT_VALUE=155.5\x7f"
            "ACT=20\x7fPCC=1\x7fPRICE=1234567.5\x7fVALUTA=BYN\x7f" "ALTER_DEMAND=1\x7fPR_CORRECT=1#"
            "ID_DEMAND=6\x7fNUM_LOT=4\x7fSELF_DEMAND=1\x7fPCC=0\x7fPRICE=5000\x7fVALUTA=JPY\x7f"
            "ALTER_DEMAND=0\x7fPR_CORRECT=0#");
        // An empty display currency leaves each row with its own VALUTA.
        const QVector<SelfDemandRow> rows = SelfDemandsList::rows(answer, lists, QString());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].state.iDemand, 5);
        QVERIFY(rows[0].state.bSelfDemand && rows[0].state.bAlterDemand && rows[0].state.bPrCorrect);
        QVERIFY(!rows[1].state.bAlterDemand && !rows[1].state.bPrCorrect);
        QCOMPARE(rows[0].cells.size(), SelfDemandsList::kColumns);
        // Column 7 is LOCATION with its blanks trimmed. Column 10 shows "+" for PCC=1 and stays
        // empty for 0. Column 11 is the price with blank thousands separators.
        QCOMPARE(rows[0].cells.at(7), QStringLiteral("Брест"));
        QCOMPARE(rows[0].cells.at(10), QStringLiteral("+"));
        QCOMPARE(rows[1].cells.at(10), QString());
        QCOMPARE(rows[0].cells.at(11), QStringLiteral("1 234 567.50"));
        QCOMPARE(rows[1].cells.at(11), QStringLiteral("5 000"));
        QCOMPARE(rows[0].cells.at(12), QStringLiteral("BYN"));
        // A display currency names every row's currency.
        QCOMPARE(SelfDemandsList::rows(answer, lists, QStringLiteral("USD"))[1].cells.at(12), QStringLiteral("USD"));
    }

    // The queue asks for the first 40 of a demand, no paging; its rows number the queue
    // in answer order, cost in the row currency's format, the time of day only.
    // A counter demand's shippers: the staff's always, a trader's for his own counter
    // demand or lot; a role of neither kind never.
    void counterShippersShown_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("ownCounter");
        QTest::addColumn<bool>("ownLot");
        QTest::addColumn<bool>("shown");
        // addRow formats the row names. Roles 1, 3, 4 and 10 are treated as staff, 5 and 6 as
        // traders, and 2 as neither.
        for (const int staff : {1, 3, 4, 10})
            QTest::addRow("staff %d", staff) << staff << false << false << true;
        for (const int trader : {5, 6}) {
            QTest::addRow("trader %d, others'", trader) << trader << false << false << false;
            QTest::addRow("trader %d, own counter", trader) << trader << true << false << true;
            QTest::addRow("trader %d, own lot", trader) << trader << false << true << true;
        }
        QTest::newRow("other role, own") << 2 << true << true << false;
    }
    void counterShippersShown()
    {
        QFETCH(int, role);
        QFETCH(bool, ownCounter);
        QFETCH(bool, ownLot);
        QTEST(CounterQueue::showsShippers(role, ownCounter, ownLot), "shown");
    }

    void counterQueueRequestAndRows()
    {
        CounterQueueRequest r;
        r.sectionId = 2;
        r.sessionId = 1;
        r.demandId = 17;
        r.currencyCode = QStringLiteral("840");
        // CUR_DEMAND is fixed at 1 and COUNT_DEMANDS at 40 whatever the request holds.
        // CODE_VAL_OUT appears only when a currency code is set.
        QCOMPARE(readable(wire::requestText(QStringLiteral("GetBuyDemands"), CounterQueue::writer(r))),
                 QStringLiteral("ID_SECTION=2|ID_SESSION=1|ID_DEMAND=17|CUR_DEMAND=1|UPDATE=1|CODE_VAL_OUT=840|"
                                "COUNT_DEMANDS=40#"));
        r.currencyCode.clear();
        QVERIFY(!wire::requestText(QStringLiteral("GetBuyDemands"), CounterQueue::writer(r)).contains(QStringLiteral("CODE_VAL_OUT")));

        ReferenceLists lists;
        lists.slCurrencies.append({QStringLiteral("933"), QStringLiteral("BYN"), QStringLiteral("2"), QStringLiteral("1"),
                                   QStringLiteral("1")});
        lists.slCurrencies.append({QStringLiteral("392"), QStringLiteral("JPY"), QStringLiteral("0"), QStringLiteral("0"),
                                   QStringLiteral("0")});
        const QString answer = QStringLiteral(
            "ID_DEMAND=90\x7fLOT_VALUE=155.5\x7fPRICE=1234567.5\x7fVALUTA=BYN\x7f"
            "TIME_DEMAND= 13.12.2026 10:05:07 \x7f" "ALTER_SELF=1#"
            "ID_DEMAND=88\x7fLOT_VALUE=12\x7fPRICE=5000\x7fVALUTA=JPY\x7fTIME_DEMAND=13.12.2026 10:06:00\x7f"
            "ALTER_SELF=0#");
        // Rows are numbered 1 and 2 in answer order, not by id (90 comes before 88). ALTER_SELF=1
        // marks a row as own.
        const QVector<CounterQueueRow> rows = CounterQueue::rows(answer, lists);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].id, 90);
        QVERIFY(rows[0].own && !rows[1].own);
        // TIME_DEMAND is trimmed and keeps only the time of day. The cost uses the row currency's
        // format, so 1234567.5 BYN becomes "1 234 567.50".
        QCOMPARE(rows[0].cells, (QStringList{QStringLiteral("1"), QStringLiteral("155.5"),
                                             QStringLiteral("1 234 567.50"), QStringLiteral("10:05:07")}));
        QCOMPARE(rows[1].cells, (QStringList{QStringLiteral("2"), QStringLiteral("12"), QStringLiteral("5 000"),
                                             QStringLiteral("10:06:00")}));
        // The info request carries only section, session and demand id.
        QCOMPARE(readable(wire::requestText(QStringLiteral("GetCrossDemandInfo"), CounterQueue::infoWriter(2, 1, 90))),
                 QStringLiteral("ID_SECTION=2|ID_SESSION=1|ID_DEMAND=90#"));
    }
};

QTEST_GUILESS_MAIN(TestCorrectionLogic)
#include "tst_corrections.moc"
