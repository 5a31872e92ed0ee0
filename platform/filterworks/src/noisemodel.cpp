#include "noisemodel.h"

#include "weaktexture.h"
#include "workpool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include <opencv2/imgproc.hpp>

namespace filterworks {

namespace {

constexpr int kBlock = 16;
constexpr int kSub = kWeakTexturePatch;   // the DCT's sub-blocks are the weak-texture reading's patches
// Choosing the flattest blocks also chooses the quieter draws of the noise: on white noise the
// chosen blocks give this share of sigma.
constexpr double kSelectionBias = 0.96;
// Spread noise has fewer independent values per block, so its quiet draws are quieter still;
// measured on camera-like noise made from photographs.
constexpr double kSpreadSelectionBias = 0.7;

// The spread noise level the flattest blocks' mean AC power `acPower` gives.
double spreadLevel(double acPower)
{
    return std::sqrt(acPower) / kSpreadSelectionBias;
}

// A white-noise reading of at least this share of the DCT reading says the noise is white.
constexpr double kWhiteShare = 0.2;
// Chroma power (8-bit units squared) below which a picture counts as grey.
constexpr double kGreyChroma = 0.25;
// Noise spread over 2 to 3 pixels, as demosaicing and JPEG compression leave it, has two to three
// times as much fine detail at half as at full resolution; texture about as much (0.9 to 1.5 on
// fur and foliage), and so has strong noise that compression smoothed less.
constexpr double kSpreadCoarseOverFine = 1.65;
// Luma fine detail at the quarter scale over the half scale: about a half for camera noise (a
// quarter for white noise, more where demosaicing spread it), at most kShadingQuarterOverHalf for
// texture and shading (a smooth gradient's grows sixteenfold). Chosen on the tune half of the photo
// set: lower shading ratios read weak camera noise on shaded texture as none.
constexpr double kNoiseQuarterOverHalf = 0.5;
constexpr double kShadingQuarterOverHalf = 3.0;
// Noise's variance over its fine detail at the half scale: 4 for white noise, 3.3 to 4.3 measured on
// camera noise.
constexpr double kNoiseFullOverHalf = 4.0;
// Noise from which readings from the DCT powers are believed without a high ISO: below it, as the
// quiet brightnesses allow it at mid-grey, it is shading and fine texture, and a clean photo reads
// no noise. Camera noise of a few levels lies well above it, however little of it shows in chroma.
constexpr double kSpreadVisibleNoise = 2.0;
// Share of the blocks, the quietest brightnesses', whose readings decide whether spread noise is
// believed: noise is at every brightness, but one small brightness bin (clipped, or smoothed by
// compression) does not decide for the rest.
constexpr double kQuietShare = 0.1;
// Share of the blocks, the quietest brightnesses', whose bound on the noise caps every brightness's
// reading; chosen on the tune half of the photo set (a tenth also cut weak camera noise where JPEG
// compression smoothed the lights, a half left most texture standing). At most kConsistentBlocks
// blocks: where an even print fills most of the frame and passes for flat areas, a quarter of the
// blocks reaches into its brightnesses while fewer quiet blocks already read the noise. The count is
// the least among 100, 150, 200 and 300 that lowers no low reading of the tune half (150 lowered
// weak camera noise on wood).
constexpr double kConsistentShare = 0.25;
constexpr double kConsistentBlocks = 200.0;
constexpr double kMidGrey = 128.0;
// Standard errors a bin's reading may lie above what another bin's allows by the sensor model;
// chosen on the tune half of the photo set among 1, 2 and 3 (1 lowered a low read further, 3 held
// textured brightnesses less).
constexpr double kSensorBoundErrors = 2.0;
// How far camera noise through JPEG compression lies above what the sensor model carries from
// another brightness: compression removes more of it where a brightness is flat than where texture
// masks it. The 95th percentile over pairs of brightness bins of the tune half's camera-like noise
// (true levels, bins of at least a twentieth of the pixels): 1.09.
constexpr double kJpegDeparture = 1.1;
// Luma noise believed without a high ISO or flat areas: this many times the chroma noise, about
// what demosaicing and JPEG compression leave of sensor noise. Texture (fur, foliage) in the
// flattest blocks would otherwise pass for luma noise.
constexpr double kLumaOverChroma = 2.0;
// Flat areas: the flattest blocks' mean luma energy at least this share of the median block's
// (about 0.75 on noise alone, under 0.55 on fur and foliage).
constexpr double kFlatOverMedian = 0.6;
// Luma noise believed on the ISO alone: this many times the ISO's floor.
constexpr double kIsoCapOverFloor = 2.5;
// How much of the chroma noise the visible noise counts luma noise up to.
constexpr double kVisibleLumaOverChroma = 2.0;

// AC energy of `block` in planes `first` to `last`.
float acEnergy(const NoiseSampler::Block &block, int first, int last)
{
    float sum = 0.0f;
    for (int c = first; c <= last; ++c)
        sum += std::accumulate(block.power[c].begin() + 1, block.power[c].end(), 0.0f);
    return sum;
}

// Whether the flattest of `members` are flat areas, where luma holds noise alone: noise gives
// every block about the same luma energy, texture spreads them wide.
bool hasFlatAreas(const std::vector<NoiseSampler::Block> &blocks, const std::vector<size_t> &members)
{
    std::vector<float> luma(members.size());
    for (size_t j = 0; j < members.size(); ++j)
        luma[j] = acEnergy(blocks[members[j]], 0, 0);
    const size_t count = std::max<size_t>(2, size_t(members.size() * NoiseSampler::kFlatShare));
    std::partial_sort(luma.begin(), luma.begin() + count, luma.end());
    const double flattest = std::accumulate(luma.begin(), luma.begin() + count, 0.0) / count;
    std::nth_element(luma.begin() + count, luma.begin() + luma.size() / 2, luma.end());
    return flattest >= kFlatOverMedian * luma[luma.size() / 2];
}

// Clips the varying coefficients' `power` to the one ceiling that leaves them `mean` on average
// (below their mean now).
void clipToMean(std::array<double, NoiseProfile::kCoefficients> &power, double mean)
{
    std::vector<double> sorted(power.begin() + 1, power.end());
    std::sort(sorted.begin(), sorted.end());
    const double total = mean * double(sorted.size());
    double below = 0.0, ceiling = sorted.back();
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The ceiling between sorted[i - 1] and sorted[i]: the first i stay, the rest are clipped.
        const double c = (total - below) / double(sorted.size() - i);
        if (c <= sorted[i]) {
            ceiling = c;
            break;
        }
        below += sorted[i];
    }
    for (auto it = power.begin() + 1; it != power.end(); ++it)
        *it = std::min(*it, ceiling);
}

// The noise of brightness bin `bin`, where luma noise counts as far as chroma noise comes with it,
// or in full where `lumaIsNoise`.
double visibleNoise(const NoiseProfile &p, int bin, bool lumaIsNoise)
{
    const double luma = p.levels[NoiseProfile::Luma][bin], chroma = p.levels[NoiseProfile::Chroma][bin];
    return lumaIsNoise ? luma : std::min(luma, kVisibleLumaOverChroma * chroma);
}

// Sensor noise in linear light x has the variance a x + b, a, b >= 0 (Foi et al., "Practical
// Poissonian-Gaussian noise modeling and fitting for single-image raw-data", 2008), and the sRGB
// tone curve scales it by its slope. The level of read noise alone (b) and of shot noise alone
// (a x) at `brightness` (8-bit), up to a factor: any mix lies between them.
std::pair<double, double> readAndShotShapes(double brightness)
{
    const double v = brightness / 255.0;
    const double x = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    const double slope = x <= 0.0031308 ? 12.92 : 1.055 / 2.4 * std::pow(x, 1.0 / 2.4 - 1.0);
    return {slope, slope * std::sqrt(x)};
}

// The most noise brightness `brightness` can have relative to brightness `reference` through the
// sRGB curve: towards the darks noise grows at most as read noise alone does, towards the lights it
// falls at least as shot noise alone does.
double sensorAtMost(double brightness, double reference)
{
    const auto [read, shot] = readAndShotShapes(brightness);
    const auto [readReference, shotReference] = readAndShotShapes(reference);
    return brightness < reference ? read / readReference : shot / shotReference;
}

// The most noise mid-grey can have when brightness `brightness` has `level`.
double atMidGreyAtMost(double level, double brightness)
{
    return level * sensorAtMost(kMidGrey, brightness);
}

// How much noise brightness `brightness` can have relative to brightness `reference`, {least, most},
// for any sensor noise through any tone curve from linear to sRGB (a camera's contrast curve may
// steepen the lights): towards the darks noise grows at most as read noise does through the sRGB
// curve and falls at most as shot noise does without a curve; towards the lights the other way round.
std::pair<double, double> relativeTo(double brightness, double reference)
{
    const double read = readAndShotShapes(brightness).first / readAndShotShapes(reference).first;
    const double shot = std::sqrt(brightness / reference);
    return {std::min(read, shot), std::max(read, shot)};
}

std::pair<double, double> relativeToMidGrey(double brightness)
{
    return relativeTo(brightness, kMidGrey);
}

// The most noise bin `bin` can have by every other bin's upper bound `bounds` (0: none) and the
// sensor model, through the sRGB curve or, with `anyCurve`, any curve from linear to sRGB; a
// reading is allowed JPEG's departure from the model and kSensorBoundErrors standard errors of the
// two readings (`errors`, relative) above what the other allows.
double sensorBound(const std::array<double, NoiseProfile::kBins> &bounds, const std::array<double, NoiseProfile::kBins> &errors,
                   int bin, bool anyCurve)
{
    double most = std::numeric_limits<double>::max();
    for (int other = 0; other < NoiseProfile::kBins; ++other) {
        if (other == bin || bounds[other] <= 0.0)
            continue;
        const double brightness = NoiseProfile::binCentre(bin), reference = NoiseProfile::binCentre(other);
        const double carried = bounds[other] * (anyCurve ? relativeTo(brightness, reference).second : sensorAtMost(brightness, reference));
        most = std::min(most, carried * kJpegDeparture * (1.0 + kSensorBoundErrors * std::hypot(errors[bin], errors[other])));
    }
    return most;
}

// The bin nearest `bin` whose flag is set, the darker of two as near; -1 for none.
int nearestBin(const std::array<bool, NoiseProfile::kBins> &flags, int bin)
{
    for (int d = 1; d < NoiseProfile::kBins; ++d) {
        if (bin - d >= 0 && flags[bin - d])
            return bin - d;
        if (bin + d < NoiseProfile::kBins && flags[bin + d])
            return bin + d;
    }
    return -1;
}

// The value below which `share` of the weights, and at most `most` weights, lie (values with their
// weights); 0 for none.
double weightedQuantile(std::vector<std::pair<double, size_t>> values, double share,
                        double most = std::numeric_limits<double>::max())
{
    std::sort(values.begin(), values.end());
    size_t total = 0;
    for (const auto &v : values)
        total += v.second;
    const double needed = std::min(share * double(total), most);
    size_t below = 0;
    for (const auto &v : values) {
        below += v.second;
        if (double(below) >= needed)
            return v.first;
    }
    return 0.0;
}

// Removes from a chroma patch's DCT `chroma` the share that follows its luma `luma` (least
// squares over the varying coefficients). Shading and texture in a saturated colour change the
// chroma planes in step with the luma; sensor noise varies them independently.
void removeLumaShare(cv::Mat &chroma, const cv::Mat &luma)
{
    const float *l = luma.ptr<float>();
    float *c = chroma.ptr<float>();
    double cross = 0.0, lumaPower = 0.0;
    for (int i = 1; i < NoiseProfile::kCoefficients; ++i) {
        cross += double(c[i]) * l[i];
        lumaPower += double(l[i]) * l[i];
    }
    if (lumaPower <= 0.0)
        return;
    const float share = float(cross / lumaPower);
    for (int i = 1; i < NoiseProfile::kCoefficients; ++i)
        c[i] -= share * l[i];
}

// Noise of rounding to 8 bits (1 / sqrt(12) levels): a floor no higher says nothing.
constexpr double kQuantisationNoise = 0.29;

} // namespace

