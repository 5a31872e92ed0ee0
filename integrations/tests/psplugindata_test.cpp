// The image-editor bridge against the host simulator, in this process, with segment names of
// its own so that test programs can run side by side.
#include "hostsimulator.h"

#include <integrations/cvlipc.h>
#include <integrations/psplugindata.h>
#include <pixbuffer/imagemap.h>
#include <timekeeper/processstart.h>

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <chrono>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id separates programs running side by side, the counter separates tests within one
// program. Process 4711 gets "__varnelLumvexTest_4711_0_" first, then the same with 1.
std::string uniquePrefix()
{
    static std::atomic<int> counter{0};
    return "__varnelLumvexTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_";
}

uint16_t hostSample(int c, int x, int y)
{
    // Covers 0, 32767 and values with bit 15 set.
    if (x == 0 && y == 0)
        return c == 0 ? 0 : c == 1 ? 32767 : 32768 + 5;
    // Neighbouring pixels and planes get different values, so swapped axes or channels show up.
    // Pixel (1, 1) of plane 1 is 997 + 5003 + 1234 = 7234.
    return static_cast<uint16_t>((x * 997 + y * 5003 + c * 1234) % 32768);
}

// Needs segments already made by create(). The size comes from setup(), and the mask follows a
// formula of its own so that it cannot be mistaken for a colour plane.
void fillPlanes(HostSimulator &host)
{
    const HostSetup &s = host.setup();
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < 3; ++c)
                host.sample("plane" + std::to_string(c), x, y) = hostSample(c, x, y);
            if (s.hasMask)
                host.sample("mask", x, y) = static_cast<uint16_t>((x * 3001 + y * 17) % 32768);
        }
    }
}

// Expected 16-bit value for a host sample: bit 15 is dropped and 0..32767 is stretched to
// 0..65535. The sample 32768 + 5 counts as 5 and becomes 10, while 32767 becomes 65535.
uint16_t loadedValue(uint16_t hostValue)
{
    return static_cast<uint16_t>(std::lround((hostValue & 0x7FFF) / 32767.0 * 65535.0));
}

class PSBridge : public ::testing::Test
{
protected:
    // A new prefix for each test keeps its segments apart from those of the tests before it.
    void SetUp() override
    {
        m_prefix = uniquePrefix();
        m_host = std::make_unique<HostSimulator>(m_prefix);
    }
    // Creates the host's segments with its image and hands them over.
    void hostReady(const HostSetup &setup)
    {
        ASSERT_TRUE(m_host->create(setup));
        // The pixels are written while the host still holds its locks, and only then handed over.
        fillPlanes(*m_host);
        m_host->releaseLocks();
    }
    // The bridge finds the segments by prefix, so they must exist and be unlocked by this thread
    // before the call.
    std::unique_ptr<PSPluginData> startBridge()
    {
        auto bridge = std::make_unique<PSPluginData>(QString::fromStdString(m_prefix));
        bridge->start();
        return bridge;
    }
    // Relies on imageLoaded being emitted before loadImage() returns. When a load emits more than
    // once, the last map is the one returned; an empty map means that nothing was emitted.
    QVariantMap load(PSPluginData &bridge, bool isExportingRaw = false)
    {
        QSignalSpy loaded(&bridge, &PluginData::imageLoaded);
        bridge.loadImage(QStringLiteral("id"), isExportingRaw);
        if (loaded.isEmpty())
            return {};
        return loaded.last().at(1).toMap();
    }

    std::string m_prefix;
    std::unique_ptr<HostSimulator> m_host;
};

// ---- round trip ---------------------------------------------------------------------------------

struct RoundTripCase
{
    // Becomes the suffix of the test name, so it has to be unique within its list and made of
    // letters, digits and underscores.
    const char *name;
    bool grayscale;
    bool hasMask;
    bool withProfile;
    int resultDepth; // depth of the result handed back
};

class PSRoundTrip : public PSBridge, public ::testing::WithParamInterface<RoundTripCase>
{
};

