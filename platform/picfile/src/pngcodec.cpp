/*
 * Reads and writes PNG files with libpng directly. The three entry points share one frame: open
 * the file, create the libpng structs with failed() as the error handler, then set the jump buffer
 * before the first input or output. A later error stores its text in the local message and jumps
 * back to the setjmp branch, which frees the structs; the normal paths free them themselves.
 * readPng and writePng return nullopt for what they decline and report a failure with a reason,
 * while pngStoredSize gives nullopt for both.
 */
#include "commoncodecs.h"
#include "filerange.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace picfile {

namespace {

// libpng reports errors by a long jump back to the call that set up its jump buffer.
void failed(png_structp png, png_const_charp message)
{
    *static_cast<QString *>(png_get_error_ptr(png)) = QString::fromLocal8Bit(message);
    // An error handler must not return to libpng. The message is stored first because the code
    // after the jump reads it.
    png_longjmp(png, 1);
}

// Warnings are dropped; with a null handler libpng would print them to stderr.
void warned(png_structp, png_const_charp)
{
}

// The IEND chunk that closes every PNG file.
const QByteArray kClosingChunk = QByteArray::fromHex("0000000049454e44ae426082");

} // namespace

std::optional<DecodedImage> readPng(const QString &path)
{
    DecodedImage out;
    const File file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) {
        out.error = describe(path, QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    QString message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &failed, &warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        out.error = describe(path, QStringLiteral("out of memory"));
        return out;
    }
    // pixels and rows live ahead of setjmp, so a jump back from a failed read skips neither
    // destructor.
    cv::Mat pixels;
    std::vector<png_bytep> rows;
    bool declined = false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Drops what was filled in before the error, such as the ICC profile.
        out = DecodedImage();
        // libpng's own reading fails with "Read Error" at the file's end.
        out.error = describe(path, std::feof(file.get()) ? unexpectedEndReason(path, kClosingChunk) : message);
        return out;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    // Orientation in an eXIf chunk is left to OpenImageIO.
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    declined = png_get_eXIf_1(png, info, &exifSize, &exif) != 0;
    if (!declined) {
        // Refuse before pixels.create below asks for memory for the whole picture.
        if (const QString refusal = ImageLimits::sizeRefusal(int(width), int(height)); !refusal.isEmpty()) {
            png_destroy_read_struct(&png, &info, nullptr);
            out.error = describe(path, refusal);
            return out;
        }
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileSize = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize))
            out.iccProfile = QByteArray(reinterpret_cast<const char *>(profile), int(profileSize));
        // Palettes, grey below 8 bits and transparency chunks become plain channels.
        png_set_expand(png);
        // PNG stores 16-bit samples high byte first, while CV_16U on a little-endian machine wants
        // the low byte first: 0x1234 arrives as 12 34 and becomes 34 12.
        if (bitDepth == 16)
            png_set_swap(png);
        // Must precede png_read_update_info; png_read_image then makes the interlace passes over
        // the same rows.
        if (interlace != PNG_INTERLACE_NONE)
            png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // Ask only after the update, since expansion changes the answer: a palette picture with a
        // transparency chunk has 1 channel in the file and 4 here.
        const int channels = png_get_channels(png, info);
        const int depth = png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U;
        pixels.create(int(height), int(width), CV_MAKETYPE(depth, channels));
        rows.resize(height);
        // libpng writes straight into the matrix through these pointers, so pixels must not be
        // reallocated before the read ends.
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.ptr(int(y));
        png_read_image(png, rows.data());
        // Reads on to IEND, so a file cut off after its last row still fails.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (declined)
        return std::nullopt;
    splitChannels(pixels, lastChannelIfAlpha(pixels.channels()), out);
    return out;
}

// Reads only the chunks ahead of the image data, so no pixels are decoded and the cost does not
// grow with the picture's area.
std::optional<StoredSize> pngStoredSize(const QString &path)
{
    const File file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        return std::nullopt;
    QString message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, &failed, &warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is tested first because png_jmpbuf needs a valid png. The branch serves both a failed
    // allocation and a later jump back.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const QSize size(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    const bool declined = png_get_eXIf_1(png, info, &exifSize, &exif) != 0; // as readPng
    png_destroy_read_struct(&png, &info, nullptr);
    if (declined)
        return std::nullopt;
    return StoredSize{size};
}

std::optional<bool> writePng(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha, int depth,
                             const QVariantMap &options, const QByteArray &iccProfile,
                             const Progress &progress, QString *error)
{
    const QString levelKey = QStringLiteral("png:compressionLevel");
    // Other options and depths are declined before the file is opened, so the path is still
    // untouched when nullopt is returned.
    if (options.size() > 1 || (options.size() == 1 && !options.contains(levelKey)) || (depth != CV_8U && depth != CV_16U))
        return std::nullopt;
    const File file(openStreamToWrite(path));
    if (!file) {
        *error = writeFailure(path);
        return false;
    }
    // Alpha of another size than the colour is left out rather than refused; the file is then
    // plain RGB.
    const bool withAlpha = !alpha.empty() && alpha.size() == rgb.size();

    QString message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, &failed, &warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = QStringLiteral("out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        *error = writeFailure(message);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    errno = 0;
    png_init_io(png, file.get());
    // A level of 12 becomes 9 and -3 becomes 0. A value that is no number converts to 0 as well,
    // which means no compression.
    if (options.contains(levelKey))
        png_set_compression_level(png, std::clamp(options.value(levelKey).toInt(), 0, 9)); // zlib's levels
    // Without this call libpng picks Z_FILTERED when row filters are in use.
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_IHDR(png, info, png_uint_32(rgb.cols), png_uint_32(rgb.rows), depth == CV_16U ? 16 : 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!iccProfile.isEmpty())
        png_set_iCCP(png, info, "Embedded Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(iccProfile.constData()), png_uint_32(iccProfile.size()));
    png_set_oFFs(png, info, 0, 0, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    // Has to follow png_write_info: png_set_swap acts only on a bit depth of 16, which libpng
    // takes over when it writes IHDR.
    if (depth == CV_16U)
        png_set_swap(png);
    // libpng swaps the bytes of 16-bit rows in a copy of its own.
    const cv::Mat noAlpha;
    cv::Mat row;
    bool canceled = false;
    for (int y = 0; y < rgb.rows && !canceled; ++y) {
        canceled = !proceed(progress, y, rgb.rows, error);
        if (!canceled)
            png_write_row(png, interleavedRow(rgb, withAlpha ? alpha : noAlpha, depth, y, true, row));
    }
    // A canceled file ends without IEND; the structs are still freed below before false is
    // returned.
    if (!canceled)
        png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (canceled)
        return false;
    // Rows may still sit in the stdio buffer, so a full disk can show up only at this flush.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        *error = writeFailure(path);
        return false;
    }
    return true;
}

} // namespace picfile