NoiseProfile::NoiseProfile()
{
    for (auto &shape : shapes)
        shape.fill(1.0f);
}

NoiseProfile NoiseProfile::white(double sigma)
{
    NoiseProfile p;
    for (auto &plane : p.levels)
        plane.fill(float(sigma));
    p.grain = float(sigma);
    return p;
}

double NoiseProfile::level(Plane plane, double brightness) const
{
    const double position = std::clamp(brightness / kBinWidth - 0.5, 0.0, double(kBins - 1));
    const int low = std::min(int(position), kBins - 2);
    const double t = position - low;
    return (1.0 - t) * levels[plane][low] + t * levels[plane][low + 1];
}

double NoiseProfile::peak(Plane plane) const
{
    return *std::max_element(levels[plane].begin(), levels[plane].end());
}

double NoiseProfile::sigma() const
{
    double variance = 0.0;
    for (int bin = 0; bin < kBins; ++bin)
        variance += (double(levels[Luma][bin]) * levels[Luma][bin] + 2.0 * levels[Chroma][bin] * levels[Chroma][bin]) / 3.0;
    return std::sqrt(variance / kBins);
}

NoiseProfile NoiseProfile::scaled(double factor, double chromaFactor) const
{
    NoiseProfile p = *this;
    for (float &l : p.levels[Luma])
        l = float(l * factor);
    for (float &l : p.levels[Chroma])
        l = float(l * chromaFactor);
    return p;
}

