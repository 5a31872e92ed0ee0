#include "analysis.h"
#include "autopilot.h"
#include "bands.h"
#include "blotches.h"
#include "dctdenoise.h"
#include "deconvolution.h"
#include "filters.h"
#include "finedetail.h"
#include "jpegchroma.h"
#include "outputmemory.h"
#include "processplan.h"
#include "weaktexture.h"
#include <measures.h>
#include <syntheticscenes.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace filterworks;

namespace {

QVariantMap category(const QString &model, const QVariantMap &params, const QVariant &enabled = true)
{
    return {{"model", model}, {"enabled", enabled}, {"params", params}};
}

} // namespace

struct NoiseCase {
    const char *name;
    double sigma;
    bool bright;   // the scene in the top quarter of the range, where strong noise clips
};

class NoiseEstimate : public ::testing::TestWithParam<NoiseCase> {};

// Strong noise is read also where it clips a few pixels of nearly every block.
TEST_P(NoiseEstimate, FollowsAddedNoise)
{
    const cv::Mat scene = GetParam().bright ? cv::Mat(0.72 + 0.25 * cleanScene(640, 480)) : cleanScene(640, 480);
    const cv::Mat noisy = withNoise(scene, GetParam().sigma);
    const double truth = 255.0 * rmse(noisy, scene);
    EXPECT_NEAR(measure(noisy).noiseSigma, truth, 0.3 * truth + 0.8);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseEstimate,
                         ::testing::Values(NoiseCase{"clean", 0.0, false}, NoiseCase{"light", 4.0, false},
                                           NoiseCase{"medium", 12.0, false}, NoiseCase{"heavy", 25.0, false},
                                           NoiseCase{"heavyClipping", 25.0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Analysis, BlurRaisesBlurLevel)
{
    const cv::Mat sharp = cleanScene(640, 480);
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(), 4.0);
    EXPECT_EQ(blurLevel(measure(sharp).blur), 0);
    EXPECT_EQ(blurLevel(measure(blurred).blur), 2);
    EXPECT_EQ(noiseLevel(0.5, 100), 0);
    EXPECT_EQ(noiseLevel(0.5, 400), 0);
    EXPECT_EQ(noiseLevel(0.5, 800), 1);
    EXPECT_EQ(noiseLevel(10.0, 100), 2);
}

// A sharp subject before a noisy sky: the sky's blocks count as flat, fine texture's do not.
TEST(Analysis, FlatShareCountsBlocksAtTheNoiseLevel)
{
    constexpr double kNoise = 4.0;
    cv::Mat grey(256, 256, CV_32F, cv::Scalar(128));
    cv::Mat texture(256, 128, CV_32F);
    cv::RNG rng(7);
    rng.fill(texture, cv::RNG::UNIFORM, -60.0, 60.0);
    cv::GaussianBlur(texture, texture, cv::Size(), 0.8);
    grey(cv::Rect(128, 0, 128, 256)) += texture;
    cv::Mat noise(grey.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, kNoise);
    grey += noise;

    FineDetail halfFlat, textured, none;
    halfFlat.add(grey);
    textured.add(grey(cv::Rect(128, 0, 128, 256)).clone());
    EXPECT_NEAR(halfFlat.flatShare(kNoise), 0.45, 0.06);
    EXPECT_LT(textured.flatShare(kNoise), 0.02);
    EXPECT_DOUBLE_EQ(none.flatShare(kNoise), 0.0);
}

// Texture filling the frame spreads its fine detail over every block; the same texture in one
// patch of a noisy flat frame puts nearly all of it in the busiest tenth.
TEST(Analysis, BusiestShareTellsSpreadTextureFromDetailInPlaces)
{
    constexpr double kNoise = 4.0;
    cv::RNG rng(11);
    const auto frame = [&](const cv::Rect &textured) {
        cv::Mat grey(400, 400, CV_32F, cv::Scalar(128)), texture(textured.size(), CV_32F), noise(grey.size(), CV_32F);
        rng.fill(texture, cv::RNG::UNIFORM, -60.0, 60.0);
        cv::GaussianBlur(texture, texture, cv::Size(), 0.8);
        grey(textured) += texture;
        rng.fill(noise, cv::RNG::NORMAL, 0.0, kNoise);
        return cv::Mat(grey + noise);
    };
    DetailSpread everywhere, inOnePatch, none;
    everywhere.add(frame(cv::Rect(0, 0, 400, 400)));
    inOnePatch.add(frame(cv::Rect(152, 152, 96, 96)));
    EXPECT_LT(everywhere.busiestShare(kNoise), 0.2);
    EXPECT_GT(inOnePatch.busiestShare(kNoise), 0.8);
    EXPECT_DOUBLE_EQ(none.busiestShare(kNoise), 1.0);
}

TEST(Analysis, TellsLumaNoiseFromColourNoise)
{
    const cv::Mat clean = cleanScene(640, 480);
    cv::Mat grain(clean.size(), CV_32FC1);
    cv::RNG(7).fill(grain, cv::RNG::NORMAL, 0.0, 12.0 / 255.0);
    cv::Mat grainRgb;
    cv::cvtColor(grain, grainRgb, cv::COLOR_GRAY2RGB);
    cv::Mat grainy = clean + grainRgb;
    cv::max(grainy, 0.0, grainy);
    cv::min(grainy, 1.0, grainy);

    EXPECT_TRUE(measure(grainy).lumaNoise);
    EXPECT_FALSE(measure(withNoise(clean, 12.0)).lumaNoise);
}

TEST(Analysis, CompressionBlocksRaiseBlockiness)
{
    // Scene edges off the 8x8 grid, so only the cells make steps on it.
    const cv::Mat clean = withNoise(cleanScene(643, 483)(cv::Rect(3, 3, 640, 480)), 3.0);
    // Flat 8x8 cells, as a coarse JPEG leaves them.
    cv::Mat blocky;
    cv::resize(clean, blocky, clean.size() / 8, 0, 0, cv::INTER_AREA);
    cv::resize(blocky, blocky, clean.size(), 0, 0, cv::INTER_NEAREST);
    EXPECT_LT(measure(clean).blockiness, 1.1);
    EXPECT_GT(measure(blocky).blockiness, 2.0);
}

struct TextureBlurCase {
    const char *name;
    const char *photo;  // in testdata/photos
    const char *blur;   // "none", "gaussian" (1.4 px), "motionRows", "motionColumns" (15 px), "defocus" (disc of radius 6)
    bool sharpen;       // Autopilot switches Sharpen on
};

class AutoPilotBlur : public ::testing::TestWithParam<TextureBlurCase> {};

// Across texture every edge's slope turns within a long motion blur's length or a wide defocus
// disc, so edge widths stay narrow; Autopilot still sharpens only the blur it can undo.
TEST_P(AutoPilotBlur, SharpensOnlyWhatItCanUndoOnTexture)
{
    const TextureBlurCase &c = GetParam();
    const cv::Mat photo = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + c.photo, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    cv::Mat blurred;
    const QByteArray blur(c.blur);
    if (blur == "gaussian") {
        cv::GaussianBlur(photo, blurred, cv::Size(), 1.4);
    } else if (blur == "motionRows" || blur == "motionColumns") {
        cv::blur(photo, blurred, blur == "motionRows" ? cv::Size(15, 1) : cv::Size(1, 15));
    } else if (blur == "defocus") {
        cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(13, 13));
        disc.convertTo(disc, CV_32F, 1.0 / cv::countNonZero(disc));
        cv::filter2D(photo, blurred, -1, disc);
    } else {
        blurred = photo;
    }
    AutoPilotMeasurements measured;
    measured.stats = measure(toFloatRgb(blurred));
    measured.motion = hasMotionBlur(toFloatRgb(blurred));
    measured.size = blurred.size();
    AutoPilotPreferences preferences;
    preferences.sharpenBlurs = {"low", "medium", "high"};
    EXPECT_EQ(chooseAutoPilot(measured, preferences).sharpen.enabled, c.sharpen)
        << "blur length " << measured.stats.blurLength << ", edge width " << measured.stats.edgeWidth << ", fine detail "
        << measured.stats.fineDetail;
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoPilotBlur,
                         ::testing::Values(TextureBlurCase{"sharp", "grass.png", "none", true},
                                           TextureBlurCase{"gaussian", "grass.png", "gaussian", true},
                                           TextureBlurCase{"motionRows", "grass.png", "motionRows", false},
                                           TextureBlurCase{"motionColumns", "grass.png", "motionColumns", false},
                                           TextureBlurCase{"defocus", "grass.png", "defocus", false},
                                           TextureBlurCase{"brickWall", "brick.png", "gaussian", true},
                                           TextureBlurCase{"defocusedBrickWall", "brick.png", "defocus", false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct DenoiseCase {
    const char *name;
    const char *category;
    const char *model;
    double maxRatio;   // error after / error before
};

class Denoise : public ::testing::TestWithParam<DenoiseCase> {};

TEST_P(Denoise, ReducesAddedNoise)
{
    const DenoiseCase &c = GetParam();
    const cv::Mat clean = cleanScene();
    const cv::Mat noisy = withNoise(clean, 15.0);
    const QVariantMap controls{{c.category, category(c.model, {{"param1", "50"}, {"param2", 0.3}})}};
    const ProcessPlan plan = planFromControls(controls, QSize(clean.cols, clean.rows));
    const cv::Mat out = runPlan(plan, noisy, 1.0, measure(noisy).noise, {}, CV_32F);
    ASSERT_EQ(out.size(), noisy.size());
    EXPECT_LT(rmse(out, clean), c.maxRatio * rmse(noisy, clean));
}

INSTANTIATE_TEST_SUITE_P(Cases, Denoise,
                         ::testing::Values(DenoiseCase{"bilateral", "Denoise", "Low Light", 0.75},
                                           DenoiseCase{"nonLocalMeans", "Denoise", "Severe Noise", 0.6},
                                           DenoiseCase{"raw", "RAW", "RAW", 0.75},
                                           DenoiseCase{"rawStrong", "RAW", "RAW Strong", 0.6}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Denoise, KeepsSixteenBitPrecision)
{
    // A smooth ramp finer than 8-bit steps must not come back quantised.
    cv::Mat ramp(64, 512, CV_32FC3);
    for (int x = 0; x < ramp.cols; ++x)
        ramp.col(x).setTo(cv::Scalar::all(0.4 + 0.01 * x / ramp.cols));
    const cv::Mat out = denoise(ramp, NoiseProfile::white(3.0));
    EXPECT_LT(rmse(out, ramp), 0.3 / 255.0);
}

TEST(Denoise, BandsMatchTheWholeImage)
{
    // Band seams must not show: the banded result equals one run over the whole image.
    const cv::Mat noisy = withNoise(cleanScene(200, 700), 12.0);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.01}})}};
    const cv::Mat banded = runPlan(planFromControls(controls, {}), noisy, 1.0, NoiseProfile::white(12.0), {}, CV_32F);
    const cv::Mat whole = denoise(noisy, NoiseProfile::white(12.0).scaled(1.0, 1.5), 0.01);
    EXPECT_LT(cv::norm(banded, whole, cv::NORM_INF), 1e-4);
}

