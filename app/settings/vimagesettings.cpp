/*
 * Keeps the editing state of one image: a settings object per filter category, a map for the
 * subject mask and the last settings calculated by autopilot. Controls coming in as nested maps
 * are spread over the categories by the setters, which report whether anything changed, while
 * forCategory() turns a category back into a map adapted to another image. Autopilot results are
 * first stored beside the categories and reach them only through applyAutopilotToImage(), so the
 * two can be compared to tell whether the user has departed from them. setAutopilotSettings()
 * makes that comparison before it replaces the stored result, and the outcome decides whether the
 * new values are applied or the user's own are kept.
 */
#include "vimagesettings.h"

#include "settingskeys.h"
#include "variantcompare.h"

namespace {

using namespace SettingsKeys;

// A category missing from the table gets an empty string.
QString filenameTag(const QString &category)
{
    static const QMap<QString, QString> tags = {
        {kDenoise, QStringLiteral("denoise")},      {kEnhance, QStringLiteral("enhance")},
        {kFaceRecovery, QStringLiteral("faceai")},  {kRaw, QStringLiteral("denoiseraw")},
        {kSharpen, QStringLiteral("sharpen")},
    };
    return tags.value(category);
}

// Whether Enhance settings make an output of another size than the picture's: a width or a
// height names its side in pixels, otherwise the scale counts.
bool resizes(const QVariantMap &enhance, QSize imageSize)
{
    // A side counts only when the picture's own side is known; an invalid or empty size falls
    // through to the scale. For example, mode "width" with width 6000 on a picture 4000 wide is a
    // resize, with width 4000 it is not, and a missing scale counts as 1.0.
    const QString mode = enhance.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String("width") && imageSize.width() > 0)
        return enhance.value(QStringLiteral("width")).toInt() != imageSize.width();
    if (mode == QLatin1String("height") && imageSize.height() > 0)
        return enhance.value(QStringLiteral("height")).toInt() != imageSize.height();
    return enhance.value(QStringLiteral("scale"), 1.0).toDouble() != 1.0;
}

} // namespace

const QStringList VImageSettings::COMPARABLE_FILTERS = {kDenoise, kRaw, kSharpen, kEnhance,
                                                        kFaceRecovery};

// Finds or creates: every setter going through here adds an unknown category with default
// settings. The const readers use m_categories.value() instead, which returns a temporary default
// and leaves the map alone.
VCategorySettings &VImageSettings::categoryRef(const QString &category)
{
    auto it = m_categories.find(category);
    if (it == m_categories.end())
        it = m_categories.insert(category, VCategorySettings());
    return it.value();
}

// Replaces the whole entry if the category already exists, including changes made to it since.
void VImageSettings::initializeCategory(const QString &category, const QString &model,
                                        const QVariantMap &params, bool enabled)
{
    m_categories.insert(category, VCategorySettings(category, model, params, enabled));
}

// Besides setting defaults, this fixes which keys setSubjectSettings() accepts, since that method
// updates existing keys only.
void VImageSettings::initializeSubject(const QString &model)
{
    m_subjectSettings.insert(QStringLiteral("model"), model);
    m_subjectSettings.insert(QStringLiteral("sensitivity"), 0.5);
    m_subjectSettings.insert(QStringLiteral("feathering"), 0.2);
    m_subjectSettings.insert(QStringLiteral("strokes"), QVariantList());
    m_subjectSettings.insert(QStringLiteral("originalSubjectPath"), QString());
}

bool VImageSettings::isEnabled(const QString &category) const
{
    return m_categories.value(category).isEnabled();
}

QString VImageSettings::getModel(const QString &category) const
{
    return m_categories.value(category).model();
}

void VImageSettings::setModel(const QString &category, const QString &model)
{
    categoryRef(category).setModel(model);
}

bool VImageSettings::setParam(const QString &category, const QString &name, const QVariant &value)
{
    return categoryRef(category).setParam(name, value);
}

bool VImageSettings::setParams(const QString &category, const QVariantMap &map)
{
    return categoryRef(category).setParams(map);
}

// Takes a map of categories by name. Any key not handled specially is treated as a category and
// created if absent. The results are gathered with |= so that each entry is applied even after an
// earlier one has reported a change.
bool VImageSettings::setParams(const QVariantMap &controls)
{
    bool changed = false;
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("autoPilot") || key == QLatin1String("autoPilotSettings"))
            continue;
        if (key == QLatin1String("subjectSettings"))
            changed |= setSubjectSettings(it.value().toMap());
        else
            changed |= categoryRef(key).setParams(it.value().toMap());
    }
    return changed;
}

bool VImageSettings::setSubjectSettings(const QVariantMap &map)
{
    // Before initializeSubject() there are no keys to update, so the call changes nothing.
    if (map.isEmpty() || m_subjectSettings.isEmpty())
        return false;
    bool changed = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto stored = m_subjectSettings.find(it.key());
        // Unknown keys are dropped and equal values skipped, so a partial map is fine and true
        // means that some value really differs.
        if (stored == m_subjectSettings.end() || settings::sameValue(stored.value(), it.value()))
            continue;
        stored.value() = it.value();
        changed = true;
    }
    return changed;
}

