/*
 * Exchanges one image and its settings with a host process through named shared-memory segments.
 * The constructor opens the segments, waits for the parameter lock and copies the host's identity;
 * start() then locks the planes, checks sizes and guard bytes, and opens the planes for use.
 * loadImage() merges them into one image, saveImage() writes a result of equal size back, and
 * saveSettings() changes a private copy that cleanup() publishes after a save. m_planeMutex and
 * m_started confine pixel access to the time between start() and cleanup(). A failed check ends
 * the process through fail().
 */
#include "integrationslog.h"

#include <integrations/psplugindata.h>

#include <pixbuffer/imagelimits.h>
#include <pixkit/categorynames.h>
#include <pixkit/cvutils.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both limits count UTF-8 bytes and are exclusive: a category text of 255 bytes is kept, one of
// 256 is replaced by an empty JSON object.
constexpr int kCategoryLimit = 256;
constexpr int kStrokesLimit = 5242880;
constexpr int kClearedBytes = 255;

QString readField(const char *field, size_t size)
{
    // Stops at the first zero byte or at the end of the field, so a field filled without a
    // terminator is not read past its size.
    size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

// The text's bytes and a zero byte; the caller keeps the text shorter than the field.
void writeField(char *field, size_t size, const QByteArray &utf8, size_t cleared)
{
    std::memset(field, 0, std::min(cleared, size));
    // One byte is kept back for the terminator, so a field of 256 bytes takes at most 255 bytes of
    // text. The size must be at least 1, because size - 1 is unsigned.
    const size_t length = std::min(static_cast<size_t>(utf8.size()), size - 1);
    std::memcpy(field, utf8.constData(), length);
    field[length] = '\0';
}

QString minMaxText(const cv::Mat &mat)
{
    if (mat.empty())
        return QStringLiteral("empty");
    double minimum = 0;
    double maximum = 0;
    // With the channels viewed as one, the result is a single range over the values of all
    // channels.
    cv::minMaxIdx(mat.reshape(1), &minimum, &maximum);
    return QStringLiteral("min %1 max %2").arg(minimum).arg(maximum);
}

} // namespace