// Takes one image through the whole path: host planes to loaded image, inverted result back to the
// planes, then the state left after cleanup. The comparisons allow a difference of 1 because the
// values are rescaled between the 15-bit and 16-bit ranges.
TEST_P(PSRoundTrip, HostPixelsComeInAndTheResultGoesBackIntoThePlanes)
{
    const RoundTripCase &tc = GetParam();
    HostSetup setup;
    setup.grayscale = tc.grayscale;
    setup.hasMask = tc.hasMask;
    // The length is given explicitly because the profile contains a zero byte, at which a plain
    // string conversion would stop after three characters.
    if (tc.withProfile)
        setup.icc = QByteArray("ICC\0profile-bytes", 17);
    hostReady(setup);
    auto bridge = startBridge();

    const QVariantMap map = load(*bridge);
    ASSERT_FALSE(map.isEmpty());
    EXPECT_EQ(map.value("uid").toString(), "psplugin image");
    EXPECT_EQ(map.value("filepath").toString(), "Adobe Photoshop Image");
    EXPECT_TRUE(map.value("applyCameraProfile").toBool());
    const QVariantMap metadata = map.value("metadata").toMap();
    EXPECT_EQ(metadata.value("EXIF:SamplesPerPixel").toInt(), tc.grayscale ? 1 : 3);
    EXPECT_EQ(metadata.contains("ICC_Profile:ICC_Profile"), tc.withProfile);
    if (tc.withProfile) {
        EXPECT_EQ(metadata.value("ICC_Profile:ICC_Profile").toByteArray(), setup.icc);
    }
    EXPECT_EQ(map.value("colorInfo").toMap().value("grayscale").toInt(), tc.grayscale ? 1 : 0);

    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    const cv::Mat full = image->fullMat(true);
    ASSERT_EQ(full.type(), CV_16UC4);
    for (int y = 0; y < setup.height; ++y) {
        for (int x = 0; x < setup.width; ++x) {
            const cv::Vec4w px = full.at<cv::Vec4w>(y, x);
            // For a grayscale image all three channels must come from plane 0, although
            // fillPlanes() put different values into planes 1 and 2.
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(px[c], loadedValue(hostSample(tc.grayscale ? 0 : c, x, y)), 1) << x << "," << y << " c" << c;
            // Without a mask the alpha is fully opaque, 65535.
            ASSERT_NEAR(px[3], tc.hasMask ? loadedValue(m_host->sample("mask", x, y)) : 65535, 1);
        }
    }

    // Invert the colour, keep the alpha, hand back at the chosen depth.
    cv::Mat result = full.clone();
    for (int y = 0; y < result.rows; ++y)
        for (int x = 0; x < result.cols; ++x)
            for (int c = 0; c < 3; ++c)
                result.at<cv::Vec4w>(y, x)[c] = 65535 - result.at<cv::Vec4w>(y, x)[c];
    // A floating-point result uses the range 0..1 and must end up as the same host samples as the
    // 16-bit one.
    if (tc.resultDepth == CV_32F)
        result.convertTo(result, CV_32F, 1.0 / 65535.0);
    QSignalSpy saved(bridge.get(), &PluginData::imageSaved);
    bridge->saveImage(std::make_shared<ImageData>(result), {}, "out", {}, {});
    // Checked right after the call with no event loop in between, so the save has to finish inside
    // saveImage().
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "out");

    for (int y = 0; y < setup.height; ++y) {
        for (int x = 0; x < setup.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Inverting in 16 bits equals inverting in the host's range: the origin of plane 2
                // holds 32773, counts as 5 and comes back as 32762. A grayscale result is expected
                // in all three planes.
                const int expected = 32767 - (hostSample(tc.grayscale ? 0 : c, x, y) & 0x7FFF);
                ASSERT_NEAR(m_host->sample("plane" + std::to_string(c), x, y), expected, 1) << x << "," << y;
            }
        }
    }
    // Row padding and guard bytes stay as the host wrote them.
    EXPECT_EQ(m_host->sample("plane0", setup.width, 0), 0);
    // The recorded size is the payload length, so this index is the first guard byte.
    EXPECT_EQ(m_host->bytes("plane2")[m_host->partner("plane2")->size], kIPCGuardValue);

    bridge->cleanup();
    // Read after cleanup(): 0 stands for a saved image, while other tests here expect 1 when
    // nothing was saved and 2 after a failure.
    EXPECT_EQ(m_host->params()->status, 0);
    for (const char *segment : {"param", "plane0", "plane1", "plane2"})
        EXPECT_TRUE(m_host->lockFree(segment)) << segment;
    if (tc.hasMask) {
        EXPECT_TRUE(m_host->lockFree("mask"));
    }
    // The profile pair is removed once read.
    EXPECT_EQ(CVLIPC<unsigned char>((m_prefix + "srcIcc").c_str(), 0).openSharedMem(), -1006);
}

// The cases vary mask, profile, grayscale and result depth so that each differs from the plain RGB
// case in at least one way.
INSTANTIATE_TEST_SUITE_P(Images, PSRoundTrip,
                         ::testing::Values(RoundTripCase{"Rgb16NoMaskNoProfile", false, false, false, CV_16U},
                                           RoundTripCase{"Rgb16MaskAndProfile", false, true, true, CV_16U},
                                           RoundTripCase{"GrayWithMask", true, true, false, CV_16U},
                                           RoundTripCase{"FloatResultWithProfile", false, false, true, CV_32F}),
                         [](const auto &info) { return std::string(info.param.name); });

