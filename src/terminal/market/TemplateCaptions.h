#pragma once
// ApplyTemplateCaptions: the captions a goods template gives the field labels of a
// lot panel ("lblField" + panel + field, e.g. lblFieldInfoPoroda).

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

namespace terminal {

// `captions` holds triples (template id, field key, caption); `panel` is one of
// "Info", "Buy", "Edit", "Cross", "Self", "Per3", "Deal". Returns label name to
// caption for the triples of `templateId`; unknown field keys are left out.
QHash<QString, QString> ApplyTemplateCaptions(const QStringList &captions, const QString &templateId,
                                              const QString &panel);

// The same captions for a panel that holds its labels: a null text leaves the panel's own.
struct TemplateFieldCaptions
{
    QString sizeGood;
    QString sort;
    QString poroda;
    QString diameter;
    std::array<QString, 6> sortSlots;
};
TemplateFieldCaptions templateFieldCaptions(const QStringList &captions, const QString &templateId);

} // namespace terminal
