// Cost of a setting change and of "apply to all" against the number of open images. Each change
// makes the interface re-read the controls and whether any image may be uploaded, which walks
// every open image: the per-change cost must stay linear in the number of images.
#include "vcontrols.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kMaxImages = 8192;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// Small RAW-named files: each is uploadable, so the upload check visits every image.
const QStringList &imageFiles()
{
    static QTemporaryDir dir;
    static const QStringList paths = [] {
        QStringList list;
        for (int i = 0; i < kMaxImages; ++i) {
            QFile file(dir.filePath(QStringLiteral("image-%1.dng").arg(i)));
            if (file.open(QIODevice::WriteOnly))
                file.write("raw");
            list << file.fileName();
        }
        return list;
    }();
    return paths;
}

QVariantMap modelInfo()
{
    const auto model = [](const QVariantMap &parameters) {
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}}}};
    };
    const QVariantMap strength{{"strength", QVariantMap{{"default", 0.5}}}};
    return {
        {"Denoise", QVariantMap{{"Low Light", model(strength)}, {"Severe Noise", model(strength)}}},
        {"RAW", QVariantMap{{"RAW", model(strength)}}},
        {"Sharpen", QVariantMap{{"Standard", model(strength)}}},
        {"Enhance", QVariantMap{{"Standard", model({{"scale", QVariantMap{{"default", 1.0}}}})}}},
        {"Face Recovery", QVariantMap{{"Standard", model({})}}},
    };
}

// A model with `count` open images and listeners that read what the interface's bindings read.
std::unique_ptr<VControls> openImages(int count)
{
    auto controls = std::make_unique<VControls>();
    controls->setModelParamInfo(modelInfo());
    controls->setAutoUpscalingType("none");
    controls->loadImages(imageFiles().mid(0, count));
    VControls *c = controls.get();
    QObject::connect(c, &VControls::currentControlsChanged, c,
                     [c] { benchmark::DoNotOptimize(c->currentControls()); });
    QObject::connect(c, &VControls::hasS3UploadableImagesChanged, c,
                     [c] { benchmark::DoNotOptimize(c->hasS3UploadableImages()); });
    QObject::connect(c, &VControls::areFiltersEnabledChanged, c,
                     [c] { benchmark::DoNotOptimize(c->areFiltersEnabled()); });
    return controls;
}

void setParamOnCurrent(benchmark::State &state)
{
    qInstallMessageHandler(quietHandler);
    const auto controls = openImages(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state)
        controls->setParam("Sharpen", "strength", (++i % 2) ? 0.2 : 0.8);
    state.SetComplexityN(state.range(0));
}

void applyToAll(benchmark::State &state)
{
    qInstallMessageHandler(quietHandler);
    const auto controls = openImages(static_cast<int>(state.range(0)));
    const QStringList paths = controls->loadedImages();
    controls->setParam("Sharpen", "enabled", true);
    int i = 0;
    for (auto _ : state) {
        controls->setParam("Sharpen", "strength", (++i % 2) ? 0.2 : 0.8);
        for (const QString &path : paths)
            controls->applyCurrentControlsToImage(path, false);
        controls->propagateControlChanges();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(setParamOnCurrent)->RangeMultiplier(2)->Range(256, kMaxImages)->Complexity();
BENCHMARK(applyToAll)->RangeMultiplier(2)->Range(256, kMaxImages)->Complexity();
