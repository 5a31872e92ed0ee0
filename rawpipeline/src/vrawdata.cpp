#include <bayerline/vrawdata.h>

#include "bayerlinelog.h"

#include <metadata/vmetadata.h>

#include <QDebug>
#include <QStringList>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int kPhotometricCfa = 32803;

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The letters of LibRaw's colour indices, such as "RGBG".
QString colourLetters(const VLibbayerline &record)
{
    return QString::fromLatin1(record.cdesc, int(qstrnlen(record.cdesc, 4)));
}

int colourIndexAt(const VLibbayerline &record, int position)
{
    return int((record.filters >> (2 * position)) & 3);
}

bool usableMultiplier(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// Divides the multipliers by the smallest, so that a channel at the white level stays there for
// every colour and clipped highlights stay white. Returns the divisor.
float scaledToSmallest(float *factors, int count)
{
    const float smallest = *std::min_element(factors, factors + count);
    std::transform(factors, factors + count, factors, [smallest](float f) { return f / smallest; });
    return smallest;
}

} // namespace

VRawData::VRawData(const libraw_data_t *raw, const VMetadata &metadata, bool frameValid)
    : frameValid(frameValid)
    , record(raw, metadata)
    , camera2sRGB(3, 3, CV_32FC1)
{
}

VRawData::~VRawData() = default;

bool VRawData::isValid() const
{
    return frameValid && record.isValid();
}

VLibbayerline VRawData::libbayerline() const
{
    return record;
}

void VRawData::parse(const VMetadata &metadata, Summary summary)
{
    if (!record.isValid()) {
        qCInfo(lcBayerline) << "RAW data is not valid, cannot parse.";
        return;
    }
    // LibRaw keeps the black level of each colour index; a Bayer layout names the index of each
    // position.
    const bool bayerLayout = record.filters > 1000;
    for (int i = 0; i < 4; ++i) {
        const int index = bayerLayout ? colourIndexAt(record, i) : i;
        blackLevel[i] = float(uint32_t(record.cblack[index] + record.black));
        whiteLevel[i] = float(record.maximum);
    }
    readFujiBlackLevel(metadata);
    readCfaPattern();
    readWhiteBalance();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            camera2sRGB.at<float>(r, c) = record.rgb_cam[r][c];
    orientation = metadata.orientation();
    readDngBlackLevel(metadata);
    if (summary == Summary::Logged)
        logSummary();
}

bool VRawData::developsAlike(const VRawData &other) const
{
    const auto same = [](const auto &a, const auto &b) { return std::equal(std::begin(a), std::end(a), std::begin(b)); };
    // A NaN entry differs even from itself, which errs on the side of developing again.
    return same(blackLevel, other.blackLevel) && same(whiteLevel, other.whiteLevel) && same(cfaSlot, other.cfaSlot)
           && same(whiteBalanceCfa, other.whiteBalanceCfa)
           && std::equal(camera2sRGB.begin<float>(), camera2sRGB.end<float>(), other.camera2sRGB.begin<float>());
}

void VRawData::readFujiBlackLevel(const VMetadata &metadata)
{
    const QString key = QStringLiteral("RAF:BlackLevel");
    if (!metadata.hasKey(key))
        return;
    const QList<int> levels = metadata.toIntList(metadata.getKey(key).toString());
    QStringList shown;
    for (int level : levels.mid(0, 4))
        shown << QString::number(level);
    qCDebug(lcBayerline).noquote() << "Has Fuji black level:" << shown.join(QLatin1Char(' '));
    // A short list leaves the remaining positions at the frame's own levels.
    for (int i = 0; i < 4 && i < levels.size(); ++i)
        blackLevel[i] = float(levels[i]);
}

void VRawData::readCfaPattern()
{
    const QByteArray letters = colourLetters(record).toLatin1();
    char pattern[5] = {};
    int greens = 0;
    for (int p = 0; p < 4; ++p) {
        const int index = colourIndexAt(record, p);
        const char letter = index < letters.size() ? letters[index] : '\0';
        pattern[p] = letter;
        if (letter == 'R') {
            cfaSlot[p] = 0;
        } else if (letter == 'B') {
            cfaSlot[p] = 3;
        } else if (letter == 'G') {
            cfaSlot[p] = ++greens;
        }
    }
    cfaPattern = QString::fromLatin1(pattern); // a NUL letter ends the pattern
    qCInfo(lcBayerline) << "CFA Pattern:" << cfaPattern;
}

