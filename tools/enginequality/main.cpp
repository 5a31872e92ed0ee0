// Quality figures of the enhancement engine, side by side with OpenCV references, on photographs:
//   denoise   PSNR after Gaussian noise of sigma 10 and 20: Autopilot's choice, Denoise switched on
//             with its model defaults, and OpenCV's non-local means at its best h
//   texture   share of the Laplacian variance a clean photograph keeps through Autopilot's choice
//   upscale   PSNR of 2x and 4x downscale-then-upscale round trips: the engine's Enhance step
//             (Autopilot's settings with the scale set, as `--enhance mode=scale scale=N` does)
//             against OpenCV's Lanczos
//   camera    camera-like noise made from the photograph (sRGB to linear, RGGB mosaic, noise whose
//             variance grows with the signal, demosaicing, JPEG quality 90), PSNR against the same
//             pipeline without noise: the noisy input, Autopilot's choice, forced Denoise and
//             rawtherapee-cli's directional pyramid denoising (luma 30, chroma 15) when installed;
//             flat-area noise after forced Denoise + Sharpen
//   blur      a 1.4 px Gaussian blur before the camera pipeline (1 level of noise): PSNR gain of
//             forced Sharpen and its flat-area noise against the input's; with --sharpen also what
//             the sharp photograph through the same noisy pipeline gains, the most a deblur can
//   real      photographs named after --real (only this), as the camera wrote them, with their
//             ISO (read with exiftool): flat-area noise and detail in the busiest areas through
//             Autopilot's choice, flat-area noise through forced Denoise + Sharpen and forced
//             Sharpen
//   sharpen   with --sharpen (only this), on the middle 1280 x 960 pixels of each photograph: the
//             share of strong-edge pixels that forced Sharpen makes overshoot (beside
//             rawtherapee-cli's unsharp mask when installed), the 1.4 px blur figures above, forced
//             Denoise + Sharpen against Denoise alone under camera noise, and whether Autopilot
//             switches Sharpen on for a strong motion blur and a strong defocus; medians and the
//             worst photo at the end
// Flat areas are the fifth of 16x16 blocks with the least structure, and only blocks whose grey
// varies by under 2 levels after a 2 px blur: a photograph of texture alone has none.
//   study     (--study) per photograph of a set, scaled to at most 768 pixels: the noise estimate
//             against the true level and PSNR of forced Denoise, Autopilot's choice and
//             rawtherapee-cli at white noise of sigma 5, 15, 25 and camera-like noise of 3, 6, 10
//             levels; the estimate on the clean photograph; sky chroma blotchiness; then the
//             median and the worst photograph of each figure
//   scaled    (--scaled-levels) per photograph of a set and camera-like noise: forced Denoise with
//             the estimate scaled to 1, 2 and 3 times the true level
// Usage: engine_quality <photo>... [--real <camera photo>...]
//        engine_quality --sharpen <photo>...
//        engine_quality --study <split name> [--save <folder>] [--estimates-only] <photo>...
//        engine_quality --scaled-levels <split name> <photo>...
#include <filterworks/venginecontroller.h>
#include "measures.h"

#include <analysis.h>
#include <noisemodel.h>
#include <processplan.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUuid>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

