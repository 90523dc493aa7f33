#pragma once
// The bid panel's submission without its widgets: the checks before sending, the
// request text of a bid or a counter demand, the repeated bid of a buyer who
// already leads, and the panel's dirty-flag transitions.

#include "common/Records.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>

namespace wire {
class RequestWriter;
}

namespace terminal {

struct LotDirtyFlags;
struct TradeCall;

// What the panel shows at the moment of "Подать заявку".
struct BuyDemandInput
{
    bool counter = false;           // counter demand (AddEngAlterDemand) instead of a bid

    // Checked before sending
    QString demandIdText;           // lblBuyDemand
    QString termText;               // cbBuyDelivPeriod
    QString methodText;             // cbBuyDelivPeriodMethod
    bool datesVisible = false;      // both date pickers shown
    QDate dateFrom;
    QDate dateTo;
    QString lotValueText;           // edBuyLotValue
    bool financeVisible = false;    // cbBuyFinance shown
    int financeId = -1;             // the chosen source, -1 when none

    // The request
    int sectionId = 0;
    int sessionId = 0;
    wire::Money cost;               // FDemand.Cost: lot currency, without VAT
    QString deliveryCondition;      // cbBuyDelivCondition text
    QString deliveryRequest;        // BuildDeliveryRequest fragment
    PayConditionData payCondition;
    int goodBasisId = 0;            // object of the selected basis
    QString addInformation;         // meBuyAddInfo
    bool saleConditionVisible = false;
    int saleCondition = -1;         // cbBuySaleCondition index
    int branchId = 0;
    std::array<int, 6> goodIds{};   // edBuyPrice tags
    std::array<wire::Money, 6> prices{}; // GetDemandPrice, lot currency
    std::array<double, 6> values{};
    bool shippersVisible = false;   // btnBuyShippers shown
    ShipperList shippers;         // entry 0 carries no shipper
    QString clientId;               // empty when the combo shows no known client
};

struct BuySubmitOutcome
{
    bool called = false; // the service answered (a transport failure was reported already)
    bool result = false;
    int ErrCode = 0;
    QString ErrMsg;
    int sent = 0;        // requests sent

    // The list reloads and the status line shows ErrMsg; else ErrMsg goes to a box.
    bool accepted() const { return called && (result || ErrCode == 0); }
};

class BuyDemandRequest
{
public:
    static constexpr int kAlreadyLeading = 85;

    static QString operation(bool counter);
    // The total quantity as typed: blanks removed, ',' read as '.'; 0 when unreadable.
    static double totalQuantity(const QString &text);
    // The first failing check's message; empty when the demand may be sent.
    static QString check(const BuyDemandInput &in);
    // The request items in sending order, closed by '#' when sent.
    static wire::RequestWriter writer(const BuyDemandInput &in);
    static QString text(const BuyDemandInput &in);

    // `afterTerminator`: an item sent after the request's closing '#' (empty for none).
    using Send = std::function<TradeCall(const QString &operation, const wire::RequestWriter &request,
                                         const QString &afterTerminator)>;
    // Yes/No put to the user; true for "Да".
    using Ask = std::function<bool(const QString &question)>;
    // A counter demand goes once. A bid answered with ErrCode 85 is put to the user
    // as a question: "Да" sends it again with LEADING_BUYER=1, "Нет" ends the attempt
    // as if it succeeded, with nothing to show.
    static BuySubmitOutcome submit(const BuyDemandInput &in, const Send &send, const Ask &ask);

    // Dirty flag of the panel: the fill itself never marks it; any user change
    // after the fill does; submissions, reselection by the user and closing clear it.
    static void userChanged(LotDirtyFlags &flags, bool fillFinished);
    static void cleared(LotDirtyFlags &flags);
};

} // namespace terminal
