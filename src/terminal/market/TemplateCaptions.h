#pragma once
// ApplyTemplateCaptions: the captions a goods template gives the field labels of a
// lot panel ("lblField" + panel + field, e.g. lblFieldInfoPoroda).

#include <QHash>
#include <QString>
#include <QStringList>

namespace terminal {

// `captions` holds triples (template id, field key, caption); `panel` is one of
// "Info", "Buy", "Edit", "Cross", "Self", "Per3", "Deal". Returns label name to
// caption for the triples of `templateId`; unknown field keys are left out.
QHash<QString, QString> ApplyTemplateCaptions(const QStringList &captions, const QString &templateId,
                                              const QString &panel);

} // namespace terminal
