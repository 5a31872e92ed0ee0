// The OpenImageIO plug-in library: its one exported entry hands out the readers and writers.

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>
#include <pixbuffer/oiioformats.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace oiioformats {
namespace {

// OpenCV depth and OpenImageIO type to read a file of the given pixel type as.
std::pair<int, OIIO::TypeDesc> readDepthFor(OIIO::TypeDesc stored)
{
    switch (stored.basetype) {
    case OIIO::TypeDesc::UINT8:
        return {CV_8U, OIIO::TypeDesc::UINT8};
    case OIIO::TypeDesc::HALF:
    case OIIO::TypeDesc::FLOAT:
    case OIIO::TypeDesc::DOUBLE:
        return {CV_32F, OIIO::TypeDesc::FLOAT};
    default:
        return {CV_16U, OIIO::TypeDesc::UINT16};
    }
}

// OpenEXR defines its colour as multiplied by alpha; other formats keep it plain or say otherwise
// (a TIFF).
bool storesColourTimesAlpha(const char *formatName)
{
    return std::string(formatName) == "openexr";
}

// OpenImageIO's reason for a failed read; it may fail without one (a PPM cut off in its pixels).
QString readFailure(const std::string &message)
{
    const QString reason = QString::fromStdString(message).trimmed();
    return reason.isEmpty() ? QStringLiteral("the image data could not be read") : reason;
}

Image read(const QString &path)
{
    Image out;
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        // Colour stays as stored: alpha is kept as its own channel, not multiplied in.
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        auto in = OIIO::ImageInput::open(file, &config);
        if (!in) {
            out.error = readFailure(OIIO::geterror());
            return out;
        }
        const OIIO::ImageSpec &spec = in->spec();
        if (spec.nchannels <= 0) {
            out.error = QStringLiteral("the image has no pixels");
            return out;
        }
        // Checked before anything is allocated: a matrix type cannot hold more channels.
        if (spec.nchannels > CV_CN_MAX) {
            out.error = QStringLiteral("the image has %1 channels; at most %2 are supported")
                            .arg(spec.nchannels)
                            .arg(CV_CN_MAX);
            return out;
        }
        if (const QString refusal = ImageLimits::sizeRefusal(spec.width, spec.height); !refusal.isEmpty()) {
            out.error = refusal;
            return out;
        }
        // Printing inks the reader could not turn into RGB (more inks than CMYK, or CMYK with
        // further channels) are no colour to show.
        const auto isInk = [](const std::string &name) { return name.rfind("ink", 0) == 0; };
        if (std::any_of(spec.channelnames.begin(), spec.channelnames.end(), isInk)) {
            out.error = QStringLiteral("the image's %1 channels are printing inks, which cannot be converted to RGB")
                            .arg(spec.nchannels);
            return out;
        }
        const auto [depth, type] = readDepthFor(spec.format);
        cv::Mat pixels(spec.height, spec.width, CV_MAKETYPE(depth, spec.nchannels));
        const bool read = in->read_image(0, 0, 0, spec.nchannels, type, pixels.data);
        // Damaged JPEG data is decoded with a warning only; treat any reported error as failure.
        if (!read || in->has_error()) {
            out.error = readFailure(in->geterror());
            return out;
        }
        out.orientation = spec.get_int_attribute("Orientation", 1);
        out.turnedByContainer = std::string(in->format_name()) == "heif";
        if (const OIIO::ParamValue *icc = spec.find_attribute("ICCProfile")) {
            out.iccProfile = QByteArray(static_cast<const char *>(icc->data()),
                                        static_cast<int>(icc->type().size()));
        }
        out.alphaChannel = spec.alpha_channel;
        out.colourTimesAlpha = spec.alpha_channel >= 0 && (storesColourTimesAlpha(in->format_name())
                               || (std::string(in->format_name()) == "tiff"
                                   && !spec.get_int_attribute("oiio:UnassociatedAlpha", 0)));
        out.pixels = pixels;
    } catch (const std::exception &e) {
        out = Image();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// The reader of each file extension OpenImageIO knows, from its "format:ext,ext;..." list.
const QHash<QString, std::string> &readerByExtension()
{
    static const QHash<QString, std::string> readers = [] {
        QHash<QString, std::string> byExtension;
        const QString list = QString::fromStdString(OIIO::get_string_attribute("extension_list"));
        for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString format = entry.section(QLatin1Char(':'), 0, 0);
            const QStringList extensions =
                entry.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &extension : extensions)
                byExtension.insert(extension.toLower(), format.toStdString());
        }
        return byExtension;
    }();
    return readers;
}

