#include "vimagewriter.h"
#include "commoncodecs.h"
#include "filerange.h"
#include "imagecodec.h"
#include "jpegmetadata.h"
#include "picfilelog.h"
#include "pngmetadata.h"
#include "tiffmetadata.h"
#include "writertemporaries.h"

#include <metadata/vexiftoolmetadata.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>
#include <runtimefolder/runtimefolder.h>
#include <vexiftool/vexiftool.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <future>
#include <optional>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Permissions a newly created file gets under the process's umask.
QFileDevice::Permissions defaultFilePermissions()
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = value;
                break;
            }
        }
    }
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner},
        {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup},
        {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther},
    };
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

// A file its owner made read-only, or one this user may not write: no overwrite replaces it.
bool isReadOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IWUSR) == 0 || ::access(name.constData(), W_OK) != 0;
}

// Each file a save of this program replaced, as that save left it (fileStamp): the stamp `path` was
// left with, after recording `left` when it is given.
QString replacedHere(const QString &path, const QString &left = QString())
{
    static QMutex mutex;
    static QHash<QString, QString> stamps;
    const QMutexLocker lock(&mutex);
    if (!left.isEmpty())
        stamps.insert(path, left);
    return stamps.value(path);
}

// Copies the replaced file's own attributes (a desktop's tags and ratings under "user.", its access
// list) to the file written in its place; a name the file system or this user cannot set is logged.
void copyExtendedAttributes(const QByteArray &from, const QByteArray &to)
{
    const ssize_t listSize = ::listxattr(from.constData(), nullptr, 0);
    if (listSize <= 0)
        return;
    QByteArray names(listSize, '\0');
    const ssize_t listed = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(std::max<ssize_t>(listed, 0)).split('\0')) {
        if (!name.startsWith("user.") && name != "system.posix_acl_access")
            continue;
        const ssize_t valueSize = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(valueSize, 0), '\0');
        if (valueSize < 0 || ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size())) != valueSize
            || ::setxattr(to.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            qCInfo(lcPicfile) << "The replacing file does not keep the attribute" << name << ":" << std::strerror(errno);
        }
    }
}

// Gives the written file the mode and attributes of the file it replaces, and its owner and group
// where this user may give them (root; a group it belongs to), or the usual mode of a new file.
void setOutputMode(const QString &writtenPath, const QString &replacedPath, bool replaces)
{
    struct stat replaced {};
    if (!replaces || ::stat(QFile::encodeName(replacedPath).constData(), &replaced) != 0) {
        QFile::setPermissions(writtenPath, defaultFilePermissions());
        return;
    }
    const QByteArray written = QFile::encodeName(writtenPath);
    if (::lchown(written.constData(), replaced.st_uid, replaced.st_gid) != 0
        && ::lchown(written.constData(), uid_t(-1), replaced.st_gid) != 0)
        qCInfo(lcPicfile) << "The file replacing" << replacedPath << "keeps this user's owner and group";
    ::chmod(written.constData(), replaced.st_mode & 0777);
    copyExtendedAttributes(QFile::encodeName(replacedPath), written);
}

// Whether two paths name one file however they are spelled ("./", "..", linked folders). A link
// counts as itself; `other` counts as the file its link leads to when `followOther` is set.
bool sameFile(const QString &path, const QString &other, bool followOther)
{
    struct stat named {};
    struct stat otherNamed {};
    const QByteArray otherName = QFile::encodeName(other);
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && (followOther ? ::stat(otherName.constData(), &otherNamed) : ::lstat(otherName.constData(), &otherNamed)) == 0
        && named.st_dev == otherNamed.st_dev && named.st_ino == otherNamed.st_ino;
}

// The file a save to `outputPath` replaces: an input written back over itself through a symbolic
// link replaces the file the link leads to, and the link stays. Empty when the link leads nowhere.
QString replacedFile(const QString &inputPath, const QString &outputPath)
{
    const QFileInfo output(outputPath);
    if (!output.isSymLink() || !sameFile(outputPath, inputPath, false))
        return outputPath;
    return output.canonicalFilePath();
}

// Output suffixes whose files ExifTool writes metadata into: every format written by our own
// codecs, and of the rarer ones those with a container; others are saved without metadata (a j2k
// file is a bare JPEG 2000 codestream, which has no place for it).
bool holdsMetadata(const QString &suffix)
{
    if (picfile::outputFormatForSuffix(suffix) != picfile::OutputFormat::Other)
        return true;
    static const QStringList containers = {"heic", "heif", "jp2"};
    return containers.contains(suffix.toLower());
}

