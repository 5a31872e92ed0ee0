/*
 * Runs the engine controller and the mask controller as a user interface would, by calling them
 * and listening to their signals, and calls some of the mask and superpixel functions directly. An
 * engine request returns at once and its answer arrives through the event loop, so a test creates
 * its signal spy before the call and then waits, which lets the loop run. Images go in as a map
 * with an id, and answers carry that id back so that they can be matched. Expected pictures are
 * synthetic scenes, drawn text or photographs from the test data, and the checks compare sizes,
 * pixels or statistics within stated tolerances. The mask controller answers inside the call, so
 * its tests count signals without waiting.
 */
#include <filterworks/venginecontroller.h>
#include <filterworks/vmaskcontroller.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>

#include "filters.h"
#include "segmentation.h"
#include <syntheticscenes.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Builds the input map for the engine. The uid is new on each call, so a test that compares uids
// has to keep the map it sent. The image is held by a shared pointer: changing it after this call,
// as the colour space and crop tests do, also changes what the map hands to the engine.
QVariantMap imageMap(const cv::Mat &floatRgb, int depth = CV_8U, const QString &path = "/photos/a.jpg")
{
    // The empty second matrix means that the image has no alpha plane.
    auto image = std::make_shared<ImageData>(filterworks::fromFloatRgb(floatRgb, depth), cv::Mat());
    return {{"image", QVariant::fromValue(image)},
            {"filepath", path},
            {"metadata", QVariantMap{{"EXIF:ISO", 100}}},
            {"uid", QUuid::createUuid().toString()},
            {"applyCameraProfile", false}};
}

// The test photograph with a face, as 8-bit RGB.
cv::Mat astronautRgb()
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/astronaut.jpg", cv::IMREAD_COLOR);
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing photograph
    // yields an empty matrix here, and the tests that use it stop on that themselves.
    EXPECT_FALSE(bgr.empty());
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// Gives the engine its model folder and returns the descriptions it reads there. The spy exists
// before the call, so a signal sent too early, inside the call, would be counted and fail the
// test. Tests that need the loaded models call this before their first request.
QVariantMap loadedInfo(VEngineController &engine)
{
    QSignalSpy spy(&engine, &VEngineController::modelParamInfoChanged);
    engine.setModelDirectory(FILTERWORKS_MODELS_DIR);
    EXPECT_EQ(spy.count(), 0) << "answered inside the call";
    EXPECT_TRUE(spy.wait(5000));
    return engine.modelParamInfo();
}

} // namespace

TEST(EngineModels, DescriptionsAnsweredFromEventLoop)
{
    VEngineController engine;
    const QVariantMap info = loadedInfo(engine);
    // QVariantMap keeps its keys sorted, so these lists are alphabetical whatever order the model
    // files have.
    EXPECT_EQ(info.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    EXPECT_EQ(info["Denoise"].toMap().keys(), (QStringList{"Low Light", "Severe Noise"}));
    EXPECT_EQ(info["RAW"].toMap().keys(), (QStringList{"RAW", "RAW Strong"}));
    EXPECT_EQ(info["Enhance"].toMap().keys().first(), "CGI");
    // The output size is requested with these four parameters in the size tests further down. They
    // must not be among the parameters described for the model's controls.
    const QVariantMap standard = info["Enhance"].toMap()["Standard"].toMap()["gui"].toMap()["parameters"].toMap();
    for (const char *key : {"scale", "width", "height", "mode"})
        EXPECT_FALSE(standard.contains(key)) << key;
    // The first model in key order stands for the group, so the check does not depend on a model's
    // name.
    const QVariantMap face = info["Face Recovery"].toMap().first().toMap()["gui"].toMap()["parameters"].toMap();
    EXPECT_FALSE(face.contains("selectedFaces"));
    EXPECT_TRUE(engine.error().isEmpty());
}

TEST(EngineModels, MissingFolderStillAnswers)
{
    // A fresh temporary folder has no models.json, which is the name the error has to mention.
    QTemporaryDir empty;
    VEngineController engine;
    QSignalSpy spy(&engine, &VEngineController::modelParamInfoChanged);
    engine.setModelDirectory(empty.path());
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(engine.modelParamInfo().isEmpty());
    EXPECT_TRUE(engine.error().contains("models.json"));

    // Processing, failed or not, leaves the model problem in place.
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    // Two requests follow: an empty region, answered by procError, and a valid one, answered by a
    // result. With models loaded or never asked for, a good result clears the error, as
    // RegionRequestAndErrors checks; the model problem has to survive both.
    QSignalSpy errors(&engine, &VEngineController::procError);
    const QVariantMap map = imageMap(cleanScene());
    engine.startProc(map, QRect(), {});
    ASSERT_TRUE(errors.wait(5000));
    engine.startProc(map, QRect(0, 0, 10, 10), {});
    ASSERT_TRUE(results.wait(5000));
    EXPECT_TRUE(engine.error().contains("models.json"));
}

TEST(EngineAutoPilot, AlwaysAnsweredEvenWithoutImage)
{
    VEngineController engine;
    loadedInfo(engine);
    QSignalSpy spy(&engine, &VEngineController::autoPilotFinished);
    // The map has an id and a path but no image. The caller still gets an answer under its id,
    // with all five settings present and switched off, so nobody waits for a reply that never
    // comes.
    engine.autoPilot({{"uid", "u-1"}, {"filepath", "/missing.jpg"}});
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy[0][0].toString(), "u-1");
    const QVariantMap settings = spy[0][1].toMap();
    EXPECT_EQ(settings.size(), 5);
    for (const QVariant &entry : settings)
        EXPECT_FALSE(entry.toMap()["enabled"].toBool());
}

// One input for Autopilot and the three switches it should set. `noise` is the strength given to
// withNoise, where 0 leaves a clean picture, `depth` is the OpenCV depth of the image sent, and
// `path` counts through its extension, as the .NEF case shows. The last three fields are the
// expected enabled states.
struct AutoCase {
    const char *name;
    const char *photo;   // in testdata/photos; none: the synthetic scene
    double noise;
    bool blur;
    int depth;
    const char *path;
    bool denoise;
    bool raw;
    bool sharpen;
};

// Makes the picture of a case as float RGB. The test calls it a second time with the noise set to
// 0 to get a clean reference, so apart from the noise both calls must give the same picture.
cv::Mat caseImage(const AutoCase &c)
{
    cv::Mat img;
    if (c.photo) {
        const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + c.photo, cv::IMREAD_COLOR);
        cv::cvtColor(bgr, img, cv::COLOR_BGR2RGB);
        img = filterworks::toFloatRgb(img);
    } else {
        img = cleanScene(640, 480);
    }
    // Blur comes before noise; the other way round it would smooth the noise away. The empty size
    // lets OpenCV derive the kernel from the sigma of 3.
    if (c.blur)
        cv::GaussianBlur(img, img, cv::Size(), 3.0);
    return withNoise(img, c.noise);
}

class EngineAutoPilotStats : public ::testing::TestWithParam<AutoCase> {};