namespace {

using enginequality::blockRms;
using enginequality::chromaBlotchiness;

cv::Mat readRgb(const QString &path)
{
    cv::Mat bgr = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

cv::Mat withNoise(const cv::Mat &rgb8, double sigma)
{
    cv::Mat noise(rgb8.size(), CV_32FC3), f;
    cv::RNG rng(12345);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    rgb8.convertTo(f, CV_32F);
    cv::Mat out;
    cv::Mat(f + noise).convertTo(out, CV_8U);
    return out;
}

double laplacianVariance(const cv::Mat &rgb8)
{
    cv::Mat grey, lap;
    cv::cvtColor(rgb8, grey, cv::COLOR_RGB2GRAY);
    cv::Laplacian(grey, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}

class Engine
{
public:
    Engine()
    {
        QSignalSpy loaded(&m_engine, &VEngineController::modelParamInfoChanged);
        m_engine.setModelDirectory(QStringLiteral(FILTERWORKS_MODELS_DIR));
        loaded.wait(10000);
    }

    QVariantMap imageMap(const cv::Mat &rgb8, const QString &name, double iso = 0.0) const
    {
        auto image = std::make_shared<ImageData>(rgb8, cv::Mat());
        const QVariantMap metadata = iso > 0.0 ? QVariantMap{{"EXIF:ISO", iso}} : QVariantMap();
        return {{"image", QVariant::fromValue(image)}, {"filepath", name}, {"metadata", metadata},
                {"uid", QUuid::createUuid().toString()}, {"applyCameraProfile", false}};
    }

    QVariantMap autoPilot(const QVariantMap &map)
    {
        QSignalSpy done(&m_engine, &VEngineController::autoPilotFinished);
        m_engine.autoPilot(map, {});
        done.wait(600000);
        return done.isEmpty() ? QVariantMap() : done.first().at(1).toMap();
    }

    cv::Mat process(const QVariantMap &map, QVariantMap controls)
    {
        controls.insert("autoPilot", 1);
        const auto image = imageOf(map);
        QSignalSpy done(&m_engine, &VEngineController::procResultChanged);
        m_engine.startProc(map, QRect(QPoint(0, 0), image->size()), controls);
        if (!done.wait(600000))
            return {};
        return imageOf(m_engine.procResult())->mat();
    }

    QVariantMap modelDefaults(const QString &category, const QString &model) const
    {
        QVariantMap params;
        const QVariantMap parameters = m_engine.modelParamInfo()[category].toMap()[model].toMap()["gui"].toMap()["parameters"].toMap();
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            params.insert(it.key(), it.value().toMap().value("default"));
        return params;
    }

private:
    VEngineController m_engine;
};

QVariantMap only(const QVariantMap &settings, const QString &category, const QVariantMap &extraParams)
{
    QVariantMap controls;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        entry["enabled"] = it.key() == category;
        if (it.key() == category) {
            QVariantMap params = entry["params"].toMap();
            for (auto p = extraParams.begin(); p != extraParams.end(); ++p)
                params.insert(p.key(), p.value());
            entry["params"] = params;
        }
        controls.insert(it.key(), entry);
    }
    return controls;
}

// A category switched on with its model's defaults.
QVariantMap forcedEntry(const Engine &engine, const QString &category, const QString &model)
{
    return {{"category", category}, {"model", model}, {"enabled", true}, {"params", engine.modelDefaults(category, model)}};
}

// Noise of a mosaic sample in mid-grey, 8-bit sRGB levels: the camera noise measured, and the light
// noise of the blur figure (a known 1.4 px blur with 1 level of noise).
constexpr double kCameraNoise = 6.0;
constexpr double kBlurNoise = 1.0;

double bestNonLocalMeans(const cv::Mat &noisy, const cv::Mat &clean, double sigma)
{
    double best = 0.0;
    for (double h : {0.4, 0.5, 0.6, 0.8, 1.0}) {
        cv::Mat out;
        cv::fastNlMeansDenoisingColored(noisy, out, float(h * sigma), float(h * sigma), 7, 21);
        best = std::max(best, cv::PSNR(out, clean));
    }
    return best;
}


double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

cv::Mat encodeJpeg(const cv::Mat &rgb8, int quality)
{
    cv::Mat bgr;
    cv::cvtColor(rgb8, bgr, cv::COLOR_RGB2BGR);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
    return decoded;
}

// A camera's way to the JPEG: linear light, an RGGB mosaic, sensor noise whose variance grows with
// the signal (a tenth of it fixed read noise at mid-grey), demosaicing, sRGB, JPEG quality 90.
// `midGrey` is the noise of a mosaic sample in mid-grey (sRGB 128) in 8-bit sRGB levels.
cv::Mat cameraPipeline(const cv::Mat &rgb8, double midGrey, uint64_t seed)
{
    const double greyLinear = srgbToLinear(128.0 / 255.0);
    const double slope = 255.0 * (linearToSrgb(greyLinear + 1e-4) - linearToSrgb(greyLinear - 1e-4)) / 2e-4;
    const double variance = std::pow(midGrey / slope, 2.0);
    const double read = 0.1 * variance, shot = 0.9 * variance / greyLinear;

    cv::Mat mosaic(rgb8.size(), CV_16U);
    cv::RNG rng(seed);
    for (int y = 0; y < rgb8.rows; ++y) {
        const cv::Vec3b *src = rgb8.ptr<cv::Vec3b>(y);
        ushort *dst = mosaic.ptr<ushort>(y);
        for (int x = 0; x < rgb8.cols; ++x) {
            const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            const double linear = srgbToLinear(src[x][channel] / 255.0);
            const double noisy = linear + (midGrey > 0.0 ? rng.gaussian(std::sqrt(read + shot * linear)) : 0.0);
            dst[x] = cv::saturate_cast<ushort>(65535.0 * std::clamp(noisy, 0.0, 1.0));
        }
    }
    cv::Mat linear16;
    // OpenCV names Bayer patterns by the second row: an R G / G B mosaic is "BG".
    cv::demosaicing(mosaic, linear16, cv::COLOR_BayerBG2RGB_EA);
    cv::Mat out(rgb8.size(), CV_8UC3);
    std::vector<uchar> table(65536);
    for (int v = 0; v < 65536; ++v)
        table[v] = cv::saturate_cast<uchar>(255.0 * linearToSrgb(v / 65535.0));
    for (int y = 0; y < out.rows; ++y) {
        const cv::Vec3w *src = linear16.ptr<cv::Vec3w>(y);
        cv::Vec3b *dst = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < out.cols; ++x)
            dst[x] = cv::Vec3b(table[src[x][0]], table[src[x][1]], table[src[x][2]]);
    }
    return encodeJpeg(out, 90);
}

cv::Mat greyFloat(const cv::Mat &rgb8)
{
    cv::Mat grey;
    cv::cvtColor(rgb8, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_32F);
    return grey;
}

// 16x16 blocks of `rgb8` ordered from the least to the most structure, structure being the grey
// variation left after a Gaussian blur of 2 px (so the noise does not decide).
std::vector<cv::Rect> blocksByStructure(const cv::Mat &rgb8)
{
    cv::Mat smooth;
    cv::GaussianBlur(greyFloat(rgb8), smooth, cv::Size(), 2.0);
    std::vector<std::pair<double, cv::Rect>> blocks;
    for (int y = 8; y + 24 <= rgb8.rows; y += 16) {
        for (int x = 8; x + 24 <= rgb8.cols; x += 16) {
            const cv::Rect r(x, y, 16, 16);
            cv::Scalar mean, dev;
            cv::meanStdDev(smooth(r), mean, dev);
            if (mean[0] > 8.0 && mean[0] < 247.0)
                blocks.emplace_back(dev[0], r);
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<cv::Rect> out;
    for (const auto &b : blocks)
        out.push_back(b.second);
    return out;
}

std::vector<cv::Rect> flattest(const cv::Mat &rgb8, const std::vector<cv::Rect> &ordered)
{
    cv::Mat smooth;
    cv::GaussianBlur(greyFloat(rgb8), smooth, cv::Size(), 2.0);
    std::vector<cv::Rect> out;
    for (size_t i = 0; i < ordered.size() / 5; ++i) {
        cv::Scalar mean, dev;
        cv::meanStdDev(smooth(ordered[i]), mean, dev);
        if (dev[0] < 2.0)
            out.push_back(ordered[i]);
    }
    return out;
}

// Fewer flat blocks than this give no flat-area figure.
constexpr size_t kMinFlatBlocks = 16;

std::vector<cv::Rect> busiest(const std::vector<cv::Rect> &ordered)
{
    return {ordered.end() - ordered.size() / 5, ordered.end()};
}

// The grey noise where the clean `reference` is flat.
double noiseAgainst(const cv::Mat &rgb8, const cv::Mat &reference, const std::vector<cv::Rect> &flat)
{
    return blockRms(greyFloat(rgb8) - greyFloat(reference), flat);
}

// The grey noise of a photograph without a clean reference: what a 3 px Gaussian blur removes
// from its flat areas.
double flatNoise(const cv::Mat &rgb8, const std::vector<cv::Rect> &flat)
{
    const cv::Mat grey = greyFloat(rgb8);
    cv::Mat smooth;
    cv::GaussianBlur(grey, smooth, cv::Size(), 3.0);
    return blockRms(grey - smooth, flat);
}

// Variance of the Laplacian over `blocks`.
double detailIn(const cv::Mat &rgb8, const std::vector<cv::Rect> &blocks)
{
    cv::Mat lap;
    cv::Laplacian(greyFloat(rgb8), lap, CV_32F);
    return std::pow(blockRms(lap, blocks), 2.0);
}

double isoOf(const QString &path)
{
    QProcess exiftool;
    exiftool.start("exiftool", {"-s3", "-n", "-ISO", path});
    if (!exiftool.waitForFinished(30000))
        return 0.0;
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed().toDouble();
}

// rawtherapee-cli with directional pyramid denoising alone.
const char *const kRawTherapeeDenoise = R"([Version]
AppVersion=5.9
Version=349

[Directional Pyramid Denoising]
Enabled=true
Enhance=false
Median=false
Luma=30
Ldetail=50
Chroma=15
Method=Lab
LMethod=SLI
CMethod=MAN
C2Method=MANU
SMethod=shal
MedMethod=soft
RGBMethod=soft
MethodMed=none
Redchro=0
Bluechro=0
Gamma=1.7
Passes=1
)";

// rawtherapee-cli with nothing switched on: shows that its conversion alone leaves the pixels be.
const char *const kRawTherapeeNeutral = R"([Version]
AppVersion=5.9
Version=349
)";

// `rgb8` through rawtherapee-cli with `profile` (8-bit TIFF in and out); empty
// when the tool is not installed or fails.
cv::Mat throughRawTherapee(const cv::Mat &rgb8, const char *profile)
{
    const QString tool = QStandardPaths::findExecutable("rawtherapee-cli");
    QTemporaryDir dir;
    if (tool.isEmpty() || !dir.isValid())
        return {};
    cv::Mat bgr;
    cv::cvtColor(rgb8, bgr, cv::COLOR_RGB2BGR);
    const QString input = dir.filePath("in.tif");
    cv::imwrite(input.toStdString(), bgr);
    QFile pp3(dir.filePath("profile.pp3"));
    if (!pp3.open(QIODevice::WriteOnly))
        return {};
    pp3.write(profile);
    pp3.close();
    QProcess rt;
    rt.setProcessChannelMode(QProcess::MergedChannels);
    rt.start(tool, {"-o", dir.filePath("out.tif"), "-p", pp3.fileName(), "-t", "-b8", "-Y", "-q", "-c", input});
    if (!rt.waitForFinished(600000) || rt.exitCode() != 0)
        return {};
    return readRgb(dir.filePath("out.tif"));
}


// rawtherapee-cli with its unsharp mask alone, as the throughput benchmark sets it.
const char *const kRawTherapeeSharpen = R"([Version]
AppVersion=5.9
Version=349

[Sharpening]
Enabled=true
Contrast=20
Method=usm
Radius=0.5
BlurRadius=0.2
Amount=200
Threshold=20;80;2000;1200;
OnlyEdges=false
)";

