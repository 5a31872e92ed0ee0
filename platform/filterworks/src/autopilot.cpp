#include "autopilot.h"

#include <pixkit/categorynames.h>

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

const char *const kBlurNames[] = {"low", "medium", "high"};
// Width of strong edges (ImageStats::edgeWidth, pixels) and length of a motion blur
// (ImageStats::blurLength) from which Sharpen's deconvolution, made for Gaussian blurs of up to
// about 2 px, cannot undo the blur. Edge widths miss a motion blur across texture, whose slopes turn
// within the blur's length; the length counts only for a motion blur, since a repeating pattern
// (lines of text, a fabric) shows its half period as one whatever the focus.
constexpr double kUndoableEdgeWidth = 10.0;
constexpr int kUndoableBlurLength = 10;
// Fine detail (ImageStats::fineDetail) below which the picture is defocused beyond undoing: a 1-2 px
// blur of a photograph Sharpen helps leaves more than twice this, a defocus disc of 6 px radius less
// than this, also across texture whose edges stay narrow. Chosen on the tune half of
// scripts/measure-engine's photo set.
constexpr double kLeastFineDetail = 0.1;
// Visible noise (NoiseProfile::visible) from which Remove Noise is worth its while on most
// photographs: camera noise of 2 levels in mid-grey, which compression smooths in the lights, reads
// about 1.4 there, and clean photographs read at most about 1.2. Chosen on the tune half of
// scripts/measure-engine's photo set.
constexpr double kFaintNoise = 1.3;
// Fine detail (ImageStats::fineDetail) from which texture fills the frame (fur, foliage, gravel,
// a printed fabric): texture reads as noise of a few levels there and raises the estimate up to
// twice the noise, so only the visible noise of kVisibleNoise counts, and Remove Noise removes half
// of what was measured, with more of the original given back, at the gentler model's chroma
// strength. Photographs with noise read 0.5 or less without texture and 0.85 or more with it, on
// the tune half.
constexpr double kTextureFilled = 0.75;
// Share of flat blocks (ImageStats::flatShare) from which a frame full of fine detail still has
// large flat areas (a sky behind a sharp subject) or texture the noise drowns: there Remove Noise
// follows the measured noise as on any photograph. Texture-filled frames with camera noise read at
// most 0.49 on the tune half.
constexpr double kFlatFrame = 0.5;
// Share of the fine detail that the busiest tenth of blocks holds (ImageStats::busiestShare) below
// which detail spreads over the whole frame as texture does: a frame full of fine detail whose
// detail lies in a few places (a sharp subject, a path through foliage) is denoised as any other,
// and faint noise read on texture spread over a frame with few flat blocks (a patterned fabric) is
// removed with the gentler settings, the texture having raised its reading. The tune half's
// texture-filled frames read at most 0.39 at every noise, its photographs denoised for faint noise
// alone 0.49 to 0.64 (Wood, which gains from full denoising, 0.58 or more).
constexpr double kSpreadDetail = 0.45;
constexpr double kTextureStrength = 0.25;
constexpr double kTextureDetail = 0.5;

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QVariantMap categoryEntry(const QString &category, const QString &model, bool enabled, const QVariantMap &params)
{
    return {{QStringLiteral("category"), category},
            {QStringLiteral("model"), model},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("params"), params}};
}

std::vector<int> selectedFaces(const AutoPilotMeasurements &measured, const QString &detect)
{
    std::vector<int> selected;
    const std::vector<cv::Rect> &faces = measured.faces;
    const auto largest = std::max_element(faces.begin(), faces.end(),
                                          [](const cv::Rect &a, const cv::Rect &b) { return a.area() < b.area(); });
    for (size_t i = 0; i < faces.size(); ++i) {
        const bool pick = detect == QLatin1String("all")
                          || (detect == QLatin1String("subject") && faces.begin() + i == largest)
                          || (detect == QLatin1String("auto") && faces[i].height >= measured.size.height / 20);
        if (pick)
            selected.push_back(int(i));
    }
    return selected;
}

QVariantList toList(const std::vector<int> &indices)
{
    QVariantList list;
    for (int i : indices)
        list.append(i);
    return list;
}

} // namespace

