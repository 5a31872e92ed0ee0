#include "processplan.h"

#include "bands.h"
#include "dctdenoise.h"
#include "deconvolution.h"
#include "filters.h"
#include "logging.h"

#include <pixkit/categorynames.h>
#include <pixkit/switchtext.h>

#include <opencv2/imgproc.hpp>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace filterworks {

namespace {

constexpr int kMaxSide = 32000;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 6.0;
constexpr double kSideTolerance = 1e-10;

double readNumber(const QVariant &value, double fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    bool ok = false;
    const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

bool readBool(const QVariant &value, bool fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    return SwitchText::read(value).value_or(fallback);
}

std::optional<std::vector<int>> readIndices(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QVariantList list;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        for (const QString &part : text.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts))
            list << part;
    } else {
        list = value.toList();
    }
    std::vector<int> out;
    for (const QVariant &v : list) {
        bool ok = false;
        const int i = v.toString().toInt(&ok);
        if (ok && i >= 0)
            out.push_back(i);
    }
    return out;
}

// The strengths of a denoising entry. With `strongKeys` each is read from its "_strong" key, or
// from the plain key while the "_strong" one is missing, as the panel shows it.
ProcessPlan::Denoise readDenoise(const QVariantMap &entry, bool strongModel, bool strongKeys)
{
    ProcessPlan::Denoise d;
    d.enabled = readBool(entry.value(QStringLiteral("enabled")), false);
    const QVariantMap params = entry.value(QStringLiteral("params")).toMap();
    d.strong = strongModel;
    const auto param = [&](const QString &key) {
        const QString strongKey = key + QStringLiteral("_strong");
        return strongKeys && params.contains(strongKey) ? params.value(strongKey) : params.value(key);
    };
    d.strength = readUnit(param(QStringLiteral("param1")), 0.5);
    d.detail = readUnit(param(QStringLiteral("param2")), 0.5);
    return d;
}

// Strength 0.5 removes the measured noise, 1 treats the image as twice as noisy; chroma noise,
// the blotches a photographer sees first, is removed `chromaFactor` times as hard. The noise
// assumed is at least `minLevel`.
constexpr double kMinLevel = 1.5;   // a user's denoising at any strength above 0 acts
constexpr double kChromaFactor = 1.5;
constexpr double kStrongChromaFactor = 2.0;

void addDenoise(std::vector<BandStep> &steps, const ProcessPlan::Denoise &d, const NoiseProfile &measured,
                double minLevel, double chromaFactor)
{
    const double factor = 2.0 * d.strength;
    if (!d.enabled || factor <= 0.0 || (minLevel <= 0.0 && measured.isZero()))
        return;
    const NoiseProfile noise = measured.atLeast(minLevel, minLevel)
                                   .scaled(factor, factor * chromaFactor);
    const double detail = d.detail;
    // The band's rows go once the denoiser has its planes; a failed band reads them again.
    steps.push_back({kDctDenoiseMargin, [noise, detail](cv::Mat rgb, const BandInput &input) {
                         cv::Mat out = denoise(std::move(rgb), noise, detail);
                         if (out.empty())
                             return input.read(cv::Range(0, input.rows()));
                         return out;
                     }});
}

// Sharpening's gate: the measured luma noise (8-bit units), also after denoising, whose leftovers
// are coarser and reach the gate's scales as much, plus a floor that follows clarity.
constexpr double kGateFloor = 1.0;
// Sharpening keeps each pixel's grey within this margin of its neighbourhood's range in the input.
// A blur flattens fine texture below its sharp range, so bringing it back needs some room past the
// input's; at strong edges more than 8 levels past it shows as a halo. Chosen on the tune half of
// scripts/measure-engine's photo set.
constexpr int kOvershootRadius = 2;
constexpr double kOvershootMargin = 7.0 / 255.0;
// The gate takes the noise as twice the level measured: camera noise, spread over
// neighbouring pixels by demosaicing and compression, puts about that into the band it weighs
// structure in, and a reading too low would let grain through.
constexpr double kDeblurNoiseSpread = 2.0;
// After denoising, what noise is left is coarser still and lies where the denoiser took it for
// structure: the gate counts it as this many times the level measured before (and at least the
// level the denoiser worked at, which a reading too low raises).
constexpr double kResidualNoiseWeight = 4.0;