// The result is an invalid QVariant when no selection is stored, which setAutopilotSettings()
// tests for.
QVariant VImageSettings::getSelectedFaces() const
{
    return m_categories.value(kFaceRecovery).params().value(kSelectedFaces);
}

bool VImageSettings::forgetSelectedFaces()
{
    // The selection is removed from the autopilot copy too, otherwise the next
    // applyAutopilotToImage() would hand it back. Nested maps come out of a QVariant as copies, so
    // each edited level has to be inserted again. The return value speaks only for the image's own
    // parameters.
    QVariantMap autopilotFaces = m_autopilotSettings.value(kFaceRecovery).toMap();
    QVariantMap autopilotParams = autopilotFaces.value(kParams).toMap();
    if (autopilotParams.remove(kSelectedFaces) > 0) {
        autopilotFaces.insert(kParams, autopilotParams);
        m_autopilotSettings.insert(kFaceRecovery, autopilotFaces);
    }
    return categoryRef(kFaceRecovery).removeParam(kSelectedFaces);
}

bool VImageSettings::isCategoryVisible(const QString &category) const
{
    if (category == kRaw || category == kDenoise)
        return m_categories.value(category).isAuto();
    return true;
}

// A category absent on either side still takes part, as default settings or as an empty map.
bool VImageSettings::doParamsMatch(const QVariantMap &controls) const
{
    for (const QString &name : COMPARABLE_FILTERS) {
        if (!m_categories.value(name).compareParams(controls.value(name).toMap()))
            return false;
    }
    return true;
}

bool VImageSettings::setAutoPilotStatus(AutoPilotStatus status)
{
    const bool changed = status != m_autoPilotStatus;
    m_autoPilotStatus = status;
    return changed;
}

// Merges the engine's result over the image's present categories; engine entries for categories
// the image lacks are ignored. Returns true on every call, whether or not a value changed.
bool VImageSettings::setAutopilotSettings(const QVariantMap &engineSettings, QSize imageSize)
{
    QVariantMap stored;
    // Each stored map starts from the current category, so name, model and enabled state survive
    // where the engine gives none. The parameters are not merged with the current ones: they come
    // from the engine's nested map plus any loose keys of its entry.
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        QVariantMap map = it.value().toMap();
        const QVariantMap entry = engineSettings.value(it.key()).toMap();
        QVariantMap params = entry.value(kParams).toMap();
        for (auto e = entry.cbegin(); e != entry.cend(); ++e) {
            if (e.key() == kCategory || e.key() == kModel || e.key() == kEnabled)
                map.insert(e.key(), e.value());
            else if (e.key() != kParams)
                params.insert(e.key(), e.value());
        }
        map.insert(kParams, params);
        stored.insert(it.key(), map);
    }
    // A resized image is written at its chosen size even where the engine left Enhance off.
    const auto enhance = stored.find(kEnhance);
    // The size tested is the one chosen on the image, not the engine's. With a scale of 2.0
    // Enhance is stored as enabled even if the engine sent false.
    if (enhance != stored.end() && resizes(m_categories.value(kEnhance).params(), imageSize)) {
        QVariantMap map = enhance.value().toMap();
        map.insert(kEnabled, true);
        enhance.value() = map;
    }

    // Both values must be read before the assignment below, because they describe the image
    // against the previous result. On the first calculation an image counts as modified exactly
    // when some category is enabled.
    const bool modified = isModifiedFromAutopilot();
    const bool hadPrevious = !m_autopilotSettings.isEmpty();
    m_autopilotSettings = stored;

    if (!modified) {
        applyAutopilotToImage();
    } else {
        resolveLinearRawConflicts();
        // On a modified image the first result supplies the face selection; later results fill it
        // in only when none is stored, so a selection the user made afterwards survives.
        if (!hadPrevious || !getSelectedFaces().isValid()) {
            const QVariant faces = stored.value(kFaceRecovery)
                                       .toMap()
                                       .value(kParams)
                                       .toMap()
                                       .value(kSelectedFaces);
            categoryRef(kFaceRecovery).setParam(kSelectedFaces, faces);
        }
    }
    return true;
}

// With no stored result, the autopilot state is taken to be everything switched off, so enabled
// categories are disabled. With one, each stored category is applied in turn.
bool VImageSettings::applyAutopilotToImage()
{
    bool changed = false;
    if (!m_autopilotSettings.isEmpty()) {
        const QStringList names = m_autopilotSettings.keys();
        for (const QString &name : names)
            changed |= applyAutopilotToImage(name);
        return changed;
    }
    if (!anyCategoryEnabled())
        return false;
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it)
        changed |= it.value().setParam(kEnabled, false);
    return changed;
}