// The same from an 8-bit source, with the most detail given back: every band, its margins
// included, must denoise its own rows.
TEST(Denoise, BandsMatchTheWholeImageFromAnEightBitSource)
{
    const cv::Mat noisy = fromFloatRgb(withNoise(cleanScene(200, 700), 12.0), CV_8U);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 1.0}})}};
    const cv::Mat banded = runPlan(planFromControls(controls, {}), noisy, 1.0, NoiseProfile::white(12.0), {}, CV_32F);
    const cv::Mat whole = denoise(toFloatRgb(noisy), NoiseProfile::white(12.0).scaled(1.0, 1.5), 1.0);
    EXPECT_LT(cv::norm(banded, whole, cv::NORM_INF), 1e-4);
}

namespace {

// Camera-like noise: each chroma frequency's noise falls with its distance from the block's mean,
// as demosaicing and JPEG compression leave it.
NoiseProfile coarseChromaNoise(double sigma)
{
    NoiseProfile noise = NoiseProfile::white(sigma);
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u)
            noise.shapes[NoiseProfile::Chroma][v * 8 + u] = float(2.0 / (1.0 + 0.5 * (u + v)));
    }
    return noise;
}

} // namespace

// With coarse chroma noise too, where the detail blend holds part of flat areas' colour back.
TEST(Denoise, BandsMatchTheWholeImageWithCoarseChromaNoise)
{
    const cv::Mat noisy = fromFloatRgb(withNoise(cleanScene(200, 700), 12.0), CV_8U);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 1.0}})}};
    const NoiseProfile noise = coarseChromaNoise(12.0);
    const cv::Mat banded = runPlan(planFromControls(controls, {}), noisy, 1.0, noise, {}, CV_32F);
    const cv::Mat whole = denoise(toFloatRgb(noisy), noise.scaled(1.0, 1.5), 1.0);
    EXPECT_LT(cv::norm(banded, whole, cv::NORM_INF), 1e-4);
}

// Under white noise the detail blend gives back the same share of what was removed in every
// channel, flat areas' colour too: white noise leaves no more in a cell's mean than its share.
TEST(Denoise, DetailComesBackEvenlyUnderWhiteNoise)
{
    const cv::Mat noisy = withNoise(cleanScene(192, 192), 12.0);
    const cv::Mat none = denoise(noisy, NoiseProfile::white(12.0), 0.0);
    const cv::Mat all = denoise(noisy, NoiseProfile::white(12.0), 1.0);
    EXPECT_LT(cv::norm(all, none + 0.3 * (noisy - none), cv::NORM_INF), 1e-4);
}

// The share of a blotch cell's mean that noise holds beyond white noise's: none for white noise
// or noise finer than white, most of it for noise coarser than a cell; and so the coarse cells'
// reach, which leaves them alone under white or finer noise.
TEST(BlotchCells, CoarseNoiseExcess)
{
    std::array<float, 64> white, fine{}, coarse{}, camera = coarseChromaNoise(6.0).shapes[NoiseProfile::Chroma];
    white.fill(1.0f);
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            fine[v * 8 + u] = u + v >= 8 ? 1.0f : 0.0f;
            coarse[v * 8 + u] = u + v <= 1 ? 1.0f : 0.0f;
        }
    }
    EXPECT_EQ(coarseNoiseExcess(white), 0.0f);
    EXPECT_EQ(coarseNoiseExcess(fine), 0.0f);
    EXPECT_GT(coarseNoiseExcess(coarse), 0.5f);
    EXPECT_GT(coarseNoiseExcess(camera), 0.1f);
    EXPECT_LT(coarseNoiseExcess(camera), coarseNoiseExcess(coarse));
    EXPECT_EQ(coarseBlotchReach(white), 0.0f);
    EXPECT_EQ(coarseBlotchReach(fine), 0.0f);
    EXPECT_GT(coarseBlotchReach(camera), 0.0f);
    EXPECT_LT(coarseBlotchReach(camera), coarseBlotchReach(coarse));
}

TEST(Sharpen, RestoresDetailOfBlurredImage)
{
    const cv::Mat clean = cleanScene();
    cv::Mat blurred;
    cv::GaussianBlur(clean, blurred, cv::Size(), 1.5);
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"lensblur", 0.8}, {"motionblur", 0.2}, {"noise", 0.5}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), blurred, 1.0, NoiseProfile(), {}, CV_32F);
    EXPECT_GT(laplacianVariance(out), 1.5 * laplacianVariance(blurred));
    EXPECT_LT(rmse(out, clean), rmse(blurred, clean));
}

struct BlurCase {
    const char *name;
    double sigma;       // of the Gaussian blur
    double lensBlur;    // Sharpen's strength that removes it
    double motionBlur;  // the unsharp mask's strength
    double minGain;     // PSNR, dB
};

class SharpenBlur : public ::testing::TestWithParam<BlurCase> {};

// A known Gaussian blur of a photograph with light noise comes back closer to the sharp original.
TEST_P(SharpenBlur, RecoversKnownBlur)
{
    const BlurCase &c = GetParam();
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/coffee.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr(cv::Rect(150, 60, 320, 240)), rgb, cv::COLOR_BGR2RGB);
    const cv::Mat sharp = toFloatRgb(rgb);
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(), c.sigma);
    blurred = withNoise(blurred, 1.0);
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"lensblur", c.lensBlur}, {"motionblur", c.motionBlur}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), blurred, 1.0, measure(blurred).noise, {}, CV_32F);
    const double gain = cv::PSNR(out, sharp, 1.0) - cv::PSNR(blurred, sharp, 1.0);
    EXPECT_GT(gain, c.minGain);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharpenBlur,
                         // Measured: 1.94, 1.91, 1.59 and 2.32 dB. At Sharpen's defaults the
                         // deconvolution and the unsharp mask reach past the limit's margin in the
                         // texture a blur has flattened below its true range (2.27 dB with a margin
                         // of 6 levels).
                         ::testing::Values(BlurCase{"onePixel", 1.0, 0.25, 0.0, 1.7},
                                           BlurCase{"onePointFourPixels", 1.4, 0.5, 0.0, 1.6},
                                           BlurCase{"twoPixels", 2.0, 0.9, 0.0, 1.2},
                                           BlurCase{"onePointFourPixelsAtDefaults", 1.4, 0.5, 0.5, 2.29}),
                         [](const auto &info) { return std::string(info.param.name); });

// Band seams must not show: the rows of margin carry all the deconvolution's reach that 8 bits show.
TEST(Sharpen, DeblurBandsMatchTheWholeImage)
{
    const cv::Mat img = withNoise(cleanScene(200, 700), 2.0);
    const double sigma = lensBlurSigma(1.0), noise = 2.0 / 255.0;
    const std::vector<BandStep> steps{{deblurMargin(sigma), [&](const cv::Mat &band, const BandInput &) { return deblur(band, sigma, sharpenGate(band, noise), noise); }}};
    const cv::Mat banded = processInBands(img, steps, 1, CV_32F);
    EXPECT_LT(cv::norm(banded, deblur(img, sigma, sharpenGate(img, noise), noise), cv::NORM_INF), 0.5 / 255.0);
}

// Bands drop the rows of margin each step has used up: later steps, a second denoising on the
// block grid among them, still give the rows of the whole image.
TEST(Bands, StepsInTurnMatchTheWholeImage)
{
    const cv::Mat img = withNoise(cleanScene(200, 900), 12.0);
    const double sigma = lensBlurSigma(0.5);
    const auto denoiseStep = [](double level) {
        return BandStep{kDctDenoiseMargin, [level](const cv::Mat &band, const BandInput &) { return denoise(band, NoiseProfile::white(level)); }};
    };
    const std::vector<BandStep> steps{
        denoiseStep(12.0),
        {unsharpMargin(1.0), [](const cv::Mat &band, const BandInput &) { return unsharpMask(band, 1.0, 0.5); }},
        denoiseStep(4.0),
    };
    cv::Mat whole = img;
    for (const BandStep &step : steps)
        whole = step.run(whole, BandInput(whole));
    EXPECT_LT(cv::norm(processInBands(img, steps, kDctDenoiseRowAlignment, CV_32F), whole, cv::NORM_INF), 1e-4);

    const std::vector<BandStep> withDeblur{
        denoiseStep(12.0), {deblurMargin(sigma), [&](const cv::Mat &band, const BandInput &) { return deblur(band, sigma, sharpenGate(band, 0.0), 0.0); }}};
    const cv::Mat denoised = withDeblur[0].run(img, BandInput(img));
    whole = deblur(denoised, sigma, sharpenGate(denoised, 0.0), 0.0);
    EXPECT_LT(cv::norm(processInBands(img, withDeblur, kDctDenoiseRowAlignment, CV_32F), whole, cv::NORM_INF), 0.5 / 255.0);
}

TEST(Enhance, TwiceTheSizeKeepsEdges)
{
    cv::Mat step(60, 80, CV_32FC3, cv::Scalar::all(0.1));
    step(cv::Rect(40, 0, 40, 60)).setTo(cv::Scalar::all(0.9));
    const QVariantMap controls{
        {"Enhance", category("Standard", {{"mode", "scale"}, {"scale", "2"}, {"param1", 0.01}, {"param2", 0.01}, {"param3", 0.01}})}};
    const ProcessPlan plan = planFromControls(controls, QSize(step.cols, step.rows));
    const double scale = outputScale(plan, QSize(step.cols, step.rows));
    ASSERT_DOUBLE_EQ(scale, 2.0);
    const cv::Mat out = runPlan(plan, step, scale, NoiseProfile(), {}, CV_32F);
    ASSERT_EQ(out.cols, 160);
    ASSERT_EQ(out.rows, 120);
    // The edge stays within a few output pixels of x = 80 and flat areas keep their values.
    const cv::Vec3f *row = out.ptr<cv::Vec3f>(60);
    EXPECT_NEAR(row[70][0], 0.1, 0.03);
    EXPECT_NEAR(row[90][0], 0.9, 0.03);
    int transition = 0;
    for (int x = 60; x < 100; ++x)
        transition += (row[x][0] > 0.2f && row[x][0] < 0.8f) ? 1 : 0;
    EXPECT_LE(transition, 4);
}

struct CentreCase {
    const char *name;
    double scale;
};

class EnhanceCentre : public ::testing::TestWithParam<CentreCase> {};

