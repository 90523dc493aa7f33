#pragma once
// The delivery bases of one demand ("Базисы поставки"): the list of its bases with the
// main one marked, and for the chosen basis its delivery condition, cost, currency and
// per sort the start, current and (optionally) threshold price. Hosted in the lot
// page's side panel; the close button runs the owner's procedure.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QTableWidget;

struct ReferenceLists;

namespace terminal {

class ControlTable;

class ServiceGateway;

class DeliveryBases : public QWidget
{
    Q_OBJECT
public:
    struct BasisRow
    {
        int iGood = -1;      // the basis id
        bool bBasic = false; // the main basis
    };

    DeliveryBases(QWidget *parent, ServiceGateway &gateway, const ReferenceLists &lists,
                    const QStringList &templateCaptions);

    void GetBasises(int demandId, const QString &templateId, const QString &currencyCode, bool showLimitPrices);

    QTableWidget *sgBasises() const { return m_grid; }
    const std::vector<BasisRow> &basisesInfo() const { return m_rows; }
    // Loads the info panel for a grid row (sgBasisesSelectCell).
    void sgBasisesSelectCell(int row);
    // The frame's own close button (a dialog that holds the frame closes by itself).
    QAbstractButton *closeButton() const { return m_close; }
    // Adds the controls the session logic decides about to the window's table.
    void bindControls(ControlTable &table) const;

signals:
    void closeClicked(); // the header's close button

private:
    void InitHeaders();
    void ApplySortCaptions(const QString &templateId);
    void LoadBasises();
    void FillBasises(const QString &response);
    void LoadBasisInfo(int row);
    void ShowBasisInfo(const QString &response);

    ServiceGateway &m_gateway;
    const ReferenceLists &m_lists;
    const QStringList &m_templateCaptions;
    QTableWidget *m_grid = nullptr;
    QAbstractButton *m_close = nullptr;
    QLabel *m_deliveryCondition = nullptr;
    QLabel *m_price = nullptr;
    QLabel *m_currency = nullptr;
    QLabel *m_limitHead = nullptr;
    QLabel *m_sortCaption[6] = {};
    QLabel *m_startPrice[6] = {};
    QLabel *m_curPrice[6] = {};
    QLabel *m_limitPrice[6] = {};
    std::vector<BasisRow> m_rows; // BasisesInfo, one entry per grid row
    int m_demandId = 0;
    QString m_currencyCode;
    int m_basisId = -1;
    bool m_showLimitPrice = false;
};

} // namespace terminal