// Output formats whose metadata is made on a small file of their kind and then joined to the
// pixels written: a TIFF gets it appended, a JPEG or PNG a copy with its metadata around the coded
// picture. Others have ExifTool rewrite the whole file.
bool appendsMetadata(const QString &suffix)
{
    const picfile::OutputFormat format = picfile::outputFormatForSuffix(suffix);
    return format == picfile::OutputFormat::Tiff || format == picfile::OutputFormat::Dng;
}

bool joinsMetadataInCopy(const QString &suffix)
{
    const picfile::OutputFormat format = picfile::outputFormatForSuffix(suffix);
    return format == picfile::OutputFormat::Jpeg || format == picfile::OutputFormat::Png;
}

// Writes to `output` the coded picture of `target` with the metadata of `source`.
bool graftMetadataInCopy(const QString &suffix, const QString &source, const QString &target,
                         const QString &output, QString *error)
{
    if (picfile::outputFormatForSuffix(suffix) == picfile::OutputFormat::Png)
        return picfile::graftPngMetadata(source, target, output, error);
    return picfile::graftJpegMetadata(source, target, output, error);
}

// Moves a file to a name that nothing holds yet, in one step; false with errno EEXIST when the
// name is taken, so nothing that appeared meanwhile is ever replaced.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without that rename: a hard link fails on a taken name as well.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// "<folder>/<base>-<number>.<suffix>" for the requested "<folder>/<base>.<suffix>".
QString numberedPath(const QString &path, int number)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString folder = path.left(path.size() - name.size());
    if (dot < 0)
        return QStringLiteral("%1%2-%3").arg(folder, name).arg(number);
    return QStringLiteral("%1%2-%3%4").arg(folder, name.left(dot)).arg(number).arg(name.mid(dot));
}

// Whether the pixels of a result are sRGB. A record is sRGB unless told otherwise, so another
// space on the result or on the input (processing keeps the pixels' space) decides first; then an
// input the reader developed as RAW is sRGB, and any other input is what its metadata says.
bool pixelsAreSrgb(const ImageData &result, const QVariantMap &imageData)
{
    const VColorSpace srgb(VColorSpace::SRgb);
    const auto named = [&srgb](const VColorSpace &space) { return space.isValid() && space != srgb; };
    const auto input = imageOf(imageData);
    if (named(result.colorSpace()) || (input && named(input->colorSpace())))
        return false;
    if (imageData.value(QStringLiteral("developedRaw")).toBool())
        return true;
    // "Uncalibrated" without a profile is how a camera marks Adobe RGB: not sRGB, though the
    // metadata's reading falls back to it.
    const QVariantMap metadata = imageData.value(QStringLiteral("metadata")).toMap();
    const QVariant stated = metadata.value(QStringLiteral("EXIF:ColorSpace"));
    if (stated.isValid() && stated.toUInt() != 1 && !metadata.contains(QStringLiteral("ICC_Profile:ProfileDescription")))
        return false;
    return VExifToolMetadata(metadata).colorSpace() == srgb;
}

// Whether the metadata alone names Adobe RGB: a camera's InteropIndex "R03" or its maker notes.
bool namesAdobeRgb(const QVariantMap &metadata)
{
    return metadata.value(QStringLiteral("EXIF:InteropIndex")).toString().startsWith(QLatin1String("R03"))
           || VExifToolMetadata(metadata).colorSpace() == VColorSpace(VColorSpace::AdobeRgb);
}