TEST_P(EngineAutoPilotStats, ChoosesFromImageStatistics)
{
    // Checks the choice first and then its effect, by sending the chosen settings back to the same
    // engine as the controls of a processing request.
    const AutoCase &c = GetParam();
    const cv::Mat img = caseImage(c);
    ASSERT_FALSE(img.empty());
    VEngineController engine;
    loadedInfo(engine);
    const QVariantMap map = imageMap(img, c.depth, c.path);
    QSignalSpy problems(&engine, &VEngineController::autoProblemsUpdated);
    QSignalSpy spy(&engine, &VEngineController::autoPilotFinished);
    engine.autoPilot(map, {});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][0].toString(), map["uid"].toString());
    const QVariantMap settings = spy[0][1].toMap();
    EXPECT_EQ(settings["Denoise"].toMap()["enabled"].toBool(), c.denoise);
    EXPECT_EQ(settings["RAW"].toMap()["enabled"].toBool(), c.raw);
    EXPECT_EQ(settings["Sharpen"].toMap()["enabled"].toBool(), c.sharpen);
    for (const QVariant &entry : settings)
        EXPECT_FALSE(entry.toMap()["model"].toString().isEmpty());
    const QVariantMap enhance = settings["Enhance"].toMap()["params"].toMap();
    EXPECT_FALSE(enhance.contains("scale")) << "Autopilot must keep the image's size settings";
    // There is no wait for this signal: the problems must have been announced by the time the wait
    // for autoPilotFinished returns. The count is fatal because the next lines index the first
    // entry.
    ASSERT_EQ(problems.count(), 1);
    EXPECT_EQ(problems[0][0].toString(), map["uid"].toString());
    EXPECT_EQ(problems[0][1].toMap()["rawImage"].toBool(), c.raw);

    // What the choice does: clean texture keeps its detail, added noise goes.
    QVariantMap controls = settings;
    // The settings are used unchanged apart from this key, so the result shows what Autopilot's
    // own choice of models and parameters does.
    controls.insert("autoPilot", 1);
    QSignalSpy done(&engine, &VEngineController::procResultChanged);
    const auto input = map["image"].value<std::shared_ptr<ImageData>>();
    engine.startProc(map, QRect(QPoint(0, 0), input->size()), controls);
    ASSERT_TRUE(done.wait(20000));
    const cv::Mat out = engine.procResult()["image"].value<std::shared_ptr<ImageData>>()->mat();
    if (c.denoise || c.raw) {
        // The clean reference is the same case with no noise. The output must be less than half as
        // far from it as the input was: an input error of 0.04 requires an output error below
        // 0.02. Both sides are converted to float RGB first, so that the error has one scale for 8
        // and 16 bit images.
        AutoCase noiseless = c;
        noiseless.noise = 0.0;
        const cv::Mat clean = caseImage(noiseless);
        EXPECT_LT(rmse(filterworks::toFloatRgb(out), clean), 0.5 * rmse(filterworks::toFloatRgb(input->mat()), clean));
    } else if (!c.sharpen) {
        // The variance of the Laplacian measures fine detail. With no filter expected, at least 85
        // percent must remain, so an input value of 200 allows no less than 170. This catches an
        // enhancement step that smooths fur or grass although denoising is off.
        EXPECT_GE(laplacianVariance(out), 0.85 * laplacianVariance(input->mat()));
    }
}

namespace {

// Black text on a light ground: a licence plate (a few large characters) or a page (lines of
// small ones).
cv::Mat textImage(bool plate)
{
    // Rows come first in the constructor, so the plate is 640 wide and 240 high and the page 640
    // by 480. The last of the page's 16 baselines lies at 30 + 28 * 15 = 450, still inside the
    // picture.
    cv::Mat img(plate ? 240 : 480, 640, CV_8UC3, cv::Scalar::all(plate ? 235 : 245));
    if (plate) {
        cv::rectangle(img, cv::Rect(40, 50, 560, 140), cv::Scalar::all(20), 4);
        cv::putText(img, "KB 472 TX", {70, 155}, cv::FONT_HERSHEY_DUPLEX, 3.0, cv::Scalar::all(15), 7, cv::LINE_AA);
    } else {
        for (int line = 0; line < 16; ++line)
            cv::putText(img, "Sharpening must not ring on blur it cannot undo.", {20, 30 + 28 * line},
                        cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar::all(25), 1, cv::LINE_AA);
    }
    return img;
}

// A text picture, the blur put on it and whether Autopilot should switch sharpening on. A `blur`
// other than "motion" or "defocus" takes the Gaussian branch.
struct BlurredText {
    const char *name;
    bool plate;
    const char *blur;   // "motion": 15 px along the rows; "defocus": a disc of radius 6; "soft": Gaussian 1.8 px
    bool sharpen;
};

} // namespace

class EngineAutoPilotBlur : public ::testing::TestWithParam<BlurredText> {};

// Autopilot sharpens a blur it can undo and leaves a strong motion blur or defocus alone.
TEST_P(EngineAutoPilotBlur, SharpensOnlyBlurItCanUndo)
{
    const BlurredText &c = GetParam();
    const cv::Mat sharp = textImage(c.plate);
    cv::Mat blurred;
    // QByteArray makes this a comparison of the text; two plain char pointers would be compared by
    // address.
    if (QByteArray(c.blur) == "motion") {
        // A window 15 wide and 1 high averages along the rows only, as a horizontal movement
        // would.
        cv::blur(sharp, blurred, cv::Size(15, 1));
    } else if (QByteArray(c.blur) == "defocus") {
        // A disc of radius 6 needs 2 * 6 + 1 = 13 pixels a side. Its ones are divided by their
        // number so that the weights add up to 1; otherwise the filter would brighten the picture
        // until it saturates.
        cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(13, 13));
        disc.convertTo(disc, CV_32F, 1.0 / cv::countNonZero(disc));
        cv::filter2D(sharp, blurred, -1, disc);
    } else {
        cv::GaussianBlur(sharp, blurred, cv::Size(), 1.8);
    }
    VEngineController engine;
    // Set before the run, so the outcome rests on these levels and not on the controller's
    // default. The motion and defocus cases must stay unsharpened even with both given.
    engine.setSharpenBlurs({"medium", "high"});
    loadedInfo(engine);
    QSignalSpy spy(&engine, &VEngineController::autoPilotFinished);
    engine.autoPilot(imageMap(filterworks::toFloatRgb(blurred), CV_8U, "/p/a.jpg"), {});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][1].toMap()["Sharpen"].toMap()["enabled"].toBool(), c.sharpen);
}

// The case name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there, and the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Cases, EngineAutoPilotBlur,
                         ::testing::Values(BlurredText{"plateMotion", true, "motion", false},
                                           BlurredText{"pageDefocus", false, "defocus", false},
                                           BlurredText{"pageSoft", false, "soft", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The cases come in contrasts. The same fur photograph is sent clean and with noise of 12, so
// texture must not pass for noise, while real noise on top of it must be found. The .NEF case has
// noise too, but expects the RAW filter in place of Denoise, and its upper case extension must be
// recognised. A blur of sigma 3 is expected to switch nothing on.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineAutoPilotStats,
    ::testing::Values(AutoCase{"cleanSharp", nullptr, 0.0, false, CV_8U, "/p/a.jpg", false, false, false},
                      AutoCase{"noisyFlat", nullptr, 14.0, false, CV_8U, "/p/a.jpg", true, false, false},
                      AutoCase{"furPhoto", "chelsea.png", 0.0, false, CV_8U, "/p/a.png", false, false, false},
                      AutoCase{"foliagePhoto", "grass.png", 0.0, false, CV_8U, "/p/a.png", false, false, false},
                      AutoCase{"noisyFurPhoto", "chelsea.png", 12.0, false, CV_8U, "/p/a.png", true, false, false},
                      AutoCase{"blurredBeyondUndoing", nullptr, 0.0, true, CV_16U, "/p/a.tif", false, false, false},
                      AutoCase{"rawUpperCase", nullptr, 8.0, false, CV_16U, "/p/a.NEF", false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Strips whose reduced copy would round a side to nothing: Autopilot still analyses them and face
// recovery, forced, keeps them as they are.
class EngineStrip : public ::testing::TestWithParam<QSize> {};

TEST_P(EngineStrip, AnalysedAndProcessed)
{
    const QSize size = GetParam();
    VEngineController engine;
    loadedInfo(engine);
    const QVariantMap map = imageMap(withNoise(cleanScene(size.width(), size.height()), 5.0));
    // Face recovery is switched on by hand here, so it runs on a picture in which there is no face
    // to find.
    const QVariantMap faces{{"Face Recovery", QVariantMap{{"enabled", true}, {"params", QVariantMap{{"param1", 1.0}}}}}};
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    engine.startProc(map, QRect(QPoint(0, 0), size), faces);
    EXPECT_TRUE(results.wait(10000)) << engine.error().toStdString();
    if (const auto out = imageOf(engine.procResult()))
        EXPECT_EQ(out->size(), size);

    // Autopilot also answers when it has no image to look at, so autoPilotFinished alone does not
    // show that the strip was analysed. The problems signal is what tells the two apart.
    QSignalSpy problems(&engine, &VEngineController::autoProblemsUpdated);
    QSignalSpy finished(&engine, &VEngineController::autoPilotFinished);
    engine.autoPilot(map, {});
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(problems.count(), 1) << "the analysis ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineStrip, ::testing::Values(QSize(10000, 3), QSize(3, 10000)),
                         [](const auto &info) { return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height()); });

TEST(EngineProc, DoublesSizeAnsweredFromEventLoop)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene(), CV_16U);
    // The scale is given as the text "2" and must work like the number: 320 by 240 becomes 640 by
    // 480 and the result reports 2.0.
    const QVariantMap controls{
        {"Enhance", QVariantMap{{"enabled", true}, {"model", "Standard"}, {"params", QVariantMap{{"mode", "scale"}, {"scale", "2"}}}}},
        {"autoPilot", 1}};
    QSignalSpy spy(&engine, &VEngineController::procResultChanged);
    // Must come before startProc; the result then carries the export mark that is checked below. A
    // request without it reports false, as RegionRequestAndErrors checks.
    engine.setExporting(true);
    engine.startProc(map, QRect(0, 0, 320, 240), controls);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(10000));
    const QVariantMap result = engine.procResult();
    const auto out = imageOf(result);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(640, 480));
    // A 16 bit input must not lose depth on its way through the model.
    EXPECT_EQ(out->mat().depth(), CV_16U);
    EXPECT_EQ(result["requestRoi"].toRect(), QRect(0, 0, 320, 240));
    EXPECT_DOUBLE_EQ(result["scale"].toDouble(), 2.0);
    EXPECT_TRUE(result["export"].toBool());
    // The export queue matches a result to its entry by the input it was made from.
    EXPECT_EQ(result["filepath"].toString(), map["filepath"].toString());
    EXPECT_EQ(result["uid"].toString(), map["uid"].toString());
}

