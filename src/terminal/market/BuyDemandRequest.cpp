/*
 * Prepares a buy demand from panel values and sends it. check and writer each read the same
 * BuyDemandInput on their own. submit builds the request once and reuses it for every send, going
 * through a caller-supplied Send and Ask so the loop runs without widgets. The two dirty-flag
 * helpers only ever touch bBuyDirty.
 */
#include "BuyDemandRequest.h"

#include "LotSelection.h"
#include "common/Misc.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

namespace terminal {

QString BuyDemandRequest::operation(bool counter)
{
    return counter ? QStringLiteral("AddEngAlterDemand") : QStringLiteral("AddEngDemand");
}

double BuyDemandRequest::totalQuantity(const QString &text)
{
    QString t = text;
    // Regular spaces and no-break spaces (U+00A0) are both stripped before the comma becomes a
    // point, so "1 234,5" reads as 1234.5.
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Empty or unparseable text yields 0, which check reports as a wrong lot volume.
    return ok ? v : 0;
}

QString BuyDemandRequest::check(const BuyDemandInput &in)
{
    bool ok = false;
    // Empty text fails to parse, so an unset demand id asks the user to submit again.
    const int id = in.demandIdText.trimmed().toInt(&ok);
    if (!ok || id < 0)
        return QStringLiteral("Повторите, пожалуйста, подачу заявки!");
    if (in.termText.isEmpty() || in.methodText.isEmpty())
        return QStringLiteral("Необходимо указать срок поставки!");
    // The dates are compared only when both pickers are visible; hidden dates are never checked.
    if (in.datesVisible && in.dateTo < in.dateFrom)
        return QStringLiteral("Дата окончания поставки должна быть больше даты начала поставки!");
    // The checks run in a fixed order, and the first failure's message is returned, so the user
    // sees one problem at a time.
    if (totalQuantity(in.lotValueText) <= 0)
        return QStringLiteral("Неверно введен объём лота!");
    if (in.financeVisible && in.financeId < 0)
        return QStringLiteral("Заполните источник финансирования!");
    return {};
}

wire::RequestWriter BuyDemandRequest::writer(const BuyDemandInput &in)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_DEMAND"), in.demandIdText.trimmed())
        .add(QStringLiteral("ID_SECTION"), in.sectionId)
        .add(QStringLiteral("ID_SESSION"), in.sessionId)
        .add(QStringLiteral("LOT_VALUE"), totalQuantity(in.lotValueText))
        .add(QStringLiteral("PRICE"), in.cost)
        .add(QStringLiteral("ID_NAPRAV"), 1)
        .add(QStringLiteral("DELIVERY_CONDITION"), wire::sanitizeUserValue(in.deliveryCondition.trimmed()))
        .addFragment(in.deliveryRequest)
        .addFragment(BuildPayConditionRequest(in.payCondition))
        .add(QStringLiteral("ID_FINANCE"), in.financeVisible ? in.financeId : -1)
        .add(QStringLiteral("ID_GOOD_BASIS"), in.goodBasisId);
    QString info = in.addInformation;
    // CRLF is replaced first so that it becomes one space rather than two; lone LF and CR are
    // handled after it.
    info.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    info.replace(u'\n', u' ');
    info.replace(u'\r', u' ');
    w.add(QStringLiteral("ADD_INFORMATION"), wire::sanitizeUserValue(info.trimmed()));
    if (in.saleConditionVisible)
        w.add(QStringLiteral("PCC"), in.saleCondition);
    w.add(QStringLiteral("ID_FIRM_BRANCH"), in.branchId);
    // Slots with a good id of 0 or less are left out entirely, and the suffix is the slot index,
    // so the numbers sent can skip values, e.g. 0, 2, 5.
    for (int i = 0; i < 6; ++i) {
        if (in.goodIds[size_t(i)] <= 0)
            continue;
        const QString n = QString::number(i);
        w.add(QStringLiteral("ID_GOOD") + n, in.goodIds[size_t(i)])
            .add(QStringLiteral("CUR_PRICE") + n, in.prices[size_t(i)])
            .add(QStringLiteral("LOT_VALUE") + n, in.values[size_t(i)]);
    }
    if (in.counter && in.shippersVisible) {
        int k = 0;
        // Starts at 1 because entry 0 carries no shipper; only shippers with State 0 are sent,
        // numbered consecutively from 1 by k.
        for (int s = 1; s < in.shippers.size(); ++s) {
            const ShipperInfo &shipper = in.shippers.at(s);
            if (shipper.State != 0)
                continue;
            ++k;
            w.add(QStringLiteral("ID_FIRM_CARGO") + QString::number(k), shipper.ID)
                .add(QStringLiteral("CARGO_VALUE") + QString::number(k), shipper.Volume);
        }
    }
    w.add(QStringLiteral("ID_CLIENT"), in.clientId);
    return w;
}

QString BuyDemandRequest::text(const BuyDemandInput &in)
{
    return wire::requestText(operation(in.counter), writer(in));
}

BuySubmitOutcome BuyDemandRequest::submit(const BuyDemandInput &in, const Send &send, const Ask &ask)
{
    BuySubmitOutcome out;
    const wire::RequestWriter request = writer(in);
    const QString op = operation(in.counter);
    QString confirmation;
    for (;;) {
        // The first pass sends no confirmation; after a "Да" the same request goes again with
        // LEADING_BUYER=1.
        const TradeCall c = send(op, request, confirmation);
        ++out.sent;
        out.called = c.called;
        out.result = c.result;
        out.ErrCode = c.ErrCode;
        out.ErrMsg = c.ErrMsg;
        // The loop repeats only for an answered, failed bid whose ErrCode is kAlreadyLeading; a
        // counter demand or any other result returns after one send.
        if (in.counter || !c.called || c.result || c.ErrCode != kAlreadyLeading)
            return out;
        if (!ask(c.ErrMsg)) {
            // Clearing the error makes accepted() true (called and ErrCode 0), so a "Нет" ends the
            // attempt as a success with no message.
            out.ErrCode = 0;
            out.ErrMsg.clear();
            return out;
        }
        // The confirmation follows the request's closing '#'.
        confirmation = QStringLiteral("LEADING_BUYER=1");
    }
}

void BuyDemandRequest::userChanged(LotDirtyFlags &flags, bool fillFinished)
{
    // Changes made while the fill is still running leave the flag untouched.
    if (fillFinished)
        flags.bBuyDirty = true;
}

void BuyDemandRequest::cleared(LotDirtyFlags &flags)
{
    flags.bBuyDirty = false;
}

} // namespace terminal
