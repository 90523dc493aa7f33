/*
 * Wraps one DeliveryBases frame in a fixed-size, stay-on-top dialog and loads it during
 * construction. The frame's closeClicked is still connected to close, but its header button is
 * hidden, so the dialog closes through its own window frame. Threshold prices are requested only
 * when sessionType is 3.
 */
#include "DeliveryBasesDialog.h"

#include "DeliveryBases.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace terminal {

DeliveryBasesDialog::DeliveryBasesDialog(QWidget *owner, ServiceGateway &gateway, const ReferenceLists &lists,
                                         const QStringList &templateCaptions, int sessionType, int demandId,
                                         const QString &currencyCode, const QString &templateId)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DeliveryBasesDialog"));
    setWindowTitle(QStringLiteral("Базисы поставки"));
    setFixedSize(548, 445);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_frame = new DeliveryBases(this, gateway, lists, templateCaptions);
    connect(m_frame, &DeliveryBases::closeClicked, this, &QWidget::close);
    v->addWidget(m_frame);
    // The dialog closes by its own frame.
    m_frame->closeButton()->hide();
    m_frame->GetBasises(demandId, templateId, currencyCode, sessionType == 3);
}

} // namespace terminal