QString stringify(const QVariantMap &map)
{
    // The compact form adds no spaces or line breaks, which matters because callers here measure
    // the text against fixed byte limits.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString stringify(const QVariantList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

QString PSPluginData::launchNamePrefix()
{
    // The value becomes the start of every segment name, so it has to match the fixed opening
    // followed by letters, digits or underscores. A value with a slash, for instance, falls back
    // to the default with a warning, while an unset or empty variable does so silently.
    static const QRegularExpression form(QStringLiteral("^__varnelLumvex[A-Za-z0-9_]*$"));
    const QString given = qEnvironmentVariable(namePrefixVariable);
    if (given.isEmpty())
        return QString::fromLatin1(defaultNamePrefix);
    if (!form.match(given).hasMatch()) {
        qCWarning(lcIntegrations) << "Ignoring the segment prefix" << given << "of another form";
        return QString::fromLatin1(defaultNamePrefix);
    }
    return given;
}

// Blocks until the host lets go of the parameter lock and then keeps that lock until cleanup() or
// fail(). It does not return if a segment cannot be opened.
PSPluginData::PSPluginData(const QString &namePrefix)
    : m_namePrefix(namePrefix)
{
    const auto segment = [&](const char *name) { return (m_namePrefix + QLatin1String(name)).toStdString(); };
    m_paramsIpc = new CVLIPC<IPCParams>(segment("param").c_str(), 0);
    for (int c = 0; c < 3; ++c)
        m_planeIpc[c] = new CVLIPC<unsigned char>(segment(c == 0 ? "plane0" : c == 1 ? "plane1" : "plane2").c_str(), 0);

    // The size test comes before any field is read, since a segment shorter than the record would
    // be read past its end.
    if (m_paramsIpc->openSharedMem() != 0 || m_paramsIpc->mappedBytes() < sizeof(IPCParams))
        fail("Failed to open shared memory for params");
    static const char *const planeErrors[3] = {"Failed to open shared memory for channel 0",
                                               "Failed to open shared memory for channel 1",
                                               "Failed to open shared memory for channel 2"};
    for (int c = 0; c < 3; ++c) {
        if (m_planeIpc[c]->openSharedMem() != 0)
            fail(planeErrors[c]);
    }

    qCInfo(lcIntegrations) << "Created IPCParams, waiting for lock.";
    // None of the host's fields are read before this lock is held.
    m_paramsIpc->acquireLock();
    m_params = m_paramsIpc->data();

    m_hostVersion = QStringLiteral("%1.%2.%3")
                        .arg(m_params->versionMajor)
                        .arg(m_params->versionMinor)
                        .arg(m_params->versionPatch);
    // The signature is a 32-bit number made of four characters. In little-endian memory they lie
    // back to front: 0x3842494D is stored as M, I, B, 8 and reversed to 8BIM.
    const uint32_t signature = m_params->signature;
    char code[4];
    std::memcpy(code, &signature, 4);
    const char reversed[4] = {code[3], code[2], code[1], code[0]};
    m_hostSignature = QString::fromUtf8(reversed, 4);
    m_hostProcessName = readField(m_params->processName, sizeof(m_params->processName));
    m_displayName = displayNameFor(m_hostSignature, m_hostProcessName);
}

PSPluginData::~PSPluginData() = default;

// The signature selects a group of hosts and, where a group has several, the process name selects
// one of them. Whatever matches nothing gets the generic name.
QString PSPluginData::displayNameFor(const QString &signature, const QString &processName)
{
    struct Row
    {
        const char *contains;
        const char *name;
    };
    // The first row whose text occurs in the process name wins, ignoring case. A longer text must
    // therefore stand above a shorter one that it contains, as in the last two rows of the first
    // table.
    const auto firstHit = [&](std::initializer_list<Row> rows) {
        for (const Row &row : rows) {
            if (processName.contains(QLatin1String(row.contains), Qt::CaseInsensitive))
                return QString::fromLatin1(row.name);
        }
        return QStringLiteral("Host Editor");
    };
    if (signature == QLatin1String("8BIM")) {
        return firstHit({{"elements", "Adobe Photoshop Elements"},
                         {"photoshop", "Adobe Photoshop"},
                         {"painter", "Corel Painter"},
                         {"corelpp", "Corel PHOTO-PAINT"},
                         {"coreldrw", "CorelDRAW"},
                         {"photoline", "PhotoLine"},
                         {"luminar flex", "Luminar Flex"},
                         {"luminar", "Luminar"}});
    }
    if (signature == QLatin1String("8BIF")) {
        return firstHit({{"acdseeultimate", "ACDSee Ultimate"},
                         {"acdseeprofessional", "ACDSee Professional"},
                         {"acdseegemstone", "ACDSee Gemstone"}});
    }
    if (signature == QLatin1String("MIB8"))
        return firstHit({{"xnviewmp", "XnView MP"}});
    if (signature == QLatin1String("PSP9"))
        return QStringLiteral("Corel PaintShop Pro");
    // Both byte orders of this signature are accepted, and a 2 anywhere in the process name
    // selects the name that ends in 2.
    if (signature == QLatin1String("AffP") || signature == QLatin1String("PffA"))
        return processName.contains(QLatin1Char('2')) ? QStringLiteral("Affinity Photo 2") : QStringLiteral("Affinity Photo");
    if (signature == QLatin1String("onUn"))
        return QStringLiteral("ON1 Photo RAW");
    if (signature == QLatin1String("GIMP"))
        return QStringLiteral("GIMP");
    if (signature == QLatin1String(".PDN"))
        return QStringLiteral("Paint.NET");
    if (signature == QLatin1String(".NET"))
        return firstHit({{"aurora", "Aurora HDR"}, {"luminar", "Luminar"}});
    if (signature == QLatin1String("Vrnl"))
        return QStringLiteral("Varnel Studio");
    return QStringLiteral("Host Editor");
}

// Ends the process, so the code after a failed check relies on never being reached. The outcome
// has to be in the record before the locks are released.
void PSPluginData::fail(const char *message)
{
    // The record is written only if its segment is mapped in full; otherwise the failure is just
    // logged.
    IPCParams *params = m_paramsIpc && m_paramsIpc->mappedBytes() >= sizeof(IPCParams) ? m_paramsIpc->data() : nullptr;
    if (params) {
        // Status 2 stands for failure; cleanup() writes 0 after a save and 1 without one.
        params->status = 2;
        writeField(params->message, sizeof(params->message), QByteArray(message), sizeof(params->message));
    }
    qCCritical(lcIntegrations) << message;
    // The host reads the outcome only once it gets its locks back.
    releaseHeldLocks();
    // _Exit() runs no destructors or exit handlers and need not flush streams, so buffered output
    // is written out first.
    std::fflush(nullptr);
    std::_Exit(-1);
}

void PSPluginData::releaseHeldLocks()
{
    for (auto *plane : m_planeIpc) {
        if (plane)
            plane->releaseLock();
    }
    if (m_maskIpc)
        m_maskIpc->releaseLock();
    // The parameter lock goes back last, so the pixel locks are already released when the host can
    // take it.
    if (m_paramsIpc)
        m_paramsIpc->releaseLock();
}

// Compares the host's numbers with the mapped sizes before they are used to address pixels. A
// width of 100, a height of 50 and 200 bytes per row give a payload of 10000 bytes; each plane
// must declare at least that much, and its mapping must hold the declared size plus the guard
// bytes.
bool PSPluginData::geometryFits(const Geometry &geometry) const
{
    const int64_t width = geometry.width;
    const int64_t height = geometry.height;
    const int64_t rowBytes = int64_t(geometry.rowBytes);
    // Samples are 16 bits wide, so a row needs at least two bytes per pixel, and an even length
    // keeps each row start aligned to a sample. Longer rows are allowed and count as padding.
    if (width <= 0 || height <= 0 || rowBytes < width * 2 || rowBytes % 2 != 0)
        return false;
    const uint64_t payload = static_cast<uint64_t>(height) * static_cast<uint64_t>(rowBytes);
    for (const auto *plane : m_planeIpc) {
        // The mapping is compared with the guard size before the subtraction, because the unsigned
        // difference would wrap to a huge number for a smaller mapping. start() depends on this
        // when it reads the guard bytes behind the plane.
        const uint64_t mapped = plane->mappedBytes();
        if (plane->size() < payload || mapped < uint64_t(kIPCGuardBytes)
            || plane->size() > mapped - kIPCGuardBytes)
            return false;
    }
    // No guard bytes are read behind the mask, so its mapping only has to hold the payload.
    if (m_maskIpc && m_maskIpc->mappedBytes() < payload)
        return false;
    return true;
}

void PSPluginData::start()
{
    // VIntegrations receives this through a queued connection, so when start() runs on that
    // object's thread the signal is handled after start() has returned.
    emit imagesAdded({m_displayName + QStringLiteral(" Image")}, false);

    // The mask segment is opened only if the host announces one. From then on a null m_maskIpc
    // means an image without alpha.
    if (m_params->hasMask != 0) {
        m_maskIpc = new CVLIPC<unsigned char>((m_namePrefix + QStringLiteral("mask")).toStdString().c_str(), 0);
        if (m_maskIpc->openSharedMem() != 0)
            fail("Failed to open shared memory for mask channel");
        m_maskIpc->acquireLock();
    }
    for (auto *plane : m_planeIpc)
        plane->acquireLock();
    qCInfo(lcIntegrations) << "Got PS image planar data!";

    // The row length is unsigned in Geometry: a negative value from the host becomes 0 here, and
    // the next test refuses it.
    const Geometry geometry{m_params->width, m_params->height, size_t(std::max<int64_t>(0, m_params->rowBytes)),
                            m_params->grayscale != 0};
    if (m_params->rowBytes < 0 || !geometryFits(geometry))
        fail("IPC memory verify fail");
    // Stored only after the checks. Later code addresses the planes by this copy and not by the
    // shared record, so a change in the record cannot move the bounds.
    m_geometry = geometry;
    // The host's planes are merged and converted into new images: refuse a size that would not fit.
    if (const QString refusal = ImageLimits::sizeRefusal(m_geometry.width, m_geometry.height); !refusal.isEmpty())
        fail(QStringLiteral("Image too large: %1").arg(refusal).toUtf8().constData());
    for (const auto *plane : m_planeIpc) {
        // The guard begins behind the declared plane size, which can be larger than the pixel
        // payload. A changed byte there shows a write past the end of the plane.
        const unsigned char *guard = plane->data() + plane->size();
        for (int i = 0; i < kIPCGuardBytes; ++i) {
            if (guard[i] != kIPCGuardValue)
                fail("IPC memory verify fail");
        }
    }

    CVLIPC<unsigned char> icc((m_namePrefix + QStringLiteral("srcIcc")).toStdString().c_str(), 0);
    if (icc.openSharedMem() != 0)
        fail("Failed to open shared memory for ICC profile");
    // Read once into a local variable, so the size that is tested is also the size that is copied.
    const int32_t iccSize = m_params->iccSize;
    if (iccSize < 0 || static_cast<uint64_t>(iccSize) > icc.mappedBytes())
        fail("IPC memory verify fail");
    // QByteArray copies the bytes here, so the profile stays valid after the segment is closed. A
    // size of 0 leaves the profile empty.
    if (iccSize > 0)
        m_iccProfile = QByteArray(reinterpret_cast<const char *>(icc.data()), iccSize);

    // Edits go to this copy, and the host's settings stay as they are until cleanup() copies them
    // back after a save.
    m_settings = std::make_unique<IPCSettings>();
    std::memcpy(m_settings.get(), &m_params->settings, sizeof(IPCSettings));
    qCInfo(lcIntegrations) << "Finished loading data from PS";

    emit trackEvent(QStringLiteral("Plugin Host Info"),
                    {{QStringLiteral("signature"), m_hostSignature},
                     {QStringLiteral("version"), m_hostVersion},
                     {QStringLiteral("processName"), m_hostProcessName}});
    icc.closeSharedMem();

    // The pointers and the flag change under one lock, so loadImage() and saveImage() on the
    // worker thread see either all of them or none.
    QMutexLocker lock(&m_planeMutex);
    for (int c = 0; c < 3; ++c)
        m_planes[c] = reinterpret_cast<uint16_t *>(m_planeIpc[c]->data());
    m_mask = m_maskIpc ? reinterpret_cast<uint16_t *>(m_maskIpc->data()) : nullptr;
    m_started = true;
}

void PSPluginData::loadImage(const QString &id, bool isExportingRaw)
{
    if (!m_imageMap.isEmpty()) {
        m_imageMap.insert(QStringLiteral("applyCameraProfile"), !isExportingRaw);
        emit imageLoaded(id, m_imageMap);
    }
    qCDebug(lcIntegrations) << "QImage PSPluginData::loadImage()"
                            << "grayscale:" << int(m_geometry.grayscale) << "alpha:" << (m_mask != nullptr);
    // Both ways out below reset this flag and announce it again.
    m_loading = true;
    emit isLoadingChanged(true);

    cv::Mat pixels;
    {
        // The mutex is held just until the merge has copied the samples. The conversions after it
        // work on private memory, so cleanup() does not have to wait for them.
        QMutexLocker lock(&m_planeMutex);
        if (!m_started) {
            qCCritical(lcIntegrations) << "Host image requested before the planes were handed over";
            m_loading = false;
            emit isLoadingChanged(false);
            return;
        }
        const int width = m_geometry.width;
        const int height = m_geometry.height;
        const size_t step = m_geometry.rowBytes;
        const bool gray = m_geometry.grayscale;
        // Wraps the shared memory without copying it. The host's row length serves as the step, so
        // padding at the end of a row is skipped.
        const auto wrap = [&](uint16_t *data) { return cv::Mat(height, width, CV_16UC1, data, step); };
        // A grey image repeats plane 0 in all three colour channels. Without a mask, alpha is
        // filled with 32767, the full value, so the merged image has four channels in each case.
        std::vector<cv::Mat> channels{wrap(m_planes[0]), wrap(gray ? m_planes[0] : m_planes[1]),
                                      wrap(gray ? m_planes[0] : m_planes[2]),
                                      m_mask ? wrap(m_mask) : cv::Mat(height, width, CV_16UC1, cv::Scalar(32767))};
        cv::merge(channels, pixels);
    }
    // Elements are read as vectors of four, which fits because the merge above produces four
    // channels; the depth decides between float and 16-bit access.
    const auto topLeft = [](const cv::Mat &m) {
        const cv::Mat first = m(cv::Rect(0, 0, 1, 1));
        QList<double> values;
        for (int c = 0; c < m.channels(); ++c)
            values << (m.depth() == CV_32F ? first.at<cv::Vec4f>(0, 0)[c] : first.at<cv::Vec4w>(0, 0)[c]);
        return values;
    };
    qCDebug(lcIntegrations) << "loadingImage pre-process" << minMaxText(pixels) << "top left" << topLeft(pixels);
    // Clearing the top bit limits a sample to 32767, so the scaled values stay between 0 and 1:
    // 32767 becomes 1.0 and 16384 about 0.5.
    cv::bitwise_and(pixels, cv::Scalar::all(0x7FFF), pixels);
    cv::Mat floating;
    pixels.convertTo(floating, CV_32F, 1.0 / 32767.0);
    qCDebug(lcIntegrations) << "loadingImage post-process" << minMaxText(floating) << "top left" << topLeft(floating);

    // Describes the host's image, not the merged one, which has four channels even when the source
    // is grey.
    QVariantMap metadata{{QStringLiteral("EXIF:SamplesPerPixel"), m_geometry.grayscale ? 1 : 3}};
    if (m_params->iccSize != 0)
        metadata.insert(QStringLiteral("ICC_Profile:ICC_Profile"), m_iccProfile);

    auto image = std::make_shared<ImageData>(CvUtils::convert(floating, CV_16U), cv::Mat());
    m_imageMap.insert(QStringLiteral("image"), QVariant::fromValue(image));
    // A fixed value is enough for the single host image. VIntegrations compares this entry to see
    // whether a crop changed anything.
    m_imageMap.insert(QStringLiteral("uid"), QStringLiteral("psplugin image"));
    m_imageMap.insert(QStringLiteral("filepath"), m_displayName + QStringLiteral(" Image"));
    m_imageMap.insert(QStringLiteral("metadata"), metadata);
    m_imageMap.insert(QStringLiteral("colorInfo"), QVariantMap{{QStringLiteral("grayscale"), int(m_geometry.grayscale)}});
    m_imageMap.insert(QStringLiteral("applyCameraProfile"), !isExportingRaw);

    emit imageLoaded(id, m_imageMap);
    m_loading = false;
    emit isLoadingChanged(false);
}

// Each refusal below leaves the planes and m_saved untouched, so cleanup() reports status 1 unless
// an earlier save succeeded. The output path is only passed on in the signal.
void PSPluginData::saveImage(const std::shared_ptr<ImageData> &image, const QString &,
                             const QString &outputPath, const QVariantMap &, const QVariantMap &)
{
    if (!image) {
        qCCritical(lcIntegrations) << "Image pointer is null, cannot save image";
        return;
    }
    qCDebug(lcIntegrations) << "PSPluginData::saveImage, image size:" << image->size();
    if (image->width() <= 0 || image->height() <= 0) {
        qCCritical(lcIntegrations) << "Cannot save empty image";
        return;
    }
    // The host's planes have a fixed size and cannot take a resized result, in line with
    // isResizingSupported().
    if (image->width() != m_geometry.width || image->height() != m_geometry.height) {
        qCCritical(lcIntegrations) << "Cannot save image with new dimensions" << image->width() << image->height();
        return;
    }
    qCDebug(lcIntegrations) << "saveImage pre-process" << minMaxText(image->mat());

    const bool hasMask = m_maskIpc != nullptr;
    const cv::Mat full = image->fullMat(hasMask);
    const cv::Mat floating = full.depth() == CV_32F ? full : CvUtils::convert(full, CV_32F);
    cv::Mat result;
    // Returns to the host's range, where 1.0 is 32767. The conversion saturates negative values to
    // 0, but a value of 1.2 would pass as 39320, so the next step caps it.
    floating.convertTo(result, CV_16U, 32767.0);
    result = cv::min(result, cv::Scalar::all(32767));
    qCDebug(lcIntegrations) << "saveImage post-process" << minMaxText(result);

    const int channels = result.channels();
    if ((channels == 3 && hasMask) || (channels == 4 && !hasMask)) {
        qCCritical(lcIntegrations).noquote() << "Mat channels and alpha pointer don't match up."
                                             << "Have" << channels << "channels and alpha pointer is"
                                             << (hasMask ? "not null" : "null");
    }
    // The loops below take their bounds from the converted result and read three colour samples
    // per pixel, so its size and channel count are tested as well.
    if (channels < 3 || result.cols != m_geometry.width || result.rows != m_geometry.height) {
        qCCritical(lcIntegrations) << "Result does not match the host image; nothing written";
        return;
    }

    // Held until the last row is written, so cleanup() cannot hand the planes back midway. A save
    // that arrives after cleanup() finds m_started false and writes nothing.
    QMutexLocker lock(&m_planeMutex);
    if (!m_started) {
        qCCritical(lcIntegrations) << "Host planes are not held; nothing written";
        return;
    }
    const size_t rowBytes = m_geometry.rowBytes;
    // Alpha is written only if the host gave a mask and the result has a fourth channel. Otherwise
    // a fourth channel is ignored, or the host's mask stays as it was.
    const bool writeMask = m_mask && channels >= 4;
    // Rows do not overlap, so they can be split among threads, and the call returns once all are
    // done. Offsets are in bytes: with 200 bytes per row, row 3 starts at byte 600, hence the
    // casts to byte pointers.
    cv::parallel_for_(cv::Range(0, result.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uint16_t *source = result.ptr<uint16_t>(y);
            uint16_t *targets[4];
            // All three planes are written even for a grey image; geometryFits() has checked the
            // size of each.
            for (int c = 0; c < 3; ++c)
                targets[c] = reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(m_planes[c]) + y * rowBytes);
            targets[3] = writeMask ? reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(m_mask) + y * rowBytes) : nullptr;
            for (int x = 0; x < result.cols; ++x) {
                // The result is interleaved: with four channels, the pixel at x = 5 starts at
                // sample 20.
                const uint16_t *pixel = source + static_cast<size_t>(x) * channels;
                targets[0][x] = pixel[0];
                targets[1][x] = pixel[1];
                targets[2][x] = pixel[2];
                if (writeMask)
                    targets[3][x] = pixel[3];
            }
        }
    });
    // Set under the mutex because cleanup() reads it under the same one. The mutex is released
    // before the signal, so no directly connected receiver runs while it is held.
    m_saved = true;
    lock.unlock();
    emit imageSaved(outputPath, outputPath);
}