void VRawData::readWhiteBalance()
{
    const int firstR = int(cfaPattern.indexOf(QLatin1Char('R')));
    const int firstG = int(cfaPattern.indexOf(QLatin1Char('G')));
    const int lastG = int(cfaPattern.lastIndexOf(QLatin1Char('G')));
    const int firstB = int(cfaPattern.indexOf(QLatin1Char('B')));
    if (firstR >= 0 && firstG >= 0 && firstB >= 0 && firstG != lastG) {
        const QString letters = colourLetters(record);
        float m[4] = {record.cam_mul[letters.indexOf(QLatin1Char('R'))],
                      record.cam_mul[letters.indexOf(QLatin1Char('G'))],
                      record.cam_mul[letters.lastIndexOf(QLatin1Char('G'))],
                      record.cam_mul[letters.indexOf(QLatin1Char('B'))]};
        float &r = m[0], &g1 = m[1], &g2 = m[2], &b = m[3];
        if (!usableMultiplier(g1))
            g1 = g2;
        if (!usableMultiplier(g2))
            g2 = g1;
        // LibRaw leaves (0, 1, 0) where the file names no white balance.
        if (usableMultiplier(r) && usableMultiplier(g1) && usableMultiplier(b)) {
            scaledToSmallest(m, 4);
            qCInfo(lcBayerline) << "Able to get camera white balance";
            whiteBalanceCfa[firstR] = r;
            whiteBalanceCfa[firstG] = g1;
            whiteBalanceCfa[lastG] = g2;
            whiteBalanceCfa[firstB] = b;
            redBalance = r;
            blueBalance = b;
            return;
        }
    }
    const float *a = record.analogbalance;
    if (a[0] != 0.0f && a[1] != 0.0f && a[2] != 0.0f) {
        qCInfo(lcBayerline) << "Able to get camera white balance from analog balance" << a[0] << a[1] << a[2];
        whiteBalanceCfa[0] = a[0];
        whiteBalanceCfa[1] = a[1];
        whiteBalanceCfa[2] = a[1];
        whiteBalanceCfa[3] = a[2];
        redBalance = a[0];
        blueBalance = a[2];
        return;
    }
    qCCritical(lcBayerline) << "Cannot read camera white balance. Output color will be bad.";
    useDaylightWhiteBalance();
}

// Frames without a Bayer layout or analog balance (X-Trans, monochrome) would otherwise develop
// black: the camera's daylight multipliers, or 1.0 where there are none, stand in.
void VRawData::useDaylightWhiteBalance()
{
    const float *m = record.pre_mul;
    const bool daylight = usableMultiplier(m[0]) && usableMultiplier(m[1]) && usableMultiplier(m[2]);
    float factors[4];
    for (int p = 0; p < 4; ++p) {
        int index = colourIndexAt(record, p);
        if (index == 3 && !usableMultiplier(m[3]))
            index = 1; // the second green of a four-colour record without its own factor
        factors[p] = daylight ? m[index] : 1.0f;
    }
    const float scale = scaledToSmallest(factors, 4);
    std::copy(factors, factors + 4, whiteBalanceCfa);
    const QString letters = colourLetters(record);
    const int red = int(letters.indexOf(QLatin1Char('R')));
    const int blue = int(letters.indexOf(QLatin1Char('B')));
    redBalance = daylight && red >= 0 ? m[red] / scale : 1.0f;
    blueBalance = daylight && blue >= 0 ? m[blue] / scale : 1.0f;
    if (daylight) {
        qCWarning(lcBayerline) << "Using the camera's daylight white balance instead:" << factors[0]
                               << factors[1] << factors[2] << factors[3];
    } else {
        qCWarning(lcBayerline) << "Using a white balance of 1.0 instead";
    }
}

void VRawData::readDngBlackLevel(const VMetadata &metadata)
{
    const QMap<QString, QVariant> &map = metadata.metadata();
    if (map.value(QStringLiteral("File:FileType")).toString().toLower() != QLatin1String("dng"))
        return;
    const QString blackSuffix = QStringLiteral("BlackLevel");
    double bl = -1.0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        if (!key.endsWith(blackSuffix))
            continue;
        const QString companion = key.chopped(blackSuffix.size()) + QStringLiteral("PhotometricInterpretation");
        const QVariant photometric = map.value(companion);
        if (!isNumber(photometric) || photometric.toDouble() != kPhotometricCfa)
            continue;
        bl = it.value().toString().split(QLatin1Char(' ')).first().toDouble();
    }
    if (std::all_of(blackLevel, blackLevel + 4, [bl](float level) { return double(level) < bl; })) {
        std::fill(blackLevel, blackLevel + 4, float(bl));
        qCInfo(lcBayerline) << "DNG metadata: Assign blacklevel from dng metadata" << bl;
    }
}

void VRawData::logSummary() const
{
    qCInfo(lcBayerline) << "Parsed RAW Metadata:";
    qCInfo(lcBayerline) << "Orientation" << orientation;
    qCInfo(lcBayerline) << "Black level" << blackLevel[0] << blackLevel[1] << blackLevel[2] << blackLevel[3];
    qCInfo(lcBayerline) << "White level" << whiteLevel[0] << whiteLevel[1] << whiteLevel[2] << whiteLevel[3];
    qCInfo(lcBayerline) << "CFA pattern" << cfaPattern << "-" << cfaSlot[0] << cfaSlot[1] << cfaSlot[2]
                        << cfaSlot[3];
    qCInfo(lcBayerline) << "Red and Blue balance" << redBalance << blueBalance;
    qCInfo(lcBayerline) << "White balance (CFA)" << whiteBalanceCfa[0] << whiteBalanceCfa[1]
                        << whiteBalanceCfa[2] << whiteBalanceCfa[3];
    QString matrix;
    QDebug rows(&matrix);
    rows.noquote() << "camera2sRGB" << "\n";
    for (int r = 0; r < 3; ++r)
        rows << camera2sRGB.at<float>(r, 0) << camera2sRGB.at<float>(r, 1) << camera2sRGB.at<float>(r, 2) << "\n";
    qCInfo(lcBayerline).noquote() << matrix.trimmed();
}