// The whole image comes out at the size the export queue and the scaling box show: each side
// truncated from the same product, a side fixed in pixels kept exactly.
struct OutputSizeCase {
    const char *name;
    QSize image;
    QVariantMap params;
    QSize shown;
};

class EngineOutputSize : public ::testing::TestWithParam<OutputSizeCase> {};

TEST_P(EngineOutputSize, IsTheSizeShown)
{
    const OutputSizeCase &c = GetParam();
    VEngineController engine;
    // The matrix takes the height first, QSize the width. One flat colour is enough, since only
    // the size of the output is checked.
    const cv::Mat image(c.image.height(), c.image.width(), CV_32FC3, cv::Scalar(0.2, 0.5, 0.7));
    const QVariantMap controls{{"Enhance", QVariantMap{{"enabled", true}, {"model", "Standard"}, {"params", c.params}}}};
    QSignalSpy spy(&engine, &VEngineController::procResultChanged);
    engine.startProc(imageMap(image), QRect(QPoint(0, 0), c.image), controls);
    ASSERT_TRUE(spy.wait(10000));
    const auto out = imageOf(engine.procResult());
    ASSERT_TRUE(out) << engine.procResult()["error"].toString().toStdString();
    EXPECT_EQ(out->size(), c.shown);
}

// Traced: 7 x 5 at 1.5 is 10.5 x 7.5, cut down to 10 x 7. A width of 500 from 333 gives a height
// of 217 * 500 / 333 = 325.8, so 325. In the fixedWidth case the scale of 2.8 would make 21 into
// 58.8, so 58, but the width asked for is 59 and wins; the height follows as 10 * 59 / 21 = 28.1,
// so 28. A 1 x 1 image at 0.5 would cut to 0 and is held at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineOutputSize,
    ::testing::Values(
        OutputSizeCase{"halvesCutDown", {7, 5}, {{"mode", "scale"}, {"scale", 1.5}}, {10, 7}},
        // 100 x 1.15 and 100 x 4.35 are just below 115 and 435 in floating point.
        OutputSizeCase{"productJustBelowWhole", {100, 20}, {{"mode", "scale"}, {"scale", 1.15}}, {115, 23}},
        OutputSizeCase{"typedScale", {100, 100}, {{"mode", "scale"}, {"scale", 4.35}}, {435, 435}},
        OutputSizeCase{"squareByWidth", {49, 49}, {{"mode", "width"}, {"width", 64}, {"scale", 1}}, {64, 64}},
        OutputSizeCase{"byWidthCutDown", {333, 217}, {{"mode", "width"}, {"width", 500}, {"scale", 1}}, {500, 325}},
        OutputSizeCase{"shrinking", {9, 5}, {{"mode", "scale"}, {"scale", 0.75}}, {6, 3}},
        OutputSizeCase{"atLeastOnePixel", {1, 1}, {{"mode", "scale"}, {"scale", 0.5}}, {1, 1}},
        // 21 x (59 / 21) is just below 59 in floating point.
        OutputSizeCase{"fixedWidth", {21, 10}, {{"mode", "width"}, {"width", 59}, {"height", 28}, {"scale", 2.8}}, {59, 28}},
        OutputSizeCase{"fixedHeight", {7, 22}, {{"mode", "height"}, {"width", 19}, {"height", 60}, {"scale", 2.7}}, {19, 60}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EngineProc, KeepsColourSpaceAndAddsNoAlpha)
{
    VEngineController engine;
    QVariantMap map = imageMap(withNoise(cleanScene(), 10.0));
    const auto input = map["image"].value<std::shared_ptr<ImageData>>();
    // The map shares this image, so the engine sees the new colour space although the map was
    // built earlier.
    input->setColorSpace(VColorSpace::DisplayP3);
    const QVariantMap controls{
        {"Denoise", QVariantMap{{"enabled", true}, {"model", "Low Light"}, {"params", QVariantMap{{"param1", 0.5}}}}}};
    QSignalSpy spy(&engine, &VEngineController::procResultChanged);
    engine.startProc(map, QRect(0, 0, 320, 240), controls);
    ASSERT_TRUE(spy.wait(10000));
    const auto out = engine.procResult()["image"].value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->colorSpace(), VColorSpace(VColorSpace::DisplayP3)) << "the pixels are still Display P3";
    EXPECT_FALSE(out->hasAlpha()) << "an opaque input gets no alpha plane";
    // The output needs a buffer of its own; if both shared one, filtering would change the
    // caller's picture.
    EXPECT_NE(out->mat().data, input->mat().data);
}

// Colour under fully transparent pixels does not show: two images that differ only there come out
// the same wherever the output is opaque, and a flat area next to the transparency stays flat.
struct HiddenColourCase {
    // `controls` is the whole map handed to startProc, so a further filter can be covered by
    // adding a case.
    const char *name;
    QVariantMap controls;
};

class EngineHiddenColour : public ::testing::TestWithParam<HiddenColourCase> {};