QVariantMap PSPluginData::loadSettings(const QString &)
{
    // Until start() has copied the host's settings, version 0 is the only entry returned.
    if (!m_settings)
        return {{QStringLiteral("version"), 0}};
    const IPCSettings &s = *m_settings;
    return {{QStringLiteral("version"), static_cast<int>(s.settingsVersion)},
            {QStringLiteral("manual"), m_params->mode != 1},
            {CategoryNames::kDenoise, readField(s.denoise, sizeof(s.denoise))},
            {CategoryNames::kSharpen, readField(s.sharpen, sizeof(s.sharpen))},
            {CategoryNames::kEnhance, readField(s.enhance, sizeof(s.enhance))},
            {CategoryNames::kFaceRecovery, readField(s.faceRecovery, sizeof(s.faceRecovery))},
            {QStringLiteral("subjectSettings"), readField(s.subjectSettings, sizeof(s.subjectSettings))},
            {QStringLiteral("maskStrokes"), readField(s.maskStrokes, sizeof(s.maskStrokes))}};
}

// Removes the category name and the "auto" entry inside the parameters before measuring. For
// example, {"category":"x","params":{"auto":true,"a":1}} becomes {"params":{"a":1}}, and an empty
// map becomes {"params":{}}.
QString PSPluginData::cleanupCategorySettings(QVariantMap map)
{
    const QString category = map.value(QStringLiteral("category")).toString();
    map.remove(QStringLiteral("category"));
    QVariantMap params = map.value(QStringLiteral("params")).toMap();
    params.remove(QStringLiteral("auto"));
    map.insert(QStringLiteral("params"), params);
    const QString text = stringify(map);
    // The limit applies to bytes, not characters: 200 characters of two bytes each count as 400
    // and are too long.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes >= kCategoryLimit) {
        qCWarning(lcIntegrations) << category << "settings too large, defaulting to {}. Minimized settings:"
                                  << map << QStringLiteral("(%1)").arg(bytes);
        return QStringLiteral("{}");
    }
    return text;
}