// Checks that 8-bit values survive the trip through the 15-bit range unchanged. The value 50 is
// stored as 6425, loads as 12850, and 12850 / 257 gives 50 again.
TEST_F(PSBridge, EightBitHostImageTravelsAtItsOwnPrecision)
{
    HostSetup setup;
    // The row written below replaces samples from fillPlanes(). The locks are already released,
    // but no bridge exists yet that could read in between.
    hostReady(setup);
    // 8-bit host samples scaled to the 15-bit range.
    for (int x = 0; x < setup.width; ++x)
        m_host->sample("plane0", x, 0) = static_cast<uint16_t>(std::lround(x * 50 * 32767.0 / 255));
    auto bridge = startBridge();
    const auto image = imageOf(load(*bridge));
    ASSERT_TRUE(image);
    cv::Mat eight;
    image->fullMat(false).convertTo(eight, CV_8U, 255.0 / 65535.0);
    for (int x = 0; x < setup.width; ++x)
        EXPECT_EQ(eight.at<cv::Vec4b>(0, x)[0], x * 50);
    cv::Mat back;
    // Widens by 257, so 50 becomes 12850, the value it had when loaded.
    eight.convertTo(back, CV_16U, 65535.0 / 255.0);
    bridge->saveImage(std::make_shared<ImageData>(back), {}, "out", {}, {});
    for (int x = 0; x < setup.width; ++x)
        EXPECT_NEAR(m_host->sample("plane0", x, 0), std::lround(x * 50 * 32767.0 / 255), 1);
    bridge->cleanup();
}

TEST_F(PSBridge, RepeatedLoadSendsTheKeptMapFirstThenTheRebuiltOne)
{
    hostReady(HostSetup{});
    auto bridge = startBridge();
    // The first load runs before the spy exists, so its signal is not part of the count of two
    // below.
    load(*bridge);
    QSignalSpy loaded(bridge.get(), &PluginData::imageLoaded);
    bridge->loadImage("again", true);
    ASSERT_EQ(loaded.count(), 2);
    for (const auto &call : loaded) {
        EXPECT_EQ(call.at(0).toString(), "again");
        // Exporting raw turns the flag off in both maps, so the kept map must not go out with the
        // value of the first load.
        EXPECT_FALSE(call.at(1).toMap().value("applyCameraProfile").toBool());
    }
    bridge->cleanup();
}

TEST_F(PSBridge, ResultsOfAnotherSizeOrNoneAreRefusedAndCountAsNotSaved)
{
    hostReady(HostSetup{});
    auto bridge = startBridge();
    const HostSetup &s = m_host->setup();
    // Any pixel written by a refused save would replace this non-zero sample with 0.
    const uint16_t before = m_host->sample("plane0", 1, 1);
    QSignalSpy saved(bridge.get(), &PluginData::imageSaved);
    // Three refusals in turn: no image, one column too many, one row too few.
    bridge->saveImage(nullptr, {}, "out", {}, {});
    bridge->saveImage(std::make_shared<ImageData>(cv::Mat(s.height, s.width + 1, CV_16UC3, cv::Scalar::all(0))), {}, "out", {}, {});
    bridge->saveImage(std::make_shared<ImageData>(cv::Mat(s.height - 1, s.width, CV_16UC3, cv::Scalar::all(0))), {}, "out", {}, {});
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(m_host->sample("plane0", 1, 1), before);
    bridge->cleanup();
    // No save was accepted, so cleanup() reports 1 instead of 0.
    EXPECT_EQ(m_host->params()->status, 1);
}

// The image's size and row length are those checked at the start: a host that changes them in its
// record afterwards gets its image read and written within the planes it handed over.
TEST_F(PSBridge, GeometryChangedByTheHostAfterTheStartIsNotFollowed)
{
    hostReady(HostSetup{});
    auto bridge = startBridge();
    const HostSetup &s = m_host->setup();
    // Height goes from 4 to 400 and the row length from 16 to 16000 bytes. Following them would
    // mean reaching for 6,400,000 bytes in a plane with a payload of 64.
    m_host->params()->height *= 100;
    m_host->params()->rowBytes *= 1000;
    const auto image = imageOf(load(*bridge));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fullMat(false).size(), cv::Size(s.width, s.height));
    EXPECT_EQ(bridge->imageSize("any"), QSize(s.width, s.height));
    QSignalSpy saved(bridge.get(), &PluginData::imageSaved);
    // White differs from the guard value's surroundings in every plane, and the write must cover
    // only the original four rows.
    bridge->saveImage(std::make_shared<ImageData>(cv::Mat(s.height, s.width, CV_16UC3, cv::Scalar::all(65535))), {}, "out", {}, {});
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(m_host->bytes("plane2")[m_host->partner("plane2")->size], kIPCGuardValue);
    bridge->cleanup();
}

