/*
 * Maps a goods template's captions onto lot panel labels. The flat caption list is read three
 * entries at a time, and suffixOf turns each field key into a label suffix. Each result is keyed
 * as lblField + panel + suffix. templateFieldCaptions reuses the same pass with an empty panel and
 * reads each field back out, so a field the template does not name stays a null string.
 */
#include "TemplateCaptions.h"

namespace terminal {

namespace {

// The label suffix of a field key; empty for keys the panels do not show.
QString suffixOf(const QString &key)
{
    static const QHash<QString, QString> fixed{{QStringLiteral("lblporoda"), QStringLiteral("Poroda")},
                                               {QStringLiteral("lblsort"), QStringLiteral("Sort")},
                                               {QStringLiteral("lbldiameter"), QStringLiteral("Diameter")},
                                               {QStringLiteral("lblsize"), QStringLiteral("SizeGood")}};
    const QString k = key.trimmed().toLower();
    const auto it = fixed.constFind(k);
    if (it != fixed.constEnd())
        return it.value();
    static const QString sortSlot = QStringLiteral("lblgoodsort");
    // Only lblgoodsort0 to lblgoodsort5 map to a slot. For example, " LblGoodSort3" trims and
    // lowers to lblgoodsort3 and gives Sort3, while lblgoodsort6 and lblgoodsort12 give nothing.
    if (k.size() == sortSlot.size() + 1 && k.startsWith(sortSlot)) {
        const QChar digit = k.back();
        if (digit >= u'0' && digit <= u'5')
            return QStringLiteral("Sort") + digit;
    }
    return {};
}

} // namespace

QHash<QString, QString> ApplyTemplateCaptions(const QStringList &captions, const QString &templateId,
                                              const QString &panel)
{
    QHash<QString, QString> labels;
    const QString id = templateId.trimmed();
    // The test i + 2 < size drops a trailing incomplete triple: with seven entries, only the first
    // two triples are read.
    for (int i = 0; i + 2 < captions.size(); i += 3) {
        if (captions.at(i).trimmed() != id)
            continue;
        const QString suffix = suffixOf(captions.at(i + 1));
        // A later triple with the same field key overwrites the caption of an earlier one.
        if (!suffix.isEmpty())
            labels.insert(QStringLiteral("lblField") + panel + suffix, captions.at(i + 2));
    }
    return labels;
}

TemplateFieldCaptions templateFieldCaptions(const QStringList &captions, const QString &templateId)
{
    const QHash<QString, QString> named = ApplyTemplateCaptions(captions, templateId, QString());
    auto caption = [&named](const QString &suffix) { return named.value(QStringLiteral("lblField") + suffix); };
    TemplateFieldCaptions out;
    out.sizeGood = caption(QStringLiteral("SizeGood"));
    out.sort = caption(QStringLiteral("Sort"));
    out.poroda = caption(QStringLiteral("Poroda"));
    out.diameter = caption(QStringLiteral("Diameter"));
    for (size_t i = 0; i < out.sortSlots.size(); ++i)
        out.sortSlots[i] = caption(QStringLiteral("Sort") + QString::number(i));
    return out;
}

} // namespace terminal
