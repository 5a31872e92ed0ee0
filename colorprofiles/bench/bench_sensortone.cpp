// Camera-profile application on a 24-megapixel 16-bit RGB image, against a copy of the same bytes.
#include <sensortone/cameraprofile.h>

#include <profilefile.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <cstring>

namespace {

// 6000 x 4000 is 24,000,000 pixels; every benchmark reports this count per iteration, so their
// items-per-second figures are pixels per second and compare directly.
const cv::Size kSize(6000, 4000);

cv::Mat randomImage()
{
    cv::Mat image(kSize, CV_16UC3);
    // The upper bound is exclusive for integer images, so 65536 lets samples reach 65535.
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(65536));
    return image;
}

// A profile like the collection's (tone curve only), or with a 36 x 8 x 16 look table that turns
// hues and scales saturation, and a baseline exposure.
CameraProfile profile(bool withLookTable)
{
    // Static, so the directory outlives each call and is removed at program exit; the two variants
    // use different file names in it.
    static QTemporaryDir folder;
    profilewriter::ProfileDescription d;
    d.name = QStringLiteral("Bench");
    d.colorMatrix1 = d.colorMatrix2 = d.forwardMatrix1 = d.forwardMatrix2 =
        QStringLiteral("1. 0. 0. 0. 1. 0. 0. 0. 1.");
    d.calibrationIlluminant1 = 21;
    if (withLookTable) {
        d.lookTable = profilewriter::LookTable::identity(36, 8, 16);
        // Entries are flat triples: hue shift, saturation scale, then a third value that keeps its
        // identity setting.
        for (std::size_t i = 0; i < d.lookTable->entries.size(); i += 3) {
            d.lookTable->entries[i] = 5.0f;
            d.lookTable->entries[i + 1] = 1.1f;
        }
    }
    const QString path = folder.filePath(withLookTable ? "lut.gz" : "plain.gz");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(profilewriter::gzip(profilewriter::profileContent(d)));
    // Closing flushes buffered bytes, so load(), which opens the file by path, sees the whole
    // content.
    file.close();
    CameraProfile p;
    p.load(path);
    p.setBaseLineExposure(withLookTable ? 0.5f : 0.0f);
    return p;
}

void BM_Apply(benchmark::State &state, bool withLookTable)
{
    const CameraProfile p = profile(withLookTable);
    cv::Mat image = randomImage();
    // Profile and image are built once, outside the timing; whatever apply() writes to the image
    // is the next iteration's input.
    for (auto _ : state) {
        p.apply(image);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.area()));
}

// The floor: copying the image's bytes once.
void BM_Memcpy(benchmark::State &state)
{
    const cv::Mat source = randomImage();
    cv::Mat target(kSize, CV_16UC3);
    for (auto _ : state) {
        // 24,000,000 pixels of 6 bytes give 144,000,000 bytes; one memcpy suffices because freshly
        // allocated matrices have no row padding.
        std::memcpy(target.data, source.data, source.total() * source.elemSize());
        benchmark::DoNotOptimize(target.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.area()));
}

} // namespace

// Rates use wall time, while the CPU column sums all threads of the process, so CPU time above
// real time reveals parallel work.
BENCHMARK_CAPTURE(BM_Apply, ToneCurve, false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, LookTableAndExposure, true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    // Set before any benchmark runs, so debug and uncategorised info messages don't add output or
    // time; warnings still appear.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