TEST_F(PSBridge, ConstructionWaitsForTheHostsParameterLock)
{
    // Uses create() directly, without pixels, because only the parameters lock matters here.
    ASSERT_TRUE(m_host->create(HostSetup{}));
    std::atomic<bool> released{false};
    // The host keeps the parameters lock on a thread of its own for a while.
    m_host->releaseLocks();
    std::thread hostThread([&] {
        ipcTryLock(&m_host->partner("param")->lock);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set before the unlock, so whoever gets the lock afterwards is sure to see true.
        released = true;
        ipcUnlock(&m_host->partner("param")->lock);
    });
    // Waits until the host thread really has the lock; otherwise the bridge could take it first
    // and the test would prove nothing.
    while (m_host->lockFree("param"))
        std::this_thread::yield();
    PSPluginData bridge(QString::fromStdString(m_prefix));
    // True only if the constructor did not return before the host let go.
    EXPECT_TRUE(released);
    hostThread.join();
    EXPECT_EQ(bridge.imageSize("any"), QSize(6, 4));
    bridge.cleanup();
    // The bridge keeps the parameters lock from construction on and must give it back in
    // cleanup().
    EXPECT_TRUE(m_host->lockFree("param"));
}

// ---- host identification ------------------------------------------------------------------------

struct HostCase
{
    const char *name;
    const char *signature;
    const char *process;
    const char *display;
};

class PSHostName : public ::testing::TestWithParam<HostCase>
{
};

// Calls a static function with plain strings, so no segments are needed.
TEST_P(PSHostName, SignatureAndProcessNamePickTheDisplayName)
{
    const HostCase &tc = GetParam();
    EXPECT_EQ(PSPluginData::displayNameFor(tc.signature, tc.process), QString::fromUtf8(tc.display));
}