// Output pixel x samples the source at (x + 0.5) / scale - 0.5, so a source pixel's centre lands
// on output position scale * (x + 0.5) - 0.5 and nothing shifts.
TEST_P(EnhanceCentre, ImpulseStaysOnItsCentre)
{
    const double scale = GetParam().scale;
    cv::Mat impulse(33, 41, CV_32FC3, cv::Scalar::all(0.2));
    const cv::Point source(17, 12);
    impulse.at<cv::Vec3f>(source) = cv::Vec3f(0.9f, 0.9f, 0.9f);
    const QVariantMap controls{
        {"Enhance", category("Standard", {{"mode", "scale"}, {"scale", scale}, {"param1", 0.01}, {"param2", 0.01}, {"param3", 0.01}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), impulse, scale, NoiseProfile(), {}, CV_32F);
    ASSERT_EQ(out.cols, scaledSide(41, scale));

    double mass = 0.0, mx = 0.0, my = 0.0;
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            const double w = std::abs(out.at<cv::Vec3f>(y, x)[0] - 0.2);
            mass += w;
            mx += w * x;
            my += w * y;
        }
    }
    ASSERT_GT(mass, 0.0);
    // Sizes are cut to whole pixels; the grid follows the size.
    const double sx = out.cols / 41.0, sy = out.rows / 33.0;
    EXPECT_NEAR(mx / mass, sx * (source.x + 0.5) - 0.5, 0.1);
    EXPECT_NEAR(my / mass, sy * (source.y + 0.5) - 0.5, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnhanceCentre,
                         ::testing::Values(CentreCase{"twice", 2.0}, CentreCase{"threeTimes", 3.0},
                                           CentreCase{"fourTimes", 4.0}, CentreCase{"oneAndHalf", 1.5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Enhance, OnePixelCheckerKeepsItsPhase)
{
    // A 2x enlargement of a one-pixel checker: each source pixel becomes the 2x2 block it covers,
    // so the block at (2x, 2y) carries the colour of source pixel (x, y), not its neighbour's.
    cv::Mat checker(24, 24, CV_32FC3);
    for (int y = 0; y < checker.rows; ++y)
        for (int x = 0; x < checker.cols; ++x)
            checker.at<cv::Vec3f>(y, x) = cv::Vec3f::all((x + y) % 2 ? 0.8f : 0.2f);
    const QVariantMap controls{{"Enhance", category("Standard", {{"mode", "scale"}, {"scale", 2}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), checker, 2.0, NoiseProfile(), {}, CV_32F);
    for (int y = 4; y < 20; ++y) {
        for (int x = 4; x < 20; ++x) {
            cv::Scalar block = cv::mean(out(cv::Rect(2 * x, 2 * y, 2, 2)));
            if ((x + y) % 2)
                EXPECT_GT(block[0], 0.5) << x << "," << y;
            else
                EXPECT_LT(block[0], 0.5) << x << "," << y;
        }
    }
}

struct ScaleCase {
    const char *name;
    QVariantMap params;
    QSize image;
    double expected;
};

class EnhanceScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(EnhanceScale, ReadsMode)
{
    const QVariantMap controls{{"Enhance", category("Standard", GetParam().params)}};
    EXPECT_DOUBLE_EQ(outputScale(planFromControls(controls, GetParam().image), GetParam().image), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnhanceScale,
    ::testing::Values(ScaleCase{"noScaleKeepsSize", {{"mode", ""}}, {1000, 800}, 1.0},
                      ScaleCase{"scaleText", {{"mode", "scale"}, {"scale", "2"}}, {1000, 800}, 2.0},
                      ScaleCase{"scaleWithoutMode", {{"scale", 1.5}}, {1000, 800}, 1.5},
                      ScaleCase{"width", {{"mode", "width"}, {"width", 3000.0}, {"scale", 9}}, {1000, 800}, 3.0},
                      ScaleCase{"height", {{"mode", "height"}, {"height", "400"}}, {1000, 800}, 0.5},
                      ScaleCase{"capsAtSix", {{"mode", "scale"}, {"scale", 10}}, {100, 80}, 6.0},
                      ScaleCase{"capsLongSide", {{"mode", "scale"}, {"scale", 4}}, {10000, 5000}, 3.2},
                      ScaleCase{"garbageIsOne", {{"mode", "scale"}, {"scale", "abc"}}, {100, 80}, 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Plan, ReadsTextValuesAndSwitches)
{
    const QVariantMap controls{
        {"Denoise", category("Low Light", {{"param1", "50"}, {"param2", "0.25"}}, "true")},
        {"Sharpen", category("Sharpen Standard", {}, "false")},
        {"Face Recovery", category("Face Recovery", {{"param1", 0.4}, {"selectedFaces", "0,2"}})},
        {"autoPilot", 1},
    };
    const ProcessPlan plan = planFromControls(controls, {});
    EXPECT_TRUE(plan.denoise.enabled);
    EXPECT_DOUBLE_EQ(plan.denoise.strength, 0.5);
    EXPECT_DOUBLE_EQ(plan.denoise.detail, 0.25);
    EXPECT_FALSE(plan.sharpen.enabled);
    ASSERT_TRUE(plan.faces.selected.has_value());
    EXPECT_EQ(*plan.faces.selected, (std::vector<int>{0, 2}));
}

struct DenoiseKeysCase {
    const char *name;
    const char *category;
    const char *model;
    QVariantMap params;
    double strength;
    double detail;
};

class PlanDenoiseKeys : public ::testing::TestWithParam<DenoiseKeysCase> {};

// The strengths applied are those the panel shows and edits for the category and model.
TEST_P(PlanDenoiseKeys, ReadsTheKeysThePanelEdits)
{
    const DenoiseKeysCase &c = GetParam();
    const QString name = QString::fromUtf8(c.category);
    const ProcessPlan plan = planFromControls({{name, category(c.model, c.params)}}, {});
    const ProcessPlan::Denoise &d = name == QLatin1String("RAW") ? plan.raw : plan.denoise;
    EXPECT_DOUBLE_EQ(d.strength, c.strength);
    EXPECT_DOUBLE_EQ(d.detail, c.detail);
}

const QVariantMap kBothKeySets{{"param1", 0.4}, {"param2", 0.5}, {"param1_strong", 0.9}, {"param2_strong", 0.2}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanDenoiseKeys,
    ::testing::Values(
        DenoiseKeysCase{"rawNormal", "RAW", "RAW", kBothKeySets, 0.4, 0.5},
        DenoiseKeysCase{"rawLinear", "RAW", "Linear RAW", kBothKeySets, 0.4, 0.5},
        DenoiseKeysCase{"rawStrong", "RAW", "RAW Strong", kBothKeySets, 0.9, 0.2},
        DenoiseKeysCase{"rawStrongWithoutStrongKeys", "RAW", "RAW Strong", {{"param1", 0.4}, {"param2", 0.5}}, 0.4, 0.5},
        DenoiseKeysCase{"rawStrongStrengthSetOnly", "RAW", "RAW Strong",
                        {{"param1", 0.4}, {"param2", 0.5}, {"param1_strong", 0.3}}, 0.3, 0.5},
        DenoiseKeysCase{"denoiseLowLight", "Denoise", "Low Light", kBothKeySets, 0.4, 0.5},
        DenoiseKeysCase{"denoiseSevereNoise", "Denoise", "Severe Noise", kBothKeySets, 0.4, 0.5}),
    [](const auto &info) { return std::string(info.param.name); });

struct SwitchCase {
    const char *name;
    const char *text;
    bool on; // an unreadable text leaves the switch off
};

class PlanSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(PlanSwitch, ReadsEnabledAndMaskTexts)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"mask", text}}, text)}};
    const ProcessPlan plan = planFromControls(controls, {});
    EXPECT_EQ(plan.sharpen.enabled, GetParam().on);
    EXPECT_EQ(plan.sharpen.subjectOnly, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanSwitch,
                         ::testing::Values(SwitchCase{"yes", "yes", true}, SwitchCase{"YesInCapitals", " YES ", true},
                                           SwitchCase{"on", "On", true}, SwitchCase{"one", "1", true},
                                           SwitchCase{"no", "no", false}, SwitchCase{"off", "off", false},
                                           SwitchCase{"zero", "0", false}, SwitchCase{"garbage", "maybe", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Plan, AnOutputBeyondTheComputersMemoryIsRefused)
{
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    const struct {
        cv::Size output;
        double memory;
        bool refused;
    } cases[] = {
        {{32000, 21333}, 16 * kGiB, true}, // a 24-megapixel photograph enlarged six times
        {{12000, 8000}, 16 * kGiB, false},
        {{32000, 21333}, 64 * kGiB, false},
        {{32000, 21333}, 0.0, false}, // memory unknown
    };
    for (const auto &c : cases) {
        const QString reason = memoryShortfall(c.output, c.memory);
        EXPECT_EQ(!reason.isEmpty(), c.refused) << c.output << " " << c.memory / kGiB << " GiB";
        if (c.refused) {
            EXPECT_TRUE(reason.contains(QStringLiteral("%1 x %2").arg(c.output.width).arg(c.output.height)))
                << reason.toStdString();
        }
    }
    EXPECT_GT(availableMemory(), 0.0);
}

TEST(Plan, NothingEnabledLeavesPixelsAlone)
{
    const cv::Mat img = withNoise(cleanScene(), 10.0);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.9}}, false)}};
    const ProcessPlan plan = planFromControls(controls, {});
    EXPECT_FALSE(plan.anyEnabled());
    const cv::Mat out = runPlan(plan, img, 1.0, NoiseProfile::white(10.0), {}, CV_32F);
    EXPECT_EQ(out.data, img.data) << "nothing to do must not copy";
}

TEST(Faces, RecoveryChangesOnlyFaceBoxes)
{
    const cv::Mat img = withNoise(cleanScene(), 3.0);
    const cv::Rect face(40, 40, 60, 70);
    cv::Mat out = img.clone();
    recoverFaces(out, {face}, 1.0);
    cv::Mat diff;
    cv::absdiff(out, img, diff);
    EXPECT_GT(cv::norm(diff(face), cv::NORM_L1), 0.0);
    EXPECT_EQ(cv::norm(diff(cv::Rect(200, 0, 120, 240)), cv::NORM_INF), 0.0);
}


namespace {

// Brightness stripes (8-bit levels) of a noise-model test image, each 128 pixels wide.
constexpr double kStripes[] = {40, 80, 120, 160, 200};

// Stripes of flat grey with noise whose luma and chroma sigma (8-bit units, per opponent plane)
// grow with the brightness; with `spread` the noise is drawn at half resolution and enlarged, as
// demosaicing and compression spread it over neighbouring pixels.
cv::Mat stripesWithNoise(double (*lumaSigma)(double), double (*chromaSigma)(double), bool spread)
{
    const int width = 128 * int(std::size(kStripes)), height = 512;
    const cv::Size drawn = spread ? cv::Size(width / 2, height / 2) : cv::Size(width, height);
    cv::Mat noise(drawn, CV_32FC3);
    cv::RNG(11).fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    if (spread) {
        cv::resize(noise, noise, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        // Enlarging lowered the per-pixel variance; back to 1.
        cv::Scalar mean, dev;
        cv::meanStdDev(noise.reshape(1), mean, dev);
        noise /= dev[0];
    }
    cv::Mat img(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double b = kStripes[x / 128];
            const cv::Vec3f n = noise.at<cv::Vec3f>(y, x);
            const cv::Vec3f o(float(lumaSigma(b) * n[0]), float(chromaSigma(b) * n[1]), float(chromaSigma(b) * n[2]));
            img.at<cv::Vec3f>(y, x) = (cv::Vec3f::all(float(b)) + fromOpponent(o)) / 255.0f;
        }
    }
    return img;
}

double growingSigma(double b) { return 3.0 + 0.03 * b; }
double halfGrowingSigma(double b) { return 0.5 * growingSigma(b); }

} // namespace