void addSharpen(std::vector<BandStep> &steps, double sigma, double amount)
{
    if (amount <= 0.0)
        return;
    steps.push_back({unsharpMargin(sigma), [=](const cv::Mat &rgb, const BandInput &) {
                         return unsharpMask(rgb, sigma, amount, {}, true);
                     }});
}

// Runs `steps` band by band; no steps hand back the input as RGB of `depth`.
cv::Mat runSteps(const cv::Mat &input, const std::vector<BandStep> &steps, int depth)
{
    if (steps.empty()) {
        if (input.channels() == 3 && input.depth() == depth)
            return input;
        return fromFloatRgb(input.type() == CV_32FC3 ? input : toFloatRgb(input), depth);
    }
    return processInBands(input, steps, kDctDenoiseRowAlignment, depth);
}

// `base` with `steps` applied where `weight` (CV_8UC1 of its size, 255 = fully) says, as RGB of `depth`.
cv::Mat appliedWhere(const cv::Mat &base, const std::vector<BandStep> &steps, const cv::Mat &weight, int depth)
{
    const cv::Mat from = toFloatRgb(base);
    cv::Mat change = runSteps(base, steps, CV_32F) - from;
    cv::Mat weight3;
    weight.convertTo(weight3, CV_32F, 1.0 / 255.0);
    cv::cvtColor(weight3, weight3, cv::COLOR_GRAY2RGB);
    return fromFloatRgb(from + change.mul(weight3), depth);
}

} // namespace

bool ProcessPlan::anyEnabled() const
{
    return raw.enabled || denoise.enabled || sharpen.enabled || enhance.enabled || faces.enabled;
}

double readUnit(const QVariant &value, double fallback)
{
    double v = readNumber(value, fallback);
    if (v > 1.0)
        v /= 100.0;
    return std::clamp(v, 0.0, 1.0);
}

ProcessPlan planFromControls(const QVariantMap &controls, const QSize &imageSize)
{
    ProcessPlan plan;

    const QVariantMap raw = controls.value(CategoryNames::kRaw).toMap();
    const QString rawModel = raw.value(QStringLiteral("model")).toString();
    const bool rawStrong = rawModel == QLatin1String("RAW Strong");
    plan.raw = readDenoise(raw, rawStrong, rawStrong);

    // Denoise's models share one pair of strengths; "_strong" keys a RAW setting brought along are not read.
    const QVariantMap denoise = controls.value(CategoryNames::kDenoise).toMap();
    plan.denoise = readDenoise(denoise, denoise.value(QStringLiteral("model")).toString() == QLatin1String("Severe Noise"), false);

    const QVariantMap sharpen = controls.value(CategoryNames::kSharpen).toMap();
    plan.sharpen.enabled = readBool(sharpen.value(QStringLiteral("enabled")), false);
    {
        const QVariantMap p = sharpen.value(QStringLiteral("params")).toMap();
        if (sharpen.value(QStringLiteral("model")).toString() == QLatin1String("Sharpen Motionblur")) {
            plan.sharpen.motionAmount = readUnit(p.value(QStringLiteral("param2")), 0.5);
            plan.sharpen.clarity = readUnit(p.value(QStringLiteral("param1")), 0.3);
        } else {
            plan.sharpen.lensAmount = readUnit(p.value(QStringLiteral("lensblur")), 0.5);
            plan.sharpen.motionAmount = readUnit(p.value(QStringLiteral("motionblur")), 0.0);
            plan.sharpen.clarity = readUnit(p.value(QStringLiteral("noise")), 0.3);
        }
        plan.sharpen.subjectOnly = readBool(p.value(QStringLiteral("mask")), false);
    }

    const QVariantMap enhance = controls.value(CategoryNames::kEnhance).toMap();
    plan.enhance.enabled = readBool(enhance.value(QStringLiteral("enabled")), false);
    {
        const QVariantMap p = enhance.value(QStringLiteral("params")).toMap();
        const QString model = enhance.value(QStringLiteral("model")).toString();
        plan.enhance.suppressNoise = readUnit(p.value(QStringLiteral("param1")), 0.3);
        plan.enhance.removeBlur = readUnit(p.value(QStringLiteral("param2")), 0.3);
        plan.enhance.fixCompression = (model == QLatin1String("CGI") || model == QLatin1String("Low Resolution"))
                                          ? 0.0
                                          : readUnit(p.value(QStringLiteral("param3")), 0.3);
        const QString mode = p.value(QStringLiteral("mode")).toString();
        const auto fixedSide = [](double side) { return side >= 1.0 && side <= kMaxSide ? int(side) : 0; };
        double scale = readNumber(p.value(QStringLiteral("scale")), 1.0);
        if (mode == QLatin1String("width") && imageSize.width() > 0) {
            const double width = readNumber(p.value(QStringLiteral("width")), imageSize.width());
            scale = width / imageSize.width();
            plan.enhance.fixedWidth = fixedSide(width);
        } else if (mode == QLatin1String("height") && imageSize.height() > 0) {
            const double height = readNumber(p.value(QStringLiteral("height")), imageSize.height());
            scale = height / imageSize.height();
            plan.enhance.fixedHeight = fixedSide(height);
        }
        plan.enhance.scale = scale;
        plan.enhance.imageSize = imageSize;
    }

    const QVariantMap faces = controls.value(CategoryNames::kFaceRecovery).toMap();
    plan.faces.enabled = readBool(faces.value(QStringLiteral("enabled")), false);
    {
        const QVariantMap p = faces.value(QStringLiteral("params")).toMap();
        plan.faces.strength = readUnit(p.value(QStringLiteral("param1")), 0.8);
        plan.faces.selected = readIndices(p.value(QStringLiteral("selectedFaces")));
    }
    return plan;
}