// Opens a file with the readers its extension names only: OpenImageIO's own reader of the
// extension, then, for a raw extension, the raw reader (some raw extensions, such as "ari", are
// missing from its list or name another format). Opening by name alone would, once the named
// reader fails, try every reader in turn: minutes for a large file that is no image.
std::unique_ptr<OIIO::ImageInput> openByExtension(const QString &path, bool rawFile, QString *error)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    std::vector<std::string> readers;
    const auto known = readerByExtension().constFind(extension);
    if (known != readerByExtension().constEnd())
        readers.push_back(*known);
    if (rawFile && (readers.empty() || readers.front() != "raw"))
        readers.push_back("raw");
    if (readers.empty()) {
        *error = QStringLiteral("No image reader for the extension \"%1\" of %2").arg(extension, path);
        return nullptr;
    }
    for (const std::string &reader : readers) {
        auto input = OIIO::ImageInput::create(reader);
        if (!input) {
            *error = QString::fromStdString(OIIO::geterror(true));
            continue;
        }
        OIIO::ImageSpec spec;
        if (input->open(path.toStdString(), spec))
            return input;
        *error = QString::fromStdString(input->geterror(true));
        if (error->isEmpty())
            *error = QStringLiteral("Could not open %1").arg(path);
    }
    return nullptr;
}

QSize uprightSize(const QString &path, bool rawFile, QString *error)
{
    const auto input = openByExtension(path, rawFile, error);
    if (!input)
        return QSize(-1, -1);
    const OIIO::ImageSpec &spec = input->spec();
    QSize size(spec.width, spec.height);
    if (const OIIO::ParamValue *orientation = spec.find_attribute("Orientation", OIIO::TypeUnknown, false)) {
        const int value = orientation->get_int(0);
        if (value >= 5 && value <= 8)
            size.transpose();
    }
    input->close();
    return size;
}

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
    const std::function<bool(float)> *progress;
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

bool write(const QString &path, const cv::Mat &rgb, const cv::Mat &alphaPlane, int depth,
           const QVariantMap &options, const QByteArray &iccProfile,
           const std::function<bool(float)> &progress, QString *error)
{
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

        OIIO::ImageSpec spec(rgb.cols, rgb.rows, withAlpha ? 4 : 3, typeFor(depth));
        const bool timesAlpha = withAlpha && storesColourTimesAlpha(out->format_name());
        if (withAlpha) {
            spec.alpha_channel = 3;
            if (!timesAlpha)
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
        if (withAlpha) {
            const cv::Mat alpha = toDepth(alphaPlane, bufferDepth);
            if (timesAlpha) {
                cv::Mat alpha3;
                cv::merge(std::vector<cv::Mat>(3, alpha), alpha3);
                pixels = pixels.mul(alpha3, 1.0 / ImageData::getConversionFactor(bufferDepth));
            }
            cv::merge(std::vector<cv::Mat>{pixels, alpha}, pixels);
        }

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
        // Some writers report success for a file they left empty (a format they do not know).
        if (QFileInfo(path).size() == 0) {
            *error = QStringLiteral("Nothing was written to the file");
            return false;
        }
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool writeEightBit(const QString &path, const cv::Mat &pixels, QString *error)
{
    const std::string name = QFile::encodeName(path).toStdString();
    auto out = OIIO::ImageOutput::create(name);
    if (!out) {
        *error = QStringLiteral("Can't open image to write %1").arg(QString::fromStdString(OIIO::geterror()));
        return false;
    }
    OIIO::ImageSpec spec(pixels.cols, pixels.rows, pixels.channels(), OIIO::TypeDesc::UINT8);
    if (pixels.channels() == 2 || pixels.channels() == 4) {
        spec.alpha_channel = pixels.channels() - 1;
        spec.attribute("oiio:UnassociatedAlpha", 1); // colour is not multiplied by alpha
    }
    if (!out->open(name, spec)) {
        *error = QStringLiteral("Opening %1 for writing failed: %2").arg(path, QString::fromStdString(out->geterror()));
        return false;
    }
    const bool written = out->write_image(OIIO::TypeDesc::UINT8, pixels.data, OIIO::stride_t(pixels.elemSize()),
                                          OIIO::stride_t(pixels.step[0]));
    const bool closed = out->close();
    if (!written || !closed)
        *error = QStringLiteral("Writing %1 failed: %2").arg(path, QString::fromStdString(out->geterror()));
    return written && closed;
}

} // namespace
} // namespace oiioformats

extern "C" __attribute__((visibility("default"))) const oiioformats::Api *oiioFormatsApi()
{
    static const oiioformats::Api api{&oiioformats::read, &oiioformats::uprightSize, &oiioformats::write,
                                      &oiioformats::writeEightBit};
    return &api;
}