TEST_P(EngineHiddenColour, DoesNotReachVisiblePixels)
{
    // Runs the same request on two images whose left half is opaque in this colour and whose right
    // half is fully transparent, with black hidden there in one and green in the other. Whatever
    // differs in the opaque output must have leaked across the edge from the hidden colour.
    const cv::Vec3b shown(204, 51, 26);
    cv::Mat alpha(64, 64, CV_8UC1, cv::Scalar(0));
    alpha.colRange(0, 32).setTo(255);
    std::vector<cv::Mat> outputs;
    cv::Mat outAlpha;
    for (const cv::Scalar &hidden : {cv::Scalar(0, 0, 0), cv::Scalar(0, 255, 0)}) {
        cv::Mat colour(64, 64, CV_8UC3, hidden);
        colour.colRange(0, 32).setTo(shown);
        const QVariantMap map{{"image", QVariant::fromValue(std::make_shared<ImageData>(colour, alpha))},
                              {"uid", QUuid::createUuid().toString()}};
        // A new engine for each image, so that nothing kept from the first run can make the second
        // one agree with it.
        VEngineController engine;
        QSignalSpy results(&engine, &VEngineController::procResultChanged);
        engine.startProc(map, QRect(0, 0, 64, 64), GetParam().controls);
        ASSERT_TRUE(results.wait(10000)) << engine.error().toStdString();
        const auto out = imageOf(engine.procResult());
        ASSERT_TRUE(out && out->hasAlpha());
        outputs.push_back(out->mat());
        // Each pass overwrites this, so the alpha of the green image decides which pixels are
        // compared. Both inputs have the same alpha.
        outAlpha = out->alphaMat();
    }
    ASSERT_EQ(outputs[0].size(), outAlpha.size());
    int opaque = 0;
    for (int y = 0; y < outAlpha.rows; ++y) {
        for (int x = 0; x < outAlpha.cols; ++x) {
            // Pixels along the edge may come out partly transparent after resizing; only those
            // with full alpha are held to the rule.
            if (outAlpha.at<uchar>(y, x) != 255)
                continue;
            ++opaque;
            const cv::Vec3b a = outputs[0].at<cv::Vec3b>(y, x);
            ASSERT_EQ(a, outputs[1].at<cv::Vec3b>(y, x)) << x << ", " << y;
            // The colours are widened to int before the subtraction, because OpenCV clamps byte
            // results at 0: a channel of 49 against 51 would give 0 in place of -2. NORM_INF then
            // takes the worst channel, which may be off by 2.
            ASSERT_LE(cv::norm(cv::Vec3i(a) - cv::Vec3i(shown), cv::NORM_INF), 2.0) << x << ", " << y;
        }
    }
    // Keeps the loop above from passing with nothing to compare. Half of the input is opaque, so
    // at 64 x 64 there are 2048 such pixels and more than 1365 are demanded.
    EXPECT_GT(opaque, outAlpha.total() / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineHiddenColour,
    ::testing::Values(
        HiddenColourCase{"upscale", {{"Enhance", QVariantMap{{"enabled", true}, {"model", "Standard"}, {"params", QVariantMap{{"mode", "scale"}, {"scale", 2}}}}}}},
        HiddenColourCase{"sharpen", {{"Sharpen", QVariantMap{{"enabled", true}, {"model", "Sharpen Standard"}, {"params", QVariantMap{{"lensblur", 1.0}, {"motionblur", 1.0}}}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Resizing next to a faint, nearly transparent area: composited over white, no pixel gets darker in
// any channel than both sides are, so neither a dark line nor a tinted fringe runs along the edge.
struct SoftEdge {
    // Two flat areas side by side: `opaque` at full alpha on the left, and `faint` on the right at
    // `faintAlpha` out of 255.
    const char *name;
    cv::Vec3b opaque;
    cv::Vec3b faint;
    uchar faintAlpha;
};

// Each edge is combined with each scale, so two edges and three scales make six tests.
class EngineSoftEdge : public ::testing::TestWithParam<std::tuple<SoftEdge, double>> {};

TEST_P(EngineSoftEdge, ResizingAddsNoFringe)
{
    const auto &[edge, scale] = GetParam();
    cv::Mat colour(8, 24, CV_8UC3, edge.faint), alpha(8, 24, CV_8UC1, cv::Scalar(edge.faintAlpha));
    colour.colRange(0, 12).setTo(edge.opaque);
    alpha.colRange(0, 12).setTo(255);
    // What a viewer sees of one channel on a white page. Black at alpha 13 gives 0 + 242 / 255 *
    // 255 = 242, which is almost white.
    const auto overWhite = [](const cv::Vec3b &rgb, double a, int channel) {
        return a * rgb[channel] + (1.0 - a) * 255.0;
    };
    const QVariantMap map{{"image", QVariant::fromValue(std::make_shared<ImageData>(colour, alpha))},
                          {"uid", QUuid::createUuid().toString()}};
    const QVariantMap controls{{"Enhance", QVariantMap{{"enabled", true}, {"model", "Standard"},
                                                      {"params", QVariantMap{{"mode", "scale"}, {"scale", scale}}}}}};
    VEngineController engine;
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    // A region, as the preview asks for, away from the image's borders.
    engine.startProc(map, QRect(2, 1, 20, 6), controls);
    ASSERT_TRUE(results.wait(10000)) << engine.error().toStdString();
    const auto out = imageOf(engine.procResult());
    ASSERT_TRUE(out && out->hasAlpha());
    const cv::Mat outColour = out->mat(), outAlpha = out->alphaMat();
    // The region's size decides, not the image's: 20 columns at 0.675 are 13.5, cut down to 13.
    ASSERT_EQ(outColour.cols, int(20 * scale));
    ASSERT_EQ(outColour.size(), outAlpha.size());
    for (int ch = 0; ch < 3; ++ch) {
        // The limit for the white edge is min(255, 242) - 3 = 239, the 3 leaving room for
        // rounding. Mixing colours without weighting them by alpha would break it: halfway between
        // the two sides the colour would be 127.5 and the alpha 134, which shows as 67 + 121 =
        // 188, a dark line.
        const double floor = std::min(overWhite(edge.opaque, 1.0, ch), overWhite(edge.faint, edge.faintAlpha / 255.0, ch)) - 3.0;
        for (int y = 0; y < outColour.rows; ++y)
            for (int x = 0; x < outColour.cols; ++x)
                ASSERT_GE(overWhite(outColour.at<cv::Vec3b>(y, x), outAlpha.at<uchar>(y, x) / 255.0, ch), floor)
                    << "channel " << ch << " at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSoftEdge,
    ::testing::Combine(::testing::Values(SoftEdge{"whiteBesideShadow", {255, 255, 255}, {0, 0, 0}, 13},
                                         SoftEdge{"redBesideFaintBlue", {255, 0, 0}, {0, 0, 255}, 26}),
                       ::testing::Values(2.0, 0.675, 1.5)),
    [](const auto &info) {
        // A decimal point is not allowed in a test name, so the scale is written in thousandths:
        // 1.5 becomes 1500.
        return std::string(std::get<0>(info.param).name) + "_x" + std::to_string(int(std::get<1>(info.param) * 1000));
    });

// Sharpening for the subject only leaves the background as sharpening off does and changes the subject.
TEST(EngineProc, SharpensTheSubjectOnly)
{
    cv::Mat image(120, 160, CV_32FC3);
    cv::randu(image, cv::Scalar::all(0.3), cv::Scalar::all(0.5));
    // This is a view into the image and not a copy, so painting it draws the striped subject into
    // the scene. The last stripe covers columns 56 to 59, the end of its 60 columns.
    cv::Mat subject = image(cv::Rect(50, 35, 60, 50));
    subject.setTo(cv::Scalar(0.9, 0.2, 0.1));
    for (int x = 0; x < subject.cols; x += 8)
        subject.colRange(x, x + 4).setTo(cv::Scalar(0.95, 0.9, 0.8));
    // Softens the subject and the grainy background alike, so sharpening would visibly change
    // either of them if it were applied there.
    cv::GaussianBlur(image, image, cv::Size(), 1.5);
    const QVariantMap map = imageMap(image);

    // Each run gets its own engine but the same map, so two outputs differ only through their
    // controls.
    const auto run = [&map](const QVariantMap &controls) {
        VEngineController engine;
        QSignalSpy results(&engine, &VEngineController::procResultChanged);
        engine.startProc(map, QRect(0, 0, 160, 120), controls);
        EXPECT_TRUE(results.wait(10000)) << engine.error().toStdString();
        const auto out = imageOf(engine.procResult());
        return out ? out->mat() : cv::Mat();
    };
    const QVariantMap params{{"lensblur", 1.0}, {"motionblur", 1.0}, {"mask", true}};
    // The "mask" parameter limits sharpening to the subject, and subjectSettings says how that
    // subject is found. Feathering of 0 keeps the mask from fading out into the background that is
    // compared below.
    const cv::Mat subjectOnly = run({{"Sharpen", QVariantMap{{"enabled", true}, {"model", "Sharpen Standard"}, {"params", params}}},
                                     {"subjectSettings", QVariantMap{{"model", "Subject"}, {"feathering", 0}}}});
    const cv::Mat off = run({});
    ASSERT_EQ(subjectOnly.size(), off.size());
    // Selects what counts as background. The area left out is larger than the subject by 20 pixels
    // at the sides and 15 at top and bottom, so the subject mask need not follow the outline
    // exactly.
    cv::Mat background(off.size(), CV_8UC1, cv::Scalar(255));
    background(cv::Rect(30, 20, 100, 80)).setTo(0);
    cv::Mat difference;
    cv::absdiff(subjectOnly, off, difference);
    EXPECT_EQ(cv::norm(difference, cv::NORM_INF, background), 0.0);
    // Looks 5 pixels inside the subject's outline. Those 50 * 40 * 3 = 6000 values must change by
    // more than 1000 levels in total, so a stray rounding difference here and there is not enough
    // to pass.
    EXPECT_GT(cv::norm(difference(cv::Rect(55, 40, 50, 40)), cv::NORM_L1), 1000.0);
}

// Face recovery turned on by hand finds faces also after an Autopilot run that did not look for them.
TEST(EngineProc, FaceRecoverySearchesWhenAutoPilotDidNot)
{
    const cv::Mat rgb = astronautRgb();
    ASSERT_FALSE(rgb.empty());
    const QVariantMap map = imageMap(filterworks::toFloatRgb(rgb));
    VEngineController engine;
    loadedInfo(engine);
    // Has to be set before the Autopilot run, so that this run ends without having searched for
    // faces. The request afterwards uses the same map with the same uid; an engine that took the
    // earlier run to mean "no faces" would return the picture unchanged.
    engine.setFaceDetection("none");
    QSignalSpy finished(&engine, &VEngineController::autoPilotFinished);
    engine.autoPilot(map, {});
    ASSERT_TRUE(finished.wait(20000));

    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    const QRect whole(QPoint(0, 0), imageOf(map)->size());
    engine.startProc(map, whole, {{"Face Recovery", QVariantMap{{"enabled", true}, {"params", QVariantMap{{"param1", 1.0}}}}}});
    ASSERT_TRUE(results.wait(20000));
    const auto out = imageOf(engine.procResult());
    ASSERT_TRUE(out);
    EXPECT_GT(cv::norm(out->mat(), imageOf(map)->mat(), cv::NORM_INF), 0.0) << "the face was recovered";
}

// A face across the edge of the requested region comes out in the region as in the whole image.
TEST(EngineProc, FaceAcrossTheRegionsEdgeAsInTheWholeImage)
{
    const cv::Mat rgb = astronautRgb();
    ASSERT_FALSE(rgb.empty());
    const QVariantMap map = imageMap(filterworks::toFloatRgb(rgb));
    const cv::Mat input = imageOf(map)->mat();
    VEngineController engine;
    loadedInfo(engine);
    // Both runs use one engine and one map, and only the region differs. The clone keeps the
    // pixels of the first result while the second request replaces it.
    const auto run = [&](const QRect &roi) {
        QSignalSpy results(&engine, &VEngineController::procResultChanged);
        engine.startProc(map, roi, {{"Face Recovery", QVariantMap{{"enabled", true}, {"params", QVariantMap{{"param1", 1.0}}}}}});
        EXPECT_TRUE(results.wait(20000));
        const auto out = imageOf(engine.procResult());
        return out ? out->mat().clone() : cv::Mat();
    };
    const cv::Mat whole = run(QRect(0, 0, input.cols, input.rows));
    ASSERT_EQ(whole.size(), input.size());
    cv::Mat difference, unchanged;
    cv::absdiff(whole, input, difference);
    // Gives 255 where all three channels are equal to the input. The inverse marks each pixel that
    // changed, and its bounding box tells where the face is without asking the detector.
    cv::inRange(difference, cv::Scalar::all(0), cv::Scalar::all(0), unchanged);
    const cv::Rect changed = cv::boundingRect(~unchanged);
    // Also makes sure that something is left to compare: a width of 41 leaves 21 changed columns
    // right of the split, 13 of them beyond the first 8.
    ASSERT_GT(changed.width, 40) << "a face was recovered";

    // Cutting through the middle of the changed area puts the region's edge across the face, so
    // its left part lies outside the request.
    const int split = changed.x + changed.width / 2;
    const cv::Rect right(split, 0, input.cols - split, input.rows);
    const cv::Mat part = run(QRect(right.x, right.y, right.width, right.height));
    ASSERT_EQ(part.size(), right.size());
    // The face's filters see the region's edge itself in their first few pixels.
    constexpr int kEdge = 8;
    // `inner` is in the region's coordinates. The whole image is first cut to the region and then
    // to `inner`, so both sides show the same pixels.
    const cv::Rect inner(kEdge, 0, right.width - kEdge, right.height);
    EXPECT_LE(cv::norm(part(inner), whole(right)(inner), cv::NORM_INF), 1.0);
}

// One engine takes good and bad requests in turn, and the spies live through the whole test, so
// their counts add up over all the steps.
TEST(EngineProc, RegionRequestAndErrors)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene());
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    QSignalSpy errors(&engine, &VEngineController::procError);

    engine.startProc(map, QRect(10, 20, 100, 50), {});
    ASSERT_TRUE(results.wait(5000));
    const auto out = imageOf(engine.procResult());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(100, 50));
    EXPECT_FALSE(engine.procResult()["export"].toBool());
    // A scale is reported when Enhance resizes the picture; a request without controls must leave
    // the key out.
    EXPECT_FALSE(engine.procResult().contains("scale"));

    // A region wholly outside the image and a null one. Each must be answered with an error, and
    // the error kept in the engine must match the one just signalled.
    for (const QRect &roi : {QRect(1000, 1000, 10, 10), QRect()}) {
        engine.startProc(map, roi, {});
        ASSERT_TRUE(errors.wait(5000));
        EXPECT_EQ(engine.error(), errors.last()[0].toString());
    }
    engine.startProc({{"uid", "x"}}, QRect(0, 0, 10, 10), {});
    ASSERT_TRUE(errors.wait(5000));
    // Still only the first answer: none of the three failed requests may also send a result.
    EXPECT_EQ(results.count(), 1);

    // A failed request does not outlast the next answer.
    QSignalSpy errorChanges(&engine, &VEngineController::errorChanged);
    engine.startProc(map, QRect(0, 0, 10, 10), {});
    ASSERT_TRUE(results.wait(5000));
    EXPECT_TRUE(engine.error().isEmpty());
    // The error is cleared by exactly one change; repeated signals would make a message on screen
    // flicker.
    EXPECT_EQ(errorChanges.count(), 1);
}

// A cropped image is processed in its own pixels: 0, 0 is the crop's corner, and the whole crop is
// the rectangle of its size.
TEST(EngineProc, CroppedImageRegionsStartAtTheCrop)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene());
    const auto input = imageOf(map);
    // The crop is given in fractions of the image: half of 320 x 240 from the centre on, which is
    // 160 x 120. The map shares this image, so the engine gets it cropped.
    input->crop(QRectF(0.5, 0.5, 0.5, 0.5));
    const QSize crop = input->size();
    ASSERT_EQ(crop, QSize(160, 120));
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    for (const QRect &roi : {QRect(QPoint(0, 0), crop), QRect(40, 30, 80, 60)}) {
        engine.startProc(map, roi, {});
        ASSERT_TRUE(results.wait(5000));
        const auto out = imageOf(engine.procResult());
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), roi.size());
        // After the crop, mat() holds the crop's pixels. The second region starts at 40, 30 there,
        // which is 200, 150 in the uncropped scene; an engine that forgot the offset would return
        // other pixels.
        const cv::Mat expected = input->mat()(cv::Rect(roi.x(), roi.y(), roi.width(), roi.height()));
        EXPECT_EQ(cv::norm(out->mat(), expected, cv::NORM_INF), 0.0) << "the crop's own pixels";
    }
}

TEST(EngineProc, CancelReplacesAnswer)
{
    VEngineController engine;
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    QSignalSpy canceled(&engine, &VEngineController::canceled);
    engine.startProc(imageMap(cleanScene()), QRect(0, 0, 320, 240), {});
    // Called before the event loop has run again, so no result can have been delivered yet. From
    // here the request must end with canceled alone.
    engine.cancelProc();
    ASSERT_TRUE(canceled.wait(5000));
    EXPECT_EQ(results.count(), 0);
}

TEST(MaskController, StrokeCollectsSuperpixelsUnderThePointer)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene());
    QSignalSpy spy(&engine, &VEngineController::superpixelsGenerated);
    // The answer carries the uid, the brush size, the label image and a list of the superpixels,
    // in this order.
    engine.generateSuperpixels(map, 0.25);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][0].toString(), map["uid"].toString());
    const auto labels = spy[0][2].value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->size(), QSize(320, 240));
    EXPECT_GT(spy[0][3].toList().size(), 10);

    VMaskController mask;
    // The pointer can only be matched to a superpixel once the controller has the labels, so this
    // precedes the first move.
    mask.setSuperpixels(spy[0][2]);
    QSignalSpy strokes(&mask, &VMaskController::addStroke);
    mask.mouseMoved(QPointF(5, 5));
    const int first = mask.hoveredIndex();
    EXPECT_GE(first, 0);
    mask.startStroke(QPointF(5, 5), false);
    EXPECT_TRUE(mask.isBrushing());
    // Jumps across the image in one move. The stroke gets the superpixel at its start and the one
    // here, but none in between, and the move outside the image adds nothing, hence two indices at
    // the end.
    mask.mouseMoved(QPointF(300, 230));
    mask.mouseMoved(QPointF(-1, -1));
    EXPECT_EQ(mask.hoveredIndex(), -1);
    mask.endStroke();
    ASSERT_EQ(strokes.count(), 1);
    const QVariantMap stroke = strokes[0][0].toMap();
    EXPECT_EQ(stroke["mode"].toString(), "add");
    EXPECT_EQ(stroke["indices"].toList().size(), 2);
    mask.endStroke();
    EXPECT_EQ(strokes.count(), 1) << "a release without a stroke adds nothing";
}

