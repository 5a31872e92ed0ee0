/*
 * Reads WebP files into separate colour and alpha, gives their stored size without decoding
 * pixels, and writes 8-bit WebP files with an optional colour profile. Reading checks the header
 * and the size limit first, then takes profile and orientation from the container, then decodes
 * the still picture or an animation's first frame. libwebp works on pointers into the loaded file
 * bytes, so those bytes outlive each demuxer and decoder. Writing encodes and assembles the whole
 * file in memory and opens the target last, so a canceled or failed encoding leaves a file already
 * there untouched.
 */
#include "commoncodecs.h"
#include "filerange.h"

#include <pixbuffer/imagelimits.h>

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

// WebP keeps colour apart from alpha (not multiplied by it), as this program does: both are read
// and written unchanged.

namespace picfile {

namespace {

// The deleters let unique_ptr free libwebp's handles on every return path; unique_ptr skips them
// for null, so a failed creation needs no cleanup.
struct DemuxDeleter
{
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimationDecoderDeleter
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct MuxDeleter
{
    void operator()(WebPMux *mux) const { WebPMuxDelete(mux); }
};

// A chunk of the container ("ICCP", "EXIF"), empty when it has none.
QByteArray chunk(const WebPDemuxer *demuxer, const char *fourcc)
{
    WebPChunkIterator it;
    // Chunk numbers start at 1, so this asks for the first chunk of that name.
    if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &it))
        return {};
    // A deep copy: the iterator's bytes belong to the file data behind the demuxer, while the
    // result may outlive both.
    QByteArray bytes(reinterpret_cast<const char *>(it.chunk.bytes), qsizetype(it.chunk.size));
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

// The EXIF orientation the container states, 1 when it has none.
int fileOrientation(const WebPDemuxer *demuxer)
{
    // Both layouts reach exifOrientation alike: a chunk starting with "II" gets the six-byte
    // prefix, one starting with "Exif" passes unchanged.
    const QByteArray exif = chunk(demuxer, "EXIF");
    if (exif.isEmpty())
        return 1;
    // Some writers keep the JPEG segment's "Exif\0\0" before the TIFF structure, most do not.
    return exifOrientation(exif.startsWith("Exif") ? exif : QByteArray("Exif\0\0", 6) + exif);
}

// The first frame of an animation, as its canvas shows it.
cv::Mat firstFrame(const WebPData &data, QString *reason)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // MODE_RGBA leaves colour unmultiplied by alpha; MODE_rgbA would multiply it.
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    const std::unique_ptr<WebPAnimDecoder, AnimationDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    // The order matters: a null decoder stops the chain before it is used, and the first call for
    // a next frame yields frame one.
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
        *reason = damagedDataReason();
        return {};
    }
    // The canvas belongs to the decoder, which is deleted on return, so the pixels must be cloned.
    return cv::Mat(int(info.canvas_height), int(info.canvas_width), CV_8UC4, canvas).clone();
}

// The still picture, with alpha when the file has it.
cv::Mat stillPicture(const QByteArray &bytes, const WebPBitstreamFeatures &features, QString *reason)
{
    // libwebp decodes straight into this matrix, so its channel count must match the decoder
    // chosen below. A 40 x 30 picture without alpha has a stride of 120 bytes and a size of 3600.
    cv::Mat pixels(features.height, features.width, features.has_alpha ? CV_8UC4 : CV_8UC3);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t stride = pixels.step[0], size = stride * size_t(pixels.rows);
    const bool decoded = features.has_alpha ? WebPDecodeRGBAInto(data, size_t(bytes.size()), pixels.data, size, int(stride))
                                            : WebPDecodeRGBInto(data, size_t(bytes.size()), pixels.data, size, int(stride));
    if (!decoded) {
        *reason = damagedDataReason();
        return {};
    }
    return pixels;
}

// The RIFF container's own length runs past the file's end, as in a file cut off.
bool cutOff(const QByteArray &bytes)
{
    // Consulted only once decoding has failed, to choose the message. The length field sits in
    // bytes 4 to 7, so a shorter file, even an empty one, counts as cut off.
    if (bytes.size() < 8)
        return true;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    // Little-endian, and it leaves out the first eight bytes: a field of 36 needs a file of at
    // least 44. The 64-bit sum cannot wrap.
    const quint64 riffLength = quint64(b[4]) | quint64(b[5]) << 8 | quint64(b[6]) << 16 | quint64(b[7]) << 24;
    return riffLength + 8 > quint64(bytes.size());
}

// libwebp's progress hook: false stops the encoding.
int encodingGoesOn(int percent, const WebPPicture *picture)
{
    const auto *progress = static_cast<const Progress *>(picture->user_data);
    // Without a callback the encoding always goes on; with one, 50 percent is passed as 0.5 and
    // its answer decides.
    return !*progress || (*progress)(float(percent) / 100.0f) ? 1 : 0;
}

// The quality the writer's options ask for: "webp:N" or the default 100; -1 for an option
// OpenImageIO would read otherwise.
int requestedQuality(const QVariantMap &options)
{
    if (options.isEmpty())
        return 100;
    const QString compression = options.value(QStringLiteral("Compression")).toString();
    // A single unknown key beside "Compression" is enough to decline, so no option is dropped
    // silently.
    if (options.size() != 1 || !compression.startsWith(QLatin1String("webp:")))
        return -1;
    bool ok = false;
    const int quality = compression.mid(5).toInt(&ok);
    // "webp:80" gives 80; "webp:101", "webp:" and "webp:high" all give -1.
    return ok && quality >= 0 && quality <= 100 ? quality : -1;
}

} // namespace