struct NoiseModelCase {
    const char *name;
    double (*luma)(double);
    double (*chroma)(double);
    bool spread;
    double tolerance;   // relative
};

class NoiseModel : public ::testing::TestWithParam<NoiseModelCase> {};

TEST_P(NoiseModel, FollowsBrightnessPerPlane)
{
    const NoiseModelCase &c = GetParam();
    const NoiseProfile noise = measure(stripesWithNoise(c.luma, c.chroma, c.spread)).noise;
    for (double b : kStripes) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(noise.level(NoiseProfile::Luma, b), c.luma(b), c.tolerance * c.luma(b));
        EXPECT_NEAR(noise.level(NoiseProfile::Chroma, b), c.chroma(b), c.tolerance * c.chroma(b));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseModel,
                         ::testing::Values(NoiseModelCase{"sensor", growingSigma, growingSigma, false, 0.15},
                                           NoiseModelCase{"lumaAndChromaApart", growingSigma, halfGrowingSigma, false, 0.15},
                                           // Spread noise holds less of its variance in a block's
                                           // varying frequencies; a white-noise reading sees none.
                                           NoiseModelCase{"spreadByDemosaicing", growingSigma, growingSigma, true, 0.35}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NoiseModel, SpreadNoiseWeighsOnCoarseFrequencies)
{
    const NoiseProfile spread = measure(stripesWithNoise(growingSigma, growingSigma, true)).noise;
    const NoiseProfile white = measure(stripesWithNoise(growingSigma, growingSigma, false)).noise;
    const auto &s = spread.shapes[NoiseProfile::Luma];
    EXPECT_GT(s[1], 2.0f * s[63]);
    EXPECT_NEAR(white.shapes[NoiseProfile::Luma][1], white.shapes[NoiseProfile::Luma][63], 0.2);
}

TEST(NoiseModel, IsoSetsAFloor)
{
    const cv::Mat clean = cleanScene(640, 480);
    EXPECT_TRUE(measure(clean).noise.isZero());
    const NoiseProfile atIso3200 = measure(clean, 3200).noise;
    EXPECT_NEAR(atIso3200.level(NoiseProfile::Luma, 128), isoNoiseFloor(3200), 1e-6);
    EXPECT_GT(isoNoiseFloor(3200), isoNoiseFloor(800));
    EXPECT_EQ(isoNoiseFloor(100), 0.0);
}

// Where the weak-texture selection alternates between two sets of patches (the larger one reading
// less noise than lets its extra patches in, the smaller one more), the level settles between the
// two readings, where the extra patches enter, not on whichever reading the rounds end with.
TEST(WeakTexture, AlternatingSelectionSettlesBetweenItsReadings)
{
    constexpr int kNoisePatches = 576, kPatternPatches = 150;
    cv::Mat noise(kNoisePatches, kWeakTexturePatch * kWeakTexturePatch, CV_32F);
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 2.0);
    // One pattern in both signs: variance in one direction only, so these patches lower the least
    // varying direction's variance.
    cv::Mat pattern(1, noise.cols, CV_32F);
    cv::RNG(4).fill(pattern, cv::RNG::NORMAL, 0.0, 20.0);
    cv::Mat patches = noise.clone();
    for (int i = 0; i < kPatternPatches; ++i)
        patches.push_back(cv::Mat(i % 2 == 0 ? pattern : -pattern));
    std::vector<float> gradients(patches.rows, 0.0f);
    const double noiseAlone = weakTextureLevel(noise, std::vector<float>(kNoisePatches, 0.0f));
    const double withPattern = weakTextureLevel(patches, gradients);
    ASSERT_LT(withPattern, 0.95 * noiseAlone);
    // The pattern's gradient lets it in at the noise's own reading, not at the lower one it gives.
    const double enters = (noiseAlone * noiseAlone + withPattern * withPattern) / 2.0;
    std::fill(gradients.begin() + kNoisePatches, gradients.end(), float(weakTextureThreshold() * enters));
    const double level = weakTextureLevel(patches, gradients);
    EXPECT_GT(level, 1.01 * withPattern);
    EXPECT_LT(level, 0.99 * noiseAlone);
}

namespace {

// A camera's way to the JPEG, shortened: an RGGB mosaic of `rgb8` with white noise of `sigma`
// (8-bit units) on every sample, demosaicing and JPEG quality 90. RGB, 8 bits.
cv::Mat throughCamera(const cv::Mat &rgb8, double sigma)
{
    cv::Mat mosaic(rgb8.size(), CV_32F);
    for (int y = 0; y < rgb8.rows; ++y) {
        for (int x = 0; x < rgb8.cols; ++x)
            mosaic.at<float>(y, x) = rgb8.at<cv::Vec3b>(y, x)[(y & 1) + (x & 1)];
    }
    cv::Mat noise(mosaic.size(), CV_32F);
    cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat(mosaic + noise).convertTo(mosaic, CV_16U, 256.0);
    cv::Mat rgb16, out8;
    // OpenCV names Bayer patterns by the second row: an R G / G B mosaic is "BG".
    cv::demosaicing(mosaic, rgb16, cv::COLOR_BayerBG2RGB_EA);
    rgb16.convertTo(out8, CV_8U, 1.0 / 256.0);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out8, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
}

// Root mean square of the luma and chroma planes of `a` - `b` (8-bit RGB).
std::array<double, 2> opponentRms(const cv::Mat &a, const cv::Mat &b)
{
    std::array<double, 2> sum{};
    for (int y = 0; y < a.rows; ++y) {
        for (int x = 0; x < a.cols; ++x) {
            const cv::Vec3b p = a.at<cv::Vec3b>(y, x), q = b.at<cv::Vec3b>(y, x);
            const cv::Vec3f o = toOpponent(cv::Vec3f(float(p[0]) - q[0], float(p[1]) - q[1], float(p[2]) - q[2]));
            sum[0] += o[0] * o[0];
            sum[1] += 0.5 * (o[1] * o[1] + o[2] * o[2]);
        }
    }
    return {std::sqrt(sum[0] / a.total()), std::sqrt(sum[1] / a.total())};
}

} // namespace

struct CameraNoiseCase {
    const char *name;
    const char *photo;   // in testdata/photos
    double sigma;        // per mosaic sample
};

class CameraNoise : public ::testing::TestWithParam<CameraNoiseCase> {};

