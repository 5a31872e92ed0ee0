/*
 * Reads preferences through one table of keys, defaults and accepted values, so that a known key
 * yields an acceptable value whatever the store contains. readPreference finds the key's entry,
 * has checked validate the stored value, and adds one rule that depends on a second key. readAll
 * does this for the whole table and returns a map. Nothing is written back, so a rejected value
 * stays in the store.
 */
#include "storedpreferences.h"

#include <QSettings>
#include <QStringList>

#include <vector>

namespace {

// The type of the default decides the kind of check: a yes/no value, a whole number in
// [minimum, maximum], or one of the choices.
struct Preference
{
    QString key;
    QVariant defaultValue;
    // Consulted only for text defaults; the match is exact, including case.
    QStringList choices = {};
    // Inclusive bounds for whole-number defaults; left at 0 and 0 they would admit only 0.
    int minimum = 0;
    int maximum = 0;
};

const std::vector<Preference> &preferences()
{
    // Built on the first call and shared afterwards. The C++ type of each default matters, since
    // it selects the check.
    static const std::vector<Preference> table{
        {QStringLiteral("autoCloseImages"), false},
        {QStringLiteral("aiBrush"), true},
        {QStringLiteral("lensCorrectionEnabled"), true},
        {QStringLiteral("saveAppendFilters"), true},
        {QStringLiteral("saveAllowOverwrite"), false},
        {QStringLiteral("trackAllowSendingImages"), true},
        {QStringLiteral("allowEventTracking"), true},
        {QStringLiteral("promptRawLRC"), true},
        {QStringLiteral("autopilotSubjectType"), QStringLiteral("Subject"),
         {QStringLiteral("Subject"), QStringLiteral("Portrait"), QStringLiteral("Landscape"), QStringLiteral("none")}},
        {QStringLiteral("autopilotFaceDetect"), QStringLiteral("auto"),
         {QStringLiteral("all"), QStringLiteral("auto"), QStringLiteral("subject"), QStringLiteral("none")}},
        {QStringLiteral("autopilotFaceStrength"), 80, {}, 1, 100},
        {QStringLiteral("autopilotUpscalingType"), QStringLiteral("auto"),
         {QStringLiteral("auto"), QStringLiteral("none"), QStringLiteral("scale"), QStringLiteral("width"),
          QStringLiteral("height")}},
        // A target width or height in pixels; the factors of "scale" are checked below.
        {QStringLiteral("autopilotUpscalingFactor"), 2, {}, 1, 32000},
    };
    return table;
}

QVariant checked(const Preference &preference, const QVariant &value)
{
    // An INI store returns text, so the checks work on the text form. For a range of 1 to 100,
    // "80" gives the number 80, while "0", "101" and "8x" give the default.
    switch (preference.defaultValue.typeId()) {
    case QMetaType::Bool:
        if (value.typeId() == QMetaType::Bool)
            return value;
        // As stored, or as a hand-edited 1 or 0 (an opt-out written as 0 stays an opt-out).
        if (const QString text = value.toString(); QStringList{"true", "false", "1", "0"}.contains(text))
            return text == QLatin1String("true") || text == QLatin1String("1");
        break;
    case QMetaType::Int: {
        bool ok = false;
        const int number = value.toString().toInt(&ok);
        if (ok && number >= preference.minimum && number <= preference.maximum)
            return number;
        break;
    }
    default:
        if (preference.choices.contains(value.toString()))
            return value.toString();
        break;
    }
    // Reached when a check above found nothing acceptable.
    return preference.defaultValue;
}

} // namespace

namespace settings {

QVariant readPreference(const QSettings &store, const QString &key)
{
    for (const Preference &preference : preferences()) {
        if (preference.key != key)
            continue;
        if (!store.contains(key))
            return preference.defaultValue;
        const QVariant value = checked(preference, store.value(key));
        // With the type "scale", a stored 3 passes the range check but returns the default 2; with
        // "width" it stays 3. The inner call reads a different key, so the recursion ends after
        // one level, and an unknown stored type counts as "auto".
        if (key == QLatin1String("autopilotUpscalingFactor")
            && readPreference(store, QStringLiteral("autopilotUpscalingType")).toString() == QLatin1String("scale")
            && !QList<int>{2, 4, 6}.contains(value.toInt()))
            return preference.defaultValue;
        return value;
    }
    // A key outside the table gives an invalid QVariant, even if the store holds a value for it.
    return {};
}

} // namespace settings

QVariantMap StoredPreferences::readAll() const
{
    const QSettings store;
    QVariantMap values;
    for (const Preference &preference : preferences())
        values.insert(preference.key, settings::readPreference(store, preference.key));
    return values;
}