TEST(MaskController, BrushSizesAndModes)
{
    VMaskController mask;
    EXPECT_DOUBLE_EQ(mask.brushSize(), 0.25);
    // AI brush sizes run backwards: 1.0 is the smallest brush and 0.125 the largest, so at 1.0 it
    // cannot get smaller. The 0.1 set next lies beyond the largest and is held at 0.125.
    mask.setBrushSize(1.0);
    EXPECT_FALSE(mask.canDecreaseBrushSize());
    mask.setBrushSize(0.1);
    EXPECT_DOUBLE_EQ(mask.brushSize(), 0.125);
    EXPECT_FALSE(mask.canIncreaseBrushSize());
    mask.setMode("basic-sub");
    // An unknown mode is ignored, and the one set before stays.
    mask.setMode("paint");
    EXPECT_EQ(mask.mode(), "basic-sub");
    QSignalSpy strokes(&mask, &VMaskController::addStroke);
    mask.startStroke(QPointF(10, 10), false);
    mask.mouseMoved(QPointF(12, 10));
    mask.endStroke();
    ASSERT_EQ(strokes.count(), 1);
    // The stroke names only what it does, "sub", without the "basic-" of the mode. That it carries
    // points in place of indices marks it as a basic stroke.
    EXPECT_EQ(strokes[0][0].toMap()["mode"].toString(), "sub");
    EXPECT_EQ(strokes[0][0].toMap()["points"].toList().size(), 2);
}

