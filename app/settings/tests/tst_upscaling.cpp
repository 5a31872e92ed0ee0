/*
 * Checks how VControls sizes images with the Enhance parameters and which files count as
 * uploadable. The upscaling tests write blank pictures of chosen sizes, set the model information
 * and the preference, open the pictures and read the resulting parameters. That order matters,
 * since opening an image is what first applies the preference; a later change of preference
 * reaches an open image through updateAutoUpscaling. Further tests follow the size through
 * Autopilot results, copying between images and a file replaced on disk. The upload tests cover
 * the plain rule on path and size first, then the open images it is applied to.
 */
#include "uploadrules.h"
#include "vcontrols.h"

#include "signalrecorder.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <string>

namespace {

// Model information with an "Enhance" model whose defaults the upscaling writes over.
QVariantMap enhanceInfo()
{
    // There is no "width" or "height" here, so such a key among an image's parameters was written
    // by the upscaling or by the test itself.
    const QVariantMap parameters{{"scale", QVariantMap{{"default", 1.0}}},
                                 {"mode", QVariantMap{{"default", "scale"}}}};
    return {{"Enhance", QVariantMap{{"Standard", QVariantMap{{"gui", QVariantMap{
                                                                 {"parameters", parameters}}}}}}}};
}

// A PNG of the given size (one bit per pixel keeps large ones small).
QString writeImage(const QTemporaryDir &dir, int width, int height)
{
    // The size is the file name, so a second call for the same size in the same folder returns the
    // existing picture.
    const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
    if (QFile::exists(path))
        return path;
    QImage image(width, height, QImage::Format_Mono);
    // A new QImage has undefined pixels until it is filled.
    image.fill(0);
    // An ASSERT macro returns without a value and cannot stand in a function that returns a path,
    // so a failed save is recorded and the test goes on.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

struct UpscaleCase {
    const char *name;
    const char *type;
    // A multiplier with "scale" and a size in pixels with "width" or "height". The whole scale is
    // derived from a size by rounding: 5000 for a picture 2000 wide is 2.5 and becomes 3. The
    // scale stops at 6, so a width of 100000 ends as 12000.
    double factor;
    int width;
    int height;
    QVariantMap expected; // the Enhance parameters afterwards
};

// Equal to the defaults in enhanceInfo(). It has to stay above the case table, whose initialisers
// read it through with() and run in order of definition.
const QVariantMap kDefaults{{"scale", 1.0}, {"mode", "scale"}};

// Overlays the changes on the defaults: an existing key is replaced, type included, and a new one
// such as "width" is added.
QVariantMap with(const QVariantMap &changes)
{
    QVariantMap params = kDefaults;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

// The "auto" rows fit a goal of 12 million pixels: 2000 x 1500 is 3 million, and the square root
// of 12 / 3 is 2. For 1000 x 1000 it is 3.46, and for 500 x 500 it would be 6.93 but stops at 4.
// The longest side limits the scale too: 10000 pixels times 4 would be 40000, so the scale drops
// to 3, while 8000 times 4 makes 32000 and is accepted. Values are float where a scale was
// calculated and int 1 where the image is left alone.
const UpscaleCase kUpscaleCases[] = {
    {"auto_2000x1500", "auto", 0, 2000, 1500, with({{"scale", 2.0f}})},
    {"auto_1000x1000", "auto", 0, 1000, 1000, with({{"scale", 3.46f}})},
    {"auto_500x500_capped_at_4", "auto", 0, 500, 500, with({{"scale", 4.0f}})},
    {"auto_just_below_limit", "auto", 0, 2828, 1885, with({{"scale", 1.5f}})},
    {"auto_large_image_not_upscaled", "auto", 0, 3000, 2000, with({{"scale", 1}})},
    {"scale_capped_by_max_side", "scale", 4, 10000, 5000, with({{"scale", 3.0f}})},
    {"scale_plain", "scale", 2, 1000, 800, with({{"scale", 2.0f}})},
    {"scale_never_below_one", "scale", 0, 1000, 800, with({{"scale", 1.0f}})},
    {"width_half_rounds_away", "width", 5000, 2000, 1000,
     with({{"mode", "width"}, {"scale", 3.0f}, {"width", 5000.0f}})},
    {"width_limited_to_6", "width", 100000, 2000, 1000,
     with({{"mode", "width"}, {"scale", 6.0f}, {"width", 12000.0f}})},
    {"width_smaller_than_image", "width", 1000, 2000, 1000,
     with({{"mode", "width"}, {"scale", 1.0f}, {"width", 2000.0f}})},
    {"height_by_other_side_cap", "height", 20000, 8000, 2000,
     with({{"mode", "height"}, {"scale", 4.0f}, {"height", 8000.0f}})},
    {"none_writes_int_one", "none", 0, 1000, 800, with({{"scale", 1}})},
    {"unknown_type_only_mode", "Width", 3000, 1000, 800, with({{"mode", "Width"}})},
};

class ControlsUpscaling : public ::testing::TestWithParam<UpscaleCase>
{
protected:
    // One folder serves the whole suite, so sizes that several cases share are written once.
    // Deleting the object also removes the pictures.
    static void SetUpTestSuite() { s_dir = new QTemporaryDir; }
    static void TearDownTestSuite() { delete s_dir; }
    static inline QTemporaryDir *s_dir = nullptr;
};

TEST_P(ControlsUpscaling, WritesEnhanceDefaultsOnOpen)
{
    const UpscaleCase &c = GetParam();
    ASSERT_TRUE(s_dir->isValid());
    const QString path = writeImage(*s_dir, c.width, c.height);

    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    // Type and factor have to be set before the image is opened, because opening it writes the
    // parameters checked below.
    controls.setAutoUpscalingType(c.type);
    controls.setAutoUpscalingFactor(c.factor);
    controls.loadImages({path});
    // The scale is worked out from the picture's size, so a wrong size would make the remaining
    // checks meaningless.
    ASSERT_EQ(controls.currentImageData().value("imageSize").toSize(), QSize(c.width, c.height));

    const QVariantMap params = controls.currentControls().value("Enhance").toMap().value("params").toMap();
    // QVariantMap keeps its keys sorted, so the lists compare directly. A surplus key fails here,
    // such as a "width" written for type "scale".
    EXPECT_EQ(params.keys(), c.expected.keys());
    for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
        const QVariant actual = params.value(it.key());
        // An int 1 and a float 1.0 compare equal as variants, so the type needs its own check.
        EXPECT_EQ(actual.metaType(), it.value().metaType()) << it.key().toStdString();
        EXPECT_EQ(actual, it.value()) << it.key().toStdString();
    }

    // Unchanged inputs: a second run changes and emits nothing.
    SignalRecorder recorder(&controls);
    controls.updateAutoUpscaling(path);
    EXPECT_TRUE(recorder.takeNames().isEmpty());
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name field of each case table.
INSTANTIATE_TEST_SUITE_P(Cases, ControlsUpscaling, ::testing::ValuesIn(kUpscaleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ControlsUpscalingUpdate, ChangedPreferenceEmitsForAnyImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = writeImage(dir, 1000, 800);
    const QString second = writeImage(dir, 1200, 800);
    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    controls.setAutoUpscalingType("none");
    controls.loadImages({first, second});

    SignalRecorder recorder(&controls);
    // Setting type and factor must not touch the open images or emit anything; they change when
    // updateAutoUpscaling is called for them.
    controls.setAutoUpscalingType("scale");
    controls.setAutoUpscalingFactor(2.9); // truncated to 2
    EXPECT_EQ(controls.autopilotUpscalingFactor(), 2);
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    controls.updateAutoUpscaling(second);
    // The second image is not the current one, yet the signal emitted is still
    // currentControlsChanged. Listeners therefore cannot take it as proof that the current image
    // changed.
    EXPECT_EQ(recorder.takeNames(), QStringList{"currentControlsChanged"});
    EXPECT_EQ(controls.getControls(1).value("Enhance").toMap().value("params").toMap().value("scale"),
              QVariant(2.0f));
    // The first image was not updated and keeps the int 1 that "none" gave it on opening.
    EXPECT_EQ(controls.currentControls().value("Enhance").toMap().value("params").toMap().value("scale"),
              QVariant(1));

    // An unreadable file is skipped silently.
    controls.updateAutoUpscaling(dir.filePath("missing.png"));
    EXPECT_TRUE(recorder.takeNames().isEmpty());
}

// An open image follows a new preference: a size fixed by an earlier type does not outlive it.
struct PreferenceChange {
    const char *name;
    const char *earlierType;
    // Stays set after the type changes, as the test sets no second factor. The expected scales
    // show that "none" and "auto" disregard it.
    double earlierFactor;
    const char *laterType;
    int width;
    int height;
    QVariant expectedScale;
};

// In the first row 3000 / 512 is 5.86 and gives scale 6, which "none" must bring back to 1. In the
// last row a height of 2000 gives 2, and "auto" then raises 1000 x 1000 to 3.46. A picture of 2000
// x 3000 is too large for "auto" to enlarge.
const PreferenceChange kPreferenceChanges[] = {
    {"width_then_none", "width", 3000, "none", 512, 512, 1},
    {"width_then_auto_on_large_image", "width", 3000, "auto", 2000, 3000, 1},
    {"scale_then_auto_on_large_image", "scale", 4, "auto", 2000, 3000, 1},
    {"height_then_auto_on_small_image", "height", 2000, "auto", 1000, 1000, 3.46f},
};

class ControlsUpscalingChange : public ::testing::TestWithParam<PreferenceChange> {};

TEST_P(ControlsUpscalingChange, LaterTypeSizesByScaleAlone)
{
    const PreferenceChange &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, c.width, c.height);
    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    controls.setAutoUpscalingType(c.earlierType);
    controls.setAutoUpscalingFactor(c.earlierFactor);
    controls.loadImages({path});
    // Reads the parameters anew on each call, so the same expression serves before and after the
    // change.
    const auto enhance = [&] { return controls.currentControls().value("Enhance").toMap().value("params").toMap(); };
    ASSERT_NE(enhance().value("scale"), QVariant(1)); // the earlier type enlarges

    controls.setAutoUpscalingType(c.laterType);
    controls.updateAutoUpscaling(path);
    // Had the mode stayed at "width" or "height", the old pixel size would still decide the
    // result, whatever the scale says.
    EXPECT_EQ(enhance().value("mode"), QVariant("scale"));
    EXPECT_EQ(enhance().value("scale"), c.expectedScale);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsUpscalingChange, ::testing::ValuesIn(kPreferenceChanges),
                         [](const auto &info) { return std::string(info.param.name); });

// An upscaled image has Enhance on as part of Autopilot's result, so that result and the image
// agree and applying the result again keeps the size.
struct AutopilotEnhanceCase {
    const char *name;
    const char *type;
    int factor;
    // What the Autopilot result asks for, as opposed to what image and stored result must both
    // hold once the upscaling is taken into account.
    bool autopilotEnables;
    bool enabled;
};

// The photo is 1000 x 800.
const AutopilotEnhanceCase kAutopilotEnhanceCases[] = {
    {"upscaled_switched_on", "scale", 2, false, true},
    {"upscaled_on_anyway", "scale", 2, true, true},
    // A width or height 1.2 times the photo's keeps a whole scale of 1.
    {"wider_switched_on", "width", 1200, false, true},
    {"taller_switched_on", "height", 960, false, true},
    {"width_reached_off_as_chosen", "width", 800, false, false},
    {"not_upscaled_off_as_chosen", "none", 2, false, false},
    {"not_upscaled_on_as_chosen", "none", 2, true, true},
};

class ControlsUpscalingAutopilot : public ::testing::TestWithParam<AutopilotEnhanceCase> {};

// Whether the picture grows decides, not the rounded scale. A width of 1200 is 1.2 times the
// photo's and rounds to 1, but still switches Enhance on. A width of 800 is already reached, so
// the choice made by Autopilot stands.
TEST_P(ControlsUpscalingAutopilot, EnhanceFollowsTheScale)
{
    const AutopilotEnhanceCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, 1000, 800);
    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    controls.setAutoUpscalingType(c.type);
    controls.setAutoUpscalingFactor(c.factor);
    controls.loadImages({path});
    const auto enabled = [&] { return controls.currentControls().value("Enhance").toMap().value("enabled"); };

    controls.setAutopilotSettings({{"Enhance", QVariantMap{{"model", "Standard"}, {"enabled", c.autopilotEnables}}}});
    EXPECT_EQ(enabled(), QVariant(c.enabled));
    // The stored Autopilot result has to carry the adjusted value as well. If it kept the value
    // passed in, the image would differ from its own result and count as modified straight away.
    EXPECT_EQ(controls.currentControls().value("autoPilotSettings").toMap().value("Enhance").toMap().value("enabled"),
              QVariant(c.enabled));
    EXPECT_FALSE(controls.isModifiedFromAutopilot(path));

    // Flips the switch by hand so that applying the result again has something to restore; without
    // this the next check could pass with nothing done.
    controls.setParam("Enhance", "enabled", !c.enabled);
    controls.applyAutopilotToImage();
    EXPECT_EQ(enabled(), QVariant(c.enabled));
    EXPECT_FALSE(controls.isModifiedFromAutopilot(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsUpscalingAutopilot, ::testing::ValuesIn(kAutopilotEnhanceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The current 6000 x 4000 photo's Enhance settings carried over to a smaller photo, which the
// "width" preference of 1000 pixels sized when it was opened.
struct EnhanceTransferCase {
    const char *name;
    QVariantMap source;   // the current photo's size settings
    // Chosen in both orientations, so a size taken over from the landscape source would show up as
    // wrong on a portrait target.
    QSize target;
    QVariantMap expected; // the target's size settings afterwards
};

// A source in "scale" mode passes on its factor, and the pixel sizes are worked out anew: 2 on 600
// x 400 gives 1200 x 800. A source sized by "width" or "height" passes on no size. The target
// keeps its own width of 1000, where 1000 / 600 is 1.67 and rounds to 2, and 1000 / 400 is 2.5 and
// rounds to 3.
const EnhanceTransferCase kEnhanceTransferCases[] = {
    {"scale_landscape", {{"mode", "scale"}, {"scale", 2}, {"width", 12000}, {"height", 8000}},
     {600, 400}, {{"mode", "scale"}, {"scale", 2}, {"width", 1200}, {"height", 800}}},
    {"scale_portrait", {{"mode", "scale"}, {"scale", 1.5}, {"width", 9000}, {"height", 6000}},
     {400, 600}, {{"mode", "scale"}, {"scale", 1.5}, {"width", 600}, {"height", 900}}},
    {"width_landscape", {{"mode", "width"}, {"scale", 1}, {"width", 6000}, {"height", 4000}},
     {600, 400}, {{"mode", "width"}, {"scale", 2}, {"width", 1000}}},
    {"width_portrait", {{"mode", "width"}, {"scale", 1}, {"width", 6000}, {"height", 4000}},
     {400, 600}, {{"mode", "width"}, {"scale", 3}, {"width", 1000}}},
    {"height_landscape", {{"mode", "height"}, {"scale", 2}, {"width", 12000}, {"height", 8000}},
     {600, 400}, {{"mode", "width"}, {"scale", 2}, {"width", 1000}}},
    {"height_portrait", {{"mode", "height"}, {"scale", 2}, {"width", 12000}, {"height", 8000}},
     {400, 600}, {{"mode", "width"}, {"scale", 3}, {"width", 1000}}},
};

class ControlsEnhanceTransfer : public ::testing::TestWithParam<EnhanceTransferCase> {};

TEST_P(ControlsEnhanceTransfer, TargetSizeFollowsItsOwnPicture)
{
    const EnhanceTransferCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = writeImage(dir, 6000, 4000);
    const QString target = writeImage(dir, c.target.width(), c.target.height());
    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    controls.setAutoUpscalingType("width");
    controls.setAutoUpscalingFactor(1000);
    controls.loadImages({source, target});
    controls.setCurrentIndex(0);
    QVariantMap sourceParams = c.source;
    // Stands for a parameter that has nothing to do with size and so has to be copied in each
    // case.
    sourceParams.insert("param1", 0.7);
    controls.setParams("Enhance", {{"enabled", true}, {"params", sourceParams}});

    controls.applyCurrentControlsToImage(target, false);
    const QVariantMap enhance = controls.getControls(1).value("Enhance").toMap();
    const QVariantMap params = enhance.value("params").toMap();
    EXPECT_TRUE(enhance.value("enabled").toBool());
    EXPECT_EQ(params.value("param1"), QVariant(0.7));
    EXPECT_EQ(params.value("mode"), c.expected.value("mode"));
    // Compared as numbers, so int and double may differ in type. A missing key reads as 0, which
    // means that the pixel-sized rows also require that no height from the source arrives.
    for (const char *key : {"scale", "width", "height"})
        EXPECT_EQ(params.value(key).toDouble(), c.expected.value(key).toDouble()) << key;
    // The two images must count as matching even though their sizes differ; otherwise settings
    // just applied would look as if they had not been.
    EXPECT_TRUE(controls.doCurrentControlsMatchImage(target));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsEnhanceTransfer, ::testing::ValuesIn(kEnhanceTransferCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A file replaced on disk by a larger picture while open: when it becomes current again its
// recorded size and its automatic upscaling follow the new picture, a size set by hand stays.
TEST(ControlsUpscalingReplacedFile, FollowsTheNewPictureWhenCurrentAgain)
{
    // Both runs replace the file in the same way, so the one difference is whether the scale was
    // edited before.
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "size set by hand" : "automatic size");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("photo.png");
        QImage small(400, 300, QImage::Format_Mono);
        small.fill(0);
        ASSERT_TRUE(small.save(path, "PNG"));
        VControls controls;
        controls.setModelParamInfo(enhanceInfo());
        controls.setAutoUpscalingType("auto");
        controls.loadImages({path, writeImage(dir, 1000, 800)}, true);
        controls.setCurrentIndex(0);
        const auto scale = [&] { return controls.getControls(0).value("Enhance").toMap().value("params").toMap().value("scale"); };
        // 400 x 300 is far below the size "auto" aims for, so the scale starts at its upper limit
        // of 4.
        ASSERT_EQ(scale(), QVariant(4.0f));
        if (byHand)
            controls.setParam("Enhance", "scale", 2.0);
        // The photo has to stop being current first, so that selecting it again after the file is
        // replaced is a real change of image.
        controls.setCurrentIndex(1);

        // 4000 x 3000 is 12 million pixels, so "auto" has nothing left to enlarge and the scale
        // becomes int 1.
        QImage large(4000, 3000, QImage::Format_Mono);
        large.fill(0);
        ASSERT_TRUE(large.save(path, "PNG"));
        controls.setCurrentIndex(0);
        // Size and file size are refreshed in both runs; a scale set by hand holds back just the
        // automatic upscaling.
        EXPECT_EQ(controls.currentImageData().value("imageSize").toSize(), QSize(4000, 3000));
        EXPECT_EQ(controls.currentImageData().value("fileSize").toLongLong(), QFileInfo(path).size());
        EXPECT_EQ(scale(), byHand ? QVariant(2.0) : QVariant(1));
    }
}

// --- Upload rules --------------------------------------------------------------------------

struct UploadCase {
    const char *name;
    const char *path;
    // Passed in and not read from disk, so the paths need not exist and sizes beyond 4 GiB cost
    // nothing to test.
    qint64 bytes;
    bool uploadable;
};

// 70 * 1024 * 1024. The limit itself is already too large: one byte less is accepted.
constexpr qint64 k70MiB = 73400320;

// The 4 GiB rows catch a size cut to 32 bits: 2^32 + 1000 would turn into 1000 and be accepted,
// and 2^32 - 1 would turn into -1 as a signed number. The suffix counts from the first dot in the
// file name, so a.b.dng is refused, while a dot in the folder name does no harm.
const UploadCase kUploadCases[] = {
    {"raw_just_below_70_mib", "/p/a.dng", k70MiB - 1, true},
    {"raw_at_70_mib", "/p/a.dng", k70MiB, false},
    {"raw_one_byte", "/p/a.nef", 1, true},
    {"raw_empty", "/p/a.cr2", 0, false},
    {"raw_4_gib_plus_1000_bytes", "/p/a.arw", (qint64(1) << 32) + 1000, false},
    {"raw_4_gib_minus_1", "/p/a.arw", (qint64(1) << 32) - 1, false},
    {"upper_case_suffix", "/p/A.DNG", 1000, true},
    {"jpeg", "/p/a.jpg", 1000, false},
    {"further_dot_before_raw_suffix", "/p/a.b.dng", 1000, false},
    {"dot_in_folder_only", "/p.x/a.dng", 1000, true},
    {"no_suffix", "/p/dng", 1000, false},
};

class ControlsUploadRules : public ::testing::TestWithParam<UploadCase> {};

TEST_P(ControlsUploadRules, AcceptsRawFilesBelow70MiB)
{
    const UploadCase &c = GetParam();
    EXPECT_EQ(settings::isUploadableFile(c.path, c.bytes), c.uploadable);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsUploadRules, ::testing::ValuesIn(kUploadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ControlsUploadOpenFiles, OnlyOpenImagesWithTheirRecordedSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("a.dng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is no picture, which shows that the file size is recorded on opening even where
    // no image can be decoded.
    ASSERT_EQ(file.write(QByteArray(1000, 'x')), 1000);
    // Closing flushes the buffered bytes, so the size on disk is 1000 when the controls look at
    // it.
    file.close();

    VControls controls;
    // The file would pass by suffix and size, but it is not open yet. The same answer is expected
    // again once it has been closed.
    EXPECT_FALSE(controls.isFileUploadable(file.fileName()));
    controls.loadImages({file.fileName()});
    const QVariant size = controls.currentImageData().value("fileSize");
    EXPECT_EQ(size.metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(size.toLongLong(), 1000);
    EXPECT_TRUE(controls.isFileUploadable(file.fileName()));
    // Differs from the open path in case alone and must not be taken for it.
    EXPECT_FALSE(controls.isFileUploadable(dir.filePath("A.dng")));
    controls.closeImage(0);
    EXPECT_FALSE(controls.isFileUploadable(file.fileName()));
}

TEST(ControlsUploadableImages, NeedUploadableFileChangedByHand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList names{"a.dng", "b.jpg"};
    QStringList paths;
    for (const QString &name : names) {
        // Goes out of scope at the end of each round, which closes the file before it is opened as
        // an image.
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        paths << file.fileName();
    }
    VControls controls;
    controls.setModelParamInfo(enhanceInfo());
    controls.loadImages(paths);
    // Opening alone does not count as a change, even though the upscaling may have written
    // parameters.
    EXPECT_FALSE(controls.hasS3UploadableImages());

    // Changes on the JPEG do not count.
    controls.setCurrentIndex(1);
    controls.setParam("Enhance", "enabled", true);
    EXPECT_FALSE(controls.hasS3UploadableImages());

    controls.setCurrentIndex(0);
    controls.setParam("Enhance", "enabled", true);
    EXPECT_TRUE(controls.hasS3UploadableImages());
    // Switching Enhance off again returns the image to its state on opening, so it no longer
    // counts. The comparison is with that state, not with a memory of earlier edits.
    controls.setParam("Enhance", "enabled", false);
    EXPECT_FALSE(controls.hasS3UploadableImages());

    // Strokes count as a change by themselves, with no model parameter altered.
    controls.setSubjectSettings({{"strokes", QVariantList{QVariantMap{{"x", 1}}}}});
    EXPECT_TRUE(controls.hasS3UploadableImages());
}

} // namespace
