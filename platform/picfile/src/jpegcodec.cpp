/*
 * Reads and writes JPEG files directly through libjpeg and finds the orientation in their Exif
 * blocks. Reader, size query and writer each set a setjmp point before the calls that process the
 * file; an error or a damage warning then jumps back there, with its message in the ErrorManager.
 * From the reader and the writer, an empty optional leaves the file or its options to OpenImageIO,
 * while a value is final even when it reports a failure. From the size query it means that no size
 * could be read.
 */
#include "commoncodecs.h"
#include "filerange.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace picfile {

namespace {

// The quality the writer uses when the options name none.
constexpr int kDefaultQuality = 98;

// libjpeg reports errors by a long jump back to the call that set up `exit`; warnings about damaged
// data count as errors, so that a damaged file is never taken for a whole one.
struct ErrorManager
{
    // Must stay the first member: failed() gets a pointer to this base from libjpeg and casts it
    // back to the whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf exit;
    QString message;
    // Tells data that ran out from data that is damaged, for which readJpeg gives different
    // reasons.
    bool endOfInput = false;
};

// libjpeg does not expect error_exit to return, so this ends in the jump. The message is formatted
// first, while the error's code and parameters are at hand.
void failed(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    const int code = info->err->msg_code;
    // libjpeg's file source merely warns when the data runs out and then supplies an end marker
    // itself; since warned() sends warnings here, a cut-off file still fails.
    manager->endOfInput = code == JWRN_JPEG_EOF || code == JERR_INPUT_EOF;
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    manager->message = QString::fromLocal8Bit(text);
    std::longjmp(manager->exit, 1);
}

void warned(j_common_ptr info, int level)
{
    if (level < 0) // corrupt data; trace messages (level >= 0) are ignored
        failed(info);
}

jpeg_error_mgr *errorManager(ErrorManager &manager)
{
    // Fills in the whole structure, so our two handlers must be set after it. The manager has to
    // outlive the libjpeg object that points to it.
    jpeg_std_error(&manager.base);
    manager.base.error_exit = &failed;
    manager.base.emit_message = &warned;
    return &manager.base;
}

QString openError(const QString &path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// APP1 can hold other data such as XMP too, so exifOrientation checks the block's prefix.
constexpr int kExifMarker = JPEG_APP0 + 1;

// The quality of a "jpeg:<quality>" compression option; kDefaultQuality without one; -1 for an
// option this writer leaves to OpenImageIO.
int qualityOption(const QVariantMap &options)
{
    if (options.isEmpty())
        return kDefaultQuality;
    // "Compression" alone with "jpeg:90" gives 90. A second option, another key, "jpeg:0" or
    // "jpeg:high" gives -1.
    if (options.size() != 1 || !options.contains(QStringLiteral("Compression")))
        return -1;
    const QString compression = options.value(QStringLiteral("Compression")).toString();
    if (!compression.startsWith(QLatin1String("jpeg:")))
        return -1;
    bool ok = false;
    const int quality = compression.mid(5).toInt(&ok);
    return ok && quality >= 1 && quality <= 100 ? quality : -1;
}

} // namespace

// Walks the first TIFF directory by hand for the orientation tag. A missing prefix, an unknown
// byte order, an absent tag or a value outside 1 to 8 gives 1, the upright default.
int exifOrientation(const QByteArray &exif)
{
    // "Exif\0\0", then the TIFF header: byte order, 42, offset of the first directory.
    if (exif.size() < 14 || !exif.startsWith(QByteArray("Exif\0\0", 6)))
        return 1;
    // Offsets in the block count from the TIFF header, so the six prefix bytes are stepped over
    // once here.
    const auto *tiff = reinterpret_cast<const uchar *>(exif.constData()) + 6;
    const qsizetype size = exif.size() - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto read16 = [&](qsizetype at) {
        return little ? int(tiff[at] | tiff[at + 1] << 8) : int(tiff[at] << 8 | tiff[at + 1]);
    };
    // Joins two 16-bit halves, the high one second in little-endian data: the bytes 8 0 0 0 after
    // "II" give 8.
    const auto read32 = [&](qsizetype at) { return quint32(read16(little ? at + 2 : at)) << 16 | quint32(read16(little ? at : at + 2)); };
    const quint32 directory = read32(4);
    if (directory < 8 || directory + 2 > size)
        return 1;
    const int entries = read16(directory);
    for (int i = 0; i < entries; ++i) {
        // A two-byte count comes first, then entries of 12 bytes: with the directory at 8, entry 2
        // starts at 8 + 2 + 24 = 34.
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (entry + 12 > size)
            break;
        if (read16(entry) == 0x0112) { // Orientation, a SHORT held in the entry itself
            // The value follows the tag (2 bytes), type (2) and count (4); a SHORT takes the first
            // two bytes of its field in either byte order.
            const int value = read16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

namespace {

// A decompressor whose errors jump to `errors.exit` (set it before any call), destroyed with it.
struct Decompressor
{
    Decompressor()
    {
        info.err = errorManager(errors);
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    // info.err points into this very object, so a copy would report its errors to the original.
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    jpeg_decompress_struct info;
    ErrorManager errors;
};

// The orientation of the first saved Exif block that names one other than 1; 1 when none does.
int savedOrientation(const jpeg_decompress_struct &info)
{
    int orientation = 1;
    // Saved markers come in file order. An APP1 block without the Exif prefix yields 1, so the
    // search simply moves on.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker && orientation == 1; marker = marker->next) {
        if (marker->marker == kExifMarker)
            orientation = exifOrientation(QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length)));
    }
    return orientation;
}

} // namespace

std::optional<DecodedImage> readJpeg(const QString &path)
{
    DecodedImage out;
    const File file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) {
        out.error = describe(path, openError(path));
        return out;
    }
    // Declared after `file`, so it is destroyed before the stream it reads from is closed.
    Decompressor decompressor;
    jpeg_decompress_struct &info = decompressor.info;
    ErrorManager &errors = decompressor.errors;
    // A jump skips the destructors of objects created after setjmp, so the pixel buffer is created
    // before it.
    cv::Mat pixels;
    // Returns 0 when set and 1 after a jump. The result is then started afresh, so that no
    // orientation or profile of a failed read is passed on.
    if (setjmp(errors.exit)) {
        out = DecodedImage();
        // Every JPEG file closes with the end-of-image marker.
        out.error = describe(path, errors.endOfInput ? unexpectedEndReason(path, QByteArray("\xff\xd9", 2)) : errors.message);
        return out;
    }
    jpeg_stdio_src(&info, file.get());
    // Must come before the header is read, as libjpeg otherwise skips these markers; 0xffff keeps
    // them at full length.
    jpeg_save_markers(&info, kExifMarker, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff); // ICC profile chunks
    jpeg_read_header(&info, TRUE);
    // CMYK and YCCK files need OpenImageIO's inversion.
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB)
        return std::nullopt;
    // Checked on the header's claim, before any memory for the pixels is taken.
    if (const QString refusal = ImageLimits::sizeRefusal(int(info.image_width), int(info.image_height)); !refusal.isEmpty()) {
        out.error = describe(path, refusal);
        return out;
    }
    out.fileOrientation = savedOrientation(info);
    JOCTET *icc = nullptr;
    unsigned int iccSize = 0;
    // libjpeg joins the profile's chunks into a malloc'ed buffer that the caller must free; it
    // returns false when there is no complete profile.
    if (jpeg_read_icc_profile(&info, &icc, &iccSize)) {
        out.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccSize));
        std::free(icc);
    }
    // Grey stays at one channel while decoding and is repeated to three at the end; YCbCr is
    // converted by libjpeg.
    info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.create(int(info.output_height), int(info.output_width), CV_8UC(int(info.output_components)));
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the matrix
    // row to decode into.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.ptr<uchar>(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end-of-image marker, so it can still fail and jump back after the last row.
    jpeg_finish_decompress(&info);
    if (pixels.channels() == 1)
        cv::merge(std::vector<cv::Mat>{pixels, pixels, pixels}, out.colour);
    else
        out.colour = pixels;
    return out;
}