// Camera noise through demosaicing and JPEG compression is read near its true level: on foliage
// filling the frame, neither the texture nor the false colour demosaicing leaves on it passes for
// noise; strong noise is not taken for texture.
TEST_P(CameraNoise, ReadNearItsTrueLevel)
{
    const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + GetParam().photo, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    const cv::Mat clean = throughCamera(rgb, 0.0), noisy = throughCamera(rgb, GetParam().sigma);
    const std::array<double, 2> truth = opponentRms(noisy, clean);
    const cv::Scalar mean = cv::mean(clean);
    const double brightness = (mean[0] + mean[1] + mean[2]) / 3.0;
    const NoiseProfile noise = measure(noisy).noise;
    for (int plane : {NoiseProfile::Luma, NoiseProfile::Chroma}) {
        SCOPED_TRACE(plane);
        const double read = noise.level(NoiseProfile::Plane(plane), brightness);
        EXPECT_GT(read, truth[plane] / 1.3);
        EXPECT_LT(read, truth[plane] * 1.3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraNoise,
                         ::testing::Values(CameraNoiseCase{"foliage", "grass.png", 6.0},
                                           CameraNoiseCase{"foliageNoisier", "grass.png", 8.0},
                                           CameraNoiseCase{"strong", "rocket.jpg", 16.0},
                                           CameraNoiseCase{"veryStrong", "rocket.jpg", 24.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The windows read together give the sampler, bit for bit, what adding them one at a time gives:
// the same blocks in the same order, hence the same profile.
TEST(NoiseModel, WindowsReadTogetherAsInTurn)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/rocket.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb, noisy;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    throughCamera(rgb, 6.0).convertTo(noisy, CV_32FC3);
    constexpr int kSide = 128;
    std::vector<NoiseSampler::Window> windows;
    for (int y = 0; y + kSide <= noisy.rows; y += kSide) {
        for (int x = 0; x + kSide <= noisy.cols; x += kSide) {
            NoiseSampler::Window w{noisy(cv::Rect(x, y, kSide, kSide)), {}};
            // The windows read every block, every second, every third, or none.
            const int every = int(windows.size() % 4) + 1;
            int index = 0;
            for (int by = 16; by + 32 <= kSide; by += 16) {
                for (int bx = 16; bx + 32 <= kSide; bx += 16) {
                    if (every < 4 && index++ % every == 0)
                        w.blocks.emplace_back(bx, by, 16, 16);
                }
            }
            windows.push_back(w);
        }
    }
    ASSERT_GE(windows.size(), 8u);
    NoiseSampler together, inTurn;
    together.add(windows);
    for (const NoiseSampler::Window &w : windows)
        inTurn.addWindow(w.rgb, w.blocks);
    EXPECT_EQ(together.flattest(NoiseSampler::kFlatShare), inTurn.flattest(NoiseSampler::kFlatShare));
    std::array<double, NoiseProfile::kBins> jpegChroma{};
    for (double iso : {0.0, 3200.0}) {
        SCOPED_TRACE(iso);
        const NoiseProfile a = together.profile(iso, jpegChroma), b = inTurn.profile(iso, jpegChroma);
        EXPECT_FALSE(a.isZero());
        EXPECT_EQ(a.levels, b.levels);
        EXPECT_EQ(a.shapes, b.shapes);
        EXPECT_EQ(a.grain, b.grain);
        EXPECT_EQ(a.hasSpread, b.hasSpread);
    }
}

namespace {

// The profile's noise per RGB channel over the pixels of `rgb8`, each at its own brightness.
double readOver(const NoiseProfile &noise, const cv::Mat &rgb8)
{
    double sum = 0.0;
    for (int y = 0; y < rgb8.rows; ++y) {
        for (int x = 0; x < rgb8.cols; ++x) {
            const cv::Vec3b p = rgb8.at<cv::Vec3b>(y, x);
            const double b = (p[0] + p[1] + p[2]) / 3.0;
            const double l = noise.level(NoiseProfile::Luma, b), c = noise.level(NoiseProfile::Chroma, b);
            sum += (l * l + 2.0 * c * c) / 3.0;
        }
    }
    return std::sqrt(sum / double(rgb8.total()));
}

cv::Mat whiteNoise8(const cv::Mat &rgb8, double sigma)
{
    cv::Mat f, noise(rgb8.size(), CV_32FC3), out;
    rgb8.convertTo(f, CV_32F);
    cv::RNG(11).fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat(f + noise).convertTo(out, CV_8U);
    return out;
}

// A camera's way to the JPEG as a sensor makes it: an RGGB mosaic in linear light with noise whose
// variance grows with the signal (a tenth of it read noise at mid-grey), demosaicing, the sRGB
// curve and JPEG quality 90. `midGrey`: the noise of a sample in mid-grey, 8-bit sRGB levels.
cv::Mat throughSensor(const cv::Mat &rgb8, double midGrey)
{
    auto toLinear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto toSrgb = [](double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; };
    const double grey = toLinear(128.0 / 255.0);
    const double slope = 255.0 * (toSrgb(grey + 1e-4) - toSrgb(grey - 1e-4)) / 2e-4;
    const double variance = std::pow(midGrey / slope, 2.0);
    const double read = 0.1 * variance, shot = 0.9 * variance / grey;
    cv::Mat mosaic(rgb8.size(), CV_16U);
    cv::RNG rng(5);
    for (int y = 0; y < rgb8.rows; ++y) {
        for (int x = 0; x < rgb8.cols; ++x) {
            const double linear = toLinear(rgb8.at<cv::Vec3b>(y, x)[(y & 1) + (x & 1)] / 255.0);
            const double noisy = linear + rng.gaussian(std::sqrt(read + shot * linear));
            mosaic.at<ushort>(y, x) = cv::saturate_cast<ushort>(65535.0 * std::clamp(noisy, 0.0, 1.0));
        }
    }
    cv::Mat rgb16, out8(rgb8.size(), CV_8UC3);
    // OpenCV names Bayer patterns by the second row: an R G / G B mosaic is "BG".
    cv::demosaicing(mosaic, rgb16, cv::COLOR_BayerBG2RGB_EA);
    for (int y = 0; y < out8.rows; ++y) {
        for (int x = 0; x < out8.cols; ++x) {
            const cv::Vec3w p = rgb16.at<cv::Vec3w>(y, x);
            for (int c = 0; c < 3; ++c)
                out8.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(255.0 * toSrgb(p[c] / 65535.0));
        }
    }
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out8, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
}

enum NoiseKind {
    White,    // white noise per channel
    Camera,   // white noise per mosaic sample, demosaicing, JPEG (throughCamera)
    Sensor,   // sensor noise in linear light (throughSensor)
};

// `rgb8` with noise of `kind` and `sigma`; with 0, what the noise-free photo becomes on that way.
cv::Mat withNoise(const cv::Mat &rgb8, NoiseKind kind, double sigma)
{
    switch (kind) {
    case Camera:
        return throughCamera(rgb8, sigma);
    case Sensor:
        return throughSensor(rgb8, sigma);
    case White:
        break;
    }
    return sigma > 0.0 ? whiteNoise8(rgb8, sigma) : rgb8;
}

} // namespace

struct PhotoNoiseCase {
    const char *name;
    const char *photo;   // in testdata/photos
    NoiseKind kind;
    double sigma;        // per channel (white), per mosaic sample (camera) or in mid-grey (sensor); 0: the clean photo
    double gain = 1.0;   // the photo's brightness scaled by this first: below 1 a dark photo
    cv::Rect crop{};     // the part of the photo read; empty: all of it
    int darkRows = 0;    // rows of flat dark grey stacked above the photo
};

class PhotoNoise : public ::testing::TestWithParam<PhotoNoiseCase> {};

// Photographs of every kind read their noise within 0.75 to 1.33 times its true level, and at
// most 1 level when clean: strong noise never reads as none, texture never as noise.
TEST_P(PhotoNoise, ReadNearItsTrueLevel)
{
    const PhotoNoiseCase &c = GetParam();
    const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + c.photo, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(rgb, CV_8U, c.gain);
    if (!c.crop.empty())
        rgb = rgb(c.crop).clone();
    if (c.darkRows > 0)
        cv::vconcat(cv::Mat(c.darkRows, rgb.cols, CV_8UC3, cv::Scalar::all(48)), rgb, rgb);
    const cv::Mat reference = withNoise(rgb, c.kind, 0.0);
    const cv::Mat noisy = c.sigma <= 0.0 ? reference : withNoise(rgb, c.kind, c.sigma);
    const double read = readOver(measure(noisy).noise, noisy);
    if (c.sigma <= 0.0) {
        EXPECT_LE(read, 1.0);
        return;
    }
    cv::Mat a, b;
    noisy.convertTo(a, CV_32F);
    reference.convertTo(b, CV_32F);
    const double truth = cv::norm(a, b, cv::NORM_L2) / std::sqrt(3.0 * noisy.total());
    EXPECT_GE(read, 0.75 * truth);
    EXPECT_LE(read, 1.33 * truth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoNoise,
    ::testing::Values(PhotoNoiseCase{"brickClean", "brick.png", White, 0.0}, PhotoNoiseCase{"brickWhite15", "brick.png", White, 15.0},
                      PhotoNoiseCase{"brickCamera6", "brick.png", Camera, 6.0}, PhotoNoiseCase{"grassClean", "grass.png", White, 0.0},
                      PhotoNoiseCase{"grassWhite5", "grass.png", White, 5.0}, PhotoNoiseCase{"grassCamera6", "grass.png", Camera, 6.0},
                      PhotoNoiseCase{"furClean", "chelsea.png", White, 0.0}, PhotoNoiseCase{"furWhite25", "chelsea.png", White, 25.0},
                      PhotoNoiseCase{"coffeeCamera10", "coffee.png", Camera, 10.0}, PhotoNoiseCase{"grassCamera3", "grass.png", Camera, 3.0},
                      PhotoNoiseCase{"furCamera3", "chelsea.png", Camera, 3.0}, PhotoNoiseCase{"furCamera10", "chelsea.png", Camera, 10.0},
                      // Weak camera noise, spread by demosaicing: noise, not texture.
                      PhotoNoiseCase{"portraitCamera3", "astronaut.jpg", Camera, 3.0},
                      PhotoNoiseCase{"portraitClean", "astronaut.jpg", White, 0.0},
                      // Weak sensor noise on texture filling the frame, whose chroma JPEG
                      // compression all but empties: luma detail that scales as noise's is noise,
                      // while fur and foliage are not read as more.
                      PhotoNoiseCase{"brickSensor3", "brick.png", Sensor, 3.0},
                      PhotoNoiseCase{"brickSensor6", "brick.png", Sensor, 6.0},
                      PhotoNoiseCase{"coffeeSensor6", "coffee.png", Sensor, 6.0},
                      PhotoNoiseCase{"furSensor3", "chelsea.png", Sensor, 3.0},
                      PhotoNoiseCase{"grassSensor3", "grass.png", Sensor, 3.0},
                      // Sensor noise growing into a dark backdrop, whose fine detail does not
                      // grow from the full to the half scale as weaker noise's does: the backdrop
                      // reads its own noise, not the quieter mid-tones'.
                      PhotoNoiseCase{"coffeeSensor8", "coffee.png", Sensor, 8.0},
                      // Strong camera noise on texture filling the frame: noise, not texture.
                      PhotoNoiseCase{"furCamera16", "chelsea.png", Camera, 16.0}, PhotoNoiseCase{"brickCamera16", "brick.png", Camera, 16.0},
                      // Strong noise on a dark photo, clipping a few pixels of most blocks: not
                      // read from the few unclipped blocks alone.
                      PhotoNoiseCase{"darkBrickCamera16", "brick.png", Camera, 16.0, 0.08},
                      PhotoNoiseCase{"darkFurCamera10", "chelsea.png", Camera, 10.0, 0.06},
                      PhotoNoiseCase{"darkFurCamera16", "chelsea.png", Camera, 16.0, 0.08},
                      // Strong noise on a nearly black photo, clipping more than half of every
                      // block: read from what survives the clipping, not as none.
                      PhotoNoiseCase{"blackBrickWhite15", "brick.png", White, 15.0, 0.06},
                      PhotoNoiseCase{"blackFurWhite15", "chelsea.png", White, 15.0, 0.06},
                      PhotoNoiseCase{"blackFurClean", "chelsea.png", White, 0.0, 0.06},
                      PhotoNoiseCase{"blackBrickCamera10", "brick.png", Camera, 10.0, 0.06},
                      // Orange peel and flesh, dimpled and shaded, whose fine detail does not fall
                      // from the half to the quarter scale as noise's does: texture, not noise.
                      PhotoNoiseCase{"fruitSkinClean", "fruits.jpg", White, 0.0, 1.0, cv::Rect(0, 0, 256, 256)},
                      PhotoNoiseCase{"fruitSkinCamera3", "fruits.jpg", Camera, 3.0, 1.0, cv::Rect(0, 0, 256, 256)},
                      PhotoNoiseCase{"fruitSkinCamera6", "fruits.jpg", Camera, 6.0, 1.0, cv::Rect(0, 0, 256, 256)},
                      // A clean photo whose noise floor is read on its weak-texture patches
                      // alone, not on all of them, texture included: clean, not noisy.
                      PhotoNoiseCase{"coffeeClean", "coffee.png", White, 0.0},
                      // Weak camera noise whose chroma JPEG compression all but empties, on grey
                      // coins and on dimmed photographs: luma held to twice that chroma would read
                      // as shading, yet the luma as read shows visible noise. The same clean read
                      // clean.
                      PhotoNoiseCase{"coinsCamera3", "coins.png", Camera, 3.0},
                      PhotoNoiseCase{"dimBrickCamera3", "brick.png", Camera, 3.0, 0.6},
                      PhotoNoiseCase{"dimFruitsCamera3", "fruits.jpg", Camera, 3.0, 0.6},
                      PhotoNoiseCase{"coinsClean", "coins.png", White, 0.0},
                      PhotoNoiseCase{"dimBrickClean", "brick.png", White, 0.0, 0.6},
                      // Sensor noise on a dark flat band above a brightened portrait whose detail
                      // reads as spread noise two to three times the band's: through the sRGB curve
                      // noise does not grow towards the lights, so the band holds the portrait's
                      // brightnesses. White noise, the same at every brightness, is read so.
                      PhotoNoiseCase{"bandPortraitSensor3", "astronaut.jpg", Sensor, 3.0, 1.5, cv::Rect(0, 0, 512, 256), 256},
                      PhotoNoiseCase{"bandBrightPortraitSensor3", "astronaut.jpg", Sensor, 3.0, 2.0, cv::Rect(0, 0, 512, 256), 256},
                      PhotoNoiseCase{"bandBrightPortraitWhite5", "astronaut.jpg", White, 5.0, 2.0, cv::Rect(0, 0, 512, 256), 256},
                      // Weak sensor noise on a portrait, dimmed or dark, whose flat areas' chroma
                      // JPEG's quantiser all but empties: the chroma read through the quantiser
                      // holds the luma, not the little the pixels show.
                      PhotoNoiseCase{"dimPortraitSensor2", "astronaut.jpg", Sensor, 2.5, 0.9},
                      PhotoNoiseCase{"darkPortraitSensor3", "astronaut.jpg", Sensor, 3.5, 0.5}),
    [](const auto &info) { return std::string(info.param.name); });

// Chroma noise is read through a JPEG's quantiser on the encoder's 16-pixel grid: it rises with
// the noise, up to the level the quantiser saw (white noise of sigma per channel: JPEG's Cb and Cr,
// 2x2 averaged, carry 0.31 sigma; the flattest blocks hold the quieter draws). A picture without
// that grid, or read off it, reads none.
TEST(JpegChroma, ReadThroughTheQuantiserOnItsGrid)
{
    const int bin = 140 * NoiseProfile::kBins / 256;
    auto read = [bin](const cv::Mat &rgb8, cv::Point origin) {
        cv::Mat rgb;
        rgb8.convertTo(rgb, CV_32F);
        JpegChroma chroma;
        chroma.add(rgb, origin);
        return chroma.levels()[bin];
    };
    double previous = 0.0;
    for (double sigma : {6.0, 9.0}) {
        SCOPED_TRACE(sigma);
        cv::Mat noise(256, 256, CV_32FC3), noisy;
        cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        cv::Mat(noise + cv::Scalar::all(140.0)).convertTo(noisy, CV_8U);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", noisy, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
        const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
        const double level = read(decoded, {0, 0});
        EXPECT_GT(level, 0.5 * 0.31 * sigma);
        EXPECT_LT(level, 0.31 * sigma);
        EXPECT_GT(level, 1.3 * previous);
        previous = level;
        EXPECT_EQ(read(decoded, {8, 8}), 0.0);
        EXPECT_EQ(read(noisy, {0, 0}), 0.0);
    }
}

// A noise-free strip of one brightness (a caption, a clipped sky) in a noisy photo does not make
// the rest read as clean.
TEST(PhotoNoise, OneQuietBrightnessLeavesTheRestNoisy)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/grass.png", cv::IMREAD_COLOR);
    ASSERT_EQ(bgr.size(), cv::Size(512, 512));
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    cv::Mat noisy = throughCamera(rgb, 6.0);
    const cv::Rect photo(0, 0, 512, 208);   // above the strip
    cv::Mat a, b;
    noisy(photo).convertTo(a, CV_32F);
    throughCamera(rgb, 0.0)(photo).convertTo(b, CV_32F);
    const double truth = cv::norm(a, b, cv::NORM_L2) / std::sqrt(3.0 * photo.area());
    // Two rows of measuring blocks in each window above the middle, under a tenth of all.
    noisy.rowRange(208, 256).setTo(cv::Scalar::all(235));
    const double read = readOver(measure(noisy).noise, noisy(photo));
    EXPECT_GE(read, 0.75 * truth);
    EXPECT_LE(read, 1.33 * truth);
}

// Weak sensor noise on a fine grey print that fills four fifths of the frame, as even from block to
// block as noise, beside a flat band in a darker brightness that holds a fifth of the measuring
// blocks: the print's brightness is held to what the band's reading allows.
TEST(PhotoNoise, EvenPrintHeldToAQuieterBrightness)
{
    const cv::Size size(768, 512);   // 3 x 2 measuring windows
    cv::Mat cells(size / 2, CV_32F), print;
    cv::RNG(3).fill(cells, cv::RNG::NORMAL, 176.0, 8.0);
    cv::resize(cells, print, size, 0.0, 0.0, cv::INTER_LINEAR);
    print.rowRange(0, 96).setTo(112.0);
    cv::Mat grey, rgb;
    print.convertTo(grey, CV_8U);
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    const cv::Mat reference = throughSensor(rgb, 0.0), noisy = throughSensor(rgb, 3.0);
    cv::Mat a, b;
    noisy.convertTo(a, CV_32F);
    reference.convertTo(b, CV_32F);
    const double truth = cv::norm(a, b, cv::NORM_L2) / std::sqrt(3.0 * noisy.total());
    const double read = readOver(measure(noisy).noise, noisy);
    EXPECT_GE(read, 0.75 * truth);
    EXPECT_LE(read, 1.33 * truth);
}

// A highlight of soft detail, too few blocks to be a brightness's fair sample, does not lend its
// reading to the fur around it, nor keep it for itself.
TEST(PhotoNoise, SmallBrightnessLendsNoLevelToTexture)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/chelsea.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    const cv::Rect highlight(96, 24, 160, 32);   // under a tenth of the measuring blocks
    cv::Mat soft;
    cv::GaussianBlur(rgb(highlight), soft, cv::Size(), 0.8);
    const cv::Scalar mean = cv::mean(soft);
    soft.convertTo(rgb(highlight), CV_8U, 0.5, 208.0 - 0.5 * (mean[0] + mean[1] + mean[2]) / 3.0);
    const cv::Rect fur(0, highlight.br().y, rgb.cols, rgb.rows - highlight.br().y);
    const NoiseProfile noise = measure(rgb).noise;
    EXPECT_LE(readOver(noise, rgb(fur)), 1.0);
    EXPECT_LE(readOver(noise, rgb(highlight)), 1.0);
}

// Weak camera noise on a wall of texture, too little to be believed as noise, still sets the grain
// that sharpening must not raise.
TEST(PhotoNoise, GrainIsReadWhereNoiseIsNotBelieved)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/brick.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    const cv::Mat noisy = throughCamera(rgb, 3.0);
    const double truthLuma = opponentRms(noisy, throughCamera(rgb, 0.0))[NoiseProfile::Luma];
    EXPECT_GT(measure(noisy).noise.grain, 0.4 * truthLuma);
}

class ForcedDenoise : public ::testing::TestWithParam<PhotoNoiseCase> {};

// Remove Noise forced at its default strength, at the level the photo's own estimate gives, never
// loses against the noisy input on a crop filled with texture.
TEST_P(ForcedDenoise, TexturedCropLosesNothing)
{
    const PhotoNoiseCase &c = GetParam();
    const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + c.photo, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr(cv::Rect(0, 0, 384, 288)), rgb, cv::COLOR_BGR2RGB);
    const cv::Mat reference = withNoise(rgb, c.kind, 0.0);
    const cv::Mat noisy = withNoise(rgb, c.kind, c.sigma);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.5}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), noisy, 1.0, measure(noisy).noise, {}, CV_8U);
    EXPECT_GE(cv::PSNR(out, reference), cv::PSNR(noisy, reference));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedDenoise,
                         ::testing::Values(PhotoNoiseCase{"grassWhite5", "grass.png", White, 5.0},
                                           PhotoNoiseCase{"brickCamera6", "brick.png", Camera, 6.0},
                                           PhotoNoiseCase{"furCamera6", "chelsea.png", Camera, 6.0}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// A printed fabric: a weave repeating every `period` pixels in `weaveColour` (R, G, B amplitudes in
// levels) and a two-colour check twice as coarse, both about as strong as camera noise of a few levels.
cv::Mat fabric(double period, const cv::Vec3d &weaveColour)
{
    cv::Mat rgb(192, 192, CV_8UC3);
    for (int y = 0; y < rgb.rows; ++y) {
        for (int x = 0; x < rgb.cols; ++x) {
            const double weave = std::sin(2.0 * CV_PI * x / period) * std::sin(2.0 * CV_PI * y / (1.3 * period));
            const double check = (int(x / (2.0 * period)) + int(y / (2.0 * period))) % 2 ? 6.0 : -6.0;
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(140 + weaveColour[0] * weave + check),
                                                cv::saturate_cast<uchar>(110 + weaveColour[1] * weave),
                                                cv::saturate_cast<uchar>(90 + weaveColour[2] * weave - check));
        }
    }
    return rgb;
}

