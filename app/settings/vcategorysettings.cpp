/*
 * Stores the model, parameters and switch of one category, merges changes into them and decides
 * whether two sets of settings count as the same. Setters compare old and new values through
 * settings::sameValue(), so a number that arrives as text is not reported as a change.
 * compareParams() is looser: real numbers may differ by a hundredth, and enhance sizes may differ
 * where a size limit explains it. The script value conversion is one hook shared by all instances
 * and has to be installed before setParam() meets script values.
 */
#include "vcategorysettings.h"

#include "settingskeys.h"
#include "settingslog.h"
#include "variantcompare.h"

#include <QDebug>
#include <QSequentialIterable>

#include <pixkit/switchtext.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace SettingsKeys;

constexpr int kEnhanceMaxPx = 32000;
constexpr double kEnhanceMinScale = 0.5;

// Hundredths of a value, truncated toward zero, in single precision.
std::optional<qint32> hundredths(float value)
{
    const float scaled = value * 100.0f;
    // The range is tested before the cast because casting NaN or a float outside qint32 is
    // undefined. 2147483648 is one past the largest qint32, hence >=, while -2147483648 still
    // fits, hence <.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f)
        return std::nullopt;
    return static_cast<qint32>(scaled);
}

// Null until setScriptValueConversion() is called; normalisedValue() then works on the value as
// passed.
VCategorySettings::ScriptValueConversion g_scriptValueConversion = nullptr;

// Arrays from the QML interface arrive as script values or sequences: store them as a variant list.
QVariant normalisedValue(const QVariant &value)
{
    QVariant v = g_scriptValueConversion ? g_scriptValueConversion(value) : value;
    if (!v.isValid())
        return value;
    const int type = v.metaType().id();
    if (type == QMetaType::QVariantList)
        return v;
    // Text leaves before the sequence test below, so it is stored whole and never split into a
    // list.
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return v;
    if (v.canConvert<QVariantList>() && v.canView<QSequentialIterable>())
        return QVariant(v.toList());
    return v.metaType() == value.metaType() ? value : v;
}

} // namespace

VCategorySettings::VCategorySettings(const QString &category, const QString &model,
                                     const QVariantMap &params, bool enabled)
    : m_category(category), m_model(model), m_params(params), m_enabled(enabled)
{
}

QVariantMap VCategorySettings::convertToMap(const QString &category, const QString &model,
                                            const QVariantMap &params, bool enabled)
{
    return {{kCategory, category}, {kModel, model}, {kParams, params}, {kEnabled, enabled}};
}

QVariantMap VCategorySettings::toMap() const
{
    return convertToMap(m_category, m_model, m_params, m_enabled);
}

QVariantMap VCategorySettings::denoiseToRaw() const
{
    if (m_category != kDenoise)
        return toMap();
    // "Low Light" pairs with "RAW"; any other model becomes "RAW Strong", which rawToDenoise()
    // turns back into "Severe Noise". Parameters and switch go across unchanged.
    const QString model = m_model == QLatin1String("Low Light") ? QStringLiteral("RAW")
                                                                : QStringLiteral("RAW Strong");
    return convertToMap(kRaw, model, m_params, m_enabled);
}

QVariantMap VCategorySettings::rawToDenoise() const
{
    if (m_category != kRaw)
        return toMap();
    const QString model = m_model == QLatin1String("RAW") ? QStringLiteral("Low Light")
                                                          : QStringLiteral("Severe Noise");
    return convertToMap(kDenoise, model, m_params, m_enabled);
}

bool VCategorySettings::isAuto() const
{
    // Without an "auto" parameter the lookup gives an invalid variant, which reads as false.
    return m_params.value(QStringLiteral("auto")).toBool();
}

void VCategorySettings::setScriptValueConversion(ScriptValueConversion conversion)
{
    g_scriptValueConversion = conversion;
}

bool VCategorySettings::setParam(const QString &name, const QVariant &value)
{
    // The switch lives in m_enabled and never enters m_params, so its name is caught before the
    // parameters are touched.
    if (name == kEnabled) {
        const std::optional<bool> enabled = SwitchText::read(value);
        if (!enabled) {
            qCWarning(lcSettings) << "Ignoring" << m_category << "enabled value that is no switch:" << value;
            return false;
        }
        const bool changed = *enabled != m_enabled;
        m_enabled = *enabled;
        return changed;
    }
    const QVariant stored = normalisedValue(value);
    const bool changed = !settings::sameValue(m_params.value(name), stored);
    // Stored even when nothing counts as changed: "50" replaces 50 and the method still returns
    // false.
    m_params.insert(name, stored);
    return changed;
}

