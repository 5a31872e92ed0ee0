// Metadata of 100 files through one VExifTool (one exiftool kept running) against one exiftool
// process per file. Run by hand: build/bin/vexiftool_bench
#include <vexiftool/vexiftool.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

namespace {

// Compares the time for reading metadata through one VExifTool handle with starting an exiftool
// process for each file. Both benchmarks use the same list from sampleFiles(), prepared outside
// the timed loop, and report files as items, so their rates can be compared.
constexpr int kFiles = 100;

QStringList sampleFiles()
{
    const QString folder = QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg");
    QStringList files;
    const QStringList names = QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    // Repeats the sorted names until the list is full: with 30 images, index 30 is the first
    // again. An empty folder ends the loop at once and avoids a modulo by zero.
    for (int i = 0; !names.isEmpty() && files.size() < kFiles; ++i)
        files << folder + QLatin1Char('/') + names.at(i % names.size());
    return files;
}

void OneHandle(benchmark::State &state)
{
    const QStringList files = sampleFiles();
    // Created outside the timed loop and shared by all iterations.
    VExifTool exifTool;
    for (auto _ : state) {
        qsizetype entries = 0;
        for (const QString &file : files)
            entries += exifTool.getMetadata(file, false).size();
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * files.size());
}

void ProcessPerFile(benchmark::State &state)
{
    const QStringList files = sampleFiles();
    for (auto _ : state) {
        qsizetype bytes = 0;
        for (const QString &file : files) {
            QProcess process;
            process.start(QStringLiteral("exiftool"),
                          {"-j", "-a", "-b", "-G0:1:4", "-api", "PrintConv=0", file});
            process.waitForFinished(60000);
            bytes += process.readAllStandardOutput().size();
        }
        // Keeps the sum in use so that the compiler cannot drop it.
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * files.size());
}

// Fixed iteration counts bound the run: 300 reads here, 100 processes below.
BENCHMARK(OneHandle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProcessPerFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