QString metadataText(const QVariantMap &metadata, const char *tag)
{
    for (const char *group : {"EXIF", "IFD0", "MakerNotes", "XMP"}) {
        const QString value = metadata.value(QStringLiteral("%1:%2").arg(QLatin1String(group), QLatin1String(tag)))
                                  .toString()
                                  .trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// The size a result states as its EXIF image size: its own, where the input states one.
QSize statedImageSize(const QVariantMap &imageData, const cv::Mat &pixels)
{
    if (metadataText(imageData.value(QStringLiteral("metadata")).toMap(), "ExifImageWidth").isEmpty())
        return {};
    return {pixels.cols, pixels.rows};
}

} // namespace

struct VImageWriter::Job
{
    bool estimate = false;
    QString inputPath;
    QString outputPath; // the save's target, or the estimate's id
    QString savedPath;  // where the save went: outputPath, or the next free name when it was taken
    bool overwrite = true; // an existing outputPath is replaced
    bool requireMetadata = false; // an input gone, emptied or changed since it was read fails the save
    QString extension;  // estimates only: as asked, and without its dot
    QString suffix;
    QVariantMap imageData;
    QVariantMap options;
    cv::Mat colour; // the region to write, taken when the request was made
    cv::Mat alpha;
    QByteArray iccProfile;
    OutputRendering rendering; // what the pixels are, for the metadata copied to them
    std::atomic<bool> canceled{false};
};

// Lives on the writer's thread; the metadata bridge it holds is made and used only there.
struct VImageWriter::Worker : QObject
{
    std::unique_ptr<VExifTool> exifTool;
    // Set when the writer goes: the running save or estimate stops at its next progress step.
    std::atomic<bool> ending{false};
    // When each output folder was last cleared of temporaries left by ended saves.
    QHash<QString, QElapsedTimer> swept;

    void sweep(const QString &folder)
    {
        auto last = swept.find(folder);
        if (last != swept.end() && !last->hasExpired(60000))
            return;
        picfile::removeAbandonedTemporaries(folder);
        swept[folder].start();
    }

    // Writes the job's pixels to path; false with a reason on failure or cancel.
    bool encode(VImageWriter *writer, const std::shared_ptr<Job> &job, const QString &path,
                const QString &suffix, QString *error)
    {
        float reported = -1.0f;
        const QString target = job->outputPath;
        const picfile::Progress progress = [&](float done) {
            if (!job->estimate && done - reported >= 0.05f) {
                reported = done;
                const float value = 0.9f * done;
                QMetaObject::invokeMethod(writer, [writer, target, value] {
                    emit writer->writeProgress(target, value);
                }, Qt::QueuedConnection);
            }
            return !job->canceled.load() && !ending.load();
        };

        if (picfile::outputFormatForSuffix(suffix) == picfile::OutputFormat::Dng) {
            const QVariantMap metadata = job->imageData.value(QStringLiteral("metadata")).toMap();
            // Pixels read without the camera profile lack the input DNG's baseline exposure.
            const bool profiled = job->imageData.value(QStringLiteral("applyCameraProfile")).toBool();
            const picfile::DngCamera camera{metadataText(metadata, "Make"), metadataText(metadata, "Model"),
                                            profiled ? QVariant() : metadata.value(QStringLiteral("EXIF:BaselineExposure"))};
            if (!job->estimate && (camera.make.isEmpty() || camera.model.isEmpty())) {
                QMetaObject::invokeMethod(writer, [writer, camera] {
                    emit writer->missingCameraInfo(camera.make, camera.model);
                }, Qt::QueuedConnection);
            }
            const QString compression = job->options.value(QStringLiteral("compression")).toString();
            if (!compression.isEmpty() && compression != QLatin1String("none"))
                qCInfo(lcPicfile) << "DNG is written uncompressed; ignoring compression" << compression;
            return picfile::writeLinearDng(path, job->colour, job->options, job->iccProfile, camera,
                                           progress, error);
        }
        // A profile of grey or CMYK pixels cannot describe the RGB pixels written: they go as sRGB.
        if (!job->iccProfile.isEmpty() && !picfile::describesRgb(job->iccProfile)) {
            cv::Mat srgb;
            if (!picfile::srgbPixels(job->colour, job->iccProfile, &srgb)) {
                *error = QStringLiteral("Cannot convert the colours to sRGB");
                return false;
            }
            // Converted as 16-bit codes, written at the pixels' own depth (an 8-bit picture stays 8-bit).
            return picfile::writeRaster(path, picfile::toDepth(srgb, job->colour.depth()), job->alpha,
                                        job->options, QByteArray(), progress, error);
        }
        return picfile::writeRaster(path, job->colour, job->alpha, job->options, job->iccProfile,
                                    progress, error);
    }

    void save(VImageWriter *writer, const std::shared_ptr<Job> &job)
    {
        QString error;
        qint64 size = 0;
        const bool ok = saveTo(writer, job, &error, &size);
        if (!ok)
            qCWarning(lcPicfile) << "Saving" << job->outputPath << "failed:" << error;
        QMetaObject::invokeMethod(writer, [writer, job, ok, error, size] {
            writer->finishJob(job, ok, error, size);
        }, Qt::QueuedConnection);
    }

    bool saveTo(VImageWriter *writer, const std::shared_ptr<Job> &job, QString *error, qint64 *size)
    {
        const QString canceled = QStringLiteral("Export canceled");
        if (job->canceled) {
            *error = canceled;
            return false;
        }
        const QString destination = job->overwrite ? replacedFile(job->inputPath, job->outputPath) : job->outputPath;
        if (destination.isEmpty()) {
            *error = QStringLiteral("'%1' is a link to a missing file").arg(job->outputPath);
            return false;
        }
        const QFileInfo target(destination);
        // Encoders tell some formats apart by the extension in small letters (".J2K" would not be a
        // codestream): the files written carry it so, and the final name keeps the output's.
        const QString suffix = target.suffix().toLower();
        if (suffix.isEmpty()) {
            *error = QStringLiteral("The output file name has no extension");
            return false;
        }
        const QString folder = target.absolutePath();
        if (!QFileInfo(folder).isDir()) {
            *error = QStringLiteral("The output folder '%1' does not exist").arg(folder);
            return false;
        }
        if (target.isDir()) {
            *error = QStringLiteral("'%1' is a folder").arg(job->outputPath);
            return false;
        }
        // The input's own file is replaced, however the output names it.
        const bool replacesInput = job->overwrite && sameFile(destination, job->inputPath, true);
        // A camera RAW file under a picture's name (a RAW ".tif") would lose its RAW data to a picture.
        if (replacesInput
            && job->imageData.value(QStringLiteral("developedRaw")).toBool()
            && picfile::outputFormatForSuffix(suffix) != picfile::OutputFormat::Dng) {
            *error = QStringLiteral("'%1' is a camera RAW file: only a DNG may replace it").arg(job->outputPath);
            return false;
        }
        if (job->overwrite && isReadOnly(destination)) {
            *error = QStringLiteral("'%1' is read-only").arg(job->outputPath);
            return false;
        }

        // Hidden temporary file beside the target, locked while this save works on it. Removed
        // unless it became the target.
        sweep(folder);
        picfile::WriterTemporary temp(folder, target.completeBaseName(), suffix);
        if (!temp.isOpen()) {
            *error = QStringLiteral("Cannot write to the folder '%1': %2").arg(folder, temp.errorString());
            return false;
        }
        const QString tempPath = temp.path();

        const QFileInfo input(job->inputPath);
        if (job->requireMetadata && holdsMetadata(suffix) && (!input.isFile() || input.size() == 0)) {
            *error = QStringLiteral("'%1' is gone or empty: its metadata cannot be copied").arg(job->inputPath);
            return false;
        }
        // Another file put in the input's place, or the input rewritten, since it was read holds
        // another picture's metadata; the copy reads the file, so it is checked before and after.
        const QString stampWhenRead = job->imageData.value(QStringLiteral("fileStamp")).toString();
        const auto inputChanged = [&] {
            if (!job->requireMetadata || !holdsMetadata(suffix) || stampWhenRead.isEmpty()
                || picfile::fileStamp(job->inputPath) == stampWhenRead)
                return false;
            *error = QStringLiteral("'%1' changed on disk after it was read: its metadata cannot be copied")
                         .arg(job->inputPath);
            return true;
        };
        if (inputChanged())
            return false;
        const bool withMetadata = !job->inputPath.isEmpty() && input.isFile() && holdsMetadata(suffix);
        if (withMetadata && !exifTool)
            exifTool = std::make_unique<VExifTool>();
        // The metadata is made ready on a small file of the same kind while the pixels are written.
        std::future<QString> metadataFile;
        QTemporaryFile metadataTemp(QStringLiteral("%1/varnel-metadata-XXXXXX.%2").arg(privateFolder(), suffix));
        if (withMetadata && (appendsMetadata(suffix) || joinsMetadataInCopy(suffix))) {
            if (!metadataTemp.open()) {
                *error = QStringLiteral("Cannot create a temporary file: %1").arg(metadataTemp.errorString());
                return false;
            }
            metadataTemp.close();
            metadataFile = std::async(std::launch::async, [this, writer, job, path = metadataTemp.fileName(), suffix] {
                return writeMetadataFile(writer, job, path, suffix);
            });
        }

        const bool encoded = encode(writer, job, tempPath, suffix, error);
        const bool metadataAside = metadataFile.valid();
        const QString metadataError = metadataAside ? metadataFile.get() : QString();
        if (!encoded)
            return false;
        if (job->canceled) {
            *error = canceled;
            return false;
        }

        const QString metadataFailed = QStringLiteral("Could not copy the metadata of '%1' into the saved file").arg(job->inputPath);
        if (!metadataError.isEmpty()) {
            qCWarning(lcPicfile) << metadataError;
            *error = metadataFailed;
            return false;
        }
        // The file that becomes the target: the temporary written, or the one joined from it.
        std::optional<picfile::WriterTemporary> joined;
        picfile::WriterTemporary *written = &temp;
        if (metadataAside) {
            QString joinError;
            bool ok = false;
            if (appendsMetadata(suffix)) {
                ok = picfile::graftTiffMetadata(metadataTemp.fileName(), tempPath, &joinError);
            } else if (joined.emplace(folder, target.completeBaseName(), suffix).isOpen()) {
                ok = graftMetadataInCopy(suffix, metadataTemp.fileName(), tempPath, joined->path(), &joinError);
                written = &*joined;
            } else {
                joinError = joined->errorString();
            }
            if (!ok) {
                qCWarning(lcPicfile) << "Metadata could not be joined to the pixels:" << joinError;
                // The reason is the file's, such as a full disk, more often than the metadata's.
                *error = QStringLiteral("%1: %2").arg(metadataFailed, joinError);
                return false;
            }
        } else if (withMetadata && !exifTool->copyMetadata(job->inputPath, tempPath, job->rendering)) {
            *error = metadataFailed;
            return false;
        }
        if (inputChanged())
            return false;
        if (job->canceled) {
            *error = canceled;
            return false;
        }

        // The metadata step may have put a new file in its place: the lock moves to that one.
        if (!written->relock()) {
            *error = written->errorString();
            return false;
        }
        // Written back over its own file: changes made to that file by others since it was read
        // would be lost.
        const QString stampNow = picfile::fileStamp(destination);
        if (replacesInput && !stampWhenRead.isEmpty() && !stampNow.isEmpty()
            && stampNow != stampWhenRead && stampNow != replacedHere(destination)) {
            *error = QStringLiteral("'%1' changed on disk after it was opened: save it under another name, or open it again")
                         .arg(job->outputPath);
            return false;
        }
        const QString writtenPath = written->path();
        setOutputMode(writtenPath, destination, job->overwrite);
        if (!place(*written, destination, job, error))
            return false;
        written->keep();
        if (job->overwrite)
            replacedHere(destination, picfile::fileStamp(destination));
        *size = QFileInfo(job->savedPath).size();
        return true;
    }

    // Writes a corner of the job's image to path with the job's options, then the input's metadata
    // into it; the error text, or empty.
    QString writeMetadataFile(VImageWriter *writer, const std::shared_ptr<Job> &job, const QString &path,
                              const QString &suffix)
    {
        Job corner;
        corner.estimate = true; // no progress, no questions
        corner.imageData = job->imageData;
        corner.options = job->options;
        corner.iccProfile = job->iccProfile;
        const cv::Rect area(0, 0, std::min(job->colour.cols, 8), std::min(job->colour.rows, 8));
        corner.colour = job->colour(area).clone();
        if (!job->alpha.empty())
            corner.alpha = job->alpha(area).clone();
        QString error;
        if (!encode(writer, std::shared_ptr<Job>(&corner, [](Job *) {}), path, suffix, &error))
            return QStringLiteral("Cannot write the metadata's file: %1").arg(error);
        if (!exifTool->copyMetadata(job->inputPath, path, job->rendering))
            return QStringLiteral("ExifTool could not copy the metadata of '%1'").arg(job->inputPath);
        return {};
    }

    // Gives the written temporary file its final name. Overwriting, rename() replaces `destination`
    // in one step: readers see the old file or the new one. Otherwise a taken name is never
    // replaced; the save goes to the first free numbered name instead.
    static bool place(const picfile::WriterTemporary &written, const QString &destination,
                      const std::shared_ptr<Job> &job, QString *error)
    {
        const QByteArray from = QFile::encodeName(written.path());
        if (job->overwrite) {
            // The file replaced is often an original: the new bytes reach the disk before the
            // rename does, so a power cut leaves one whole file, never an empty one.
            if (QFileInfo::exists(destination) && !written.syncToDisk()) {
                *error = QStringLiteral("Cannot write '%1' to the disk: %2")
                             .arg(job->outputPath, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0) {
                *error = QStringLiteral("Cannot replace '%1': %2")
                             .arg(job->outputPath, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            job->savedPath = job->outputPath;
            return true;
        }
        constexpr int kMaxNumber = 10000;
        for (int number = 0; number <= kMaxNumber; ++number) {
            const QString candidate = number == 0 ? job->outputPath : numberedPath(job->outputPath, number);
            if (renameNoReplace(from, QFile::encodeName(candidate))) {
                if (number > 0)
                    qCInfo(lcPicfile) << job->outputPath << "was taken meanwhile; saved as" << candidate;
                job->savedPath = candidate;
                return true;
            }
            if (errno != EEXIST) {
                *error = QStringLiteral("Cannot save as '%1': %2")
                             .arg(candidate, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
        *error = QStringLiteral("'%1' and its numbered names up to %2 are all taken").arg(job->outputPath).arg(kMaxNumber);
        return false;
    }

    // Copies the metadata of inputPath into a small throw-away TIFF, which loads ExifTool's writing
    // code ahead of the first save.
    void prepareMetadataCopy(const QString &inputPath)
    {
        if (exifTool)
            return;
        exifTool = std::make_unique<VExifTool>();
        QTemporaryFile scratch(QStringLiteral("%1/varnel-metadata-XXXXXX.tif").arg(privateFolder()));
        QString error;
        if (!scratch.open()) {
            qCInfo(lcPicfile) << "No metadata copy ahead of the first save:" << scratch.errorString();
            return;
        }
        scratch.close();
        const QVariantMap options{{QStringLiteral("tiff:RowsPerStrip"), 8}};
        const cv::Mat pixels(8, 8, CV_8UC3, cv::Scalar::all(0));
        if (!picfile::writeRaster(scratch.fileName(), pixels, cv::Mat(), options, {}, {}, &error)) {
            qCInfo(lcPicfile) << "No metadata copy ahead of the first save:" << error;
            return;
        }
        exifTool->copyMetadata(inputPath, scratch.fileName());
        qCInfo(lcPicfile) << "ExifTool is ready to copy metadata";
    }

    // The user's own run-time folder, for files no one else may see.
    static QString privateFolder() { return runtimefolder::privateRuntimeFolder(); }

    void estimate(VImageWriter *writer, const std::shared_ptr<Job> &job)
    {
        QString error;
        qint64 size = 0;
        QTemporaryFile temp(QStringLiteral("%1/varnel-estimate-XXXXXX.%2").arg(privateFolder(), job->suffix));
        bool ok = temp.open();
        if (!ok) {
            error = QStringLiteral("Cannot create a temporary file: %1").arg(temp.errorString());
        } else {
            temp.close();
            ok = encode(writer, job, temp.fileName(), job->suffix, &error);
            size = QFileInfo(temp.fileName()).size();
        }
        QMetaObject::invokeMethod(writer, [writer, job, ok, error, size] {
            if (ok) {
                emit writer->fileSizeEstimated(job->outputPath, job->extension, job->options, size);
            } else {
                emit writer->errorSaving(job->outputPath, error);
            }
        }, Qt::QueuedConnection);
    }
};

VImageWriter::VImageWriter(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("VImageWriter"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

VImageWriter::~VImageWriter()
{
    // Saves not started are dropped; the running save or estimate stops, a save removing its
    // temporary file.
    for (const auto &job : std::as_const(m_saves))
        job->canceled = true;
    m_worker->ending = true;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool VImageWriter::canWrite() const
{
    return m_canWrite;
}

void VImageWriter::saveImage(const std::shared_ptr<ImageData> &image, const QString &inputPath,
                             const QString &outputPath, const QVariantMap &imageData,
                             const QVariantMap &options)
{
    auto job = std::make_shared<Job>();
    job->inputPath = inputPath;
    job->outputPath = outputPath;
    job->imageData = imageData;
    job->options = options;
    // Not a file attribute: taken out before the options reach the encoder.
    if (job->options.contains(QStringLiteral("overwrite")))
        job->overwrite = job->options.take(QStringLiteral("overwrite")).toBool();
    job->requireMetadata = job->options.take(QStringLiteral("requireMetadata")).toBool();
    if (image && !image->empty()) {
        job->colour = image->mat();
        // Transparency is kept only when the input had it: no output gains an alpha channel.
        const auto input = imageOf(imageData);
        if (image->hasAlpha() && (!input || input->hasAlpha()))
            job->alpha = image->alphaMat();
        const VColorSpace space = image->colorSpace();
        if (space.isValid() && space != VColorSpace(VColorSpace::SRgb))
            job->iccProfile = space.iccProfile();
        // Processing hands back pixels in the input's space without naming it: a grey one is converted.
        else if (input && !input->colorSpace().profile().isEmpty() && !picfile::describesRgb(input->colorSpace().profile()))
            job->iccProfile = input->colorSpace().profile();
        job->rendering = {pixelsAreSrgb(*image, imageData), statedImageSize(imageData, job->colour)};
        const bool dng = picfile::outputFormatForSuffix(QFileInfo(outputPath).suffix()) == picfile::OutputFormat::Dng;
        // A camera's Adobe RGB without a profile is named only in its metadata.
        if (dng && job->iccProfile.isEmpty() && !job->rendering.srgb
            && namesAdobeRgb(imageData.value(QStringLiteral("metadata")).toMap()))
            job->iccProfile = VColorSpace(VColorSpace::AdobeRgb).iccProfile();
        // A DNG's pixels are sRGB, those of another space converted, as are those a profile of grey
        // pixels came with: the input's profile no longer holds.
        if (!job->iccProfile.isEmpty() && (dng || !picfile::describesRgb(job->iccProfile))) {
            job->rendering.srgb = true;
            job->rendering.inputProfile = false;
        }
    }
    m_saves.append(job);
    enqueue(job);
}

void VImageWriter::estimateFileSize(const QVariantMap &imageData, const QString &extension,
                                    const QVariantMap &options)
{
    auto job = std::make_shared<Job>();
    job->estimate = true;
    job->outputPath = imageData.value(QStringLiteral("filepath")).toString();
    job->extension = extension;
    job->suffix = extension.startsWith('.') ? extension.mid(1) : extension;
    job->imageData = imageData;
    job->options = options;
    const auto image = imageOf(imageData);
    if (image && !image->empty()) {
        job->colour = image->mat();
        if (image->hasAlpha())
            job->alpha = image->alphaMat();
    }
    enqueue(job);
}

void VImageWriter::cancelExport(const QString &outputPath)
{
    for (const auto &job : std::as_const(m_saves)) {
        if (job->outputPath == outputPath)
            job->canceled = true;
    }
}

void VImageWriter::prepareMetadataCopy(const QString &inputPath)
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, inputPath] { worker->prepareMetadataCopy(inputPath); },
                              Qt::QueuedConnection);
}

void VImageWriter::enqueue(const std::shared_ptr<Job> &job)
{
    if (!job->estimate && m_canWrite && m_saves.size() >= kQueueCapacity) {
        m_canWrite = false;
        emit canWriteChanged();
    }
    if (job->colour.empty() || job->colour.channels() != 3 || (job->estimate && job->suffix.isEmpty())) {
        const QString error = job->colour.empty() ? QStringLiteral("No image to save")
                                                  : QStringLiteral("Unsupported image layout or extension");
        // Answered from the event loop like every other request.
        QMetaObject::invokeMethod(this, [this, job, error] {
            if (job->estimate)
                emit errorSaving(job->outputPath, error);
            else
                finishJob(job, false, error, 0);
        }, Qt::QueuedConnection);
        return;
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [this, worker, job] {
        if (job->estimate)
            worker->estimate(this, job);
        else
            worker->save(this, job);
    }, Qt::QueuedConnection);
}

void VImageWriter::finishJob(const std::shared_ptr<Job> &job, bool ok, const QString &error, qint64 size)
{
    m_saves.removeOne(job);
    if (ok) {
        emit writeProgress(job->outputPath, 1.0f);
        emit imageSaved(job->savedPath, size, job->outputPath);
    } else {
        emit errorSaving(job->outputPath, error);
    }
    if (!m_canWrite && m_saves.size() < kQueueCapacity) {
        m_canWrite = true;
        emit canWriteChanged();
    }
}
