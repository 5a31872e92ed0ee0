/*
 * Checks how single preferences are read from an INI settings file when the stored value is
 * missing, malformed, out of range or of another type. Values are put in directly with QSettings,
 * past any checks, and read back through settings::readPreference, which takes just the store and
 * the key. The defaults expected here are therefore the ones built into the reader.
 */
#include "storedpreferences.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

struct StoredCase
{
    const char *key;
    const char *text;  // nullptr: the key is not stored
    // The type counts as well as the value: a number has to come back as an int and a switch as a
    // bool.
    QVariant expected;
};

// Each value is stored as text, as a hand-edited or foreign settings file holds it.
TEST(StoredPreferences, BadStoredValuesReadAsTheDefault)
{
    // Out-of-range numbers give the default and are not clamped: a strength of 500 reads as 80,
    // not 100. "7" and "maybe" must read as false, although QVariant's own conversion from text to
    // bool would make them true. Case is ignored for "TRUE" but not for "None".
    const StoredCase cases[] = {
        {"autopilotFaceStrength", "55", 55},
        {"autopilotFaceStrength", nullptr, 80},
        {"autopilotFaceStrength", "abc", 80},
        {"autopilotFaceStrength", "2.7", 80},
        {"autopilotFaceStrength", "500", 80},
        {"autopilotFaceStrength", "-7", 80},
        {"autopilotFaceStrength", "0", 80},
        {"autopilotFaceStrength", "100", 100},
        {"autopilotUpscalingFactor", "abc", 2},
        {"autopilotUpscalingFactor", "2.7", 2},
        {"autopilotUpscalingFactor", "-7", 2},
        {"autopilotUpscalingFactor", "32001", 2},
        {"autopilotUpscalingFactor", "3840", 3840},
        {"autoCloseImages", "true", true},
        {"autoCloseImages", "7", false},
        {"autoCloseImages", "maybe", false},
        {"aiBrush", "false", false},
        {"aiBrush", "", true},
        {"aiBrush", "0", false},
        {"allowEventTracking", "0", false},
        {"autoCloseImages", "1", true},
        {"allowEventTracking", "TRUE", true},
        {"autopilotFaceDetect", "banana", "auto"},
        {"autopilotFaceDetect", "none", "none"},
        {"autopilotFaceDetect", "None", "auto"},
        {"autopilotSubjectType", "Robot", "Subject"},
        {"autopilotSubjectType", "Landscape", "Landscape"},
        {"autopilotUpscalingType", "custom", "auto"},
        {"autopilotUpscalingType", "width", "width"},
    };
    for (const StoredCase &c : cases) {
        // A new folder for each case, since keys repeat: the case with no stored strength follows
        // one that stored 55 under the same key.
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.conf"));
        if (c.text) {
            QSettings store(file, QSettings::IniFormat);
            store.setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.text));
        }
        const QSettings store(file, QSettings::IniFormat);
        const QVariant value = settings::readPreference(store, QString::fromLatin1(c.key));
        EXPECT_EQ(value, c.expected) << c.key << " = " << (c.text ? c.text : "(absent)");
        // QVariant compares numbers and bools by value across types, so 1 equals true; the type
        // has to be checked separately.
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.key;
    }
}

// With "scale" the factor is 2, 4 or 6; with a set width or height it is a size in pixels.
TEST(StoredPreferences, UpscalingFactorFollowsTheType)
{
    struct FactorCase
    {
        const char *type;
        const char *factor;
        int expected;
    };
    // The factor 3 is refused with "scale" and gives 2, but is a valid size with "width". The
    // unknown type "banana" does not bring in the limit to 2, 4 or 6.
    const FactorCase cases[] = {
        {"scale", "4", 4}, {"scale", "3", 2}, {"scale", "3840", 2},
        {"width", "3", 3}, {"banana", "3", 3},
    };
    for (const FactorCase &c : cases) {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.conf"));
        {
            QSettings store(file, QSettings::IniFormat);
            // Both keys go into the same store, because reading the factor also depends on the
            // type found there.
            store.setValue(QStringLiteral("autopilotUpscalingType"), QString::fromLatin1(c.type));
            store.setValue(QStringLiteral("autopilotUpscalingFactor"), QString::fromLatin1(c.factor));
        }
        const QSettings store(file, QSettings::IniFormat);
        EXPECT_EQ(settings::readPreference(store, QStringLiteral("autopilotUpscalingFactor")), c.expected)
            << c.type << " " << c.factor;
    }
}

// Values just written with their own types, as the same process holds them before a restart.
TEST(StoredPreferences, TypedValuesReadAsWritten)
{
    const QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    // The lowest strength that is accepted, as 0 reads as the default. It differs from the default
    // 80, so a reader that refused typed values would be noticed.
    store.setValue(QStringLiteral("autopilotFaceStrength"), 1);
    store.setValue(QStringLiteral("autoCloseImages"), true);
    store.setValue(QStringLiteral("aiBrush"), false);
    EXPECT_EQ(settings::readPreference(store, QStringLiteral("autopilotFaceStrength")), 1);
    EXPECT_EQ(settings::readPreference(store, QStringLiteral("autoCloseImages")), true);
    EXPECT_EQ(settings::readPreference(store, QStringLiteral("aiBrush")), false);
}

} // namespace
