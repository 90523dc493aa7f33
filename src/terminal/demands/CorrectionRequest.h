#pragma once
// A seller's correction of his demand without its widgets: the demand's terms before
// and after the edit and whether they differ, the checks before sending with their
// texts, the volume limit of a sort, the request and the operation it goes to. One
// rule for the lot page's panel (period 1) and the own-demands panel (period 3),
// which differ where `ownDemandsPage` says.

#include "common/Records.h"

#include <QDate>
#include <QString>

#include <array>

namespace wire {
class RequestWriter;
class ResponseRecord;
}

namespace terminal {

// What the panel shows at the moment of sending.
struct CorrectionInput
{
    bool ownDemandsPage = false; // btnEditDemand3 instead of btnOKEditDemand

    // Checked before sending
    QString demandIdText;                // lblEditDemand / lblPer3Demand
    std::array<QString, 6> limitTexts;   // lblStartEditValue / lblPer3Value: a sort's largest volume
    std::array<QString, 6> sortCaptions; // lblFieldEditSort / lblFieldPer3Sort
    std::array<double, 6> volumes{};     // the volume edits
    std::array<wire::Money, 6> priceEdits{}; // the price edits
    QString termText;                    // delivery period
    QString methodText;                  // delivery method
    bool datesVisible = false;           // both date pickers shown
    QDate dateFrom;
    QDate dateTo;
    QString lotValueText;                // the total-volume edit
    DemandData before;                  // as the exchange sent the demand
    DemandData after;                   // as the panel holds it
    int cardSortCount = 0;               // own-demands page: sorts of the card with a volume

    // The request
    int periodId = 0;                    // arrPeriodIDs at the selected period
    int sectionId = 0;
    int sessionId = 0;
    wire::Money cost;                    // the price model's cost (lot currency, without VAT)
    QString deliveryCondition;
    QString deliveryRequest;             // BuildDeliveryRequest fragment
    PayConditionData payCondition;
    QString addInformation;
    bool saleConditionVisible = false;
    int saleCondition = -1;
    std::array<double, 6> values{};      // the price model's volume per sort
    std::array<wire::Money, 6> prices{}; // the price model's demand price per sort (lot currency)
    bool shippersVisible = false;
    ShipperList shippers;              // entry 0 carries no shipper
    QString clientId;
};

class CorrectionRequest
{
public:
    // FillDemandData from a demand-information answer (the before record).
    static DemandData fromResponse(const wire::ResponseRecord &info);
    // A new delivery basis: the before record takes its name and prices, so that
    // choosing a basis alone is no change.
    static void applyBasis(DemandData &before, const wire::ResponseRecord &basisInfo);
    // True when lot number, volumes, terms and every sort's volume and price are equal
    // (the total price is not compared).
    static bool IsDemandUnchanged(const DemandData &before, const DemandData &after);

    // The total volume as typed: blanks removed, ',' read as '.'; `ok` false when it is
    // no number.
    static double totalVolume(const QString &text, bool *ok = nullptr);
    // A volume above its sort's limit: the message and the limit to put back; empty
    // when the volume is within it (a limit that is no number reads as 0).
    static QString overLimit(const QString &limitText, const QString &sortCaption, double value, double *limit);

    // The first failing check's message, empty when the correction may be sent; the
    // number of sorts that choose the operation goes to `sortCount`.
    static QString check(const CorrectionInput &in, int *sortCount = nullptr);
    // EditEngDemand for fewer than two sorts, EditEngCombinedDemand otherwise.
    static QString operation(int sortCount);
    static wire::RequestWriter writer(const CorrectionInput &in);
    static QString text(const CorrectionInput &in);

private:
    // The sorts the request names: those the panel lists (own-demands page: with a
    // limit other than "0").
    static bool sortListed(const CorrectionInput &in, int i);
};

} // namespace terminal