namespace {

// Superpixel labels of 10 by 10 pixel cells, numbered from `first`.
QVariant gridLabels(int first)
{
    // A row holds 200 / 10 = 20 cells, so the pixel at 45, 25 gets first + 2 * 20 + 4 = first +
    // 44. From 0 the labels run to 199, so a grid that starts at 1000 shares no number with it,
    // and an index from the wrong grid would show.
    cv::Mat labels(100, 200, CV_32SC1);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            labels.at<int>(y, x) = first + y / 10 * 20 + x / 10;
    return QVariant::fromValue(std::make_shared<ImageData>(labels, cv::Mat()));
}

} // namespace

// Switching the brush, stepping the AI size or new superpixels while the button is held end the
// stroke as it was painted so far; the rest of the drag paints nothing. Superpixels do not concern
// the basic brush, whose stroke goes on.
TEST(MaskController, ChangesWhileBrushingEndTheStroke)
{
    // `change` is what happens in the middle of the drag, and `ends` tells whether it must finish
    // the stroke.
    struct Case {
        const char *name;
        QString mode;
        std::function<void(VMaskController &)> change;
        bool ends;
    };
    const Case cases[] = {
        {"basic brush switched to AI", "basic-add", [](VMaskController &m) { m.setMode("add"); }, true},
        {"AI brush switched to basic", "sub", [](VMaskController &m) { m.setMode("basic-sub"); }, true},
        {"AI size stepped", "add", [](VMaskController &m) { m.setBrushSize(0.5); }, true},
        {"new superpixels", "add", [](VMaskController &m) { m.setSuperpixels(gridLabels(1000)); }, true},
        {"new superpixels, basic brush", "basic-add", [](VMaskController &m) { m.setSuperpixels(gridLabels(1000)); },
         false},
    };
    // Each case on its own controller; a failed assertion ends only its case.
    const auto check = [](const Case &c) {
        VMaskController mask;
        mask.setSuperpixels(gridLabels(0));
        mask.setBasicBrushSize(30);
        mask.setMode(c.mode);
        QSignalSpy strokes(&mask, &VMaskController::addStroke);
        mask.startStroke(QPointF(5, 5), false);
        mask.mouseMoved(QPointF(25, 5));
        // Taken before the change, because a stroke that ends leaves the current one empty. The
        // stroke sent out must equal this copy, with nothing lost and nothing added by the moves
        // that follow.
        const QVariantMap painted = c.mode.startsWith("basic-") ? mask.currentBasicStroke() : mask.currentStroke();
        c.change(mask);
        mask.mouseMoved(QPointF(45, 25));
        mask.mouseMoved(QPointF(65, 45));
        if (c.ends) {
            ASSERT_EQ(strokes.count(), 1);
            EXPECT_EQ(strokes[0][0].toMap(), painted);
            EXPECT_FALSE(mask.isBrushing());
            EXPECT_TRUE(mask.currentStroke().isEmpty());
            EXPECT_TRUE(mask.currentBasicStroke().isEmpty());
            mask.endStroke();
            EXPECT_EQ(strokes.count(), 1) << "the release adds nothing";
        } else {
            EXPECT_EQ(strokes.count(), 0);
            mask.endStroke();
            ASSERT_EQ(strokes.count(), 1);
            // The stroke went on through the change: its start and the three moves make four
            // points.
            EXPECT_EQ(strokes[0][0].toMap()["points"].toList().size(), 4);
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A dropped stroke leaves nothing behind: moving on paints nothing and a late release adds nothing.
TEST(MaskController, CancelDropsTheStroke)
{
    // Runs for both kinds of brush, since each keeps its current stroke in a place of its own.
    for (const QString mode : {"add", "basic-add"}) {
        SCOPED_TRACE(mode.toStdString());
        VMaskController mask;
        mask.setSuperpixels(gridLabels(0));
        mask.setMode(mode);
        QSignalSpy strokes(&mask, &VMaskController::addStroke);
        mask.startStroke(QPointF(5, 5), false);
        mask.mouseMoved(QPointF(25, 5));
        mask.cancelStroke();
        EXPECT_FALSE(mask.isBrushing());
        mask.mouseMoved(QPointF(45, 5));
        EXPECT_TRUE(mask.currentStroke().isEmpty());
        EXPECT_TRUE(mask.currentBasicStroke().isEmpty());
        mask.endStroke();
        EXPECT_EQ(strokes.count(), 0);
    }
}

// The smaller and larger brush commands follow the current brush: the AI brush grows from 1
// ("Tiny") to 0.125 ("Large"), the basic brush from 0.5 to 100.
TEST(MaskController, BrushCanStepWithinTheSizesOfItsKind)
{
    // Both sizes are set in each case although only one belongs to the mode. Some cases put the
    // other brush at its limit, such as "basic-add" with the AI brush at 0.125, so flags computed
    // from the wrong size would fail.
    struct Case {
        const char *mode;
        qreal brushSize;
        qreal basicBrushSize;
        bool canIncrease;
        bool canDecrease;
    };
    const Case cases[] = {
        {"add", 1.0, 50, true, false},
        {"sub", 0.5, 100, true, true},
        {"add", 0.25, 0.5, true, true},
        {"sub", 0.125, 50, false, true},
        {"basic-add", 0.125, 50, true, true},
        {"basic-sub", 1.0, 0.5, true, false},
        {"basic-add", 0.25, 100, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.brushSize) + " " + std::to_string(c.basicBrushSize));
        VMaskController mask;
        mask.setMode(c.mode);
        mask.setBrushSize(c.brushSize);
        mask.setBasicBrushSize(c.basicBrushSize);
        EXPECT_EQ(mask.canIncreaseBrushSize(), c.canIncrease);
        EXPECT_EQ(mask.canDecreaseBrushSize(), c.canDecrease);
    }
}

// A change of brush kind alone announces both flags, so that the menu commands follow it.
TEST(MaskController, BrushKindChangeAnnouncesTheSteps)
{
    // At 0.125 the AI brush cannot grow, while the basic brush at 50 can go both ways. Switching
    // therefore flips the increase flag but leaves the decrease flag true, and still both must be
    // announced.
    VMaskController mask;
    mask.setBrushSize(0.125);
    mask.setBasicBrushSize(50);
    const QMetaObject *meta = mask.metaObject();
    // Finds the signal through the property's own declaration, the one a QML binding listens to,
    // so the test covers that link as well.
    const auto notifierOf = [meta](const char *name) { return meta->property(meta->indexOfProperty(name)).notifySignal(); };
    // The spies are created after the sizes are set, so only the change of mode is counted.
    QSignalSpy increase(&mask, notifierOf("canIncreaseBrushSize"));
    QSignalSpy decrease(&mask, notifierOf("canDecreaseBrushSize"));
    ASSERT_FALSE(mask.canIncreaseBrushSize());
    mask.setMode("basic-add");
    EXPECT_TRUE(mask.canIncreaseBrushSize());
    EXPECT_EQ(increase.count(), 1);
    EXPECT_EQ(decrease.count(), 1);
}

// The larger the AI brush (the smaller its number), the larger its superpixel cells.
TEST(MaskController, LargerAiBrushHasLargerCells)
{
    const cv::Size image(800, 600);
    // Size times spacing is 7.5 on this image: 0.125 * 60, 0.25 * 30 and 0.5 * 15. At 1.0 the 7.5
    // is cut down to 7.
    const std::pair<double, int> cases[] = {{0.125, 60}, {0.25, 30}, {0.5, 15}, {1.0, 7}};
    for (const auto &[size, spacing] : cases)
        EXPECT_EQ(filterworks::superpixelSpacing(image, size), spacing) << "size " << size;
}

TEST(EngineSubject, MaskAnsweredWithSettingsUntouched)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene());
    const QVariantMap settings{{"model", "Subject"}, {"sensitivity", 0.5}, {"feathering", 0.2},
                               {"strokes", QVariantList{}}, {"originalSubjectPath", ""}};
    QSignalSpy spy(&engine, &VEngineController::maskGenerated);
    engine.editSubjectMask(map, settings);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][0].toString(), map["uid"].toString());
    // The whole map is compared, so the engine may neither drop a setting nor add one of its own
    // to those it returns.
    EXPECT_EQ(spy[0][3].toMap(), settings);
    const auto mask = spy[0][1].value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), QSize(320, 240));
}

