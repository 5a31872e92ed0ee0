// Lens correction and colour-space conversion of 24-megapixel images.
#include <pixbuffer/imagedata.h>
#include <pixbuffer/lenscorrection.h>

#include <metadata/vexiftoolmetadata.h>

#include <benchmark/benchmark.h>

#include <QColorSpace>
#include <QColorTransform>
#include <QCoreApplication>
#include <QRgba64>

#include <opencv2/core/utility.hpp>

namespace {

// 24 million pixels. QSize takes width first, while cv::Mat takes rows first, hence the swapped
// order where matrices are made.
const QSize kSize(6000, 4000);

VExifToolMetadata wideAngle()
{
    return VExifToolMetadata(QMap<QString, QVariant>{{"EXIF:Make", "Canon"},
                                                     {"EXIF:Model", "Canon EOS 5D Mark II"},
                                                     {"EXIF:LensModel", "EF24-70mm f/2.8L USM"},
                                                     {"EXIF:FocalLength", 24.0},
                                                     {"EXIF:FNumber", 8.0}});
}

void BM_LensCorrectionMaps(benchmark::State &state)
{
    for (auto _ : state) {
        // The maps are built in the constructor, so constructing the object is the work being
        // timed.
        LensCorrection lc(wideAngle(), kSize);
        benchmark::DoNotOptimize(lc.initialized());
    }
}

void BM_LensCorrectionApply(benchmark::State &state)
{
    // Built outside the loop, so the time for the maps stays out of this result.
    const LensCorrection lc(wideAngle(), kSize);
    cv::Mat source(kSize.height(), kSize.width(), CV_32FC3);
    cv::randu(source, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    for (auto _ : state) {
        // apply cuts the matrix to its image content, so each pass needs a fresh full-size one.
        // The copy, 288 MB at 12 bytes a pixel, is part of the measured time.
        cv::Mat m = source.clone();
        lc.apply(m, kSize, QRect(0, 0, kSize.width(), kSize.height()), QRect());
        benchmark::DoNotOptimize(m.data);
    }
}

cv::Mat sixteenBit()
{
    cv::Mat m(kSize.height(), kSize.width(), CV_16UC3);
    // The upper bound of randu is exclusive, so 65536 gives values from 0 to 65535.
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(65536));
    return m;
}

void BM_ColorSpaceTables(benchmark::State &state)
{
    const cv::Mat source = sixteenBit();
    for (auto _ : state) {
        state.PauseTiming();
        // ImageData shares the matrix it is given; the clone keeps the conversion away from
        // source, and the paused timer leaves the copy out of the result.
        ImageData d(source.clone());
        state.ResumeTiming();
        d.convertToColorSpace(VColorSpace::DisplayP3);
        benchmark::DoNotOptimize(d.mat().data);
    }
}

// The same conversion with one QColorTransform::map call per pixel, for comparison.
void BM_ColorSpacePerPixel(benchmark::State &state)
{
    const cv::Mat source = sixteenBit();
    const QColorTransform t = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(QColorSpace::DisplayP3);
    for (auto _ : state) {
        state.PauseTiming();
        cv::Mat m = source.clone();
        state.ResumeTiming();
        // Each worker gets its own range of rows, so the pixels can be written in place without a
        // lock; the transform is only read.
        cv::parallel_for_(cv::Range(0, m.rows), [&](const cv::Range &rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                auto *px = m.ptr<ushort>(y);
                for (int x = 0; x < m.cols; ++x, px += 3) {
                    // QRgba64 needs an alpha value; 65535 is fully opaque, and the result's alpha
                    // is dropped.
                    const QRgba64 out = t.map(QRgba64::fromRgba64(px[0], px[1], px[2], 65535));
                    px[0] = out.red();
                    px[1] = out.green();
                    px[2] = out.blue();
                }
            }
        });
        benchmark::DoNotOptimize(m.data);
    }
}

// Wall-clock time is used because CPU time by default covers only the calling thread and would
// miss work done by parallel workers.
BENCHMARK(BM_LensCorrectionMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LensCorrectionApply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorSpaceTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorSpacePerPixel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The lens database is found beside the executable.
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    // Takes the benchmark library's own flags out of argc and argv, so it has to run before the
    // benchmarks for a filter to have effect.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