// Reads the header alone and decodes no pixels. The size is as stored, before turning: 6000x4000
// with orientation 6 is shown as 4000x6000.
std::optional<StoredSize> jpegStoredSize(const QString &path)
{
    const File file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        return std::nullopt;
    Decompressor decompressor;
    jpeg_decompress_struct &info = decompressor.info;
    if (setjmp(decompressor.errors.exit))
        return std::nullopt;
    jpeg_stdio_src(&info, file.get());
    jpeg_save_markers(&info, kExifMarker, 0xffff);
    jpeg_read_header(&info, TRUE);
    return StoredSize{QSize(int(info.image_width), int(info.image_height)), savedOrientation(info)};
}

std::optional<bool> writeJpeg(const QString &path, const cv::Mat &rgb, const QVariantMap &options,
                              const QByteArray &iccProfile, const Progress &progress, QString *error)
{
    // Settled before the file is opened, because opening empties it; options left to OpenImageIO
    // leave the file untouched.
    const int quality = qualityOption(options);
    if (quality < 0)
        return std::nullopt;
    const File file(openStreamToWrite(path));
    if (!file) {
        *error = openError(path);
        return false;
    }
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = errorManager(errors);
    jpeg_create_compress(&info);
    // Frees the compressor on each way out below, the return after a jump included.
    const std::unique_ptr<jpeg_compress_struct, void (*)(jpeg_compress_struct *)> destroy(
        &info, [](jpeg_compress_struct *i) { jpeg_destroy_compress(i); });
    if (setjmp(errors.exit)) {
        *error = errors.message;
        return false;
    }
    jpeg_stdio_dest(&info, file.get());
    info.image_width = JDIMENSION(rgb.cols);
    info.image_height = JDIMENSION(rgb.rows);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults follow from in_color_space, so that is set first, and they include a quality,
    // so ours is set after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Writes the start of the file with the JFIF header; further markers are accepted only between
    // this call and the first row.
    jpeg_start_compress(&info, TRUE);
    // An empty Exif block after the JFIF header, where the metadata copied in later goes.
    static const JOCTET emptyExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Twenty bytes: the prefix (6), a little-endian TIFF header pointing to offset 8 (8), a
    // directory with no entries (2) and no next directory (4). exifOrientation reads it as 1.
    jpeg_write_marker(&info, kExifMarker, emptyExif, sizeof emptyExif);
    if (!iccProfile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(iccProfile.constData()), unsigned(iccProfile.size()));
    cv::Mat converted;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        // Stopping here destroys the compressor and closes the stream, but the rows written so far
        // stay in the file.
        if (!proceed(progress, y, rgb.rows, error))
            return false;
        JSAMPROW row = interleavedRow(rgb, cv::Mat(), CV_8U, y, true, converted);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Closing the stream ignores its result, so a full disk has to show here, while the last
    // buffered bytes can still be reported as lost.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        *error = openError(path);
        return false;
    }
    return true;
}

} // namespace picfile
