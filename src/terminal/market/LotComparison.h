#pragma once
// "Сравнение заявок": the current version of a lot beside the version first published
// (GetOriginalDemandInfo), every value of the current one that differs painted red.
// Hosted in the lot page's side panel; the close button runs the owner's procedure.

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class DemandPrices;

struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ControlTable;

class ServiceGateway;
struct SessionContext;
struct TradingState;

class LotComparison : public QWidget
{
    Q_OBJECT
public:
    LotComparison(QWidget *parent, const SessionContext &ctx, ServiceGateway &gateway, const TradingState &state);
    ~LotComparison() override;
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

    bool IsCorrected = false; // the lot row's bPrCorrect; shows nothing different
    int DemandID = 0;
    int SessionID = 0;
    QString DisplayCurrency; // the lot page's; empty: the lot's own

    void CompareDemands(const QString &currentDemandResponse);

    // The control of a side: "lblInfoCostNew" / "lblInfoCostOld".
    QLabel *side(const QString &stem, bool current) const;

signals:
    void closeClicked(); // the header's close button

private:
    void ShowCurrentVersion(const QString &response);
    bool LoadOriginalVersion();
    void ShowOriginalVersion(const QString &response);
    void ClearOriginalVersion();
    void MarkDifferences();
    void ApplyFieldCaptions(const QString &templateId);
    void showVersion(const wire::ResponseRecord &info, const DemandPrices &demand, bool current);
    // The value of field `stem` on a side.
    void put(const QString &stem, bool current, const QString &text);

    const SessionContext &m_ctx;
    ServiceGateway &m_gateway;
    const TradingState &m_state;
    const ReferenceLists &m_lists;
    std::unique_ptr<DemandPrices> FCurDemand;
    std::unique_ptr<DemandPrices> FBaseDemand;
    QStringList m_valueStems; // every value control, without its side suffix
    QHash<QString, std::array<QLabel *, 2>> m_sides; // per stem: the current version, the first one
    QHash<QString, QLabel *> m_captions;              // the field captions by name
    QLabel *m_edition[2] = {};                        // "Заявка от …" of each version
};

} // namespace terminal
