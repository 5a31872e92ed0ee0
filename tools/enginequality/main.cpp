// Quality figures of the enhancement engine, side by side with OpenCV references, on photographs:
//   denoise   PSNR after Gaussian noise of sigma 10 and 20: Autopilot's choice, Denoise switched on
//             with its model defaults, and OpenCV's non-local means at its best h
//   texture   share of the Laplacian variance a clean photograph keeps through Autopilot's choice
//   upscale   PSNR of 2x and 4x downscale-then-upscale round trips: the engine's Enhance step
//             (Autopilot's settings with the scale set, as `--enhance mode=scale scale=N` does)
//             against OpenCV's Lanczos
// Usage: engine_quality <photo>...
#include <filterworks/venginecontroller.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUuid>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cstdio>

namespace {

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

    QVariantMap imageMap(const cv::Mat &rgb8, const QString &name) const
    {
        auto image = std::make_shared<ImageData>(rgb8, cv::Mat());
        return {{"image", QVariant::fromValue(image)}, {"filepath", name}, {"metadata", QVariantMap()},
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("varnel.filterworks.info=false"));
    Engine engine;
    bool allMet = true;
    std::printf("%-18s %-28s %10s %10s %10s\n", "photo", "measure", "ours", "reference", "goal");
    for (int i = 1; i < argc; ++i) {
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
            std::printf("%-18s %-28s %10.2f %10.2f %10s\n", label.constData(), measure, ours, reference, met ? "met" : "MISSED");
            std::fflush(stdout);
        };

        for (double sigma : {10.0, 20.0}) {
            const cv::Mat noisy = withNoise(clean, sigma);
            const QVariantMap map = engine.imageMap(noisy, name);
            const QVariantMap settings = engine.autoPilot(map);
            const double nlm = bestNonLocalMeans(noisy, clean, sigma);
            const double automatic = cv::PSNR(engine.process(map, settings), clean);
            QVariantMap forced{{"Denoise", QVariantMap{{"category", "Denoise"}, {"model", "Low Light"}, {"enabled", true},
                                                       {"params", engine.modelDefaults("Denoise", "Low Light")}}}};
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
    }
    std::printf("%s\n", allMet ? "all quality goals met" : "some quality goals missed");
    return 0;
}
