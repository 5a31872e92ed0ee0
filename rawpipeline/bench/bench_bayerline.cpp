// Developing a 24-megapixel mosaic to 16-bit sRGB: the RAW pipeline against LibRaw's own processing
// in process and against dcraw_emu, each beside a memcpy of the developed image's bytes.
#include <bayerline/vrawdata.h>
#include <cfadng.h>
#include <metadata/vexiftoolmetadata.h>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <libraw/libraw.h>

#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

const cv::Size kSize(6000, 4000);

// The synthetic camera file, written once per run.
const QString &rawFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("mosaic.dng"));
        if (!cfadng::write(file, cfadng::mosaic(cfadng::scene(kSize))))
            qFatal("Cannot write the benchmark's DNG");
        return file;
    }();
    return path;
}

const VExifToolMetadata &metadata()
{
    static const VExifToolMetadata m(QMap<QString, QVariant>{
        {"File:FileType", "DNG"}, {"EXIF:PhotometricInterpretation", 32803}, {"EXIF:Orientation", 1}});
    return m;
}

std::unique_ptr<LibRaw> unpacked()
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(rawFile()).constData()) != LIBRAW_SUCCESS
        || raw->unpack() != LIBRAW_SUCCESS)
        qFatal("LibRaw cannot read the benchmark's DNG");
    return raw;
}

cv::Mat mosaicOf(LibRaw &raw)
{
    const libraw_image_sizes_t &s = raw.imgdata.sizes;
    return cv::Mat(s.raw_height, s.raw_width, CV_16UC1, raw.imgdata.rawdata.raw_image, s.raw_pitch)(
        cv::Rect(s.left_margin, s.top_margin, s.width, s.height));
}

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

void BM_Memcpy(benchmark::State &state)
{
    const size_t bytes = size_t(kSize.area()) * 3 * sizeof(uint16_t);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The same into memory allocated for each copy, as a developed image is: the first touch of each
// page is paid on top.
void BM_MemcpyFresh(benchmark::State &state)
{
    const size_t bytes = size_t(kSize.area()) * 3 * sizeof(uint16_t);
    std::vector<char> from(bytes, 1);
    for (auto _ : state) {
        std::unique_ptr<char[]> to(new char[bytes]);
        std::memcpy(to.get(), from.data(), bytes);
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
}

// Runs OpenCV's parallel loops on the given number of threads (0: all) while it lives.
class ThreadLimit
{
public:
    explicit ThreadLimit(int threads) : m_previous(cv::getNumThreads())
    {
        if (threads > 0)
            cv::setNumThreads(threads);
    }
    ~ThreadLimit() { cv::setNumThreads(m_previous); }

private:
    int m_previous;
};

// Levels, white balance, demosaicing and sRGB of an unpacked mosaic.
void BM_PipelineDevelop(benchmark::State &state)
{
    const ThreadLimit limit(int(state.range(0)));
    const auto raw = unpacked();
    const cv::Mat original = mosaicOf(*raw).clone();
    cv::Mat mosaic;
    VRawData data(&raw->imgdata, metadata(), true);
    data.parse(metadata());
    for (auto _ : state) {
        state.PauseTiming();
        original.copyTo(mosaic); // developing normalises the mosaic in place
        state.ResumeTiming();
        const cv::Mat rgb = data.bayer2rgb(mosaic);
        benchmark::DoNotOptimize(rgb.data);
    }
}

// Opening and unpacking the file, then the pipeline: what a RAW read costs the reader.
void BM_PipelineReadAndDevelop(benchmark::State &state)
{
    for (auto _ : state) {
        const auto raw = unpacked();
        VRawData data(&raw->imgdata, metadata(), true);
        data.parse(metadata());
        const cv::Mat rgb = data.bayer2rgb(mosaicOf(*raw));
        benchmark::DoNotOptimize(rgb.data);
    }
}

// LibRaw's processing (AHD) of the unpacked data into a 16-bit sRGB image.
void BM_LibRawProcess(benchmark::State &state)
{
    const auto raw = unpacked();
    auto &p = raw->imgdata.params;
    p.output_bps = 16;
    p.output_color = 1;
    p.use_camera_wb = 1;
    p.user_qual = 3;
    for (auto _ : state) {
        if (raw->dcraw_process() != LIBRAW_SUCCESS) {
            state.SkipWithError("dcraw_process failed");
            break;
        }
        int err = 0;
        libraw_processed_image_t *image = raw->dcraw_make_mem_image(&err);
        benchmark::DoNotOptimize(image);
        LibRaw::dcraw_clear_mem(image);
    }
}

// dcraw_emu -T -6 (AHD, 16-bit TIFF): opening, unpacking, processing and writing; with an argument,
// on that many OpenMP threads.
void BM_DcrawEmu(benchmark::State &state)
{
    if (state.range(0) > 0)
        qputenv("OMP_NUM_THREADS", QByteArray::number(qlonglong(state.range(0))));
    else
        qunsetenv("OMP_NUM_THREADS");
    const QByteArray file = QFile::encodeName(rawFile());
    char program[] = "dcraw_emu";
    char tiff[] = "-T";
    char sixteen[] = "-6";
    char *argv[] = {program, tiff, sixteen, const_cast<char *>(file.constData()), nullptr};
    double cpuSeconds = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        rusage usage{};
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0 || wait4(pid, &status, 0, &usage) != pid
            || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("dcraw_emu did not run (Debian package libraw-bin)");
            break;
        }
        cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    // The child's processor time, which the benchmark's own CPU time does not see.
    state.counters["child_cpu_ms"] = benchmark::Counter(1000 * cpuSeconds / double(state.iterations()));
}

} // namespace

// Wall time, and the processor time of all the process's threads.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(10);
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_PipelineDevelop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5)
    ->Arg(0)->Arg(1);
BENCHMARK(BM_PipelineReadAndDevelop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_LibRawProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_DcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(0)->Arg(1);

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "varnel.*.info=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