std::pair<double, double> scaleRange(const QSize &imageSize)
{
    const int longSide = std::max(imageSize.width(), imageSize.height());
    const double highest = longSide > 0 ? std::min(kMaxScale, double(kMaxSide) / longSide) : kMaxScale;
    return {kMinScale, std::max(kMinScale, highest)};
}

double outputScale(const ProcessPlan &plan, const QSize &imageSize)
{
    if (!plan.enhance.enabled)
        return 1.0;
    const auto [lowest, highest] = scaleRange(imageSize);
    return std::clamp(plan.enhance.scale, lowest, highest);
}

int scaledSide(int side, double scale)
{
    // The product of a side and a scale derived from a whole number of pixels (64 / 49 x 49) or
    // typed (4.35 x 100) can land just below that whole number; the nudge, far smaller than any
    // fraction a side of up to 32000 pixels gives, lifts it back.
    return std::max(1, int(std::trunc(side * scale * (1.0 + kSideTolerance))));
}

cv::Size outputSize(const ProcessPlan &plan, const cv::Size &region, double scale)
{
    cv::Size size(scaledSide(region.width, scale), scaledSide(region.height, scale));
    const ProcessPlan::Enhance &e = plan.enhance;
    if (scale == e.scale && QSize(region.width, region.height) == e.imageSize) {
        if (e.fixedWidth > 0)
            size.width = e.fixedWidth;
        if (e.fixedHeight > 0)
            size.height = e.fixedHeight;
    }
    return size;
}

