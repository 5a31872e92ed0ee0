// The resampler against OpenCV's bicubic resize on a 24-megapixel float RGB image.
#include <pixkit/cvutils.h>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

namespace {

const cv::Mat &source()
{
    // Built once, on first use, so both benchmarks resample the same pixels.
    static const cv::Mat image = [] {
        cv::Mat m(4000, 6000, CV_32FC3);
        cv::randu(m, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
        cv::GaussianBlur(m, m, cv::Size(0, 0), 2.0);
        return m;
    }();
    return image;
}

double scaleOf(const benchmark::State &state)
{
    // The benchmark argument is a percentage: 200 gives 2.0 and 50 gives 0.5.
    return state.range(0) / 100.0;
}

void BM_Resampler(benchmark::State &state)
{
    const double scale = scaleOf(state);
    for (auto _ : state) {
        // Bounds of 0 leave the output uncut.
        cv::Mat out = CvUtils::resize(source(), scale, scale, 0, 0, 0.33333f, 0.33333f);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCvCubic(benchmark::State &state)
{
    const double scale = scaleOf(state);
    for (auto _ : state) {
        // Declared inside the loop, so each pass also pays for allocating its output.
        cv::Mat out;
        cv::resize(source(), out, cv::Size(), scale, scale, cv::INTER_CUBIC);
        // Marks the result as used, so the compiler can't drop the work.
        benchmark::DoNotOptimize(out.data);
    }
}

// Scale in percent: 2x and 0.5x.
BENCHMARK(BM_Resampler)->Arg(200)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Wall time is compared because OpenCV may spread a resize over several threads.
BENCHMARK(BM_OpenCvCubic)->Arg(200)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