bool VImageSettings::applyAutopilotToImage(const QString &category)
{
    return categoryRef(category).setParams(m_autopilotSettings.value(category).toMap());
}

bool VImageSettings::isModifiedFromAutopilot() const
{
    // The per-category check reports no difference when nothing is stored, so settings made before
    // the first calculation have to be caught here.
    if (m_autopilotSettings.isEmpty() && anyCategoryEnabled())
        return true;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        if (isModifiedFromAutopilot(it.key()))
            return true;
    }
    return false;
}

bool VImageSettings::isModifiedFromAutopilot(const QString &category) const
{
    const auto stored = m_autopilotSettings.constFind(category);
    if (stored == m_autopilotSettings.cend())
        return false; // an empty map matches any category
    const auto it = m_categories.constFind(category);
    // The reference below needs an object that outlives the expression, and one shared default
    // serves for every absent category.
    static const VCategorySettings missing;
    const VCategorySettings &own = it == m_categories.cend() ? missing : it.value();
    return !own.compareParams(stored.value().toMap());
}

bool VImageSettings::anyCategoryEnabled() const
{
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        if (it.value().isEnabled())
            return true;
    }
    return false;
}

bool VImageSettings::isSetManuallyBeforeAutopilot() const
{
    return m_autopilotSettings.isEmpty() && anyCategoryEnabled();
}

// Raw and denoise settings depend on whether the raw model is the linear one. When the image and
// the new autopilot result disagree on that, the autopilot's choice wins even on a modified image,
// but whether raw was on is carried over. When they agree, nothing is touched. It reads the stored
// result, so that must already be the new one.
void VImageSettings::resolveLinearRawConflicts()
{
    const bool currentLinear = getModel(kRaw) == kLinearRaw;
    const bool autopilotLinear =
        m_autopilotSettings.value(kRaw).toMap().value(kModel).toString() == kLinearRaw;
    // Read before anything is applied, since applying the autopilot's raw settings can overwrite
    // the enabled state.
    const bool rawOn = isEnabled(kRaw);

    if (!currentLinear && autopilotLinear) {
        applyAutopilotToImage(kRaw);
        setParam(kRaw, kEnabled, rawOn);
    } else if (currentLinear && !autopilotLinear) {
        // Leaving the linear model brings denoise back into play as well, so both categories are
        // reset, and each is enabled only if it is visible afterwards and raw was on.
        applyAutopilotToImage(kDenoise);
        setParam(kDenoise, kEnabled, isCategoryVisible(kDenoise) && rawOn);
        applyAutopilotToImage(kRaw);
        setParam(kRaw, kEnabled, isCategoryVisible(kRaw) && rawOn);
    }
}

// Strategies are applied in ascending order of their key, each working on the result left by the
// one before. This image itself is not changed.
QVariantMap VImageSettings::forCategory(const QString &category,
                                        QMap<int, QVariant> strategies) const
{
    QVariantMap result = m_categories.value(category).toMap();
    for (auto it = strategies.cbegin(); it != strategies.cend(); ++it) {
        switch (it.key()) {
        case RawToDenoise:
            // The raw settings move over to denoise and raw is switched off, so the target does
            // not get both. DenoiseToRaw below is the mirror image.
            if (category == kDenoise)
                result = m_categories.value(kRaw).rawToDenoise();
            else if (category == kRaw)
                result.insert(kEnabled, false);
            break;
        case DenoiseToRaw:
            if (category == kRaw)
                result = m_categories.value(kDenoise).denoiseToRaw();
            else if (category == kDenoise)
                result.insert(kEnabled, false);
            break;
        case FromLinearRaw:
        case ToLinearRaw:
            // The other image's choice of its sister category only switches this one off: each
            // category keeps its own name, model and parameters.
            if (isAutopilotCalculated() && (category == kDenoise || category == kRaw)) {
                // The strategy's value is a category map that replaces the result only for the
                // category it names. If it names raw, asking for denoise yields just a map with
                // enabled set to false.
                result = it.value().toMap();
                if (result.value(kCategory).toString() != category)
                    result = {{kEnabled, false}};
            }
            break;
        case SelectedFaces:
            if (category == kFaceRecovery) {
                // Only the selection is exchanged for the strategy's value; the other face
                // recovery parameters carry over as they are.
                QVariantMap params = result.value(kParams).toMap();
                params.insert(kSelectedFaces, it.value());
                result.insert(kParams, params);
            }
            break;
        default:
            break;
        }
    }
    return result;
}

QVariantMap VImageSettings::getAutopilotParams(const QString &category) const
{
    return m_autopilotSettings.value(category).toMap();
}

// Tags follow the sorted order of the category names, not the order of enabling. With only
// sharpening on the result is "-sharpen", and with nothing enabled it is empty.
QString VImageSettings::filterNamesForFilename() const
{
    QString names;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        if (it.value().isEnabled())
            names += QLatin1Char('-') + filenameTag(it.key());
    }
    return names;
}