AutoPilotChoice chooseAutoPilot(const AutoPilotMeasurements &measured, const AutoPilotPreferences &preferences)
{
    AutoPilotChoice c;
    const ImageStats &stats = measured.stats;
    const double visible = stats.noise.visible();
    c.noiseLevel = noiseLevel(visible, measured.iso);
    c.blurLevel = blurLevel(stats.blur);

    // Strength 0.5 removes the noise measured; the image's own numbers set the rest.
    const bool spreadTexture = stats.flatShare < kFlatFrame && stats.busiestShare < kSpreadDetail;
    const bool textureFilled = stats.fineDetail >= kTextureFilled && spreadTexture;
    // Weak camera noise may read below kFaintNoise in the lights, which compression smooths, and
    // still show in the shadows: from kVisibleNoise there it is removed whatever the lights read. On
    // the tune half, clean photographs that read no other noise read at most 2.1 in the shadows
    // (texture included), camera noise of 3 levels read below kFaintNoise elsewhere 4 or more.
    const bool faintNoise = visible >= kFaintNoise;
    const bool shadowNoise = stats.noise.shadowVisible() >= kVisibleNoise;
    const bool removesNoise = c.noiseLevel > 0 || (!textureFilled && faintNoise) || shadowNoise;
    // Faint noise read on texture spread over the frame may be the texture itself; noise the
    // shadows show is not.
    const bool faintOnTexture = c.noiseLevel == 0 && faintNoise && !shadowNoise && spreadTexture;
    c.denoise.enabled = !measured.raw && removesNoise;
    c.denoise.strong = c.noiseLevel >= 2 && !textureFilled;
    if (textureFilled || faintOnTexture) {
        c.denoise.strength = kTextureStrength;
        c.denoise.detail = kTextureDetail;
    }
    c.raw = c.denoise;
    c.raw.enabled = measured.raw;

    // Sharpening undoes blurs of up to about 2 px. One that widens edges further (a strong defocus,
    // a long motion blur) it cannot undo: there it would only ring. Where noise is visible enough to
    // be removed, the detail it would bring back is at the noise level: it would raise what the
    // denoiser leaves and draw dark rims along the edges the noise softened.
    const bool undoable = stats.edgeWidth < kUndoableEdgeWidth && stats.fineDetail >= kLeastFineDetail
                          && !(measured.motion && stats.blurLength >= kUndoableBlurLength);
    c.sharpen.enabled = undoable && !removesNoise
                        && preferences.sharpenBlurs.contains(QLatin1String(kBlurNames[c.blurLevel]));
    c.sharpen.motion = measured.motion;
    c.sharpen.amount = round2(0.3 + 0.25 * c.blurLevel);
    c.sharpen.clarity = round2(std::clamp(1.0 - stats.noiseSigma / 10.0, 0.1, 0.9));

    // Upscaling size stays with the image's own settings; Autopilot only picks the model and a
    // clean-up that follows the measured noise, softness and JPEG blocks.
    const double megapixels = double(measured.size.width) * measured.size.height / 1e6;
    c.enhance.enabled = megapixels < 2.0;
    c.enhance.lowResolution = megapixels < 1.0;
    c.enhance.noise = c.noiseLevel > 0 ? 0.5 : 0.2;
    c.enhance.blur = round2(std::max(0.01, 0.3 * c.blurLevel));
    c.enhance.blocks = round2(std::clamp(2.0 * (stats.blockiness - 1.1), 0.01, 1.0));

    const QString detect = preferences.faceDetection.isEmpty() ? QStringLiteral("auto") : preferences.faceDetection;
    c.faces.searched = measured.facesSearched;
    c.faces.selected = selectedFaces(measured, detect);
    c.faces.enabled = !c.faces.selected.empty();
    c.faces.strength = round2(std::clamp(preferences.faceStrength, 1, 100) / 100.0);
    return c;
}