// Mixes of R, G and B whose detail the fabric cases measure: grey, and red against blue.
const cv::Matx13f kGrey(0.299f, 0.587f, 0.114f);
const cv::Matx13f kRedAgainstBlue(1.0f, 0.0f, -1.0f);

// Share of the reference's fine detail (finer than `scale` pixels) in the `mix` of its channels
// that `image` shows.
double detailKept(const cv::Mat &image, const cv::Mat &reference, double scale, const cv::Matx13f &mix)
{
    const auto detail = [&](const cv::Mat &rgb8) {
        cv::Mat rgb, mixed, blurred;
        rgb8.convertTo(rgb, CV_32F);
        cv::transform(rgb, mixed, mix);
        cv::GaussianBlur(mixed, blurred, cv::Size(), scale);
        return cv::Mat(mixed - blurred);
    };
    const cv::Mat ours = detail(image), theirs = detail(reference);
    return ours.dot(theirs) / theirs.dot(theirs);
}

const cv::Vec3d kGreyWeave(12.0, 12.0, 12.0);
// A print whose colour changes more than its brightness.
const cv::Vec3d kColourPrint(20.0, 8.0, -10.0);

struct FabricCase {
    const char *name;
    double period;        // pixels: of the weave, or the detail scale of a photograph
    const char *photo;    // a 192 x 192 crop of this one in testdata/photos instead of the weave
    cv::Vec3d weave;      // the weave's colour when there is no photo
    double sigma;         // camera noise
    double readAs;        // the noise level given to the denoiser over the true one
    double minKept;       // share of the grey pattern the output must show
    double minColourKept; // share of the colour pattern (red against blue) the output must show
    // The profile the estimate reads on the same camera noise over the pattern's mean colour, its
    // levels times `readAs`, instead of white noise: camera noise's coarse shape.
    bool cameraShaped = false;
};

cv::Mat patternOf(const FabricCase &c)
{
    if (!c.photo)
        return fabric(c.period, c.weave);
    const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + c.photo, cv::IMREAD_COLOR);
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr(cv::Rect(96, 96, 192, 192)), rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

class FabricDenoise : public ::testing::TestWithParam<FabricCase> {};

} // namespace

