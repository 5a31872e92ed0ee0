#include "imagecodec.h"
#include "picfilelog.h"

#include <pixbuffer/imagedata.h>

#include <QFile>

#include <OpenImageIO/imageio.h>
#include <opencv2/core.hpp>

#include <algorithm>

namespace picfile {

namespace {

cv::Mat toDepth(const cv::Mat &mat, int depth)
{
    if (mat.depth() == depth)
        return mat;
    cv::Mat out;
    mat.convertTo(out, depth, double(ImageData::getConversionFactor(depth)) / ImageData::getConversionFactor(mat.depth()));
    return out;
}

OIIO::TypeDesc typeFor(int depth)
{
    switch (depth) {
    case CV_8U:
        return OIIO::TypeDesc::UINT8;
    case CV_16U:
        return OIIO::TypeDesc::UINT16;
    default:
        return OIIO::TypeDesc::FLOAT;
    }
}

int depthFor(OIIO::TypeDesc type)
{
    switch (type.basetype) {
    case OIIO::TypeDesc::UINT8:
        return CV_8U;
    case OIIO::TypeDesc::UINT16:
        return CV_16U;
    default:
        return CV_32F;
    }
}

// Bit depth of the file: fixed for JPEG, 8 or 16 for PNG and TIFF (the option, else the source's).
int outputDepth(OutputFormat format, int sourceDepth, const QVariantMap &options)
{
    const int requested = options.value(QStringLiteral("oiio:BitsPerSample")).toInt();
    switch (format) {
    case OutputFormat::Jpeg:
        return CV_8U;
    case OutputFormat::Png:
    case OutputFormat::Tiff:
        if (requested == 8 || requested == 16)
            return requested == 8 ? CV_8U : CV_16U;
        return sourceDepth == CV_8U ? CV_8U : CV_16U;
    default:
        return sourceDepth;
    }
}

void setAttribute(OIIO::ImageSpec &spec, const QString &key, const QVariant &value)
{
    const std::string name = key.toStdString();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        spec.attribute(name, value.toInt());
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        spec.attribute(name, value.toFloat());
        break;
    default:
        spec.attribute(name, value.toString().toStdString());
        break;
    }
}

struct ProgressBridge
{
    const Progress *progress;
    bool aborted = false;
};

bool oiioProgress(void *opaque, float done)
{
    auto *bridge = static_cast<ProgressBridge *>(opaque);
    if (bridge->progress && *bridge->progress && !(*bridge->progress)(done))
        bridge->aborted = true;
    return bridge->aborted; // true stops the write
}

// Scanline files are written a band of rows at a time, with progress (and a chance to stop)
// after each band: OpenImageIO itself reports only every 64 MB. Tiled files are written whole.
bool writePixels(OIIO::ImageOutput &out, const cv::Mat &pixels, OIIO::TypeDesc type, ProgressBridge &bridge)
{
    const auto xstride = OIIO::stride_t(pixels.elemSize());
    const auto ystride = OIIO::stride_t(pixels.step[0]);
    if (out.spec().tile_width > 0)
        return out.write_image(type, pixels.data, xstride, ystride, OIIO::AutoStride, &oiioProgress, &bridge);
    constexpr int kBandRows = 64;
    for (int top = 0; top < pixels.rows; top += kBandRows) {
        const int bottom = std::min(pixels.rows, top + kBandRows);
        if (oiioProgress(&bridge, float(top) / float(pixels.rows)))
            return false;
        if (!out.write_scanlines(top, bottom, 0, type, pixels.ptr(top), xstride, ystride))
            return false;
    }
    return !oiioProgress(&bridge, 1.0f);
}

} // namespace

OutputFormat outputFormatForSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == "jpg" || s == "jpeg" || s == "jpe" || s == "jif" || s == "jfif" || s == "jfi")
        return OutputFormat::Jpeg;
    if (s == "png")
        return OutputFormat::Png;
    if (s == "tif" || s == "tiff")
        return OutputFormat::Tiff;
    if (s == "dng")
        return OutputFormat::Dng;
    return OutputFormat::Other;
}

bool writeRaster(const QString &path, const cv::Mat &rgb, const cv::Mat &alphaPlane,
                 const QVariantMap &options, const QByteArray &iccProfile,
                 const Progress &progress, QString *error)
{
    if (rgb.empty() || rgb.channels() != 3) {
        *error = QStringLiteral("No RGB image to write");
        return false;
    }
    const OutputFormat format = outputFormatForSuffix(path.section('.', -1));
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        auto out = OIIO::ImageOutput::create(file);
        if (!out) {
            *error = QStringLiteral("Unsupported output format: %1")
                         .arg(QString::fromStdString(OIIO::geterror()).trimmed());
            return false;
        }
        const bool withAlpha = !alphaPlane.empty() && out->supports("alpha")
                               && alphaPlane.size() == rgb.size();
        const int depth = outputDepth(format, rgb.depth(), options);

        OIIO::ImageSpec spec(rgb.cols, rgb.rows, withAlpha ? 4 : 3, typeFor(depth));
        if (withAlpha) {
            spec.alpha_channel = 3;
            spec.attribute("oiio:UnassociatedAlpha", 1); // colour is not multiplied by alpha
        }
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            QVariant value = it.value();
            if (it.key().compare(QLatin1String("png:compressionLevel"), Qt::CaseInsensitive) == 0)
                value = std::clamp(value.toInt(), 0, 9); // zlib's levels
            setAttribute(spec, it.key(), value);
        }
        if (!iccProfile.isEmpty()) {
            spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, iccProfile.size()),
                           iccProfile.constData());
        }
        if (!out->open(file, spec)) {
            *error = QString::fromStdString(out->geterror()).trimmed();
            return false;
        }

        // The buffer keeps the source's depth where the file's depth is narrower; OIIO converts.
        // Colour alone is written from its own rows, without a copy.
        const int bufferDepth = depthFor(out->spec().format) == CV_8U ? CV_8U : depth;
        cv::Mat pixels = toDepth(rgb, bufferDepth);
        if (withAlpha)
            cv::merge(std::vector<cv::Mat>{pixels, toDepth(alphaPlane, bufferDepth)}, pixels);

        ProgressBridge bridge{&progress};
        const bool written = writePixels(*out, pixels, typeFor(bufferDepth), bridge);
        const bool closed = out->close();
        if (bridge.aborted) {
            *error = QStringLiteral("Canceled");
            return false;
        }
        // The return values decide: the TIFF writer reports a harmless message about its empty
        // Exif directory on this platform even when the file is complete.
        const QString messages = QString::fromStdString(out->geterror()).trimmed();
        if (!written || !closed) {
            *error = messages.isEmpty() ? QStringLiteral("Writing the image failed") : messages;
            return false;
        }
        if (!messages.isEmpty())
            qCDebug(lcPicfile) << "Image writer reported:" << messages;
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace picfile