// Both inputs count. "Photoshop Elements Editor" also contains "Photoshop", so the longer match
// has to win, and "Adobe PHOTOSHOP 2025" shows that case is ignored. The process name "Photoshop"
// with signature "MIB8" still gives the fallback "Host Editor".
INSTANTIATE_TEST_SUITE_P(
    Hosts, PSHostName,
    ::testing::Values(HostCase{"ElementsBeforePhotoshop", "8BIM", "Photoshop Elements Editor", "Adobe Photoshop Elements"},
                      HostCase{"Photoshop", "8BIM", "Adobe PHOTOSHOP 2025", "Adobe Photoshop"},
                      HostCase{"LuminarFlex", "8BIM", "Luminar Flex", "Luminar Flex"},
                      HostCase{"LuminarFlexOnDotNet", ".NET", "Luminar Flex", "Luminar"},
                      HostCase{"UnknownAdobeHost", "8BIM", "Something", "Host Editor"},
                      HostCase{"XnViewMP", "MIB8", "XnViewMP", "XnView MP"},
                      HostCase{"ReversedOtherHost", "MIB8", "Photoshop", "Host Editor"},
                      HostCase{"Affinity", "AffP", "Affinity Photo", "Affinity Photo"},
                      HostCase{"Affinity2", "PffA", "Affinity Photo 2", "Affinity Photo 2"},
                      HostCase{"AcdSee", "8BIF", "ACDSeeGemstone", "ACDSee Gemstone"},
                      HostCase{"Gimp", "GIMP", "", "GIMP"},
                      HostCase{"Unlisted", "ABCD", "photoshop", "Host Editor"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PSBridge, HostFactsAndModeReachTheQueries)
{
    HostSetup setup;
    // The simulator stores the code reversed, so getting "PSP9" back shows that the bridge turns
    // it round again.
    setup.signature = "PSP9";
    setup.processName = "Corel PaintShop";
    // Mode 0 is the silent one, which also changes the instance key and rules out merging.
    setup.mode = 0;
    hostReady(setup);
    auto bridge = startBridge();
    EXPECT_EQ(bridge->hostSignature(), "PSP9");
    EXPECT_EQ(bridge->hostVersion(), "26.1.0");
    EXPECT_EQ(bridge->getPluginDisplayName(), "Corel PaintShop Pro");
    EXPECT_TRUE(bridge->isSilent());
    EXPECT_EQ(bridge->getMergableInstanceKey(), "PhotoShopFilterSilent");
    EXPECT_FALSE(bridge->canMergeInstance());
    EXPECT_FALSE(bridge->isResizingSupported());
    bridge->cleanup();
}

// ---- settings -----------------------------------------------------------------------------------

TEST_F(PSBridge, SettingsRoundTripThroughTheHostBlock)
{
    HostSetup setup;
    // Mode 2 makes the loaded settings say "manual"; the test with mode 1 expects false.
    setup.mode = 2;
    // The settings block is filled between create() and releaseLocks(), while the host still owns
    // the record, so hostReady() does not fit here.
    ASSERT_TRUE(m_host->create(setup));
    std::strcpy(m_host->params()->settings.denoise, "{\"enabled\":true}");
    std::memset(m_host->params()->settings.sharpen + 300, 'x', 10); // past the cleared part
    m_host->releaseLocks();
    auto bridge = startBridge();

    QVariantMap stored = bridge->loadSettings({});
    EXPECT_EQ(stored.value("version").toInt(), 0);
    EXPECT_TRUE(stored.value("manual").toBool());
    EXPECT_EQ(stored.value("Denoise").toString(), "{\"enabled\":true}");
    // The eight keys are version, manual, the four filters Denoise, Sharpen, Enhance and Face
    // Recovery, subjectSettings and maskStrokes.
    EXPECT_EQ(stored.size(), 8);

    // Each entry exercises one rule: fields that are dropped, a text too long in characters, a
    // text too long only in bytes, and strokes that move to a key of their own.
    const QVariantMap controls{
        {"Denoise", QVariantMap{{"category", "Denoise"}, {"model", "Low Light"}, {"enabled", true},
                                {"params", QVariantMap{{"auto", true}, {"param1", 0.5}}}}},
        {"Enhance", QVariantMap{{"category", "Enhance"}, {"params", QVariantMap{{"note", QString(300, 'a')}}}}},
        {"Face Recovery", QVariantMap{{"category", "Face Recovery"}, {"params", QVariantMap{{"n", QString(130, QChar(0xE9))}}}}},
        {"subjectSettings", QVariantMap{{"model", "Subject"}, {"originalSubjectPath", "/x"},
                                        {"strokes", QVariantList{QVariantMap{{"p", 1}}}}}}};
    bridge->saveSettings({}, controls);
    // No image has been saved yet, so this reads what the bridge itself keeps; the version has
    // gone from 0 to 1.
    stored = bridge->loadSettings({});
    EXPECT_EQ(stored.value("version").toInt(), 1);
    // The category and the "auto" parameter are left out, while enabled, model and the remaining
    // parameter stay.
    EXPECT_EQ(stored.value("Denoise").toString(), "{\"enabled\":true,\"model\":\"Low Light\",\"params\":{\"param1\":0.5}}");
    // The controls hold no Sharpen entry, which yields an object with empty params rather than an
    // empty object.
    EXPECT_EQ(stored.value("Sharpen").toString(), "{\"params\":{}}");
    // A filter whose text is too long is replaced as a whole by an empty object, never cut in the
    // middle of the JSON.
    EXPECT_EQ(stored.value("Enhance").toString(), "{}");
    // 130 two-byte characters: under the limit in characters, over it in bytes.
    EXPECT_EQ(stored.value("Face Recovery").toString(), "{}");
    // The subject path is dropped and the strokes appear under maskStrokes instead.
    EXPECT_EQ(stored.value("subjectSettings").toString(), "{\"model\":\"Subject\"}");
    EXPECT_EQ(stored.value("maskStrokes").toString(), "[{\"p\":1}]");

    // Settings reach the host only with a saved image.
    const HostSetup &s = m_host->setup();
    bridge->saveImage(std::make_shared<ImageData>(cv::Mat(s.height, s.width, CV_16UC3, cv::Scalar::all(0))), {}, "out", {}, {});
    // The block is looked at only after cleanup(), by when the bridge has finished with the
    // record.
    bridge->cleanup();
    const IPCSettings &host = m_host->params()->settings;
    EXPECT_EQ(m_host->params()->status, 0);
    EXPECT_EQ(host.settingsVersion, 1);
    EXPECT_EQ(host.settingsSaved, 1);
    EXPECT_STREQ(host.subjectSettings, "{\"model\":\"Subject\"}");
    // The marker bytes written at offset 300 before the start must survive, which shows that
    // writing a field does not clear it to its end.
    EXPECT_EQ(std::string(host.sharpen + 300, 10), std::string(10, 'x'));
}

TEST_F(PSBridge, NothingSavedLeavesTheHostBlockUntouched)
{
    HostSetup setup;
    setup.mode = 1;
    ASSERT_TRUE(m_host->create(setup));
    // Marks one byte in every 4099 of the block. As 4099 is 16 * 256 + 3, the values run 0, 3, 6
    // and so on, so neighbouring marks differ.
    for (size_t i = 0; i < sizeof(IPCSettings); i += 4099)
        reinterpret_cast<unsigned char *>(&m_host->params()->settings)[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> before(sizeof(IPCSettings));
    // The copy is taken before the locks are released, so it holds the block as the bridge first
    // finds it.
    std::memcpy(before.data(), &m_host->params()->settings, before.size());
    m_host->releaseLocks();
    auto bridge = startBridge();
    EXPECT_FALSE(bridge->loadSettings({}).value("manual").toBool());
    // Settings are saved but no image is, so cleanup() must report 1 and write none of them to the
    // host.
    bridge->saveSettings({}, {});
    bridge->cleanup();
    EXPECT_EQ(m_host->params()->status, 1);
    EXPECT_EQ(std::memcmp(before.data(), &m_host->params()->settings, before.size()), 0);
}

TEST_F(PSBridge, SettingsFieldFilledToItsEndReadsWhole)
{
    ASSERT_TRUE(m_host->create(HostSetup{}));
    // Leaves no terminating zero in the field, so reading has to stop at the field's end instead
    // of running into the next one.
    std::memset(m_host->params()->settings.enhance, 'e', sizeof(IPCSettings::enhance));
    m_host->releaseLocks();
    auto bridge = startBridge();
    EXPECT_EQ(bridge->loadSettings({}).value("Enhance").toString(), QString(1024, 'e'));
    bridge->cleanup();
}

// ---- damaged and hostile host records -----------------------------------------------------------

enum class Damage { PlaneTooSmall, RowBytesBelowWidth, GuardByte, ProfileTooLarge, MaskTooSmall, MissingPlane, ForeignOwner, NegativeHeight };

struct DamageCase
{
    const char *name;
    Damage damage;
    // Expected both in the error output of the ending process and in the message field of the
    // shared record.
    const char *message;
};

class PSDamagedHost : public PSBridge, public ::testing::WithParamInterface<DamageCase>
{
};

// Damages one thing in a valid set of segments, starts a bridge in a child process and expects it
// to exit. The host's side stays in this process, which then reads status, message and locks from
// the shared memory.
TEST_P(PSDamagedHost, FailsWithStatusTwoAndHandsEveryLockBack)
{
    // The fast style forks without starting the program again, so the child uses this test's
    // segments. A restarted child would build segments under its own process id, and the checks on
    // params below would see nothing.
    GTEST_FLAG_SET(death_test_style, "fast");
    const DamageCase &tc = GetParam();
    HostSetup setup;
    setup.hasMask = true;
    ASSERT_TRUE(m_host->create(setup));
    IPCParams *params = m_host->params();
    switch (tc.damage) {
    case Damage::PlaneTooSmall:
        // Claims 1 GiB for a plane whose payload is 64 bytes.
        m_host->partner("plane1")->size = 1u << 30;
        break;
    case Damage::RowBytesBelowWidth:
        // Six bytes per row, where six 16-bit samples need twelve.
        params->rowBytes = setup.width;
        break;
    case Damage::GuardByte:
        m_host->bytes("plane2")[m_host->partner("plane2")->size + 15] = 0;
        // Changes a single byte, the sixteenth after the payload, so checking only the first guard
        // bytes would not notice.
        break;
    case Damage::ProfileTooLarge:
        // The profile is empty and its object was created with one byte, far less than the length
        // now claimed.
        params->iccSize = 4096;
        break;
    case Damage::MaskTooSmall:
        // Rows of 16 bytes times 400 come to 6400 bytes, against planes with a payload of 64.
        params->height = 400;
        m_host->partner("plane0")->size = m_host->partner("plane1")->size = m_host->partner("plane2")->size = 0;
        break;
    case Damage::MissingPlane:
        // Only the name disappears. The host's own mapping stays valid, so releaseLocks() below
        // can still unlock this plane.
        m_host->remove("plane1");
        break;
    case Damage::ForeignOwner:
        // Giving a file to another user needs root rights, so the case is skipped for ordinary
        // users.
        if (geteuid() != 0 || !m_host->chown("plane1", 65534))
            GTEST_SKIP() << "needs the right to give an object away";
        break;
    case Damage::NegativeHeight:
        params->height = -4;
        break;
    }
    // The damage is done under the locks. They must be free before the child starts, as its bridge
    // would otherwise wait for this living process.
    m_host->releaseLocks();

    // Should start() return in spite of the damage, the child leaves with 0 and the expected exit
    // code of 255 is not met.
    EXPECT_EXIT(
        {
            PSPluginData bridge(QString::fromStdString(m_prefix));
            bridge.start();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), tc.message);

    // The child wrote these fields into the shared mapping, so they outlast its exit.
    EXPECT_EQ(params->status, 2);
    EXPECT_STREQ(params->message, tc.message);
    for (const char *segment : {"param", "plane0", "plane2", "mask"})
        EXPECT_TRUE(m_host->lockFree(segment)) << segment;
}

// Damaged numbers share one message, whereas a plane that is absent or has another owner is
// reported by its channel number.
INSTANTIATE_TEST_SUITE_P(
    Records, PSDamagedHost,
    ::testing::Values(DamageCase{"PlaneSizeBeyondItsObject", Damage::PlaneTooSmall, "IPC memory verify fail"},
                      DamageCase{"RowBytesBelowWidth", Damage::RowBytesBelowWidth, "IPC memory verify fail"},
                      DamageCase{"GuardByte", Damage::GuardByte, "IPC memory verify fail"},
                      DamageCase{"ProfileLargerThanItsObject", Damage::ProfileTooLarge, "IPC memory verify fail"},
                      DamageCase{"HeightBeyondThePlanes", Damage::MaskTooSmall, "IPC memory verify fail"},
                      DamageCase{"NegativeHeight", Damage::NegativeHeight, "IPC memory verify fail"},
                      DamageCase{"MissingPlane", Damage::MissingPlane, "Failed to open shared memory for channel 1"},
                      DamageCase{"ForeignOwner", Damage::ForeignOwner, "Failed to open shared memory for channel 1"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- segment wrapper ----------------------------------------------------------------------------

TEST(CVLIPCWrapper, OpenErrorsAndRecursiveLock)
{
    const std::string prefix = uniquePrefix();
    HostSimulator host(prefix);
    ASSERT_TRUE(host.create(HostSetup{}));
    host.releaseLocks();

    CVLIPC<unsigned char> missing((prefix + "nothing").c_str(), 0);
    EXPECT_EQ(missing.openSharedMem(), -1006);
    missing.acquireLock(); // never opened: returns at once

    CVLIPC<unsigned char> plane((prefix + "plane0").c_str(), 0);
    ASSERT_EQ(plane.openSharedMem(), 0);
    // Opening a wrapper that is already open is refused with a code of its own.
    EXPECT_EQ(plane.openSharedMem(), -1003);
    // The wrapper reports the payload, 4 * 16 = 64 bytes, without the guard bytes behind it.
    EXPECT_EQ(plane.size(), uint64_t(host.setup().height * host.setup().rowBytes));
    plane.acquireLock();
    plane.acquireLock();
    // The second acquire by the same thread only raises the count, so two releases are needed
    // before others get the lock.
    EXPECT_EQ(host.partner("plane0")->lock.count, 2u);
    // Another thread of this process is not the owner.
    bool otherGotIt = true;
    // Either call succeeding would set the flag, so one check covers both taking and releasing
    // from a foreign thread.
    std::thread([&] { otherGotIt = ipcTryLock(&host.partner("plane0")->lock) || ipcUnlock(&host.partner("plane0")->lock); }).join();
    EXPECT_FALSE(otherGotIt);
    plane.releaseLock();
    // One release out of two: the count drops but the lock stays taken.
    EXPECT_FALSE(host.lockFree("plane0"));
    plane.releaseLock();
    EXPECT_TRUE(host.lockFree("plane0"));
}

// One host segment handed over to the application, opened by the wrapper.
class HostLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.create(HostSetup{}));
        m_host.releaseLocks();
        // Opened once here, so the tests can go straight to acquireLock(), which returns at once
        // on a wrapper that was never opened.
        ASSERT_EQ(m_plane.openSharedMem(), 0);
    }

    // Reaches the lock through the host's own mapping, so tests can inspect and change it
    // independently of the wrapper.
    IPCSpinLock *lock() { return &m_host.partner("plane0")->lock; }

    // Runs acquireLock on a thread of its own; false when it still waits after `milliseconds`,
    // in which case the lock is freed by force so that the thread can end.
    bool acquiresWithin(int milliseconds)
    {
        std::atomic<bool> acquired{false};
        std::thread waiter([&] {
            m_plane.acquireLock();
            acquired = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!acquired && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read before the lock is forced open, because after that the waiter succeeds and sets the
        // flag anyway.
        const bool inTime = acquired;
        if (!inTime)
            __atomic_store_n(&lock()->spin, 0u, __ATOMIC_RELEASE);
        // The thread refers to local variables of this function, so it has to end before the
        // function returns.
        waiter.join();
        return inTime;
    }

    // The order matters: the host and the wrapper are both initialised from the prefix, so it is
    // declared first.
    std::string m_prefix = uniquePrefix();
    HostSimulator m_host{m_prefix};
    CVLIPC<unsigned char> m_plane{(m_prefix + "plane0").c_str(), 0};
};

TEST_F(HostLock, LockLeftByAnEndedProcessIsTakenOver)
{
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The child leaves through _exit, so no destructor runs in it; the host's destructor would
    // remove the segments this process still uses.
    if (holder == 0)
        _exit(ipcTryLock(lock()) ? 0 : 1); // ends without unlocking
    int status = 0;
    // Waiting also reaps the child, so its id no longer names a process when the takeover is
    // tried.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The ended process is still recorded as owner, which is the state the takeover starts from.
    ASSERT_EQ(lock()->ownerPid, holder);

    EXPECT_TRUE(acquiresWithin(5000));
    EXPECT_EQ(lock()->ownerPid, getpid());
    // The count starts again at 1 for the new owner instead of adding to the one left behind.
    EXPECT_EQ(lock()->count, 1u);
}

// A process that runs until told to end, holding the lock when given one.
class LiveProcess
{
public:
    // The child blocks reading the pipe until end() closes the write end. If a lock is given, the
    // constructor returns only once the child is recorded as its owner, so tests can rely on it
    // being held.
    explicit LiveProcess(IPCSpinLock *lock = nullptr)
    {
        EXPECT_EQ(pipe(m_pipe), 0);
        m_pid = fork();
        if (m_pid == 0) {
            // The child must close its copy of the write end, or its own read would never see the
            // pipe close.
            close(m_pipe[1]);
            if (lock)
                ipcTryLock(lock);
            char byte;
            _exit(read(m_pipe[0], &byte, 1) < 0 ? 1 : 0);
        }
        close(m_pipe[0]);
        while (lock && __atomic_load_n(&lock->ownerPid, __ATOMIC_ACQUIRE) != m_pid)
            std::this_thread::yield();
    }
    ~LiveProcess() { end(); }

    pid_t pid() const { return m_pid; }
    void end()
    {
        // Makes a second call harmless, since the destructor calls end() again after an explicit
        // one.
        if (m_pipe[1] < 0)
            return;
        // Closing comes before waiting: the child ends only when the pipe closes, so the other
        // order would block for ever.
        close(m_pipe[1]);
        m_pipe[1] = -1;
        waitpid(m_pid, nullptr, 0);
    }

private:
    int m_pipe[2] = {-1, -1};
    pid_t m_pid = -1;
};

TEST_F(HostLock, ALiveHolderKeepsTheLock)
{
    LiveProcess holder(lock());
    // Taking the lock also records the owner's start time, on which the takeover tests below
    // depend.
    EXPECT_NE(lock()->ownerStart, 0u);
    // The wait runs its full 300 ms, after which the helper frees the lock by force so that its
    // thread can end.
    EXPECT_FALSE(acquiresWithin(300));
}

// A live host that left an earlier run's start stamp in its padding still holds its lock: only a
// process that started after the stamp replaces its owner.
TEST_F(HostLock, ALiveHolderWithAStaleStampKeepsTheLock)
{
    LiveProcess holder(lock());
    // Moves the stamp 500 ticks, five seconds at 10 ms each, past the holder's real start. The
    // holder then started before the stamp and so still counts as the owner.
    __atomic_store_n(&lock()->ownerStart, lock()->ownerStart + 500, __ATOMIC_RELEASE);
    EXPECT_FALSE(acquiresWithin(300));
}

// The id of an ended owner now names another process: the start time tells them apart.
TEST_F(HostLock, LockOfAnEndedOwnerWhoseIdWasReusedIsTakenOver)
{
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(ipcTryLock(lock()) ? 0 : 1); // ends without unlocking
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    // Copied now to be compared with the later process; the lock itself keeps this stamp.
    const uint32_t endedStart = lock()->ownerStart;
    ASSERT_NE(endedStart, 0u);

    // Start times count clock ticks (10 ms): the later process starts in a later tick than the
    // ended one, as a process that reuses an id always does.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Started without the lock, so it never becomes an owner by itself.
    LiveProcess later;
    ASSERT_NE(uint32_t(timekeeper::processStartTicks(later.pid())), endedStart);
    // Only the process id is replaced. The lock now names a living process but carries the start
    // stamp of the ended one, just as if the id had been reused.
    __atomic_store_n(&lock()->ownerPid, later.pid(), __ATOMIC_RELEASE);
    EXPECT_TRUE(acquiresWithin(10000));
    EXPECT_EQ(lock()->ownerPid, getpid());
}

// Compares the processor time of a waiting thread with the time that passes while another thread
// holds the lock for 400 ms.
TEST_F(HostLock, WaitingForALiveHolderSleepsBetweenTries)
{
    std::atomic<bool> held{false};
    std::thread holder([&] {
        ipcTryLock(lock());
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ipcUnlock(lock());
    });
    // Makes sure the lock is taken before the waiter starts, as it would otherwise get it at once.
    while (!held)
        std::this_thread::yield();

    timespec cpuBefore{}, cpuAfter{};
    const auto wallBefore = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        // This clock counts only the calling thread, so both readings must be taken inside the
        // waiter.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        m_plane.acquireLock();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
    });
    waiter.join();
    holder.join();
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpuMs = (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
    // Half of the holding time is enough here, because part of the 400 ms may pass before the
    // measurement begins.
    EXPECT_GT(wallMs, 200.0);
    // Over 400 ms the waiter may use at most 40 ms of processor time; a loop that spins without
    // sleeping would use close to all of it.
    EXPECT_LT(cpuMs, wallMs / 10) << "the waiter used " << cpuMs << " ms of processor time in " << wallMs << " ms";
}

} // namespace