bool VCategorySettings::setParams(const QVariantMap &map)
{
    // Merges the map: whatever it does not mention stays as it is. Keys other than the four known
    // ones are taken as single parameters.
    bool changed = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        if (key == kCategory || key == kModel) {
            QString &field = key == kCategory ? m_category : m_model;
            const QString text = it.value().toString();
            if (text != field) {
                field = text;
                changed = true;
            }
        } else if (key == kEnabled) {
            const std::optional<bool> enabled = SwitchText::read(it.value());
            if (enabled && *enabled != m_enabled) {
                m_enabled = *enabled;
                changed = true;
            }
        } else if (key == kParams) {
            // The nested parameters are merged one by one, so those missing from the map survive.
            const QVariantMap params = it.value().toMap();
            for (auto p = params.cbegin(); p != params.cend(); ++p) {
                if (!settings::sameValue(m_params.value(p.key()), p.value()))
                    changed = true;
                m_params.insert(p.key(), p.value());
            }
        } else if (!settings::sameValue(m_params.value(key), it.value())) {
            m_params.insert(key, it.value());
            changed = true;
        }
    }
    return changed;
}

bool VCategorySettings::removeParam(const QString &name)
{
    return m_params.remove(name) > 0;
}

bool VCategorySettings::compareParams(const QVariantMap &other) const
{
    // A QVariantMap iterates in key order, so "category" and "enabled" are checked before "model"
    // and "params". Two switched-off categories therefore match whatever their models and
    // parameters are. Keys missing from the map are not compared.
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        const QString &key = it.key();
        if (key == kCategory) {
            if (it.value().toString() != m_category)
                return false;
        } else if (key == kEnabled) {
            const bool otherEnabled = SwitchText::read(it.value()).value_or(false);
            if (!m_enabled && !otherEnabled)
                return true;
            if (otherEnabled != m_enabled)
                return false;
        } else if (key == kModel) {
            if (it.value().toString() != m_model)
                return false;
        } else if (key == kParams) {
            const QVariantMap otherParams = it.value().toMap();
            bool equal = true;
            // Only the other side's parameters are looked up; extra ones here do not count as a
            // difference.
            for (auto p = otherParams.cbegin(); p != otherParams.cend() && equal; ++p)
                equal = valuesAreEqual(m_params.value(p.key()), p.value());
            // Enhance gets a second chance, since a size limit can force different values from the
            // same wish.
            if (!equal
                && !(m_category == kEnhance && areEnhanceParamsEqual(otherParams)))
                return false;
        } else {
            qCWarning(lcSettings) << "Ignoring param in compareParams: " << key;
        }
    }
    return true;
}

bool VCategorySettings::valuesAreEqual(const QVariant &value, const QVariant &b)
{
    // A number given as text compares as that number, tolerance included.
    const QVariant a = settings::asKindOf(value, b);
    if (!settings::holdsReal(a))
        return settings::sameValue(a, b);
    bool ok = false;
    const float bf = b.toFloat(&ok);
    if (!ok)
        return false;
    // Values match when their hundredths differ by at most one: 0.5 and 0.51 give 50 and at most
    // 51, so they are equal, while 0.53 gives at least 52 and differs. Without a value in
    // hundredths, the floats must be identical.
    const auto ha = hundredths(a.toFloat());
    const auto hb = hundredths(bf);
    if (!ha || !hb)
        return a.toFloat() == bf;
    // Widened to 64 bits because the difference of two extreme qint32 values overflows 32 bits.
    return std::abs(static_cast<qint64>(*ha) - static_cast<qint64>(*hb)) <= 1;
}

bool VCategorySettings::areEnhanceParamsEqual(const QVariantMap &other) const
{
    const QString mode = m_params.value(QStringLiteral("mode")).toString();
    if (!settings::sameValue(other.value(QStringLiteral("mode")), QVariant(mode)))
        return false;
    // The mode's text is also the key of its value: with mode "scale" the two "scale" entries are
    // compared.
    const double a = m_params.value(mode).toDouble();
    const double b = other.value(mode).toDouble();
    // A larger value here still matches if the other picture already reached the pixel limit:
    // scale 6 here equals scale 4 there when its width is 32000. The next test does the same for
    // the lower limit.
    if (a > b && isEnhanceConstrainedByMax(other))
        return true;
    if (b > a && isEnhanceConstrainedByMin(other))
        return true;
    return valuesAreEqual(a, b);
}

bool VCategorySettings::isEnhanceConstrainedByMax(const QVariantMap &params)
{
    return params.value(QStringLiteral("height")).toInt() >= kEnhanceMaxPx
        || params.value(QStringLiteral("width")).toInt() >= kEnhanceMaxPx;
}

bool VCategorySettings::isEnhanceConstrainedByMin(const QVariantMap &params)
{
    // A missing "scale" reads as 0 and so counts as being at the minimum.
    return params.value(QStringLiteral("scale")).toDouble() <= kEnhanceMinScale;
}