QVariantMap autoPilotSettings(const AutoPilotChoice &c, const AutoPilotPreferences &preferences)
{
    const auto denoiseParams = [](const AutoPilotChoice::Denoise &d, bool withStrong) {
        QVariantMap params{{QStringLiteral("param1"), d.strength},
                           {QStringLiteral("param2"), d.detail},
                           {QStringLiteral("auto"), true}};
        if (withStrong) {
            params.insert(QStringLiteral("param1_strong"), d.strength);
            params.insert(QStringLiteral("param2_strong"), d.detail);
        }
        return params;
    };

    QVariantMap s;
    s.insert(CategoryNames::kDenoise,
             categoryEntry(CategoryNames::kDenoise,
                           c.denoise.strong ? QStringLiteral("Severe Noise") : QStringLiteral("Low Light"),
                           c.denoise.enabled, denoiseParams(c.denoise, false)));
    s.insert(CategoryNames::kRaw,
             categoryEntry(CategoryNames::kRaw, c.raw.strong ? QStringLiteral("RAW Strong") : QStringLiteral("RAW"),
                           c.raw.enabled, denoiseParams(c.raw, c.raw.strong)));
    if (c.sharpen.motion) {
        s.insert(CategoryNames::kSharpen,
                 categoryEntry(CategoryNames::kSharpen, QStringLiteral("Sharpen Motionblur"), c.sharpen.enabled,
                               {{QStringLiteral("param1"), c.sharpen.clarity},
                                {QStringLiteral("param2"), c.sharpen.amount},
                                {QStringLiteral("mask"), false}}));
    } else {
        s.insert(CategoryNames::kSharpen,
                 categoryEntry(CategoryNames::kSharpen, QStringLiteral("Sharpen Standard"), c.sharpen.enabled,
                               {{QStringLiteral("lensblur"), c.sharpen.amount},
                                {QStringLiteral("motionblur"), round2(c.sharpen.amount / 2)},
                                {QStringLiteral("noise"), c.sharpen.clarity},
                                {QStringLiteral("mask"), false}}));
    }
    s.insert(CategoryNames::kEnhance,
             categoryEntry(CategoryNames::kEnhance,
                           c.enhance.lowResolution ? QStringLiteral("Low Resolution") : QStringLiteral("Standard"),
                           c.enhance.enabled,
                           {{QStringLiteral("param1"), c.enhance.noise},
                            {QStringLiteral("param2"), c.enhance.blur},
                            {QStringLiteral("param3"), c.enhance.blocks}}));
    // Without a face search there is no selection at all, which the interface tells from an empty one.
    QVariantMap faceParams{{QStringLiteral("param1"), c.faces.strength}};
    if (c.faces.searched)
        faceParams.insert(QStringLiteral("selectedFaces"), toList(c.faces.selected));
    s.insert(CategoryNames::kFaceRecovery,
             categoryEntry(CategoryNames::kFaceRecovery, preferences.faceModel, c.faces.enabled, faceParams));
    return s;
}

QVariantMap autoPilotProblems(const AutoPilotChoice &c, const AutoPilotMeasurements &measured)
{
    QVariantList landmarks;
    for (const cv::Rect &r : measured.faces)
        landmarks.append(QVariant(QVariantList{r.x, r.y, r.x + r.width - 1, r.y + r.height - 1}));
    QVariantMap viewportCenter{{QStringLiteral("x"), measured.size.width / 2}, {QStringLiteral("y"), measured.size.height / 2}};
    if (!c.faces.selected.empty()) {
        const cv::Rect &r = measured.faces[c.faces.selected.front()];
        viewportCenter = {{QStringLiteral("x"), r.x + r.width / 2}, {QStringLiteral("y"), r.y + r.height / 2}};
    }
    const QVariantList selected = toList(c.faces.selected);
    return {{QStringLiteral("rawImage"), measured.raw},
            {QStringLiteral("existSalient"), false},
            {QStringLiteral("salientRatio"), 0.0},
            {QStringLiteral("faceCount"), measured.facesSearched ? int(measured.faces.size()) : -1},
            {QStringLiteral("selectedFaces"), selected},
            {QStringLiteral("faceLandmarks"), landmarks},
            {QStringLiteral("viewportCenter"), viewportCenter},
            {QStringLiteral("blur_level"), c.blurLevel},
            {QStringLiteral("noise_level"), c.noiseLevel},
            {QStringLiteral("denoise_status"), c.denoise.enabled || c.raw.enabled},
            {QStringLiteral("sharpen_status"), c.sharpen.enabled},
            {QStringLiteral("isLumaNoise"), measured.stats.lumaNoise}};
}

QVariantMap allOffSettings(const QVariantMap &modelInfo)
{
    QVariantMap settings;
    for (const QString &category : CategoryNames::all()) {
        const QStringList models = modelInfo.value(category).toMap().keys();
        settings.insert(category, categoryEntry(category, models.value(0), false, {}));
    }
    return settings;
}

} // namespace filterworks