// Changes only the private copy, and a later loadSettings() returns these values. The host gets
// them in cleanup(), provided an image was saved.
void PSPluginData::saveSettings(const QString &, const QVariantMap &settings)
{
    qCInfo(lcIntegrations) << "Saving settings to PS";
    if (!m_settings) {
        qCWarning(lcIntegrations) << "Host settings are not available yet; nothing saved";
        return;
    }
    const QString denoise = cleanupCategorySettings(settings.value(CategoryNames::kDenoise).toMap());
    const QString sharpen = cleanupCategorySettings(settings.value(CategoryNames::kSharpen).toMap());
    const QString enhance = cleanupCategorySettings(settings.value(CategoryNames::kEnhance).toMap());
    const QString faceRecovery = cleanupCategorySettings(settings.value(CategoryNames::kFaceRecovery).toMap());

    QVariantMap subject = settings.value(QStringLiteral("subjectSettings")).toMap();
    // The strokes have a field of their own with a much higher limit, so they are taken out before
    // the rest is measured against the small one.
    QByteArray strokes = stringify(subject.value(QStringLiteral("strokes")).toList()).toUtf8();
    subject.remove(QStringLiteral("originalSubjectPath"));
    subject.remove(QStringLiteral("strokes"));
    QByteArray subjectText = stringify(subject).toUtf8();
    // A text that is too long is replaced as a whole, because JSON cut off at the field's end
    // could not be parsed.
    if (subjectText.size() >= kCategoryLimit) {
        qCWarning(lcIntegrations) << "Subject settings too large, defaulting to {}. Minimized length:" << subjectText.size();
        subjectText = "{}";
    }
    if (strokes.size() >= kStrokesLimit) {
        qCWarning(lcIntegrations) << "Mask strokes too large, defaulting to []. Length:" << strokes.size();
        strokes = "[]";
    }

    IPCSettings &s = *m_settings;
    s.settingsVersion = 1;
    s.settingsSaved = 1;
    writeField(s.denoise, sizeof(s.denoise), denoise.toUtf8(), kClearedBytes);
    writeField(s.sharpen, sizeof(s.sharpen), sharpen.toUtf8(), kClearedBytes);
    writeField(s.enhance, sizeof(s.enhance), enhance.toUtf8(), kClearedBytes);
    writeField(s.faceRecovery, sizeof(s.faceRecovery), faceRecovery.toUtf8(), kClearedBytes);
    writeField(s.subjectSettings, sizeof(s.subjectSettings), subjectText, kClearedBytes);
    // Passing 0 skips the clearing of this large field; readField() stops at the terminator
    // written behind the text.
    writeField(s.maskStrokes, sizeof(s.maskStrokes), strokes, 0);
}

