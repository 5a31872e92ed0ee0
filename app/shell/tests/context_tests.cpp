/*
 * Exercises the shell's start-up pieces in one test process: the context object, the early
 * settings reader, the model path, number formatting, palette and font, and the crash handler's
 * start. Much of this rests on process-wide Qt state and on one persistent settings store, so a
 * test sets up what it depends on before calling the code. The application name and default locale
 * are put back afterwards, while the palette and font stay as set. Tests that check log output
 * copy the messages inside an inner scope and assert on the copies after the capture object is
 * gone.
 */
#include <gtest/gtest.h>

#include "casenames.h"
#include "messagecapture.h"
#include "qtprinters.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <varnel/version.h>

#include "appcontext.h"
#include "appsetup.h"
#include "appstyle.h"
#include "crashhandler.h"
#include "shellsettings.h"
#include "vformat.h"

namespace {

TEST(AppContextTest, TakesNameAtConstructionAndKeyFromSettings)
{
    const QString previousName = QCoreApplication::applicationName();
    // The temporary QSettings is destroyed at the end of this statement, which writes the key out
    // before the context is built.
    QSettings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"))
        .setValue(QStringLiteral("webApiKey"), QStringLiteral("key-from-settings"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel Lumvex"));
    const AppContext context(QStringLiteral("/models"), QStringLiteral("/logs"));
    // The name is put back before the checks, so a context that looked it up on each read, instead
    // of keeping it from construction, would fail the appName check.
    QCoreApplication::setApplicationName(previousName);

    EXPECT_EQ(context.property("appName").toString(), QStringLiteral("Varnel Lumvex"));
    EXPECT_EQ(context.property("webApiKey").toString(), QStringLiteral("key-from-settings"));
    EXPECT_EQ(context.property("modelDirectory").toString(), QStringLiteral("/models"));
    EXPECT_EQ(context.property("logDirectory").toString(), QStringLiteral("/logs"));
    EXPECT_EQ(context.property("appVersion").toString(), QStringLiteral(VARNEL_VERSION));
#ifdef VARNEL_DEV_BUILD
    EXPECT_TRUE(context.property("isDev").toBool());
#else
    EXPECT_FALSE(context.property("isDev").toBool());
#endif
}

TEST(AppContextTest, WebApiKeyIsEmptyByDefault)
{
    // The store outlives a single test, so a key left by another one has to go before the default
    // can be seen.
    QSettings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex")).remove(QStringLiteral("webApiKey"));
    const AppContext context({}, {});
    EXPECT_TRUE(context.webApiKey().isEmpty());
}

// The early start reads the store's file itself: each text as the store wrote it, only from the
// general group.
TEST(ShellSettings, ReadsTextAsTheStoreWroteIt)
{
    // Mostly characters that an INI-style store must quote or escape. The last literal is split
    // after \x01 because the hex escape would otherwise take the following 1 as another digit.
    const QString texts[] = {
        QStringLiteral("https://reports.example.com/api/"),
        QStringLiteral("a=b;c,d"),
        QStringLiteral("  edge spaces "),
        QStringLiteral("quote \" and backslash \\"),
        QStringLiteral("@starts with at"),
        QStringLiteral("Z\u00fcrich \u65e5\u672c"),
        QStringLiteral("tab\tline\nend\x01" "1"),
    };
    for (const QString &text : texts) {
        {
            // Leaving this scope destroys the store object and flushes it; the reader goes to the
            // file itself and could otherwise meet the previous text.
            QSettings store(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"));
            store.setValue(QStringLiteral("crashReportToken"), text);
            store.setValue(QStringLiteral("Other/crashReportToken"), QStringLiteral("not this one"));
        }
        EXPECT_EQ(shellsettings::value(shellsettings::crashReportToken), text);
    }
    QSettings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex")).remove(QStringLiteral("crashReportToken"));
    // The entry under Other is still stored here, so an empty result also shows that it does not
    // serve as a fallback.
    EXPECT_TRUE(shellsettings::value(shellsettings::crashReportToken).isEmpty());
}

TEST(ModelDir, IsBesideTheExecutableUnderResources)
{
    // Compared as plain text: the ".." stays unresolved, and the folder need not exist.
    EXPECT_EQ(getModelDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/models"));
}

struct MemoryCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    float bytes;
    int decimals;
    const char *text;
};

// The unit follows the value before rounding: 999.5 is below 1000, so it stays in bytes and reads
// 1,000B, and 999999 / 1000 = 999.999 reads 1,000.0KB rather than 1.0MB. Plain bytes show no
// decimals even when one is asked for.
const MemoryCase kMemoryCases[] = {
    {"zero", 0.0f, 1, "0B"},
    {"negative_zero", -0.0f, 1, "0B"},
    {"bytes", 999.0f, 1, "999B"},
    {"rounds_to_thousand_bytes", 999.5f, 1, "1,000B"},
    {"negative", -5.0f, 1, "-5B"},
    {"kilobytes", 1000.0f, 1, "1.0KB"},
    {"just_below_megabyte", 999999.0f, 1, "1,000.0KB"},
    {"megabytes", 1500000.0f, 2, "1.50MB"},
    {"gigabytes", 2.5e9f, 1, "2.5GB"},
};

class MemoryString : public ::testing::TestWithParam<MemoryCase>
{
protected:
    // The comma and point in the expected texts come from the default locale, so it is fixed
    // before the test body creates its formatter.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(MemoryString, UsesUnitsOfAThousand)
{
    VFormat format;
    EXPECT_EQ(format.formatMemoryString(GetParam().bytes, GetParam().decimals), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoryString, ::testing::ValuesIn(kMemoryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MemoryStringLocale, FollowsTheDefaultLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    VFormat format;
    EXPECT_EQ(format.formatMemoryString(1500.0f), QStringLiteral("1,5KB"));
    QLocale::setDefault(QLocale::system());
}

TEST(AppLook, PaletteSetsWindowAndTextColoursForAllGroups)
{
    setAppStyle();
    const QPalette palette = QGuiApplication::palette();
    // QPalette keeps a separate colour per group, so a role set for the active group alone would
    // pass only the first round.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(palette.color(group, QPalette::Window), QColor(0x12, 0x14, 0x19));
        EXPECT_EQ(palette.color(group, QPalette::ButtonText), QColor(0xF2, 0xF4, 0xF8));
        EXPECT_EQ(palette.color(group, QPalette::WindowText), QColor(0xF2, 0xF4, 0xF8));
    }
}

TEST(AppLook, MissingFontResourcesFallBackToRobotoAtTwelvePoints)
{
    QStringList critical;
    {
        MessageCapture log;
        setAppFont();
        critical = log.messages(QtCriticalMsg);
    }
    ASSERT_EQ(critical.size(), 1);
    // -1 is what QFontDatabase returns when a font cannot be added. The font tests expect the same
    // call to succeed, so the two suites need different resources.
    EXPECT_TRUE(critical[0].startsWith(QStringLiteral(
        "Could not load Roboto font from resources. Default font may not look correct. ID: -1")));
    // QFont reports the family that was requested, not the one matched, so this holds without
    // Roboto installed.
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QGuiApplication::font().pointSize(), 12);
}

TEST(ScaleFormat, LimitsDecimalsAsAsked)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    VFormat format;
    EXPECT_EQ(format.format(2.345678, 1, 4, 1), QStringLiteral("2.3"));
    EXPECT_EQ(format.format(2.345678, 1, 4), QStringLiteral("2.35"));
    // The last argument is an upper limit, not a fixed count: 3 gains no ".0", unlike the 1.0KB of
    // the memory strings.
    EXPECT_EQ(format.format(3, 1, 4, 1), QStringLiteral("3"));
    QLocale::setDefault(QLocale::system());
}

TEST(CrashHandlerStart, MissingHandlerIsReportedAndDoesNotStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList messages;
    bool started = false;
    {
        MessageCapture log;
        // Only a path inside an empty temporary folder; nothing exists there, so a handler looked
        // for relative to it cannot be found.
        const QString program = dir.filePath(QStringLiteral("bin/varnel-lumvex"));
        started = startCrashpadHandler(dir.filePath(QStringLiteral("Logs")), program);
        messages = log.messages(QtCriticalMsg);
    }

    EXPECT_FALSE(started);
    // Stops the test here on a wrong count, since the lines below index both messages.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("Crashpad handler executable does not exist, cannot start crashpad."));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Crashpad handler expected to be found at: \"")));
    // A failed start must not leave a crashpad folder beside Logs.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("crashpad"))));
}

} // namespace
