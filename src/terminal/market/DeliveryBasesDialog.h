#pragma once
// "Базисы поставки" as a modal dialog, for the own demands of period 3: the delivery
// basis frame without its close button, threshold prices shown in sessions of type 3.

#include <QDialog>
#include <QStringList>

struct ReferenceLists;

namespace terminal {

class ServiceGateway;
class DeliveryBases;

class DeliveryBasesDialog : public QDialog
{
    Q_OBJECT
public:
    DeliveryBasesDialog(QWidget *owner, ServiceGateway &gateway, const ReferenceLists &lists,
                        const QStringList &templateCaptions, int sessionType, int demandId,
                        const QString &currencyCode, const QString &templateId);

    DeliveryBases *frame() const { return m_frame; }

private:
    DeliveryBases *m_frame = nullptr;
};

} // namespace terminal
