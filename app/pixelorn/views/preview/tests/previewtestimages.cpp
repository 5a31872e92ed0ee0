// Image handles for the preview's tests, made in memory: `PreviewTestImages` in the module
// "PreviewTestSupport".
#include <pixbuffer/imagedata.h>

#include <QColor>
#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

class PreviewTestImages : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString photoPath READ photoPath CONSTANT)

public:
    using QObject::QObject;

    static QString photoPath() { return QStringLiteral(PREVIEW_TEST_PHOTO); }

    // An 8-bit RGB image of one colour.
    Q_INVOKABLE QVariant solid(int width, int height, const QColor &colour) const
    {
        return halves(width, height, colour, colour);
    }

    // An 8-bit RGB image: `left` in its left half, `right` in the other.
    Q_INVOKABLE QVariant halves(int width, int height, const QColor &left, const QColor &right) const
    {
        cv::Mat m(height, width, CV_8UC3, cv::Scalar(left.red(), left.green(), left.blue()));
        m(cv::Rect(width / 2, 0, width - width / 2, height)).setTo(cv::Scalar(right.red(), right.green(), right.blue()));
        return QVariant::fromValue(std::make_shared<ImageData>(m));
    }

    // An 8-bit RGB image of `outside` with the part right of column x and below row y in `inside`.
    Q_INVOKABLE QVariant corner(int width, int height, int x, int y, const QColor &outside, const QColor &inside) const
    {
        cv::Mat m(height, width, CV_8UC3, cv::Scalar(outside.red(), outside.green(), outside.blue()));
        const cv::Rect part = cv::Rect(x, y, width - x, height - y) & cv::Rect(0, 0, width, height);
        m(part).setTo(cv::Scalar(inside.red(), inside.green(), inside.blue()));
        return QVariant::fromValue(std::make_shared<ImageData>(m));
    }

    // An 8-bit RGB image of one colour with an alpha plane of one coverage (0-255).
    Q_INVOKABLE QVariant translucent(int width, int height, const QColor &colour, int alpha) const
    {
        const cv::Mat m(height, width, CV_8UC3, cv::Scalar(colour.red(), colour.green(), colour.blue()));
        const cv::Mat a(height, width, CV_8UC1, cv::Scalar(alpha));
        return QVariant::fromValue(std::make_shared<ImageData>(m, a));
    }

    // An 8-bit RGB image of black and white columns in turn, black first.
    Q_INVOKABLE QVariant stripes(int width, int height) const
    {
        cv::Mat m(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
        for (int x = 1; x < width; x += 2)
            m.col(x).setTo(cv::Scalar(255, 255, 255));
        return QVariant::fromValue(std::make_shared<ImageData>(m));
    }

    // An 8-bit RGB image of uniform noise, the same for every call of one size.
    Q_INVOKABLE QVariant noise(int width, int height) const
    {
        cv::Mat m(height, width, CV_8UC3);
        cv::RNG random(width * 7919 + height);
        random.fill(m, cv::RNG::UNIFORM, 0, 256);
        return QVariant::fromValue(std::make_shared<ImageData>(m));
    }

    // The image reduced to width x height by averaging the pixels each output pixel covers.
    Q_INVOKABLE QVariant areaReduced(const QVariant &image, int width, int height) const
    {
        const auto source = image.value<std::shared_ptr<ImageData>>();
        if (!source || source->empty())
            return {};
        cv::Mat out;
        cv::resize(source->mat(), out, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        return QVariant::fromValue(std::make_shared<ImageData>(out));
    }

    // The colour of an 8-bit RGB image's pixel.
    Q_INVOKABLE QColor pixel(const QVariant &image, int x, int y) const
    {
        const auto source = image.value<std::shared_ptr<ImageData>>();
        if (!source || source->empty() || source->mat().type() != CV_8UC3)
            return {};
        const cv::Vec3b p = source->mat().at<cv::Vec3b>(y, x);
        return QColor(p[0], p[1], p[2]);
    }

    // The image resampled to width x height (a large photograph from a small one).
    Q_INVOKABLE QVariant resized(const QVariant &image, int width, int height) const
    {
        const auto source = image.value<std::shared_ptr<ImageData>>();
        if (!source || source->empty())
            return {};
        cv::Mat out;
        cv::resize(source->mat(), out, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
        return QVariant::fromValue(std::make_shared<ImageData>(out));
    }
};

static void registerPreviewTestImages()
{
    qmlRegisterSingletonType<PreviewTestImages>("PreviewTestSupport", 1, 0, "PreviewTestImages",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * { return new PreviewTestImages; });
}
Q_COREAPP_STARTUP_FUNCTION(registerPreviewTestImages)

#include "previewtestimages.moc"