// Share (%) of the strong-edge pixels of `original` (grey range over 5x5 above 40 levels) whose
// grey in `out` leaves that range by more than 8 levels: halos and ghost edges.
double overshootPercent(const cv::Mat &original, const cv::Mat &out)
{
    const cv::Mat before = greyFloat(original), after = greyFloat(out);
    cv::Mat low, high;
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::erode(before, low, window, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::dilate(before, high, window, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    double strong = 0.0, over = 0.0;
    for (int y = 0; y < before.rows; ++y) {
        const float *lo = low.ptr<float>(y), *hi = high.ptr<float>(y), *a = after.ptr<float>(y);
        for (int x = 0; x < before.cols; ++x) {
            if (hi[x] - lo[x] <= 40.0f)
                continue;
            strong += 1.0;
            if (a[x] > hi[x] + 8.0f || a[x] < lo[x] - 8.0f)
                over += 1.0;
        }
    }
    return strong > 0.0 ? 100.0 * over / strong : 0.0;
}

// PSNR of `rgb8` against `reference` over `blocks`.
double flatPsnr(const cv::Mat &rgb8, const cv::Mat &reference, const std::vector<cv::Rect> &blocks)
{
    double sum = 0.0;
    for (const cv::Rect &r : blocks)
        sum += std::pow(cv::norm(rgb8(r), reference(r), cv::NORM_L2), 2.0);
    const double mse = sum / (3.0 * 256.0 * std::max<size_t>(1, blocks.size()));
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-10));
}