// The result always holds a value; a failure is told through its error.
std::optional<DecodedImage> readWebp(const QString &path)
{
    DecodedImage out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = describe(path, file.errorString());
        return out;
    }
    const QByteArray bytes = file.readAll();
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &features) != VP8_STATUS_OK) {
        out.error = describe(path, cutOff(bytes) ? endsEarlyReason() : damagedDataReason());
        return out;
    }
    // Checked on the header's numbers, before memory for the pixels is allocated.
    if (const QString refusal = ImageLimits::sizeRefusal(features.width, features.height); !refusal.isEmpty()) {
        out.error = describe(path, refusal);
        return out;
    }
    const WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    // A container that cannot be demuxed is not an error yet: the pixel decoder below decides, and
    // profile and orientation keep their defaults.
    if (demuxer) {
        out.iccProfile = chunk(demuxer.get(), "ICCP");
        out.fileOrientation = fileOrientation(demuxer.get());
    }
    QString reason;
    const cv::Mat pixels = features.has_animation ? firstFrame(data, &reason) : stillPicture(bytes, features, &reason);
    if (pixels.empty()) {
        // Drops the profile and orientation already filled in, so that a failed read carries only
        // its error.
        out = DecodedImage();
        out.error = describe(path, cutOff(bytes) ? endsEarlyReason() : reason);
        return out;
    }
    splitChannels(pixels, lastChannelIfAlpha(pixels.channels()), out);
    return out;
}

// The size is as stored, not turned; the orientation goes beside it for the caller to apply. A
// file that cannot be opened or demuxed, such as one cut off, gives nullopt.
std::optional<StoredSize> webpStoredSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The EXIF chunk most often follows the picture: the whole file is read.
    const QByteArray bytes = file.readAll();
    const WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    if (!demuxer)
        return std::nullopt;
    const QSize size(int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH)),
                     int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT)));
    return StoredSize{size, fileOrientation(demuxer.get())};
}

// Returns nullopt, before touching the path, for options it does not handle; false with the error
// set when writing fails or is canceled; true once the data is flushed.
std::optional<bool> writeWebp(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha, const QVariantMap &options,
                              const QByteArray &iccProfile, const Progress &progress, QString *error)
{
    const int quality = requestedQuality(options);
    if (quality < 0)
        return std::nullopt;
    // Alpha of another size than the colour is left out, and the picture is written as plain RGB.
    const bool withAlpha = !alpha.empty() && alpha.size() == rgb.size();
    cv::Mat pixels = toDepth(rgb, CV_8U);
    if (withAlpha)
        cv::merge(std::vector<cv::Mat>{pixels, toDepth(alpha, CV_8U)}, pixels);
    else if (!pixels.isContinuous())
        pixels = pixels.clone();

    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        *error = QStringLiteral("The WebP library does not match the one this program was built with");
        return false;
    }
    // The lossless setting stays off, so even quality 100 is lossy.
    config.quality = float(quality);
    config.method = 6; // the smallest file for the quality
    // Must be set before the import, which then keeps ARGB samples instead of converting to YUV at
    // once.
    picture.use_argb = 1;
    picture.width = pixels.cols;
    picture.height = pixels.rows;
    picture.progress_hook = &encodingGoesOn;
    // The hook gets the caller's object itself, and only reads it; it has to live until WebPEncode
    // returns.
    picture.user_data = const_cast<Progress *>(&progress);
    WebPMemoryWriter encoded;
    WebPMemoryWriterInit(&encoded);
    picture.writer = &WebPMemoryWrite;
    picture.custom_ptr = &encoded;
    const int stride = int(pixels.step[0]);
    const bool imported = withAlpha ? WebPPictureImportRGBA(&picture, pixels.data, stride)
                                    : WebPPictureImportRGB(&picture, pixels.data, stride);
    const bool done = imported && WebPEncode(&config, &picture);
    const WebPEncodingError encodingError = picture.error_code;
    WebPPictureFree(&picture);
    // Until this runs at return, `file` may still point into the encoder's memory.
    const auto freeEncoded = qScopeGuard([&] { WebPMemoryWriterClear(&encoded); });
    if (!done) {
        *error = encodingError == VP8_ENC_ERROR_USER_ABORT ? QStringLiteral("Canceled")
                                                           : QStringLiteral("Encoding the WebP image failed (libwebp error %1)").arg(int(encodingError));
        return false;
    }

    // The colour profile goes into the container beside the picture.
    WebPData file{encoded.mem, encoded.size};
    // Stays null without a profile, which makes the later clearing harmless.
    WebPData assembled{nullptr, 0};
    if (!iccProfile.isEmpty()) {
        const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
        const WebPData profile{reinterpret_cast<const uint8_t *>(iccProfile.constData()), size_t(iccProfile.size())};
        // The last argument 0 means the mux does not copy: the encoded picture and the profile
        // must stay in place until WebPMuxAssemble has built its own buffer.
        if (!mux || WebPMuxSetImage(mux.get(), &file, 0) != WEBP_MUX_OK || WebPMuxSetChunk(mux.get(), "ICCP", &profile, 0) != WEBP_MUX_OK
            || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
            // Needed here because the guard that frees this buffer is set up only after this
            // block.
            WebPDataClear(&assembled);
            *error = QStringLiteral("Adding the colour profile to the WebP image failed");
            return false;
        }
        file = assembled;
    }
    const auto freeAssembled = qScopeGuard([&] { WebPDataClear(&assembled); });
    const File stream(openStreamToWrite(path));
    errno = 0;
    if (!stream || std::fwrite(file.bytes, 1, file.size, stream.get()) != file.size || std::fflush(stream.get()) != 0) {
        *error = writeFailure(path);
        return false;
    }
    return true;
}

} // namespace picfile