void PSPluginData::cleanup()
{
    // A save still running on the worker thread finishes before the planes go back.
    QMutexLocker lock(&m_planeMutex);
    // From here on, image requests still waiting for the mutex find the flag false and leave the
    // planes alone.
    m_started = false;
    for (auto *plane : m_planeIpc)
        plane->releaseLock();
    if (m_maskIpc)
        m_maskIpc->releaseLock();
    // Status and settings are written while the parameter lock is still held, since its release
    // lets the host read them. Without a saved image the edited settings are dropped and the
    // status is 1.
    if (m_saved) {
        m_params->status = 0;
        if (m_settings)
            std::memcpy(&m_params->settings, m_settings.get(), sizeof(IPCSettings));
    } else {
        m_params->status = 1;
    }
    m_paramsIpc->releaseLock();
}

QString PSPluginData::getMergableInstanceKey() const
{
    // Mode 0 is the silent mode, as in isSilent(), and has a key of its own.
    return m_params->mode != 0 ? QStringLiteral("PhotoShopFilter") : QStringLiteral("PhotoShopFilterSilent");
}

QString PSPluginData::getPluginDisplayName() const
{
    return m_displayName;
}

bool PSPluginData::isResizingSupported() const
{
    return false;
}

bool PSPluginData::isSilent() const
{
    return m_params->mode == 0;
}

bool PSPluginData::isLoading() const
{
    return m_loading;
}

bool PSPluginData::canMergeInstance() const
{
    return false;
}

// start() accepts only positive widths, so a stored width of 0 means that it has not yet filled in
// the geometry.
QSize PSPluginData::imageSize(const QString &)
{
    // Before the start the host's record is all there is; it is only read here, never used to
    // reach the planes.
    if (m_geometry.width == 0)
        return QSize(m_params->width, m_params->height);
    return QSize(m_geometry.width, m_geometry.height);
}