// Forced Remove Noise on a fabric or a textured photograph with camera noise, also when the noise
// is read far too high (as texture can make it): never below the noisy input, and the pattern and
// its colour stay.
TEST_P(FabricDenoise, KeepsThePattern)
{
    const FabricCase &c = GetParam();
    const cv::Mat rgb = patternOf(c);
    ASSERT_FALSE(rgb.empty());
    const cv::Mat reference = throughCamera(rgb, 0.0), noisy = throughCamera(rgb, c.sigma);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.5}})}};
    const NoiseProfile noise = c.cameraShaped ? measure(throughCamera(cv::Mat(rgb.size(), rgb.type(), cv::mean(rgb)), c.sigma))
                                                    .noise.scaled(c.readAs, c.readAs)
                                              : NoiseProfile::white(c.readAs * c.sigma);
    const cv::Mat out = runPlan(planFromControls(controls, {}), noisy, 1.0, noise, {}, CV_8U);
    EXPECT_GE(cv::PSNR(out, reference), cv::PSNR(noisy, reference));
    EXPECT_GT(detailKept(out, reference, c.period, kGrey), c.minKept);
    EXPECT_GT(detailKept(out, reference, c.period, kRedAgainstBlue), c.minColourKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, FabricDenoise,
                         ::testing::Values(FabricCase{"fineWeave", 4.0, nullptr, kGreyWeave, 5.0, 1.0, 0.6, 0.75},
                                           FabricCase{"fineWeaveReadTooHigh", 4.0, nullptr, kGreyWeave, 5.0, 2.7, 0.35, 0.64},
                                           FabricCase{"coarseWeaveReadTooHigh", 8.0, nullptr, kGreyWeave, 5.0, 2.7, 0.7, 0.93},
                                           FabricCase{"colourPrintReadTooHigh", 4.0, nullptr, kColourPrint, 6.0, 2.5, 0.15, 0.59},
                                           // A colour portrait.
                                           FabricCase{"portraitReadThriceTooHigh", 2.0, "astronaut.jpg", {}, 3.0, 3.0, 0.9, 0.82},
                                           // Fur under weak and moderate camera noise read three times too high.
                                           FabricCase{"furReadThriceTooHigh", 2.0, "chelsea.png", {}, 3.0, 3.0, 0.5, 0.74},
                                           FabricCase{"furCamera6ReadThriceTooHigh", 2.0, "chelsea.png", {}, 6.0, 3.0, 0.65, 0.67},
                                           // Camera noise's coarse shape: a smoothing reaching further than the
                                           // noise flattens the pattern's colour.
                                           FabricCase{"fineWeaveCameraShaped", 4.0, nullptr, kGreyWeave, 5.0, 1.0, 0.6, 0.75, true},
                                           FabricCase{"coarseWeaveCameraShapedReadTwice", 8.0, nullptr, kGreyWeave, 5.0, 2.0, 0.5, 0.8, true},
                                           FabricCase{"colourPrintCameraShaped", 4.0, nullptr, kColourPrint, 6.0, 1.0, 0.35, 0.65, true},
                                           FabricCase{"coarseColourPrintCameraShapedReadTwice", 8.0, nullptr, kColourPrint, 6.0, 2.0, 0.3, 0.65, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A flat area with camera noise, softly shaded or brightening steeply as a sky towards the sun:
// denoised with the noise as measured, its colour is left without the low-frequency blotches that
// 8x8 blocks cannot reach, also with all the detail the user may ask back.
struct SkyCase {
    const char *name;
    cv::Vec3d start;     // RGB at the top left corner
    cv::Vec3d perRow;    // change per row
    cv::Vec3d perColumn; // change per column
    double detail = 0.5; // Remove Noise's Detail
    double maxKept = 0.75; // share of the noisy input's blotchiness the output may keep
};

void PrintTo(const SkyCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlatAreaDenoise : public ::testing::TestWithParam<SkyCase> {};

TEST_P(FlatAreaDenoise, LosesColourBlotches)
{
    const SkyCase &c = GetParam();
    cv::Mat rgb(192, 192, CV_8UC3);
    for (int y = 0; y < rgb.rows; ++y) {
        for (int x = 0; x < rgb.cols; ++x) {
            const cv::Vec3d colour = c.start + c.perRow * y + c.perColumn * x;
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(colour[0]), cv::saturate_cast<uchar>(colour[1]),
                                                cv::saturate_cast<uchar>(colour[2]));
        }
    }
    const cv::Mat reference = throughCamera(rgb, 0.0), noisy = throughCamera(rgb, 6.0);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", c.detail}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), noisy, 1.0, measure(noisy).noise, {}, CV_8U);
    std::vector<cv::Rect> blocks;
    for (int y = 16; y + 32 <= rgb.rows - 16; y += 16) {
        for (int x = 16; x + 32 <= rgb.cols - 16; x += 16)
            blocks.emplace_back(x, y, 16, 16);
    }
    const double before = enginequality::chromaBlotchiness(noisy, reference, blocks);
    const double after = enginequality::chromaBlotchiness(out, reference, blocks);
    EXPECT_LT(after, c.maxKept * before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatAreaDenoise,
                         ::testing::Values(SkyCase{"softShade", {90, 130, 170}, {0, 1.0 / 12, 0}, {1.0 / 8, 0, 0}},
                                           // All the detail back: the camera noise's coarse colour stays held back.
                                           SkyCase{"softShadeAllDetail", {90, 130, 170}, {0, 1.0 / 12, 0}, {1.0 / 8, 0, 0}, 1.0, 0.5},
                                           SkyCase{"steepSky", {40, 70, 110}, {0.6, 0.7, 0.6}, {0, 0, 0}},
                                           SkyCase{"steepSkyAcross", {40, 70, 110}, {0.3, 0.3, 0.3}, {0.3, 0.4, 0.3}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Camera noise also leaves colour blotches wider than the 3-pixel cells' window: over blocks of 48
// pixels, a flat area loses most of them too.
TEST(FlatAreaDenoise, LosesWideColourBlotches)
{
    const cv::Mat rgb(288, 288, CV_8UC3, cv::Scalar(110, 140, 180));
    const cv::Mat reference = throughCamera(rgb, 0.0), noisy = throughCamera(rgb, 6.0);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.5}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), noisy, 1.0, measure(noisy).noise, {}, CV_8U);
    std::vector<cv::Rect> blocks;
    for (int y = 24; y + 72 <= rgb.rows; y += 48) {
        for (int x = 24; x + 72 <= rgb.cols; x += 48)
            blocks.emplace_back(x, y, 48, 48);
    }
    const double before = enginequality::chromaBlotchiness(noisy, reference, blocks);
    const double after = enginequality::chromaBlotchiness(out, reference, blocks);
    EXPECT_LT(after, 0.3 * before);
}

// The same on a photograph, with the noise as measured: its flat panels (blocks whose blurred
// brightness varies by under 2 levels) lose about half their colour blotches or more.
TEST(FlatAreaDenoise, LosesColourBlotchesOnAPhoto)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/rocket.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr(cv::Rect(160, 64, 416, 272)), rgb, cv::COLOR_BGR2RGB);
    const cv::Mat reference = throughCamera(rgb, 0.0), noisy = throughCamera(rgb, 6.0);
    const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.5}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), noisy, 1.0, measure(noisy).noise, {}, CV_8U);
    cv::Mat referenceFloat, smooth;
    reference.convertTo(referenceFloat, CV_32F);
    cv::GaussianBlur(greyOf(referenceFloat), smooth, cv::Size(), 2.0);
    std::vector<cv::Rect> flat;
    for (int y = 8; y + 24 <= rgb.rows; y += 16) {
        for (int x = 8; x + 24 <= rgb.cols; x += 16) {
            cv::Scalar mean, dev;
            cv::meanStdDev(smooth(cv::Rect(x, y, 16, 16)), mean, dev);
            if (dev[0] < 2.0)
                flat.emplace_back(x, y, 16, 16);
        }
    }
    ASSERT_GE(flat.size(), 40u);
    const double before = enginequality::chromaBlotchiness(noisy, reference, flat);
    const double after = enginequality::chromaBlotchiness(out, reference, flat);
    EXPECT_LT(after, 0.52 * before);
}

// Foliage filling the frame: texture near the noise level, and a noise reading that texture raises.
// Denoising must still gain clearly, with the true level and with one read 1.5 times too high.
TEST(Denoise, TextureGainsAlsoWhenNoiseIsReadTooHigh)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/grass.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr(cv::Rect(64, 64, 256, 256)), rgb, cv::COLOR_BGR2RGB);
    const cv::Mat clean = toFloatRgb(rgb);
    const double sigma = 6.0;
    const cv::Mat noisy = withNoise(clean, sigma);
    const double before = rmse(noisy, clean);
    for (double readAs : {1.0, 1.5}) {
        SCOPED_TRACE(readAs);
        const cv::Mat out = denoise(noisy, NoiseProfile::white(sigma * readAs));
        // 3.5 dB or more.
        EXPECT_LT(rmse(out, clean), 0.67 * before);
    }
}

// Colour that changes along with luma, as at coloured edges and fine colour detail, survives
// denoising even when it is no stronger than the noise; colour noise on flat areas still goes.
TEST(Denoise, KeepsColourDetailWhereLumaHasStructure)
{
    cv::Mat clean(128, 256, CV_32FC3, cv::Scalar::all(0.5));
    const float luma = 0.15f, colour = 0.01f;   // the colour: a red-blue difference of 5 levels
    for (int y = 0; y < clean.rows; ++y) {
        for (int x = clean.cols / 2; x < clean.cols; ++x) {
            const float s = (x / 3) % 2 ? 1.0f : -1.0f;
            clean.at<cv::Vec3f>(y, x) = cv::Vec3f(0.5f + s * (luma + colour), 0.5f + s * luma, 0.5f + s * (luma - colour));
        }
    }
    const cv::Mat noisy = withNoise(clean, 6.0);
    const cv::Mat out = denoise(noisy, NoiseProfile::white(6.0).scaled(1.0, 1.5));
    // RMS of the two chroma planes' error, 8-bit units.
    const auto chromaError = [&](const cv::Mat &image, const cv::Rect &area) {
        cv::Mat chroma;
        cv::transform(image(area) - clean(area), chroma, cv::Matx23f(0.70710678f, 0.0f, -0.70710678f, 0.40824829f, -0.81649658f, 0.40824829f));
        return 255.0 * rmse(chroma, cv::Mat::zeros(chroma.size(), chroma.type()));
    };
    const cv::Rect flat(0, 0, 128, 128), stripes(128, 0, 128, 128);
    EXPECT_LT(chromaError(out, flat), 0.1 * chromaError(noisy, flat));
    EXPECT_LT(chromaError(out, stripes), 0.27 * chromaError(noisy, stripes));
}

// A user's Remove Noise acts at any strength, also where nothing was measured, and more strength
// changes more.
TEST(Denoise, ForcedStrengthAlwaysActs)
{
    const cv::Mat photo = withNoise(cleanScene(), 1.0);
    double previous = 0.0;
    for (const char *strength : {"0.05", "0.5", "1.0"}) {
        SCOPED_TRACE(strength);
        const QVariantMap controls{{"Denoise", category("Low Light", {{"param1", strength}, {"param2", 0.0}})}};
        const cv::Mat out = runPlan(planFromControls(controls, {}), photo, 1.0, NoiseProfile(), {}, CV_8U);
        cv::Mat photo8;
        photo.convertTo(photo8, CV_8U, 255.0);
        const double change = cv::norm(out, photo8, cv::NORM_L1);
        EXPECT_GT(change, previous);
        previous = change;
    }
}

// Sharpening (alone and after denoising) leaves flat areas no grainier, and still sharpens edges.
TEST(Sharpen, FlatAreasGetNoGrainier)
{
    cv::Mat clean(256, 512, CV_32FC3, cv::Scalar::all(0.45));
    cleanScene(256, 256).copyTo(clean(cv::Rect(256, 0, 256, 256)));
    cv::GaussianBlur(clean, clean, cv::Size(), 1.4);
    const cv::Mat noisy = withNoise(clean, 4.0);
    const cv::Rect flat(16, 16, 224, 224), scene(256, 0, 256, 256);
    const NoiseProfile noise = measure(noisy).noise;
    const QVariantMap sharpen{{"Sharpen", category("Sharpen Standard", {{"lensblur", 1.0}, {"motionblur", 1.0}, {"noise", 0.5}})}};
    QVariantMap both = sharpen;
    both.insert("Denoise", category("Low Light", {{"param1", 0.5}, {"param2", 0.5}}));

    const double before = rmse(noisy(flat), clean(flat));
    const cv::Mat sharpened = runPlan(planFromControls(sharpen, {}), noisy, 1.0, noise, {}, CV_32F);
    EXPECT_LT(rmse(sharpened(flat), clean(flat)), 1.05 * before);
    // Edges are held to their neighbourhood's range, so their contrast grows less than a halo's would.
    EXPECT_GT(laplacianVariance(sharpened(scene)), 1.2 * laplacianVariance(noisy(scene)));
    const cv::Mat cleaned = runPlan(planFromControls(both, {}), noisy, 1.0, noise, {}, CV_32F);
    EXPECT_LT(rmse(cleaned(flat), clean(flat)), 0.8 * before);
    // After denoising the sharpening weighs the structure against what the denoiser left, so it
    // raises no grain and the whole picture stays within 0.5 dB of the denoised one.
    QVariantMap denoiseOnly = both;
    denoiseOnly.remove("Sharpen");
    const cv::Mat denoised = runPlan(planFromControls(denoiseOnly, {}), noisy, 1.0, noise, {}, CV_32F);
    EXPECT_GT(cv::PSNR(cleaned, clean, 1.0), cv::PSNR(denoised, clean, 1.0) - 0.5);
}

