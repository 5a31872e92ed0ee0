// A launch by the host plug-in end to end: the simulator creates the segments, starts a process
// whose first argument names the plug-in, and reads the outcome once the process has ended.
// The segments have names of this test program's own.
#include "hostsimulator.h"

#include <integrations/psplugindata.h>
#include <pixbuffer/imagelimits.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the launch table: what the host offers the plug-in, and how the interface ends. The
// flags choose both the setup and the expected outcome.
struct ProcessCase
{
    const char *name;
    bool grayscale;
    bool hasMask;
    bool withProfile;
    bool keep; // the interface ends without saving
};

class PSLaunch : public ::testing::TestWithParam<ProcessCase>
{
};

// The planes are filled with a known pattern, one process runs over them, and the host's side of
// the shared segments is then read back. A saved launch must have rewritten pixels and settings,
// while a kept one is checked by its status and settings version alone.
TEST_P(PSLaunch, HostReadsStatusPixelsAndSettingsAfterTheProcessEnds)
{
    const ProcessCase &tc = GetParam();
    QTemporaryDir dir;
    HostSimulator host(HostSimulator::launchPrefix());
    HostSetup setup;
    setup.width = 33;
    setup.height = 7;
    setup.grayscale = tc.grayscale;
    setup.hasMask = tc.hasMask;
    if (tc.withProfile)
        setup.icc = QByteArray(300, 'p');
    ASSERT_TRUE(host.create(setup));
    // The pattern differs by column, row and plane, so swapped planes or shifted rows would show,
    // and the modulo keeps it within 0 to 32767. At x = 32, y = 6, c = 2 the sum 29152 + 222 +
    // 10000 = 39374 wraps to 6606.
    for (int y = 0; y < setup.height; ++y)
        for (int x = 0; x < setup.width; ++x)
            for (int c = 0; c < 3; ++c)
                host.sample("plane" + std::to_string(c), x, y) = static_cast<uint16_t>((x * 911 + y * 37 + c * 5000) % 32768);
    // The locks must be let go before the launch, since the process works on the same segments;
    // the expectations after it find them free again.
    host.releaseLocks();

    const QString log = dir.filePath("out.log");
    QStringList arguments;
    if (tc.keep)
        arguments << "--keep";
    const int code = HostSimulator::runApplication(INTERFACE_DRIVER, arguments, 30000, log);
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    // The process's own output becomes the failure text, since its exit code alone would not tell
    // what went wrong.
    ASSERT_EQ(code, 0) << output.readAll().toStdString();

    EXPECT_TRUE(host.lockFree("param"));
    EXPECT_TRUE(host.lockFree("plane0"));
    EXPECT_EQ(host.params()->status, tc.keep ? 1 : 0);
    EXPECT_EQ(host.params()->settings.settingsVersion, tc.keep ? 0 : 1);
    if (!tc.keep) {
        EXPECT_STREQ(host.params()->settings.denoise, "{\"enabled\":true,\"params\":{}}");
        for (int y = 0; y < setup.height; ++y)
            for (int x = 0; x < setup.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // A grayscale launch has one source: all three planes must come back holding
                    // the result of plane 0.
                    const int source = tc.grayscale ? 0 : c;
                    // The saved result is the inverse of the pattern, give or take 1 for rounding.
                    // For x = 32, y = 6, c = 2 that is 32767 - 6606 = 26161 in colour, and 32767 -
                    // 29374 = 3393 in grayscale.
                    ASSERT_NEAR(host.sample("plane" + std::to_string(c), x, y),
                                32767 - (x * 911 + y * 37 + source * 5000) % 32768, 1);
                }
    }
}

// The last argument turns each row's name into the test's name, so names must be unique and made
// of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Launches, PSLaunch,
                         ::testing::Values(ProcessCase{"RgbSaved", false, false, false, false},
                                           ProcessCase{"RgbMaskProfileSaved", false, true, true, false},
                                           ProcessCase{"GraySaved", true, false, false, false},
                                           ProcessCase{"ClosedWithoutSaving", false, true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PSLaunchFailure, DamagedPlanesEndTheProcessWithStatusTwoAndFreeLocks)
{
    QTemporaryDir dir;
    HostSimulator host(HostSimulator::launchPrefix());
    ASSERT_TRUE(host.create(HostSetup{}));
    // Index `size` is the first byte after `size` bytes, so the change sits right behind that
    // length and not within it.
    host.bytes("plane1")[host.partner("plane1")->size] = 7;
    host.releaseLocks();
    const int code = HostSimulator::runApplication(INTERFACE_DRIVER, {}, 30000, dir.filePath("out.log"));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(host.params()->status, 2);
    EXPECT_STREQ(host.params()->message, "IPC memory verify fail");
    // Only plane1 was damaged, yet all four locks are checked: a failed start must not leave the
    // host waiting on another segment.
    for (const char *segment : {"param", "plane0", "plane1", "plane2"})
        EXPECT_TRUE(host.lockFree(segment)) << segment;
}

TEST(PSLaunchFailure, ImageOverTheSizeLimitEndsTheProcessWithStatusTwoAndFreeLocks)
{
    QTemporaryDir dir;
    QSettings settings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"));
    settings.setValue(ImageLimits::kMaxMegapixelsKey, 0.0001); // 100 pixels
    // The launched process reads the limit from the stored settings, so the value has to be
    // written out before it starts.
    settings.sync();
    HostSimulator host(HostSimulator::launchPrefix());
    HostSetup setup;
    // 20 x 6 makes 120 pixels, just over the limit of 100.
    setup.width = 20;
    setup.height = 6;
    ASSERT_TRUE(host.create(setup));
    host.releaseLocks();
    const int code = HostSimulator::runApplication(INTERFACE_DRIVER, {}, 30000, dir.filePath("out.log"));
    // The stored value outlives this test; left in place, it would make later launches refuse
    // nearly every image.
    settings.remove(ImageLimits::kMaxMegapixelsKey);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(host.params()->status, 2);
    EXPECT_STREQ(host.params()->message,
                 "Image too large: the image is 20 x 6 pixels, more than the limit of 0.0001 megapixels "
                 "(setting \"maxImageMegapixels\")");
    for (const char *segment : {"param", "plane0", "plane1", "plane2"})
        EXPECT_TRUE(host.lockFree(segment)) << segment;
}

} // namespace
