#include "processplan.h"

#include "filters.h"
#include "logging.h"

#include <pixkit/cvutils.h>

#include <opencv2/imgproc.hpp>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

constexpr int kMaxSide = 32000;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 6.0;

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
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
    }
    return value.toBool();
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

ProcessPlan::Denoise readDenoise(const QVariantMap &entry, bool strongModel)
{
    ProcessPlan::Denoise d;
    d.enabled = readBool(entry.value(QStringLiteral("enabled")), false);
    const QVariantMap params = entry.value(QStringLiteral("params")).toMap();
    d.nonLocalMeans = strongModel;
    if (strongModel && params.contains(QStringLiteral("param1_strong"))) {
        d.strength = readUnit(params.value(QStringLiteral("param1_strong")), 0.6);
        d.detail = readUnit(params.value(QStringLiteral("param2_strong")), 0.4);
    } else {
        d.strength = readUnit(params.value(QStringLiteral("param1")), 0.5);
        d.detail = readUnit(params.value(QStringLiteral("param2")), 0.5);
    }
    return d;
}

cv::Mat applyDenoise(const ProcessPlan::Denoise &d, const cv::Mat &rgb, double sigma)
{
    if (!d.enabled || d.strength <= 0.0)
        return rgb;
    const cv::Mat den = d.nonLocalMeans ? denoiseNonLocalMeans(rgb, sigma, d.strength)
                                        : denoiseBilateral(rgb, sigma, d.strength);
    return restoreDetail(rgb, den, d.detail);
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

    const QVariantMap raw = controls.value(QStringLiteral("RAW")).toMap();
    const QString rawModel = raw.value(QStringLiteral("model")).toString();
    plan.raw = readDenoise(raw, rawModel == QLatin1String("RAW Strong"));

    const QVariantMap denoise = controls.value(QStringLiteral("Denoise")).toMap();
    plan.denoise = readDenoise(denoise, denoise.value(QStringLiteral("model")).toString() == QLatin1String("Severe Noise"));

    const QVariantMap sharpen = controls.value(QStringLiteral("Sharpen")).toMap();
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
    }

    const QVariantMap enhance = controls.value(QStringLiteral("Enhance")).toMap();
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
        double scale = readNumber(p.value(QStringLiteral("scale")), 1.0);
        if (mode == QLatin1String("width") && imageSize.width() > 0)
            scale = readNumber(p.value(QStringLiteral("width")), imageSize.width()) / imageSize.width();
        else if (mode == QLatin1String("height") && imageSize.height() > 0)
            scale = readNumber(p.value(QStringLiteral("height")), imageSize.height()) / imageSize.height();
        plan.enhance.scale = scale;
    }

    const QVariantMap faces = controls.value(QStringLiteral("Face Recovery")).toMap();
    plan.faces.enabled = readBool(faces.value(QStringLiteral("enabled")), false);
    {
        const QVariantMap p = faces.value(QStringLiteral("params")).toMap();
        plan.faces.strength = readUnit(p.value(QStringLiteral("param1")), 0.8);
        plan.faces.selected = readIndices(p.value(QStringLiteral("selectedFaces")));
    }
    return plan;
}

double outputScale(const ProcessPlan &plan, const QSize &imageSize)
{
    if (!plan.enhance.enabled)
        return 1.0;
    double s = std::clamp(plan.enhance.scale, kMinScale, kMaxScale);
    const int longSide = std::max(imageSize.width(), imageSize.height());
    if (longSide > 0 && longSide * s > kMaxSide)
        s = std::max(kMinScale, double(kMaxSide) / longSide);
    return s;
}

cv::Mat runPlan(const ProcessPlan &plan, const cv::Mat &rgb, double scale, double noiseSigma,
                const std::vector<cv::Rect> &faces)
{
    cv::Mat img = rgb;
    img = applyDenoise(plan.raw, img, noiseSigma);
    img = applyDenoise(plan.denoise, img, noiseSigma);

    if (plan.enhance.enabled) {
        const ProcessPlan::Enhance &e = plan.enhance;
        // Compression blocks and noise are easier to remove before they are enlarged.
        const double smooth = std::max(e.suppressNoise, e.fixCompression);
        if (smooth > 0.0)
            img = restoreDetail(img, denoiseBilateral(img, std::max(noiseSigma, 2.0 + 4.0 * e.fixCompression), smooth), 1.0 - smooth);
        if (std::abs(scale - 1.0) > 1e-6) {
            const cv::Mat resized = CvUtils::resize(img, scale, scale, 0, 0, 1.0f / 3.0f, 1.0f / 3.0f);
            if (resized.empty())
                qCWarning(lcFilterworks) << "resampling" << img.cols << "x" << img.rows << "by" << scale << "failed";
            else
                img = resized;
        }
        if (e.removeBlur > 0.0)
            img = unsharpMask(img, 1.0 + 0.5 * std::max(scale, 1.0), 0.8 * e.removeBlur, 0.004);
    }

    if (plan.sharpen.enabled) {
        const double threshold = 0.02 * (1.0 - plan.sharpen.clarity);
        if (plan.sharpen.lensAmount > 0.0)
            img = unsharpMask(img, 2.0, 1.5 * plan.sharpen.lensAmount, threshold);
        if (plan.sharpen.motionAmount > 0.0)
            img = unsharpMask(img, 1.0, 1.2 * plan.sharpen.motionAmount, threshold);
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
        img = recoverFaces(img, chosen, plan.faces.strength);
    }
    return img.data == rgb.data ? rgb.clone() : img;
}

} // namespace filterworks