namespace {

// RMS of the grey detail finer than a 2 px Gaussian blur.
double highPassRms(const cv::Mat &rgb)
{
    const cv::Mat grey = greyOf(rgb);
    cv::Mat smooth;
    cv::GaussianBlur(grey, smooth, cv::Size(), 2.0);
    return cv::norm(grey, smooth, cv::NORM_L2) / std::sqrt(double(grey.total()));
}

} // namespace

// Forced lens-blur sharpening of a sharp, clean JPEG, at the clarity Autopilot gives it, leaves the
// fine grain of its sky as it is, although the measured noise is nil there, and still sharpens its
// edges.
TEST(Sharpen, CleanSharpPhotoKeepsItsGrain)
{
    const cv::Mat bgr = cv::imread(VARNEL_TESTDATA_DIR "/photos/rocket.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    const cv::Mat photo = toFloatRgb(rgb);
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"lensblur", 0.5}, {"noise", 0.9}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), photo, 1.0, measure(photo).noise, {}, CV_32F);
    for (const cv::Rect &sky : {cv::Rect(470, 130, 70, 80), cv::Rect(300, 20, 100, 60)}) {
        SCOPED_TRACE(testing::PrintToString(sky));
        EXPECT_LT(highPassRms(out(sky)), 1.25 * highPassRms(photo(sky)));
    }
    const cv::Rect pole(436, 130, 24, 80);
    EXPECT_GT(highPassRms(out(pole)), 1.1 * highPassRms(photo(pole)));
}

namespace {

// Share of the pixels where `original`'s grey varies by more than 40 levels over 5x5 whose grey in
// `out` leaves that range by more than 8 levels: halos and ghost edges.
double overshootShare(const cv::Mat &original, const cv::Mat &out)
{
    const cv::Mat before = greyOf(original) * 255.0, after = greyOf(out) * 255.0;
    cv::Mat low, high;
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::erode(before, low, window);
    cv::dilate(before, high, window);
    const cv::Mat strong = (high - low) > 40.0;
    const cv::Mat over = ((after > high + 8.0) | (after < low - 8.0)) & strong;
    return double(cv::countNonZero(over)) / std::max(1, cv::countNonZero(strong));
}

cv::Mat photoCrop(const char *name, const cv::Rect &crop)
{
    const cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/photos/") + name, cv::IMREAD_COLOR);
    if (bgr.empty())
        return {};
    cv::Mat rgb;
    cv::cvtColor(bgr(crop), rgb, cv::COLOR_BGR2RGB);
    return toFloatRgb(rgb);
}

struct OvershootCase {
    const char *name;
    const char *photo;   // in testdata/photos; none: bars of black and white
    cv::Rect crop;
};

} // namespace

class SharpenOvershoot : public ::testing::TestWithParam<OvershootCase> {};

// Forced Sharpen at its defaults makes edges steeper without a halo or a ghost second edge beside
// them, while the edges still gain contrast.
TEST_P(SharpenOvershoot, EdgesStayWithinTheirRange)
{
    const OvershootCase &c = GetParam();
    cv::Mat img;
    if (c.photo) {
        img = photoCrop(c.photo, c.crop);
    } else {
        img = cv::Mat(120, 160, CV_32FC3, cv::Scalar::all(0.1));
        for (int x = 20; x < 160; x += 40)
            img.colRange(x, x + 20).setTo(cv::Scalar::all(0.9));
        cv::GaussianBlur(img, img, cv::Size(), 0.8);
    }
    ASSERT_FALSE(img.empty());
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"lensblur", 0.5}, {"motionblur", 0.5}, {"noise", 0.3}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), img, 1.0, measure(img).noise, {}, CV_32F);
    EXPECT_LT(overshootShare(img, out), 0.02);
    EXPECT_GT(laplacianVariance(out), 1.1 * laplacianVariance(img));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharpenOvershoot,
                         ::testing::Values(OvershootCase{"bars", nullptr, {}},
                                           OvershootCase{"rocketAgainstSky", "rocket.jpg", {380, 100, 160, 160}},
                                           OvershootCase{"text", "text.png", {0, 0, 170, 120}},
                                           OvershootCase{"brick", "brick.png", {0, 0, 256, 256}}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct TextureCase {
    const char *name;
    double readNoise;   // the noise reading the plan gets, 8-bit units; 0: what is measured
    bool brickWall;     // the wall laid of bricks: flat faces between mortar lines a few pixels apart
    double maxGrain;    // the wall's grain over the input's, at most
};

constexpr int kBrickWidth = 24;
constexpr int kMortarWidth = 3;

} // namespace

class SharpenTexture : public ::testing::TestWithParam<TextureCase> {};

// A photograph of texture beside a flat wall, softened by a 1.4 px blur and with light grain that
// demosaicing has spread over neighbouring pixels: forced Sharpen at its defaults brings the texture
// back by at least 1 dB and leaves the wall's grain as it was, also when the noise reading took
// texture elsewhere for strong noise, and on the faces of a brick wall, whose mortar lines leave no
// flat area more than a dozen pixels from an edge.
TEST_P(SharpenTexture, RecoversTextureAndKeepsFlatGrain)
{
    const TextureCase &c = GetParam();
    const cv::Mat grass = photoCrop("grass.png", {0, 0, 256, 256});
    ASSERT_FALSE(grass.empty());
    cv::Mat clean(256, 512, CV_32FC3, cv::Scalar::all(0.55));
    grass.copyTo(clean(cv::Rect(0, 0, 256, 256)));
    cv::Mat faces = cv::Mat::zeros(clean.size(), CV_8U);
    faces(cv::Rect(264, 8, 240, 240)).setTo(255);
    if (c.brickWall) {
        for (int x = 256; x < clean.cols; x += kBrickWidth) {
            const cv::Rect mortar(x, 0, std::min(kMortarWidth, clean.cols - x), clean.rows);
            clean(mortar).setTo(cv::Scalar::all(0.35));
            // Within 5 px of the mortar lies the edge's own slope, not face.
            faces(cv::Rect(x - 5, 0, std::min(kMortarWidth + 10, clean.cols - x + 5), clean.rows)).setTo(0);
        }
    }
    cv::Mat blurred;
    cv::GaussianBlur(clean, blurred, cv::Size(), 1.4);
    cv::Mat grain(clean.size(), CV_32FC3);
    cv::RNG(3).fill(grain, cv::RNG::NORMAL, 0.0, 2.0 / 255.0);
    cv::GaussianBlur(grain, grain, cv::Size(), 0.7);
    const cv::Mat input = blurred + grain;
    const NoiseProfile noise = c.readNoise > 0.0 ? NoiseProfile::white(c.readNoise) : measure(input).noise;
    const QVariantMap controls{{"Sharpen", category("Sharpen Standard", {{"lensblur", 0.5}, {"motionblur", 0.5}, {"noise", 0.3}})}};
    const cv::Mat out = runPlan(planFromControls(controls, {}), input, 1.0, noise, {}, CV_32F);
    const cv::Rect texture(8, 8, 240, 240);
    EXPECT_GT(cv::PSNR(out(texture), clean(texture), 1.0), cv::PSNR(input(texture), clean(texture), 1.0) + 1.0);
    const auto facesRms = [&](const cv::Mat &image) {
        return cv::norm(image, clean, cv::NORM_L2, faces) / std::sqrt(3.0 * cv::countNonZero(faces));
    };
    EXPECT_LT(facesRms(out), c.maxGrain * facesRms(input));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharpenTexture,
                         // Beside the mortar the gate opens on the edges: the deconvolution's change
                         // must stay near the grain there (measured 1.04; 1.07 letting it all through).
                         ::testing::Values(TextureCase{"measuredNoise", 0.0, false, 1.1},
                                           TextureCase{"textureReadAsNoise", 15.0, false, 1.1},
                                           TextureCase{"brickWall", 0.0, true, 1.06}),
                         [](const auto &info) { return std::string(info.param.name); });

// The limit keeps each grey within the margin of its neighbourhood's range and moves R, G and B
// alike, so colours keep their hue.
TEST(Sharpen, LimitMovesGreyIntoItsRange)
{
    cv::Mat original(1, 7, CV_32FC3, cv::Scalar::all(0.2));
    original.colRange(4, 7).setTo(cv::Scalar(0.8, 0.6, 0.4));
    cv::Mat sharpened = original.clone();
    sharpened.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.0f, 0.05f, 0.1f);   // undershoot beside the edge
    sharpened.at<cv::Vec3f>(0, 5) = cv::Vec3f(0.95f, 0.75f, 0.55f);  // overshoot beyond it
    limitOvershoot(original, sharpened, 1, 0.01);
    const cv::Mat grey = greyOf(sharpened), before = greyOf(original);
    EXPECT_NEAR(grey.at<float>(0, 1), 0.2f - 0.01f, 1e-5);
    EXPECT_NEAR(grey.at<float>(0, 5), before.at<float>(0, 5) + 0.01f, 1e-5);
    const cv::Vec3f moved = sharpened.at<cv::Vec3f>(0, 5);
    EXPECT_NEAR(moved[0] - moved[1], 0.2f, 1e-5);
    EXPECT_NEAR(moved[1] - moved[2], 0.2f, 1e-5);
    EXPECT_EQ(cv::norm(sharpened.colRange(2, 4), original.colRange(2, 4), cv::NORM_INF), 0.0);
}

// Strong white noise over grey texture filling the frame (tiles of 4 pixels, any grey), where too
// few luma patches are weak texture to read the noise from: luma reads the noise as chroma does,
// not as none.
TEST(PhotoNoise, WhiteNoiseOverGreyTextureReadsInLuma)
{
    cv::Mat tiles(128, 128, CV_8UC1), grey, rgb;
    cv::RNG rng(7);
    rng.fill(tiles, cv::RNG::UNIFORM, 8, 248);
    cv::resize(tiles, grey, cv::Size(), 4, 4, cv::INTER_NEAREST);
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    const double sigma = 15.0;
    const NoiseProfile noise = measure(whiteNoise8(rgb, sigma)).noise;
    for (double brightness : {64.0, 128.0, 192.0}) {
        EXPECT_GE(noise.level(NoiseProfile::Luma, brightness), 0.75 * sigma) << brightness;
        EXPECT_LE(noise.level(NoiseProfile::Luma, brightness), 1.33 * sigma) << brightness;
    }
}