NoiseProfile NoiseProfile::atLeast(double lumaFloor, double chromaFloor) const
{
    NoiseProfile p = *this;
    for (float &l : p.levels[Luma])
        l = std::max(l, float(lumaFloor));
    for (float &l : p.levels[Chroma])
        l = std::max(l, float(chromaFloor));
    return p;
}

double NoiseProfile::visible() const
{
    double quietest = std::numeric_limits<double>::max();
    for (int bin = 0; bin < kBins; ++bin)
        quietest = std::min(quietest, visibleNoise(*this, bin, false));
    return quietest;
}

double NoiseProfile::shadowVisible() const
{
    double noisiest = 0.0;
    for (int bin = 0; bin < kBins / 4; ++bin)
        noisiest = std::max(noisiest, visibleNoise(*this, bin, false));
    return noisiest;
}

bool NoiseProfile::isZero() const
{
    return peak(Luma) <= 0.0 && peak(Chroma) <= 0.0;
}

void NoiseSampler::add(const std::vector<Window> &windows)
{
    std::vector<NoiseSampler> readings(windows.size());
    parallelFor(cv::Range(0, int(windows.size())), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i)
            readings[i].addWindow(windows[i].rgb, windows[i].blocks);
    });
    // The patch values go into one matrix of their exact size, each window's as soon as it is in.
    int rows = m_patchValues.rows;
    for (const NoiseSampler &reading : readings)
        rows += reading.m_patchValues.rows;
    cv::Mat values(rows, m_patchValues.cols, m_patchValues.type());
    int at = 0;
    const auto append = [&values, &at](cv::Mat &part) {
        if (part.empty())
            return;
        part.copyTo(values.rowRange(at, at + part.rows));
        at += part.rows;
        part.release();
    };
    append(m_patchValues);
    for (NoiseSampler &reading : readings) {
        m_blocks.insert(m_blocks.end(), reading.m_blocks.begin(), reading.m_blocks.end());
        m_patches.insert(m_patches.end(), reading.m_patches.begin(), reading.m_patches.end());
        append(reading.m_patchValues);
    }
    m_patchValues = values;
}