namespace {

// Pixels whose centres lie within `radius` of the segment from `a` to `b` (image coordinates, a
// pixel's centre at +0.5).
cv::Mat nearSegment(const cv::Size &size, const QPointF &a, const QPointF &b, double radius)
{
    // Serves as the reference for a round brush. Each pixel centre is projected onto the segment
    // and `t` is held between 0 and 1, which makes the ends round. From 50.5, 60.5 to 150.5, 60.5
    // the centre 10.5, 60.5 gives t = -0.4, held at 0, so its distance is 40, measured from `a`.
    // When both points are the same, `t` stays 0 and the shape is a disc.
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    cv::Mat m(size, CV_8UC1);
    for (int y = 0; y < m.rows; ++y) {
        for (int x = 0; x < m.cols; ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
            const QPointF off = p - (a + t * d);
            m.at<uchar>(y, x) = std::hypot(off.x(), off.y()) <= radius ? 255 : 0;
        }
    }
    return m;
}

} // namespace

// Brush strokes are applied in order over the model's mask: the basic brush as a round brush of its
// size along its points, the AI brush as the superpixels it names at its brush size.
TEST(EngineSubject, BrushStrokesPaintOverTheModelsMask)
{
    const QVariantMap map = imageMap(cleanScene());
    const cv::Size size(320, 240);
    VEngineController engine;
    QSignalSpy superpixels(&engine, &VEngineController::superpixelsGenerated);
    // The size must be the one the AI stroke names below, because a label number only has a
    // meaning within the superpixels of its own size.
    engine.generateSuperpixels(map, 0.5);
    ASSERT_TRUE(superpixels.wait(10000));
    const cv::Mat labels = superpixels[0][2].value<std::shared_ptr<ImageData>>()->mat().clone();
    // Returns the mask the engine makes for a model and a list of strokes. If no answer came,
    // value() yields an empty variant and the caller gets an empty matrix, where indexing the spy
    // would be out of range.
    const auto maskOf = [&](const QString &model, const QVariantList &strokes) {
        QSignalSpy spy(&engine, &VEngineController::maskGenerated);
        engine.editSubjectMask(map, {{"model", model}, {"feathering", 0}, {"strokes", strokes}});
        EXPECT_TRUE(spy.wait(10000));
        const auto mask = spy.value(0).value(1).value<std::shared_ptr<ImageData>>();
        return mask ? mask->mat().clone() : cv::Mat();
    };

    const QPointF at(100.5, 70.5), beside(130, 70);
    // 24 pixels wide on this image.
    const QVariantMap add{{"mode", "add"}, {"size", 160.0 / 3}, {"points", QVariantList{at, beside}}};
    QVariantMap sub = add;
    sub["mode"] = "sub";
    // The brush has a radius of 12. Pixels within 11 must be painted and pixels beyond 13
    // untouched; the ring between is left open for rounding at the rim.
    const cv::Mat under = nearSegment(size, at, beside, 11);
    const cv::Mat away = ~nearSegment(size, at, beside, 13);
    const int label = labels.at<int>(200, 40);
    const QVariantMap cell{{"mode", "add"}, {"brushSize", 0.5}, {"indices", QVariantList{label}}};
    const cv::Mat inCell = labels == label;
    // Makes the subtracting cases meaningful: had the model found nothing here, the area would be
    // 0 without any stroke.
    ASSERT_EQ(cv::countNonZero(maskOf("Subject", {}) & under), cv::countNonZero(under)) << "the model finds a subject there";

    // Pixels in `painted` must all have `value`, and pixels in `kept` must equal the mask that the
    // same model gives without strokes.
    struct Case {
        const char *name;
        QString model;
        QVariantList strokes;
        cv::Mat painted;
        int value;
        cv::Mat kept;
    };
    // The two cases with both strokes use the same area in opposite order, so the later stroke has
    // to win. The last case paints nothing and keeps everything, which also checks that the mask
    // repeats exactly.
    const Case cases[] = {
        {"basic add without a model", "none", {add}, under, 255, away},
        {"basic subtract from the subject", "Subject", {sub}, under, 0, away},
        {"add, then subtract", "none", {add, sub}, under, 0, away},
        {"subtract, then add", "Subject", {sub, add}, under, 255, away},
        {"AI add without a model", "none", {cell}, inCell, 255, ~inCell},
        {"no strokes", "Subject", {}, cv::Mat::zeros(size, CV_8UC1), 0, cv::Mat(size, CV_8UC1, cv::Scalar(255))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat base = maskOf(c.model, {});
        const cv::Mat mask = maskOf(c.model, c.strokes);
        ASSERT_EQ(mask.size(), size);
        EXPECT_EQ(cv::countNonZero((mask != c.value) & c.painted), 0) << "under the stroke";
        EXPECT_EQ(cv::countNonZero((mask != base) & c.kept), 0) << "elsewhere as the model made it";
    }
}

// The pointer's samples of a fast stroke lie far apart: the basic brush covers the whole path between
// them with its round tip, and nothing beyond it.
TEST(EngineSubject, BasicStrokeCoversThePathBetweenItsPoints)
{
    struct Case {
        const char *name;
        QPointF from, to;
    };
    const Case cases[] = {
        {"across", {50.5, 60.5}, {150.5, 60.5}},
        {"slanted", {40, 20}, {140, 90}},
    };
    constexpr double kDiameter = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the stroke function directly on an empty mask. The label image can be empty
        // because a basic stroke names no superpixels.
        cv::Mat mask = cv::Mat::zeros(120, 200, CV_8UC1);
        filterworks::MaskStroke stroke;
        stroke.diameter = kDiameter;
        stroke.points = {{c.from.x(), c.from.y()}, {c.to.x(), c.to.y()}};
        filterworks::applyStrokes(mask, cv::Mat(), {stroke});
        // Both points are at least 50 pixels from the middle and the tip's radius is only 10, so
        // this pixel is reached only if the path between them is filled.
        const QPointF middle = (c.from + c.to) / 2;
        EXPECT_EQ(mask.at<uchar>(int(middle.y()), int(middle.x())), 255);
        // As above, one pixel either side of the true radius is left open: all within 9 must be
        // painted and nothing beyond 11.
        const int missed = cv::countNonZero(nearSegment(mask.size(), c.from, c.to, kDiameter / 2 - 1) & (mask != 255));
        const int spilled = cv::countNonZero(~nearSegment(mask.size(), c.from, c.to, kDiameter / 2 + 1) & mask);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(spilled, 0);
    }
}

