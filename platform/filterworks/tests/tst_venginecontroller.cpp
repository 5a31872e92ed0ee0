#include <filterworks/venginecontroller.h>
#include <filterworks/vmaskcontroller.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>

#include "filters.h"
#include <syntheticscenes.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

namespace {

QVariantMap imageMap(const cv::Mat &floatRgb, int depth = CV_8U, const QString &path = "/photos/a.jpg")
{
    auto image = std::make_shared<ImageData>(filterworks::fromFloatRgb(floatRgb, depth), cv::Mat());
    return {{"image", QVariant::fromValue(image)},
            {"filepath", path},
            {"metadata", QVariantMap{{"EXIF:ISO", 100}}},
            {"uid", QUuid::createUuid().toString()},
            {"applyCameraProfile", false}};
}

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
    EXPECT_EQ(info.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    EXPECT_EQ(info["Denoise"].toMap().keys(), (QStringList{"Low Light", "Severe Noise"}));
    EXPECT_EQ(info["RAW"].toMap().keys(), (QStringList{"RAW", "RAW Strong"}));
    EXPECT_EQ(info["Enhance"].toMap().keys().first(), "CGI");
    const QVariantMap standard = info["Enhance"].toMap()["Standard"].toMap()["gui"].toMap()["parameters"].toMap();
    for (const char *key : {"scale", "width", "height", "mode"})
        EXPECT_FALSE(standard.contains(key)) << key;
    const QVariantMap face = info["Face Recovery"].toMap().first().toMap()["gui"].toMap()["parameters"].toMap();
    EXPECT_FALSE(face.contains("selectedFaces"));
    EXPECT_TRUE(engine.error().isEmpty());
}

TEST(EngineModels, MissingFolderStillAnswers)
{
    QTemporaryDir empty;
    VEngineController engine;
    QSignalSpy spy(&engine, &VEngineController::modelParamInfoChanged);
    engine.setModelDirectory(empty.path());
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(engine.modelParamInfo().isEmpty());
    EXPECT_TRUE(engine.error().contains("models.json"));
}

TEST(EngineAutoPilot, AlwaysAnsweredEvenWithoutImage)
{
    VEngineController engine;
    loadedInfo(engine);
    QSignalSpy spy(&engine, &VEngineController::autoPilotFinished);
    engine.autoPilot({{"uid", "u-1"}, {"filepath", "/missing.jpg"}});
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy[0][0].toString(), "u-1");
    const QVariantMap settings = spy[0][1].toMap();
    EXPECT_EQ(settings.size(), 5);
    for (const QVariant &entry : settings)
        EXPECT_FALSE(entry.toMap()["enabled"].toBool());
}

struct AutoCase {
    const char *name;
    double noise;
    bool blur;
    int depth;
    const char *path;
    bool denoise;
    bool raw;
    bool sharpen;
};

class EngineAutoPilotStats : public ::testing::TestWithParam<AutoCase> {};

TEST_P(EngineAutoPilotStats, ChoosesFromImageStatistics)
{
    const AutoCase &c = GetParam();
    cv::Mat img = cleanScene(640, 480);
    if (c.blur)
        cv::GaussianBlur(img, img, cv::Size(), 3.0);
    img = withNoise(img, c.noise);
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
    ASSERT_EQ(problems.count(), 1);
    EXPECT_EQ(problems[0][0].toString(), map["uid"].toString());
    EXPECT_EQ(problems[0][1].toMap()["rawImage"].toBool(), c.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineAutoPilotStats,
    ::testing::Values(AutoCase{"cleanSharp", 0.0, false, CV_8U, "/p/a.jpg", false, false, false},
                      AutoCase{"noisy", 14.0, false, CV_8U, "/p/a.jpg", true, false, false},
                      AutoCase{"blurred", 0.0, true, CV_16U, "/p/a.tif", false, false, true},
                      AutoCase{"rawUpperCase", 8.0, false, CV_16U, "/p/a.NEF", false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EngineProc, DoublesSizeAnsweredFromEventLoop)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene(), CV_16U);
    const QVariantMap controls{
        {"Enhance", QVariantMap{{"enabled", true}, {"model", "Standard"}, {"params", QVariantMap{{"mode", "scale"}, {"scale", "2"}}}}},
        {"autoPilot", 1}};
    QSignalSpy spy(&engine, &VEngineController::procResultChanged);
    engine.setExporting(true);
    engine.startProc(map, QRect(0, 0, 320, 240), controls);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(10000));
    const QVariantMap result = engine.procResult();
    const auto out = imageOf(result);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(640, 480));
    EXPECT_EQ(out->mat().depth(), CV_16U);
    EXPECT_EQ(result["requestRoi"].toRect(), QRect(0, 0, 320, 240));
    EXPECT_DOUBLE_EQ(result["scale"].toDouble(), 2.0);
    EXPECT_TRUE(result["export"].toBool());
}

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
    EXPECT_FALSE(engine.procResult().contains("scale"));

    engine.startProc(map, QRect(1000, 1000, 10, 10), {});
    ASSERT_TRUE(errors.wait(5000));
    engine.startProc({{"uid", "x"}}, QRect(0, 0, 10, 10), {});
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(results.count(), 1);
}

TEST(EngineProc, CancelReplacesAnswer)
{
    VEngineController engine;
    QSignalSpy results(&engine, &VEngineController::procResultChanged);
    QSignalSpy canceled(&engine, &VEngineController::canceled);
    engine.startProc(imageMap(cleanScene()), QRect(0, 0, 320, 240), {});
    engine.cancelProc();
    ASSERT_TRUE(canceled.wait(5000));
    EXPECT_EQ(results.count(), 0);
}

TEST(MaskController, StrokeCollectsSuperpixelsUnderThePointer)
{
    VEngineController engine;
    const QVariantMap map = imageMap(cleanScene());
    QSignalSpy spy(&engine, &VEngineController::superpixelsGenerated);
    engine.generateSuperpixels(map, 0.25);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][0].toString(), map["uid"].toString());
    const auto labels = spy[0][2].value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->size(), QSize(320, 240));
    EXPECT_GT(spy[0][3].toList().size(), 10);

    VMaskController mask;
    mask.setSuperpixels(spy[0][2]);
    QSignalSpy strokes(&mask, &VMaskController::addStroke);
    mask.mouseMoved(QPointF(5, 5));
    const int first = mask.hoveredIndex();
    EXPECT_GE(first, 0);
    mask.startStroke(QPointF(5, 5), false);
    EXPECT_TRUE(mask.isBrushing());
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
    mask.setBrushSize(1.0);
    EXPECT_FALSE(mask.canIncreaseBrushSize());
    mask.setBrushSize(0.1);
    EXPECT_DOUBLE_EQ(mask.brushSize(), 0.125);
    EXPECT_FALSE(mask.canDecreaseBrushSize());
    mask.setMode("basic-sub");
    mask.setMode("paint");
    EXPECT_EQ(mask.mode(), "basic-sub");
    QSignalSpy strokes(&mask, &VMaskController::addStroke);
    mask.startStroke(QPointF(10, 10), false);
    mask.mouseMoved(QPointF(12, 10));
    mask.endStroke();
    ASSERT_EQ(strokes.count(), 1);
    EXPECT_EQ(strokes[0][0].toMap()["mode"].toString(), "sub");
    EXPECT_EQ(strokes[0][0].toMap()["points"].toList().size(), 2);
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
    EXPECT_EQ(spy[0][3].toMap(), settings);
    const auto mask = spy[0][1].value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), QSize(320, 240));
}