void NoiseSampler::addWindow(const cv::Mat &rgb, const std::vector<cv::Rect> &blocks)
{
    CV_Assert(rgb.type() == CV_32FC3);
    // Fine detail at full and half resolution: Immerkaer's operator, zero on planes and gradients,
    // 6 sigma RMS on white noise of sigma.
    static const cv::Mat immerkaer = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat opponent(rgb.size(), CV_32FC3), half;
    for (int y = 0; y < rgb.rows; ++y) {
        const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y);
        cv::Vec3f *dst = opponent.ptr<cv::Vec3f>(y);
        for (int x = 0; x < rgb.cols; ++x)
            dst[x] = toOpponent(src[x]);
    }
    cv::Mat quarter;
    cv::resize(opponent, half, cv::Size(rgb.cols / 2, rgb.rows / 2), 0, 0, cv::INTER_AREA);
    cv::resize(half, quarter, cv::Size(half.cols / 2, half.rows / 2), 0, 0, cv::INTER_AREA);
    std::array<cv::Mat, Block::kScales> responses;
    cv::filter2D(opponent, responses[0], CV_32F, immerkaer, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    cv::filter2D(half, responses[1], CV_32F, immerkaer, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    cv::filter2D(quarter, responses[2], CV_32F, immerkaer, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);

    cv::Mat planes[3];
    for (cv::Mat &p : planes)
        p.create(kSub, kSub, CV_32F);
    for (const cv::Rect &rect : blocks) {
        Block block;
        double sum = 0.0;
        for (int sy = 0; sy < kBlock; sy += kSub) {
            for (int sx = 0; sx < kBlock; sx += kSub) {
                double patchSum = 0.0;
                for (int y = 0; y < kSub; ++y) {
                    const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(rect.y + sy + y) + rect.x + sx;
                    for (int x = 0; x < kSub; ++x) {
                        const cv::Vec3f o = toOpponent(src[x]);
                        for (int c = 0; c < 3; ++c)
                            planes[c].at<float>(y, x) = o[c];
                        patchSum += src[x][0] + src[x][1] + src[x][2];
                    }
                }
                sum += patchSum;
                Patch patch;
                patch.brightness = float(patchSum / (3.0 * kSub * kSub));
                for (int c = 0; c < 3; ++c) {
                    patch.gradient[c] = float(gradientEnergy(planes[c]));
                    m_patchValues.push_back(planes[c].reshape(1, 1));
                }
                m_patches.push_back(patch);
                std::array<cv::Mat, 3> spectra;
                for (int c = 0; c < 3; ++c)
                    cv::dct(planes[c], spectra[c]);
                for (int c = 0; c < 3; ++c) {
                    if (c > 0)
                        removeLumaShare(spectra[c], spectra[0]);
                    const float *k = spectra[c].ptr<float>();
                    for (int i = 0; i < NoiseProfile::kCoefficients; ++i)
                        block.power[c][i] += 0.25f * k[i] * k[i];
                }
            }
        }
        for (int c = 0; c < 3; ++c)
            block.activity += std::accumulate(block.power[c].begin() + 1, block.power[c].end(), 0.0f);
        block.brightness = float(sum / (3.0 * kBlock * kBlock));
        // The block at half resolution, one more patch: there noise spread over neighbouring
        // pixels is close to white.
        Patch coarse;
        coarse.brightness = block.brightness;
        coarse.halfScale = true;
        cv::Mat halfPatch;
        for (int c = 0; c < 3; ++c) {
            cv::extractChannel(half(cv::Rect(rect.x / 2, rect.y / 2, kSub, kSub)), halfPatch, c);
            halfPatch = halfPatch.clone();
            coarse.gradient[c] = float(gradientEnergy(halfPatch));
            m_patchValues.push_back(halfPatch.reshape(1, 1));
        }
        m_patches.push_back(coarse);
        for (int scale = 0; scale < Block::kScales; ++scale) {
            const int f = 1 << scale;
            const cv::Mat r = responses[scale](cv::Rect(rect.x / f, rect.y / f, rect.width / f, rect.height / f));
            cv::Mat squared;
            cv::multiply(r, r, squared);
            const cv::Scalar sum = cv::sum(squared);
            for (int c = 0; c < 3; ++c)
                block.detail[c][scale] = float(sum[c] / r.total() / 36.0);
        }
        m_blocks.push_back(block);
    }
}

NoiseSampler::BinReading NoiseSampler::read(std::vector<size_t> &members) const
{
    BinReading b;
    b.count = std::max<size_t>(3, size_t(members.size() * kFlatShare));
    for (int group = 0; group < 2; ++group) {
        const int firstPlane = group == NoiseProfile::Luma ? 0 : 1;
        const int lastPlane = group == NoiseProfile::Luma ? 0 : 2;
        // Chroma is read on the blocks flattest in chroma: fine luma texture leaves false colour
        // behind demosaicing, so the blocks flattest overall are not the ones.
        std::partial_sort(members.begin(), members.begin() + b.count, members.end(), [&](size_t x, size_t y) {
            return group == NoiseProfile::Luma ? m_blocks[x].activity < m_blocks[y].activity
                                               : acEnergy(m_blocks[x], 1, 2) < acEnergy(m_blocks[y], 1, 2);
        });
        GroupReading &r = b.groups[group];
        double fine = 0.0, coarse = 0.0, halfScaleNoise = 0.0, energy = 0.0, energySquared = 0.0;
        for (size_t j = 0; j < b.count; ++j) {
            const Block &block = m_blocks[members[j]];
            const double e = acEnergy(block, firstPlane, lastPlane);
            energy += e;
            energySquared += e * e;
            for (int c = firstPlane; c <= lastPlane; ++c) {
                for (int i = 0; i < NoiseProfile::kCoefficients; ++i)
                    r.power[i] += block.power[c][i];
                fine += block.detail[c][0];
                coarse += block.detail[c][1];
                halfScaleNoise += std::max(0.0, double(kShadingQuarterOverHalf * block.detail[c][1] - block.detail[c][2]));
            }
        }
        const double n = double(b.count) * (lastPlane - firstPlane + 1);
        for (double &v : r.power)
            v /= n;
        r.ac = std::accumulate(r.power.begin() + 1, r.power.end(), 0.0) / (NoiseProfile::kCoefficients - 1);
        r.white = std::max(0.0, 4.0 / 3.0 * (fine - coarse) / n);
        // The level is the root of the blocks' mean energy: its relative error is half the mean's.
        const double meanEnergy = energy / double(b.count);
        const double energyVariance = std::max(0.0, energySquared / double(b.count) - meanEnergy * meanEnergy);
        r.levelError = meanEnergy > 0.0 ? 0.5 * std::sqrt(energyVariance / double(b.count)) / meanEnergy : 0.0;
        r.coarseOverFine = fine > 0.0 ? coarse / fine : 0.0;
        // Per block, half-scale detail d1 = n + t and quarter-scale d2 = n q + t k: n noise's, t
        // texture's, q and k their quarter-over-half ratios; n = (k d1 - d2) / (k - q), at least 0
        // where shading grows faster, so that a few shaded blocks do not hide the others' noise.
        r.halfScaleNoise = halfScaleNoise / (kShadingQuarterOverHalf - kNoiseQuarterOverHalf) / n;
    }
    // White noise is read the texture-proof way, with a flat spectrum. Chroma tells it from spread
    // noise, as texture hardly reaches chroma; luma does only in grey pictures.
    const GroupReading &teller = b.groups[NoiseProfile::Chroma].ac >= kGreyChroma ? b.groups[NoiseProfile::Chroma]
                                                                                  : b.groups[NoiseProfile::Luma];
    b.isWhite = teller.ac > 0.0 && teller.white >= kWhiteShare * kWhiteShare * teller.ac;
    // Noise loses about half its luma detail from the half to the quarter scale; texture does not.
    // A spread reading holds no more luma noise than what scales so allows: what it holds beyond is
    // texture, its strongest frequencies first. Chroma is left alone: demosaicing moves camera
    // noise's chroma to coarse scales, where it grows as texture's does.
    GroupReading &luma = b.groups[NoiseProfile::Luma];
    const double lumaAtMost = kNoiseFullOverHalf * luma.halfScaleNoise;
    luma.acAsRead = luma.ac;
    b.lumaScalesAsNoise = luma.ac <= lumaAtMost;
    if (!b.isWhite && !b.lumaScalesAsNoise) {
        clipToMean(luma.power, lumaAtMost);
        luma.ac = lumaAtMost;
    }
    // Without flat areas, luma detail that does not grow from the full to the half scale as spread
    // noise's does is texture's. Where noise fills every block alike, it is noise, however little
    // JPEG compression smoothed it.
    b.flatAreas = hasFlatAreas(m_blocks, members);
    b.spreadDetail = b.groups[NoiseProfile::Luma].coarseOverFine >= kSpreadCoarseOverFine;
    b.isTexture = !b.isWhite && !b.flatAreas && !b.spreadDetail;
    return b;
}

std::array<double, 2> NoiseSampler::textureBound(const BinReading &b)
{
    const double chroma = spreadLevel(b.groups[NoiseProfile::Chroma].ac);
    const double luma = spreadLevel(b.groups[NoiseProfile::Luma].ac);
    return {std::min(luma, kVisibleLumaOverChroma * chroma), chroma};
}

std::vector<size_t> NoiseSampler::flattest(double share) const
{
    std::vector<size_t> order(m_blocks.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const size_t count = std::min(order.size(), std::max<size_t>(1, size_t(order.size() * share)));
    std::partial_sort(order.begin(), order.begin() + count, order.end(),
                      [this](size_t a, size_t b) { return m_blocks[a].activity < m_blocks[b].activity; });
    order.resize(count);
    return order;
}

NoiseProfile NoiseSampler::profile(double iso, const std::array<double, NoiseProfile::kBins> &chromaBeforeJpeg) const
{
    NoiseProfile p;
    std::array<std::vector<size_t>, NoiseProfile::kBins> byBin;
    for (size_t i = 0; i < m_blocks.size(); ++i)
        byBin[NoiseProfile::binOf(m_blocks[i].brightness)].push_back(i);
    // Blocks spread thin over the brightnesses are read as one bin, the fullest, rather than not.
    const auto fullest = std::max_element(byBin.begin(), byBin.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
    if (fullest->size() < kMinBlocksPerBin && m_blocks.size() >= kMinBlocksPerBin) {
        fullest->resize(m_blocks.size());
        std::iota(fullest->begin(), fullest->end(), size_t(0));
    }

    std::array<std::optional<BinReading>, NoiseProfile::kBins> bins;
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (byBin[bin].size() >= kMinBlocksPerBin)
            bins[bin] = read(byBin[bin]);
    }

    std::array<std::array<double, NoiseProfile::kCoefficients>, 2> shapeSum{};
    std::array<double, 2> shapeWeight{};
    std::array<bool, NoiseProfile::kBins> measured{};
    std::array<bool, NoiseProfile::kBins> lumaIsNoise{};   // luma of spread noise read on its own
    std::array<double, NoiseProfile::kBins> lumaGrain{};   // luma level before the cross-scale check
    std::array<double, NoiseProfile::kBins> lumaAsRead{};   // luma level before it is held to the chroma
    std::array<std::array<bool, NoiseProfile::kBins>, 2> spread{};   // read from the DCT powers
    const double isoCap = kIsoCapOverFloor * isoNoiseFloor(iso);
    std::vector<int> readOrder;   // the bins read, in the order their spectra add to the shapes
    // Reads one bin's levels; texture is read as white noise.
    auto readBin = [&](int bin) {
        BinReading &b = *bins[bin];
        measured[bin] = true;
        const bool white = b.isWhite || b.isTexture;
        for (int group = 0; group < 2; ++group) {
            const GroupReading &r = b.groups[group];
            spread[group][bin] = !white;
            p.levels[group][bin] = float(white ? std::sqrt(r.white) / kSelectionBias : spreadLevel(r.ac));
        }
        // Spread noise reads luma on its own where the luma detail scales as noise's at every step
        // (it grows from the full to the half scale, and the cross-scale check found nothing of
        // texture beyond it), or on flat areas. Elsewhere luma read above what the chroma allows is
        // partly texture's: JPEG compression quantises chroma harder, so weak camera noise's chroma
        // reads low and would hold its luma down too. Texture only adds to each frequency's power,
        // so the noise's spectrum is the measured one clipped to the ceiling that leaves the
        // allowed power: texture's strongest frequencies are cut back first.
        lumaIsNoise[bin] = b.spreadDetail && (b.flatAreas || b.lumaScalesAsNoise);
        lumaAsRead[bin] = p.levels[NoiseProfile::Luma][bin];
        // The flattest blocks' chroma is what a JPEG's quantiser empties first: spread noise's luma
        // is held to the chroma the quantiser saw where that is more.
        const double chroma = std::max<double>(p.levels[NoiseProfile::Chroma][bin], white ? 0.0 : chromaBeforeJpeg[bin]);
        const double allowed = lumaIsNoise[bin] ? std::numeric_limits<double>::max() : std::max(kLumaOverChroma * chroma, isoCap);
        lumaGrain[bin] = std::min(white ? double(p.levels[NoiseProfile::Luma][bin])
                                        : spreadLevel(b.groups[NoiseProfile::Luma].acAsRead),
                                  allowed);
        if (p.levels[NoiseProfile::Luma][bin] > allowed) {
            GroupReading &luma = b.groups[NoiseProfile::Luma];
            clipToMean(luma.power, luma.ac * std::pow(allowed / p.levels[NoiseProfile::Luma][bin], 2.0));
            luma.ac = std::accumulate(luma.power.begin() + 1, luma.power.end(), 0.0) / (NoiseProfile::kCoefficients - 1);
            p.levels[NoiseProfile::Luma][bin] = float(allowed);
        }
        if (std::find(readOrder.begin(), readOrder.end(), bin) == readOrder.end())
            readOrder.push_back(bin);
    };
    // Spread noise below a level is taken for shading and texture, unless the ISO says the camera
    // was noisy. Every bin's reading bounds the noise from above, texture's too (its DCT powers, not
    // the white-noise reading, which spread noise does not reach), and the sensor model carries each
    // bound to mid-grey. A bin not taken for texture bounds it by its luma as read: holding luma to
    // twice the chroma guards the level against texture left in the reading, but bounds nothing,
    // as JPEG compression all but empties weak noise's chroma. Texture's luma is held either way.
    std::vector<std::pair<double, size_t>> atMidGrey;   // per bin: the noise mid-grey has at most, blocks
    std::vector<std::pair<double, size_t>> atMidGreyAnyCurve;   // per bin: what its level allows at mid-grey, any tone curve
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (!bins[bin])
            continue;
        double level = 0.0, bound = 0.0;
        if (bins[bin]->isTexture) {
            level = bound = textureBound(*bins[bin])[NoiseProfile::Luma];
        } else {
            readBin(bin);
            level = visibleNoise(p, bin, lumaIsNoise[bin]);
            bound = lumaAsRead[bin];
        }
        atMidGrey.emplace_back(atMidGreyAtMost(bound, NoiseProfile::binCentre(bin)), byBin[bin].size());
        atMidGreyAnyCurve.emplace_back(level / relativeToMidGrey(NoiseProfile::binCentre(bin)).first, byBin[bin].size());
    }
    // The grain: the quietest luma read, texture's share included, believed as noise or not, and the
    // white-noise reading where texture is.
    double grain = std::numeric_limits<double>::max();
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (measured[bin])
            grain = std::min(grain, lumaGrain[bin]);
        else if (bins[bin])
            grain = std::min(grain, std::sqrt(bins[bin]->groups[NoiseProfile::Luma].white) / kSelectionBias);
    }
    p.grain = float(grain < std::numeric_limits<double>::max() ? grain : 0.0);
    const bool believed = iso >= kNoisyIso || weightedQuantile(atMidGrey, kQuietShare) >= kSpreadVisibleNoise;
    // Where no brightness shows noise, texture's bins' texture-proof readings stand, and the
    // picture is as quiet as they say; among noisy brightnesses, texture takes its neighbours'
    // level. Noisy brightnesses that hold under the quiet share of the blocks (a highlight) count
    // only with flat areas or white noise to show for it: spread detail read on a handful of blocks
    // is as likely a soft texture's, so they are read as texture too and lend no level.
    size_t readBlocks = 0, noisyBlocks = 0;
    bool noiseShown = false;
    std::array<bool, NoiseProfile::kBins> noisy{};
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (!bins[bin])
            continue;
        readBlocks += byBin[bin].size();
        if (!measured[bin])
            continue;
        for (int group = 0; group < 2; ++group) {
            if (spread[group][bin] && !believed)
                p.levels[group][bin] = 0.0f;
            noisy[bin] = noisy[bin] || p.levels[group][bin] > 0.0f;
        }
        if (noisy[bin])
            noisyBlocks += byBin[bin].size();
        noiseShown = noiseShown || (noisy[bin] && (bins[bin]->flatAreas || bins[bin]->isWhite));
    }
    const bool noiseFound = noiseShown || double(noisyBlocks) >= kQuietShare * double(readBlocks);
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (!bins[bin] || noiseFound)
            continue;
        bins[bin]->isTexture = bins[bin]->isTexture || noisy[bin];
        if (bins[bin]->isTexture)
            readBin(bin);
    }
    for (int bin : readOrder) {
        const BinReading &b = *bins[bin];
        const double weight = double(b.count);
        for (int group = 0; group < 2; ++group) {
            const GroupReading &r = b.groups[group];
            if (r.ac <= 1e-6)
                continue;
            for (int i = 1; i < NoiseProfile::kCoefficients; ++i)
                shapeSum[group][i] += weight * (b.isWhite || b.isTexture ? 1.0 : r.power[i] / r.ac);
            shapeWeight[group] += weight;
        }
    }

    // Noise is at every brightness as the sensor model ties it to mid-grey, so no bin reads more
    // than the quiet brightnesses allow: what it reads beyond is its texture.
    const double consistentAtMidGrey = weightedQuantile(atMidGreyAnyCurve, kConsistentShare, kConsistentBlocks);
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (!measured[bin])
            continue;
        const double cap = consistentAtMidGrey * relativeToMidGrey(NoiseProfile::binCentre(bin)).second;
        for (int group = 0; group < 2; ++group)
            p.levels[group][bin] = std::min(p.levels[group][bin], float(cap));
    }
    // Tighter still, each brightness holds no more than every other's reading allows by the sensor
    // model: through the sRGB curve where no flat areas show the bin's noise alone, and through any
    // curve from linear to sRGB where they do, as a contrast curve may let noise grow towards the
    // lights. Texture only adds to a reading, so any bin's DCT reading, texture's included, bounds
    // the noise; JPEG compression empties weak noise's chroma, so a bin's chroma bound is at least
    // what its luma reading says its chroma can be.
    for (int group = 0; group < 2; ++group) {
        std::array<double, NoiseProfile::kBins> bounds{}, errors{};
        for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
            if (!bins[bin] || bins[bin]->isWhite)
                continue;
            const double luma = spreadLevel(bins[bin]->groups[NoiseProfile::Luma].acAsRead);
            bounds[bin] = group == NoiseProfile::Luma
                              ? luma
                              : std::max(spreadLevel(bins[bin]->groups[NoiseProfile::Chroma].ac),
                                         luma / kLumaOverChroma);
            errors[bin] = bins[bin]->groups[group].levelError;
        }
        for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
            if (measured[bin] && spread[group][bin])
                p.levels[group][bin] = float(std::min(double(p.levels[group][bin]), sensorBound(bounds, errors, bin, bins[bin]->flatAreas)));
        }
    }
    // Texture's bins among noisy brightnesses take the nearest noisy brightness's level, no more than
    // their own readings allow. Where a bin's luma detail falls from the half to the quarter scale as
    // noise's does, and only its growth from the full to the half scale says texture (as it says for
    // strong noise that compression smoothed little), the bin takes as much as its own readings and
    // the sensor model allow: each noisy brightness's level carried to it at most as noise can grow
    // between them (towards the darks, read noise through the sRGB curve grows fast).
    std::array<bool, NoiseProfile::kBins> hasLevel = measured;
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        if (measured[bin] || !bins[bin])
            continue;
        const int nearest = nearestBin(measured, bin);
        if (nearest < 0)
            continue;
        std::array<double, 2> level{p.levels[NoiseProfile::Luma][nearest], p.levels[NoiseProfile::Chroma][nearest]};
        if (bins[bin]->lumaScalesAsNoise) {
            level.fill(std::numeric_limits<double>::max());
            for (int other = 0; other < NoiseProfile::kBins; ++other) {
                if (!measured[other])
                    continue;
                const double most = relativeTo(NoiseProfile::binCentre(bin), NoiseProfile::binCentre(other)).second;
                for (int group = 0; group < 2; ++group)
                    level[group] = std::min(level[group], p.levels[group][other] * most);
            }
        }
        const std::array<double, 2> atMost = textureBound(*bins[bin]);
        for (int group = 0; group < 2; ++group) {
            p.levels[group][bin] = float(std::min(level[group], atMost[group]));
            spread[group][bin] = spread[group][nearest];
        }
        lumaIsNoise[bin] = lumaIsNoise[nearest];
        hasLevel[bin] = true;
    }
    // Bins without enough blocks take the nearest brightness's level.
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        const int near = hasLevel[bin] ? -1 : nearestBin(hasLevel, bin);
        if (near < 0)
            continue;
        for (int group = 0; group < 2; ++group) {
            p.levels[group][bin] = p.levels[group][near];
            spread[group][bin] = spread[group][near];
        }
        lumaIsNoise[bin] = lumaIsNoise[near];
    }

    for (int group = 0; group < 2; ++group) {
        if (shapeWeight[group] <= 0.0)
            continue;
        auto &shape = p.shapes[group];
        for (int i = 1; i < NoiseProfile::kCoefficients; ++i)
            shape[i] = float(std::sqrt(shapeSum[group][i] / shapeWeight[group]));
        // The mean cannot be told from the picture; it takes its nearest frequencies' noise.
        shape[0] = (shape[1] + shape[8] + shape[9]) / 3.0f;
    }

    for (int group = 0; group < 2; ++group) {
        for (int bin = 0; bin < NoiseProfile::kBins; ++bin)
            p.hasSpread = p.hasSpread || (spread[group][bin] && p.levels[group][bin] > 0.0f);
    }
    // Whatever the rules above made of texture, the noise is never below its texture-proof floor.
    const auto textureProof = textureProofFloor();
    for (int group = 0; group < 2; ++group) {
        for (int bin = 0; bin < NoiseProfile::kBins; ++bin)
            p.levels[group][bin] = std::max(p.levels[group][bin], float(textureProof[group][bin]));
    }
    const double floor = isoNoiseFloor(iso);
    return p.atLeast(floor, floor);
}