// A blur along a horizontal line of `length` pixels, as a shaken hand or a passing car gives.
cv::Mat motionBlurred(const cv::Mat &rgb8, int length)
{
    cv::Mat out;
    cv::blur(rgb8, out, cv::Size(length, 1), cv::Point(-1, -1), cv::BORDER_REFLECT);
    return out;
}

// A lens focused far from the subject: a disc of `radius` pixels.
cv::Mat defocused(const cv::Mat &rgb8, int radius)
{
    cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    disc.convertTo(disc, CV_32F, 1.0 / cv::countNonZero(disc));
    cv::Mat out;
    cv::filter2D(rgb8, out, -1, disc, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
    return out;
}

// The middle of `rgb8`, at most `width` x `height`.
cv::Mat middle(const cv::Mat &rgb8, int width, int height)
{
    const int w = std::min(width, rgb8.cols), h = std::min(height, rgb8.rows);
    return rgb8(cv::Rect((rgb8.cols - w) / 2, (rgb8.rows - h) / 2, w, h)).clone();
}

// Forced Sharpen on a known 1.4 px Gaussian blur before the camera pipeline with light noise,
// scored against the sharp photograph through the same pipeline without noise.
struct BlurRecovery {
    double gain = 0.0;        // PSNR, dB
    double ceiling = 0.0;     // the sharp photograph with the same noise: what removing the blur alone can gain
    double flatNoise = std::nan("");   // flat-area noise against the input's; NaN without flat areas
};

BlurRecovery blurRecovery(Engine &engine, const cv::Mat &clean, const cv::Mat &reference,
                          const std::vector<cv::Rect> &referenceFlat, const QString &name)
{
    cv::Mat blurred;
    cv::GaussianBlur(clean, blurred, cv::Size(), 1.4);
    const cv::Mat input = cameraPipeline(blurred, kBlurNoise, 2);
    const QVariantMap sharpenForced{{"Sharpen", forcedEntry(engine, "Sharpen", "Sharpen Standard")}};
    const cv::Mat out = engine.process(engine.imageMap(input, name), sharpenForced);
    const double before = cv::PSNR(input, reference);
    BlurRecovery r;
    r.gain = cv::PSNR(out, reference) - before;
    r.ceiling = cv::PSNR(cameraPipeline(clean, kBlurNoise, 2), reference) - before;
    if (referenceFlat.size() >= kMinFlatBlocks)
        r.flatNoise = noiseAgainst(out, reference, referenceFlat) / noiseAgainst(input, reference, referenceFlat);
    return r;
}

// Per-photo values of one figure, for its median and worst photo.
struct Figure {
    const char *name;
    bool higherIsWorse;
    double goalMedian;   // NaN: none
    std::vector<std::pair<double, QString>> values;
};

bool sharpenFigures(Engine &engine, const QStringList &paths)
{
    const double none = std::nan("");
    Figure overshoot{"sharpen overshoot %", true, 2.0, {}};
    Figure therapeeOvershoot{"rawtherapee usm overshoot %", true, none, {}};
    Figure gain{"blur 1.4 sharpen PSNR gain", false, none, {}};
    Figure flatNoiseRatio{"blur 1.4 sharpen flat noise x", true, none, {}};
    Figure afterDenoise{"camera flat dn+sharpen - dn dB", false, none, {}};
    bool allMet = true;
    for (const QString &path : paths) {
        const cv::Mat photo = readRgb(path);
        if (photo.empty()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return false;
        }
        const cv::Mat clean = middle(photo, 1280, 960);
        const QString name = path.right(34);
        const QByteArray label = name.toUtf8();
        auto info = [&](const char *measure, double value) {
            std::printf("%-34s %-30s %10.2f\n", label.constData(), measure, value);
        };
        auto row = [&](Figure *figure, const char *measure, double ours, double reference, bool met) {
            allMet = allMet && met;
            if (figure)
                figure->values.emplace_back(ours, name);
            std::printf("%-34s %-30s %10.2f %10.2f %10s\n", label.constData(), measure, ours, reference, met ? "met" : "MISSED");
            std::fflush(stdout);
        };

        const QVariantMap sharpenForced{{"Sharpen", forcedEntry(engine, "Sharpen", "Sharpen Standard")}};
        const QVariantMap denoiseForced{{"Denoise", forcedEntry(engine, "Denoise", "Low Light")}};
        QVariantMap bothForced = denoiseForced;
        bothForced.insert(sharpenForced);

        {
            const cv::Mat out = engine.process(engine.imageMap(clean, name), sharpenForced);
            const double ours = overshootPercent(clean, out);
            const cv::Mat rt = throughRawTherapee(clean, kRawTherapeeSharpen);
            const double theirs = rt.size() == clean.size() ? overshootPercent(clean, rt) : none;
            if (!std::isnan(theirs))
                therapeeOvershoot.values.emplace_back(theirs, name);
            row(&overshoot, "sharpen overshoot %", ours, theirs, ours <= 4.0);
        }

        const cv::Mat reference = cameraPipeline(clean, 0.0, 1);
        const std::vector<cv::Rect> referenceFlat = flattest(reference, blocksByStructure(reference));
        {
            const BlurRecovery r = blurRecovery(engine, clean, reference, referenceFlat, name);
            info("blur 1.4 sharp photo gain", r.ceiling);
            row(&gain, "blur 1.4 sharpen PSNR gain", r.gain, 1.0, r.gain >= 1.0);
            if (!std::isnan(r.flatNoise))
                row(&flatNoiseRatio, "blur 1.4 sharpen flat noise x", r.flatNoise, 1.1, r.flatNoise <= 1.1);
        }
        {
            const cv::Mat noisy = cameraPipeline(clean, kCameraNoise, 1);
            const cv::Mat denoised = engine.process(engine.imageMap(noisy, name), denoiseForced);
            const cv::Mat both = engine.process(engine.imageMap(noisy, name), bothForced);
            info("camera dn+sharpen - dn dB", cv::PSNR(both, reference) - cv::PSNR(denoised, reference));
            if (referenceFlat.size() >= kMinFlatBlocks) {
                const double loss = flatPsnr(both, reference, referenceFlat) - flatPsnr(denoised, reference, referenceFlat);
                row(&afterDenoise, "camera flat dn+sharpen - dn dB", loss, -1.0, loss >= -1.0);
            }
        }
        for (const auto &[measure, blurred] : {std::pair{"autopilot sharpens motion 15", motionBlurred(clean, 15)},
                                               std::pair{"autopilot sharpens defocus 6", defocused(clean, 6)}}) {
            const QVariantMap settings = engine.autoPilot(engine.imageMap(blurred, name));
            const bool on = settings["Sharpen"].toMap()["enabled"].toBool();
            row(nullptr, measure, on ? 1.0 : 0.0, 0.0, !on);
        }
        {
            cv::Mat blurred;
            cv::GaussianBlur(clean, blurred, cv::Size(), 1.4);
            for (const auto &[measure, image] : {std::pair{"autopilot sharpens blur 1.4", blurred},
                                                 std::pair{"autopilot sharpens as it is", clean}}) {
                const QVariantMap settings = engine.autoPilot(engine.imageMap(image, name));
                info(measure, settings["Sharpen"].toMap()["enabled"].toBool() ? 1.0 : 0.0);
            }
        }
    }

    std::printf("\n%-34s %10s %10s  %s\n", "figure", "median", "worst", "worst photo");
    for (Figure *f : {&overshoot, &therapeeOvershoot, &gain, &flatNoiseRatio, &afterDenoise}) {
        if (f->values.empty())
            continue;
        std::vector<std::pair<double, QString>> v = f->values;
        std::sort(v.begin(), v.end());
        const double median = v.size() % 2 ? v[v.size() / 2].first : (v[v.size() / 2 - 1].first + v[v.size() / 2].first) / 2.0;
        const auto &worst = f->higherIsWorse ? v.back() : v.front();
        const bool met = std::isnan(f->goalMedian) || median <= f->goalMedian;
        allMet = allMet && met;
        std::printf("%-34s %10.2f %10.2f  %s%s\n", f->name, median, worst.first, qPrintable(worst.second),
                    met ? "" : "  (median goal MISSED)");
    }
    std::printf("%s\n", allMet ? "all sharpening goals met" : "some sharpening goals missed");
    return true;
}
// ---- Photo-set study: the noise estimate and denoising over many photographs -------------------

// A photograph scaled so its long side is at most 768 pixels (downscaling also removes most of
// its own noise), cropped to whole 16-pixel blocks.
cv::Mat studyPhoto(const cv::Mat &rgb8)
{
    const double scale = std::min(1.0, 768.0 / std::max(rgb8.cols, rgb8.rows));
    cv::Mat small = rgb8;
    if (scale < 1.0)
        cv::resize(rgb8, small, cv::Size(), scale, scale, cv::INTER_AREA);
    return small(cv::Rect(0, 0, small.cols / 16 * 16, small.rows / 16 * 16)).clone();
}

// Noise per channel of `noisy` against `reference`, 8-bit units.
double trueNoise(const cv::Mat &noisy, const cv::Mat &reference)
{
    cv::Mat a, b;
    noisy.convertTo(a, CV_32F);
    reference.convertTo(b, CV_32F);
    const double n = cv::norm(a, b, cv::NORM_L2);
    return n / std::sqrt(double(noisy.total() * 3));
}

// The estimate's noise per channel over the pixels of `rgb8`: its luma and chroma levels at each
// pixel's brightness, as a root mean square.
double estimatedNoise(const filterworks::NoiseProfile &profile, const cv::Mat &rgb8)
{
    using filterworks::NoiseProfile;
    std::array<double, 256> variance;
    for (int b = 0; b < 256; ++b) {
        const double l = profile.level(NoiseProfile::Luma, b), c = profile.level(NoiseProfile::Chroma, b);
        variance[b] = (l * l + 2.0 * c * c) / 3.0;
    }
    double sum = 0.0;
    for (int y = 0; y < rgb8.rows; ++y) {
        const cv::Vec3b *p = rgb8.ptr<cv::Vec3b>(y);
        for (int x = 0; x < rgb8.cols; ++x)
            sum += variance[(p[x][0] + p[x][1] + p[x][2]) / 3];
    }
    return std::sqrt(sum / double(rgb8.total()));
}

struct StudyCase {
    const char *name;
    bool camera;
    double level;
};
const StudyCase kStudyCases[] = {{"white 5", false, 5.0},  {"white 15", false, 15.0}, {"white 25", false, 25.0},
                                 {"camera 3", true, 3.0},  {"camera 6", true, 6.0},   {"camera 10", true, 10.0}};

// One figure over the photographs: median and the worst with its photograph.
struct StudyFigure {
    std::vector<std::pair<double, std::string>> values;
    void add(double v, const std::string &photo) { values.emplace_back(v, photo); }
    // `lowIsBad`: the worst is the lowest value, else the highest.
    void print(const char *split, const std::string &name, bool lowIsBad, const char *goal) const
    {
        if (values.empty())
            return;
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto &worst = lowIsBad ? sorted.front() : sorted.back();
        std::printf("%-7s %-34s median %8.2f  worst %8.2f %-22s %s\n", split, name.c_str(), sorted[sorted.size() / 2].first,
                    worst.first, worst.second.c_str(), goal);
    }
};

void saveImage(const QString &dir, const std::string &name, const cv::Mat &rgb8)
{
    if (dir.isEmpty() || rgb8.empty())
        return;
    cv::Mat bgr;
    cv::cvtColor(rgb8, bgr, cv::COLOR_RGB2BGR);
    cv::imwrite(QDir(dir).filePath(QString::fromStdString(name) + ".png").toStdString(), bgr);
}

// Per photograph and noise: the true and the estimated level, PSNR of the noisy input, forced
// Denoise, Autopilot's choice and rawtherapee-cli; the clean photograph's estimate; sky chroma
// blotchiness at camera noise 6. Then the median and worst of each figure.
void runStudy(Engine &engine, const char *split, const QStringList &paths, const QString &saveDir, bool estimatesOnly)
{
    std::map<std::string, StudyFigure> figures;
    std::printf("%-7s %-22s %-10s %6s %6s %6s %7s %7s %7s %7s\n", "split", "photo", "noise", "true", "est", "ratio",
                "input", "forced", "auto", "rt");
    for (const QString &path : paths) {
        const cv::Mat photo = readRgb(path);
        if (photo.empty()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            continue;
        }
        const std::string name = QFileInfo(path).completeBaseName().toStdString();
        const cv::Mat clean = studyPhoto(photo);
        const double cleanEstimate = estimatedNoise(filterworks::measure(clean).noise, clean);
        std::printf("%-7s %-22s %-10s %6s %6.2f\n", split, name.c_str(), "clean", "", cleanEstimate);
        figures["estimate on clean photo"].add(cleanEstimate, name);
        const QVariantMap denoiseForced{{"Denoise", forcedEntry(engine, "Denoise", "Low Light")}};
        for (const StudyCase &c : kStudyCases) {
            const cv::Mat reference = c.camera ? cameraPipeline(clean, 0.0, 1) : clean;
            const cv::Mat noisy = c.camera ? cameraPipeline(clean, c.level, 1) : withNoise(clean, c.level);
            const double level = trueNoise(noisy, reference);
            const double estimate = estimatedNoise(filterworks::measure(noisy).noise, noisy);
            figures["estimate / true (" + std::string(c.name) + ")"].add(estimate / level, name);
            if (estimatesOnly) {
                std::printf("%-7s %-22s %-10s %6.2f %6.2f %6.2f\n", split, name.c_str(), c.name, level, estimate, estimate / level);
                continue;
            }
            const QVariantMap map = engine.imageMap(noisy, QString::fromStdString(name));
            const cv::Mat forced = engine.process(map, denoiseForced);
            const cv::Mat automatic = engine.process(map, engine.autoPilot(map));
            const cv::Mat rt = throughRawTherapee(noisy, kRawTherapeeDenoise);
            const double input = cv::PSNR(noisy, reference), forcedPsnr = cv::PSNR(forced, reference);
            const double autoPsnr = cv::PSNR(automatic, reference);
            const double rtPsnr = rt.size() == noisy.size() ? cv::PSNR(rt, reference) : 0.0;
            std::printf("%-7s %-22s %-10s %6.2f %6.2f %6.2f %7.2f %7.2f %7.2f %7.2f\n", split, name.c_str(), c.name, level,
                        estimate, estimate / level, input, forcedPsnr, autoPsnr, rtPsnr);
            std::fflush(stdout);
            const std::string tag = std::string(" (") + c.name + ")";
            figures["forced gain dB" + tag].add(forcedPsnr - input, name);
            figures["autopilot gain dB" + tag].add(autoPsnr - input, name);
            if (rtPsnr > 0.0) {
                figures["forced over rawtherapee dB" + tag].add(forcedPsnr - rtPsnr, name);
                if (rtPsnr - input >= 0.5)
                    figures["autopilot gain where rt >= 0.5" + tag].add(autoPsnr - input, name);
            }
            const std::vector<cv::Rect> flat = flattest(reference, blocksByStructure(reference));
            if (c.camera && c.level == 6.0 && flat.size() >= kMinFlatBlocks && rtPsnr > 0.0) {
                const double ours = chromaBlotchiness(forced, reference, flat), theirs = chromaBlotchiness(rt, reference, flat);
                std::printf("%-7s %-22s %-10s blotchiness noisy %.3f forced %.3f auto %.3f rt %.3f\n", split, name.c_str(),
                            c.name, chromaBlotchiness(noisy, reference, flat), ours,
                            chromaBlotchiness(automatic, reference, flat), theirs);
                figures["blotchiness over rawtherapee"].add(ours - theirs, name);
            }
            const std::string stem = name + "-" + (c.camera ? "camera" : "white") + std::to_string(int(c.level));
            saveImage(saveDir, stem + "-reference", reference);
            saveImage(saveDir, stem + "-noisy", noisy);
            saveImage(saveDir, stem + "-forced", forced);
            saveImage(saveDir, stem + "-auto", automatic);
            saveImage(saveDir, stem + "-rt", rt);
        }
    }
    std::printf("\n");
    for (const auto &[name, figure] : figures) {
        const bool ratio = name.rfind("estimate / true", 0) == 0;
        if (ratio) {
            // Both ways off count: the worst is the farthest from 1.
            StudyFigure low = figure, high = figure;
            low.print(split, name + " low", true, "goal >= 0.75");
            high.print(split, name + " high", false, "goal <= 1.33");
        } else if (name == "estimate on clean photo") {
            figure.print(split, name, false, "goal <= 1");
        } else if (name == "blotchiness over rawtherapee") {
            figure.print(split, name, false, "goal <= 0");
        } else {
            figure.print(split, name, true, name.rfind("forced over", 0) == 0 ? "goal >= 0, median >= 1" : "goal >= 0");
        }
    }
    std::fflush(stdout);
}

} // namespace