cv::Mat runPlan(const ProcessPlan &plan, const cv::Mat &region, double scale, const NoiseProfile &noise,
                const std::vector<cv::Rect> &faces, int depth, const cv::Mat &subject, cv::Mat *alpha)
{
    const bool resizing = plan.enhance.enabled && std::abs(scale - 1.0) > 1e-6;

    const bool denoised = plan.raw.enabled || plan.denoise.enabled;
    // Steps at the input's size.
    std::vector<BandStep> before;
    for (const ProcessPlan::Denoise *d : {&plan.raw, &plan.denoise})
        addDenoise(before, *d, noise, kMinLevel, d->strong ? kStrongChromaFactor : kChromaFactor);
    if (plan.enhance.enabled) {
        // Noise and compression artefacts are easier to remove before they are enlarged.
        // Noise already removed by a denoise step is not removed twice.
        ProcessPlan::Denoise cleanUp;
        cleanUp.enabled = true;
        cleanUp.strength = std::max(denoised ? 0.0 : plan.enhance.suppressNoise, plan.enhance.fixCompression);
        cleanUp.detail = 0.0;
        // A light clean-up: white noise only; noise spread over neighbouring pixels is Remove
        // Noise's work, and small photographs' texture reads like it.
        addDenoise(before, cleanUp, noise.hasSpread ? NoiseProfile() : noise, 3.0 * plan.enhance.fixCompression, 1.0);
    }

    // Steps at the output's size; sharpening for the subject only runs apart, on their result.
    std::vector<BandStep> after;
    std::vector<BandStep> subjectSteps;
    if (plan.enhance.enabled) {
        const double sigma = upscaleSharpenSigma(scale);
        addSharpen(after, sigma, (scale > 1.0 ? kUpscaleSharpenAmount : 0.0) + plan.enhance.removeBlur);
    }
    if (plan.sharpen.enabled) {
        // Structure must stand clear of the noise; lower clarity asks for more contrast.
        const double measured = std::max(double(noise.grain), noise.peak(NoiseProfile::Luma));
        const double left = denoised ? kResidualNoiseWeight * std::max(measured, kMinLevel) : measured;
        const double floor = kGateFloor * (1.0 - plan.sharpen.clarity);
        const double lensSigma = plan.sharpen.lensAmount > 0.0 ? lensBlurSigma(plan.sharpen.lensAmount) : 0.0;
        const double noiseLevel = kDeblurNoiseSpread * (left + floor) / 255.0;
        const double amount = 1.2 * plan.sharpen.motionAmount;
        const int margin = deblurMargin(lensSigma) + (amount > 0.0 ? unsharpMargin(1.0) : 0) + kOvershootRadius;
        // Deconvolution and unsharp mask in one step, weighed by one gate on its input, so that
        // their edges are held to the range of the step's input.
        if (lensSigma > 0.0 || amount > 0.0) {
            (plan.sharpen.subjectOnly ? subjectSteps : after).push_back({margin, [=](const cv::Mat &rgb, const BandInput &) {
                                 cv::Mat out = rgb, weight;
                                 {
                                     SharpenGate gate = sharpenGate(rgb, noiseLevel, !denoised);
                                     weight = gate.weight;
                                     if (lensSigma > 0.0)
                                         out = deblur(rgb, lensSigma, std::move(gate), noiseLevel);
                                 }
                                 if (amount > 0.0)
                                     out = unsharpMask(out, 1.0, amount, weight);
                                 weight.release();
                                 limitOvershoot(rgb, out, kOvershootRadius, kOvershootMargin);
                                 return out;
                             }});
        }
    }

    cv::Mat out;
    if (resizing) {
        const cv::Mat prepared = before.empty() ? toFloatRgb(region) : runSteps(region, before, CV_32F);
        const cv::Size size = outputSize(plan, region.size(), scale);
        const cv::Mat resized = alpha && !alpha->empty() ? resample(prepared, size, *alpha) : resample(prepared, size);
        if (resized.empty())
            return {};
        out = runSteps(resized, after, depth);
    } else {
        before.insert(before.end(), after.begin(), after.end());
        out = runSteps(region, before, depth);
    }
    if (!subjectSteps.empty() && !subject.empty()) {
        cv::Mat weight;
        cv::resize(subject, weight, out.size(), 0, 0, cv::INTER_LINEAR);
        out = appliedWhere(out, subjectSteps, weight, depth);
    }

    if (plan.faces.enabled && !faces.empty()) {
        std::vector<cv::Rect> chosen;
        for (size_t i = 0; i < faces.size(); ++i) {
            const bool picked = !plan.faces.selected
                                || std::find(plan.faces.selected->begin(), plan.faces.selected->end(), int(i))
                                       != plan.faces.selected->end();
            if (picked) {
                const cv::Rect &f = faces[i];
                chosen.emplace_back(cvRound(f.x * scale), cvRound(f.y * scale), cvRound(f.width * scale),
                                    cvRound(f.height * scale));
            }
        }
        if (!chosen.empty()) {
            if (out.data == region.data)
                out = out.clone();
            recoverFaces(out, chosen, plan.faces.strength);
        }
    }
    return out;
}

} // namespace filterworks