double NoiseSampler::weakTextureLevel(const std::vector<size_t> &members, int first, int last) const
{
    cv::Mat patches(0, kSub * kSub, CV_32F);
    std::vector<float> gradients;
    for (size_t i : members) {
        for (int c = first; c <= last; ++c) {
            patches.push_back(m_patchValues.row(int(3 * i + c)));
            gradients.push_back(m_patches[i].gradient[c]);
        }
    }
    return filterworks::weakTextureLevel(patches, gradients);
}

std::array<std::array<double, NoiseProfile::kBins>, 2> NoiseSampler::textureProofFloor() const
{
    // Per scale (full, half resolution): patches per bin and all.
    constexpr int kScales = 2;
    std::array<std::array<std::vector<size_t>, NoiseProfile::kBins>, kScales> byBin;
    std::array<std::vector<size_t>, kScales> all;
    for (size_t i = 0; i < m_patches.size(); ++i) {
        const int scale = m_patches[i].halfScale ? 1 : 0;
        byBin[scale][NoiseProfile::binOf(m_patches[i].brightness)].push_back(i);
        all[scale].push_back(i);
    }
    // The floor of `members` in plane group `group`.
    const auto groupLevel = [&](const std::vector<size_t> &members, int group) {
        return group == NoiseProfile::Luma ? weakTextureLevel(members, 0, 0) : weakTextureLevel(members, 1, 2);
    };
    // Per plane group and scale: each bin's floor and, where some bin has too few patches of its
    // own, all patches' floor. Each is read on its own, in parallel.
    std::array<std::array<std::array<double, NoiseProfile::kBins>, kScales>, 2> levels{};
    parallelFor(cv::Range(0, 2 * kScales * NoiseProfile::kBins), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i) {
            const int group = i / (kScales * NoiseProfile::kBins), scale = i / NoiseProfile::kBins % kScales;
            const int bin = i % NoiseProfile::kBins;
            levels[group][scale][bin] = groupLevel(byBin[scale][bin], group);
        }
    });
    std::array<std::array<double, kScales>, 2> pooled{};
    parallelFor(cv::Range(0, 2 * kScales), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i) {
            const int group = i / kScales, scale = i % kScales;
            const auto &own = levels[group][scale];
            if (std::any_of(own.begin(), own.end(), [](double level) { return level <= 0.0; }))
                pooled[group][scale] = groupLevel(all[scale], group);
        }
    });
    // Bins with too few patches of their own take all patches' floor, the quietest brightness's at
    // the least. Averaging never raises noise, so either scale's floor is one.
    std::array<std::array<double, NoiseProfile::kBins>, 2> floors{};
    for (int group = 0; group < 2; ++group) {
        for (int scale = 0; scale < kScales; ++scale) {
            for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
                const double level = levels[group][scale][bin];
                floors[group][bin] = std::max(floors[group][bin], level > 0.0 ? level : pooled[group][scale]);
            }
        }
    }
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        // Sensor noise is colour noise, as strong in chroma as in luma where each channel has its
        // own; grey texture has none, so the luma floor goes no higher than the chroma floor, and
        // is the chroma floor where luma's texture leaves too few weak-texture patches.
        double &luma = floors[NoiseProfile::Luma][bin];
        luma = luma > 0.0 ? std::min(luma, floors[NoiseProfile::Chroma][bin]) : floors[NoiseProfile::Chroma][bin];
        for (int group = 0; group < 2; ++group) {
            if (floors[group][bin] <= kQuantisationNoise)
                floors[group][bin] = 0.0;
        }
    }
    return floors;
}

double isoNoiseFloor(double iso)
{
    return iso >= 400.0 ? 0.4 * std::sqrt(iso / 100.0) : 0.0;
}

} // namespace filterworks