// Per photograph and camera-like noise: PSNR of the noisy input and of forced Denoise with the
// photo's own estimate scaled to 1, 2 and 3 times the true level, as a too high reading of
// texture would make it.
void runScaledLevels(const Engine &engine, const char *split, const QStringList &paths)
{
    const QVariantMap controls{{"Denoise", forcedEntry(engine, "Denoise", "Low Light")}};
    const filterworks::ProcessPlan plan = filterworks::planFromControls(controls, {});
    std::printf("%-7s %-22s %-10s %7s %7s %7s %7s\n", "split", "photo", "noise", "input", "1x", "2x", "3x");
    for (const QString &path : paths) {
        const cv::Mat photo = readRgb(path);
        if (photo.empty())
            continue;
        const std::string name = QFileInfo(path).completeBaseName().toStdString();
        const cv::Mat clean = studyPhoto(photo);
        for (const StudyCase &c : kStudyCases) {
            if (!c.camera)
                continue;
            const cv::Mat reference = cameraPipeline(clean, 0.0, 1), noisy = cameraPipeline(clean, c.level, 1);
            const filterworks::NoiseProfile estimate = filterworks::measure(noisy).noise;
            const double read = estimatedNoise(estimate, noisy), level = trueNoise(noisy, reference);
            std::printf("%-7s %-22s %-10s %7.2f", split, name.c_str(), c.name, cv::PSNR(noisy, reference));
            for (double times : {1.0, 2.0, 3.0}) {
                const double factor = read > 0.0 ? times * level / read : 0.0;
                const filterworks::NoiseProfile profile =
                    read > 0.0 ? estimate.scaled(factor, factor) : filterworks::NoiseProfile::white(times * level);
                const cv::Mat out = filterworks::runPlan(plan, noisy, 1.0, profile, {}, CV_8U);
                std::printf(" %7.2f", cv::PSNR(out, reference));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("varnel.filterworks.info=false"));
    Engine engine;
    if (argc > 1 && QByteArray(argv[1]) == "--sharpen") {
        QStringList paths;
        for (int i = 2; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        return sharpenFigures(engine, paths) ? 0 : 1;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--scaled-levels") {
        QStringList paths;
        for (int i = 3; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        runScaledLevels(engine, argv[2], paths);
        return 0;
    }
    // --study <split> [--save <folder>] <photo>...: the photo-set figures alone.
    if (argc > 2 && QByteArray(argv[1]) == "--study") {
        QStringList paths;
        QString saveDir;
        bool estimatesOnly = false;
        for (int i = 3; i < argc; ++i) {
            if (QByteArray(argv[i]) == "--estimates-only")
                estimatesOnly = true;
            else if (QByteArray(argv[i]) == "--save" && i + 1 < argc)
                saveDir = QString::fromLocal8Bit(argv[++i]);
            else
                paths << QString::fromLocal8Bit(argv[i]);
        }
        runStudy(engine, argv[2], paths, saveDir, estimatesOnly);
        return 0;
    }
    bool allMet = true;
    std::printf("%-18s %-30s %10s %10s %10s\n", "photo", "measure", "ours", "reference", "goal");
    bool real = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--real") {
            real = true;
            continue;
        }
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QString name = QFileInfo(path).fileName();
        const cv::Mat clean = readRgb(path);
        if (clean.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray label = name.toUtf8();
        auto row = [&](const char *measure, double ours, double reference, bool met) {
            allMet = allMet && met;
            std::printf("%-18s %-30s %10.2f %10.2f %10s\n", label.constData(), measure, ours, reference, met ? "met" : "MISSED");
            std::fflush(stdout);
        };
        auto info = [&](const char *measure, double value) {
            std::printf("%-18s %-30s %10.2f %10s %10s\n", label.constData(), measure, value, "", "");
            std::fflush(stdout);
        };

        const QVariantMap denoiseForced{{"Denoise", forcedEntry(engine, "Denoise", "Low Light")}};
        const QVariantMap sharpenForced{{"Sharpen", forcedEntry(engine, "Sharpen", "Sharpen Standard")}};
        QVariantMap bothForced = denoiseForced;
        bothForced.insert(sharpenForced);

        if (real) {
            const double iso = isoOf(path);
            const std::vector<cv::Rect> ordered = blocksByStructure(clean);
            const std::vector<cv::Rect> flat = flattest(clean, ordered), busy = busiest(ordered);
            const double noiseBefore = flatNoise(clean, flat);
            const QVariantMap map = engine.imageMap(clean, name, iso);
            const cv::Mat automatic = engine.process(map, engine.autoPilot(map));
            const double lowered = 1.0 - flatNoise(automatic, flat) / noiseBefore;
            const double kept = 100.0 * detailIn(automatic, busy) / detailIn(clean, busy);
            const QByteArray label = QString("ISO %1 flat noise lowered").arg(iso).toUtf8();
            row(label.constData(), lowered, 0.25, lowered >= 0.25);
            row("busiest detail kept %", kept, 85.0, kept >= 85.0);
            const cv::Mat both = engine.process(engine.imageMap(clean, name, iso), bothForced);
            const double ratio = flatNoise(both, flat) / noiseBefore;
            row("flat noise dn+sharpen x", ratio, 0.8, ratio <= 0.8);
            const cv::Mat sharpened = engine.process(engine.imageMap(clean, name, iso), sharpenForced);
            const double sharpRatio = flatNoise(sharpened, flat) / noiseBefore;
            row("flat noise sharpen x", sharpRatio, 1.25, sharpRatio <= 1.25);
            continue;
        }

        for (double sigma : {10.0, 20.0}) {
            const cv::Mat noisy = withNoise(clean, sigma);
            const QVariantMap map = engine.imageMap(noisy, name);
            const QVariantMap settings = engine.autoPilot(map);
            const double nlm = bestNonLocalMeans(noisy, clean, sigma);
            const double automatic = cv::PSNR(engine.process(map, settings), clean);
            const QVariantMap forced{{"Denoise", forcedEntry(engine, "Denoise", "Low Light")}};
            const double manual = cv::PSNR(engine.process(engine.imageMap(noisy, name), forced), clean);
            const QByteArray a = QString("PSNR sigma %1 automatic").arg(sigma).toUtf8();
            const QByteArray f = QString("PSNR sigma %1 forced denoise").arg(sigma).toUtf8();
            row(a.constData(), automatic, nlm, automatic >= nlm);
            row(f.constData(), manual, nlm, manual >= nlm);
        }

        {
            const QVariantMap map = engine.imageMap(clean, name);
            const cv::Mat out = engine.process(map, engine.autoPilot(map));
            const double kept = 100.0 * laplacianVariance(out) / laplacianVariance(clean);
            row("Laplacian variance kept %", kept, 85.0, kept >= 85.0);
        }

        for (int scale : {2, 4}) {
            const cv::Rect crop(0, 0, clean.cols / scale * scale, clean.rows / scale * scale);
            const cv::Mat target = clean(crop);
            cv::Mat small, lanczos;
            cv::resize(target, small, target.size() / scale, 0, 0, cv::INTER_AREA);
            cv::resize(small, lanczos, target.size(), 0, 0, cv::INTER_LANCZOS4);
            const QVariantMap map = engine.imageMap(small, name);
            const QVariantMap controls = only(engine.autoPilot(map), "Enhance", {{"mode", "scale"}, {"scale", QString::number(scale)}});
            const cv::Mat ours = engine.process(map, controls);
            const double psnr = ours.size() == target.size() ? cv::PSNR(ours, target) : 0.0;
            const double reference = cv::PSNR(lanczos, target);
            const QByteArray m = QString("PSNR %1x round trip").arg(scale).toUtf8();
            row(m.constData(), psnr, reference, psnr >= reference);
        }


        const cv::Mat reference = cameraPipeline(clean, 0.0, 1);
        const std::vector<cv::Rect> referenceFlat = flattest(reference, blocksByStructure(reference));
        const bool hasFlat = referenceFlat.size() >= kMinFlatBlocks;
        {
            const cv::Mat noisy = cameraPipeline(clean, kCameraNoise, 1);
            const double input = cv::PSNR(noisy, reference);
            const QVariantMap map = engine.imageMap(noisy, name);
            const double automatic = cv::PSNR(engine.process(map, engine.autoPilot(map)), reference);
            const double forced = cv::PSNR(engine.process(engine.imageMap(noisy, name), denoiseForced), reference);
            const cv::Mat rt = throughRawTherapee(noisy, kRawTherapeeDenoise);
            const double therapee = rt.size() == noisy.size() ? cv::PSNR(rt, reference) : 0.0;
            info("camera PSNR noisy input", input);
            if (therapee > 0.0) {
                info("camera PSNR rawtherapee", therapee);
                const cv::Mat neutral = throughRawTherapee(noisy, kRawTherapeeNeutral);
                if (neutral.size() == noisy.size())
                    info("rawtherapee neutral vs input", cv::PSNR(neutral, noisy));
            }
            row("camera PSNR automatic", automatic, input + 1.0, automatic >= input + 1.0);
            row("camera PSNR forced denoise", forced, std::max(input + 1.5, therapee), forced >= std::max(input + 1.5, therapee));
            if (hasFlat) {
                const cv::Mat sharpened = engine.process(engine.imageMap(noisy, name), bothForced);
                const double ratio = noiseAgainst(sharpened, reference, referenceFlat) / noiseAgainst(noisy, reference, referenceFlat);
                row("camera flat noise dn+sharpen x", ratio, 0.8, ratio <= 0.8);
            }
        }
        {
            const BlurRecovery r = blurRecovery(engine, clean, reference, referenceFlat, name);
            row("blur 1.4 sharpen PSNR gain", r.gain, 1.0, r.gain >= 1.0);
            if (hasFlat)
                row("blur 1.4 sharpen flat noise x", r.flatNoise, 1.1, r.flatNoise <= 1.1);
        }

    }
    std::printf("%s\n", allMet ? "all quality goals met" : "some quality goals missed");
    return 0;
}