// A basic stroke paints the diameter that its size stands for on the image, as the brush controls
// show it: 0.5 one pixel, 50 a sixteenth of the longest edge, 100 a quarter of it.
TEST(EngineSubject, BasicStrokePaintsTheDiameterOfItsSize)
{
    struct Case {
        QSize image;
        double size;
        double diameter;
    };
    // The expected diameters lie on straight lines between the three fixed sizes. With a longest
    // edge of 1200, size 50 is 75 and size 100 is 300, so 75 is halfway at 187.5, also for an
    // upright image. With 320, size 0.5 is 1 and size 50 is 20, so 25 gives 1 + 19 * 24.5 / 49.5 =
    // 10.4.
    const Case cases[] = {
        {{1200, 800}, 0.5, 1},
        {{1200, 800}, 50, 75},
        {{1200, 800}, 100, 300},
        {{800, 1200}, 75, 187.5},
        {{320, 240}, 25, 10.4},
    };
    VEngineController engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.image.width()) + "x" + std::to_string(c.image.height()) + " size "
                     + std::to_string(c.size));
        const QVariantMap map = imageMap(cv::Mat(c.image.height(), c.image.width(), CV_32FC3, cv::Scalar::all(0.5)));
        // The added half puts the point on the centre of a pixel, so the smallest brush falls on
        // one pixel and not on the corner shared by four.
        const QPointF centre(c.image.width() / 2 + 0.5, c.image.height() / 2 + 0.5);
        const QVariantMap stroke{{"mode", "add"}, {"size", c.size}, {"points", QVariantList{centre}}};
        QSignalSpy spy(&engine, &VEngineController::maskGenerated);
        engine.editSubjectMask(map, {{"model", "none"}, {"feathering", 0}, {"strokes", QVariantList{stroke}}});
        ASSERT_TRUE(spy.wait(10000));
        const auto mask = spy[0][1].value<std::shared_ptr<ImageData>>();
        ASSERT_TRUE(mask);
        // Rasterising may give the disc a pixel more on each side.
        const cv::Rect painted = cv::boundingRect(mask->mat());
        EXPECT_NEAR(painted.width, c.diameter, 2);
        EXPECT_NEAR(painted.height, c.diameter, 2);
    }
}

// A photo's subject mask is the same every time, whatever the thread's random numbers did before,
// and the thread's own sequence goes on as it was.
TEST(EngineSubject, MaskIsTheSameEveryTime)
{
    cv::Mat rgb = astronautRgb();
    ASSERT_FALSE(rgb.empty());
    cv::resize(rgb, rgb, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    rgb = filterworks::toFloatRgb(rgb);
    // Stands for other work on the same thread: randu draws from the thread's random numbers, so
    // each run of the mask below starts from a different state.
    const auto otherGrabCut = [] {
        cv::Mat image(64, 64, CV_8UC3), labels, background, foreground;
        cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
        cv::grabCut(image, labels, cv::Rect(8, 8, 48, 48), background, foreground, 1, cv::GC_INIT_WITH_RECT);
    };
    const cv::Mat first = filterworks::subjectMask(rgb, "Subject", 0.5);
    for (int i = 0; i < 3; ++i) {
        otherGrabCut();
        // Read after the other work and just before the mask is made. The mask has to leave the
        // generator exactly as it found it, which is compared right after.
        const uint64_t state = cv::theRNG().state;
        EXPECT_EQ(cv::countNonZero(filterworks::subjectMask(rgb, "Subject", 0.5) != first), 0) << "run " << i;
        EXPECT_EQ(cv::theRNG().state, state);
    }
}

// Requests made faster than they run: of the masks and superpixels still waiting only the newest
// is worked on, and the newest of each kind is always answered; processing requests replaced while
// they waited are answered as canceled.
TEST(EngineQueue, OnlyTheNewestWaitingRequestRuns)
{
    VEngineController engine;
    cv::Mat large;
    cv::resize(cleanScene(), large, cv::Size(1200, 900));
    const QVariantMap map = imageMap(large);
    QSignalSpy masks(&engine, &VEngineController::maskGenerated);
    QSignalSpy superpixels(&engine, &VEngineController::superpixelsGenerated);
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    QSignalSpy canceled(&engine, &VEngineController::canceled);
    constexpr int kRequests = 12;
    // The event loop does not run during this loop, so the requests pile up. The values tell the
    // newest apart: sensitivity ends at 11 / 12, and the superpixel size alternates between 0.125
    // and 0.25 and ends at 0.25.
    for (int i = 0; i < kRequests; ++i) {
        engine.editSubjectMask(map, {{"model", "Subject"}, {"sensitivity", i / double(kRequests)}});
        engine.generateSuperpixels(map, 0.125 * (1 + i % 2));
        engine.startProc(map, QRect(0, 0, 1200, 900), {});
    }
    // Each processing request must be answered once, as a result or as canceled, so the two counts
    // have to reach 12 together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() + canceled.count() == kRequests; }, 60000));
    // Gives surplus answers time to arrive, so the upper limits below mean something.
    QTest::qWait(100);
    EXPECT_EQ(results.count(), 1);
    ASSERT_GE(masks.count(), 1);
    // Two are allowed because the first request may already be running when the others arrive. It
    // is then finished, and of those waiting only the last follows.
    EXPECT_LE(masks.count(), 2);
    EXPECT_DOUBLE_EQ(masks.last()[3].toMap()["sensitivity"].toDouble(), (kRequests - 1) / double(kRequests));
    ASSERT_GE(superpixels.count(), 1);
    EXPECT_LE(superpixels.count(), 2);
    EXPECT_DOUBLE_EQ(superpixels.last()[1].toDouble(), 0.25);
}

