#include <vexiftool/vexiftool.h>

#include <exiftoolif/exiftool.h>
#include <metadata/vcolorspace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStandardPaths>

#include <varnel/version.h>

#include <cmath>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcVExifTool, "varnel.exiftool")

QCache<QString, MetadataCacheEntry> g_metadataCache(100000000);
QMutex g_cacheMutex;

namespace {

const char kSoftware[] = "Varnel Lumvex " VARNEL_VERSION;

QVariant dataToVariant(ExifTool *et, ExifData *item)
{
    const int type = exifdata_Type(item);
    switch (type) {
    case ExifDataNumber:
        return exifdata_Number(et, item);
    case ExifDataString: {
        const char *text = exifdata_String(et, item);
        return text ? QString::fromUtf8(text) : QString();
    }
    case ExifDataBinary: {
        int64_t length = 0;
        const void *bytes = exifdata_Buffer(et, item, &length);
        return QByteArray(static_cast<const char *>(bytes), qsizetype(length));
    }
    case ExifDataList: {
        QVariantList list;
        const int count = exifdata_Length(et, item);
        for (int i = 0; i < count; ++i)
            list.append(dataToVariant(et, exifdata_Item(et, item, i)));
        return list;
    }
    case ExifDataHash: {
        QVariantMap map;
        exifdata_RewindKeys(et, item);
        while (const char *key = exifdata_NextKey(et, item))
            map.insert(QString::fromUtf8(key), dataToVariant(et, exifdata_Value(et, item, key)));
        return map;
    }
    default:
        qCWarning(lcVExifTool) << "Unhandled exifdata type" << type;
        return {};
    }
}

QString itemText(ExifTool *et, ExifData *item)
{
    const char *text = exifdata_String(et, item);
    return text ? QString::fromUtf8(text) : QString();
}

// Logs the "Error" and "Warning" of a copy step; false when its source could not be read. A file
// type ExifTool does not know carries no metadata it could copy, which is no failure.
bool logCopyResult(ExifTool *et, ExifData *result, const char *what)
{
    ExifData *warning = exifdata_Value(et, result, "Warning");
    if (exifdata_Type(warning) >= 0)
        qCWarning(lcVExifTool) << what << itemText(et, warning);
    ExifData *error = exifdata_Value(et, result, "Error");
    if (exifdata_Type(error) < 0)
        return true;
    const QString text = itemText(et, error);
    qCCritical(lcVExifTool) << what << text;
    // Nothing ExifTool could copy (a type it does not know, an empty sidecar): no metadata is lost.
    return text.startsWith(QLatin1String("Unknown file type")) || text.startsWith(QLatin1String("File is empty"));
}

QString applicationDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

// Writes the ICC profile of a named colour space once per process; the path is kept only
// after the file was written, so a failed write is tried again by the next call.
QString iccFile(QString &path, const char *fileName, VColorSpace::NamedColorSpace space)
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (!path.isEmpty())
        return path;
    const QString target = QStringLiteral("%1/%2").arg(applicationDataFolder(),
                                                       QString::fromLatin1(fileName));
    const QByteArray profile = VColorSpace(space).iccProfile();
    QFile file(target);
    if (profile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(profile) != profile.size() || !file.flush()) {
        qCWarning(lcVExifTool) << "Unable to write ICC profile" << target << file.errorString();
        return target;
    }
    file.close();
    path = target;
    return path;
}

// The XMP sidecar of `inputPath`: "<complete base name>.xmp" beside it, else ".XMP" as some cameras
// and tools name it, else the suffix in any other case (as a case-insensitive file system finds
// it), in a fixed order. Empty when there is none, when the input is itself an XMP file, or when
// the name is a folder or another kind of file.
QString sidecarOf(const QString &inputPath)
{
    const QFileInfo input(inputPath);
    if (input.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0)
        return QString();
    const QString base = input.absolutePath() + QLatin1Char('/') + input.completeBaseName();
    // Every spelling of the suffix, the two common ones first; a regular file (or a link to one) only.
    for (const char *suffix : {".xmp", ".XMP", ".Xmp", ".xMp", ".xmP", ".XMp", ".XmP", ".xMP"}) {
        const QString path = base + QLatin1String(suffix);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The resolution of a PNG input that states it in pixels per metre (its pHYs chunk) and not in
// EXIF, in dots per inch (x, y), rounded to hundredths: a whole number of dots per inch comes back
// from whole pixels per metre within 0.013.
std::optional<std::pair<double, double>> pngDotsPerInch(const MetadataMap &input)
{
    constexpr double kMetresPerInch = 0.0254;
    if (input.contains(QStringLiteral("EXIF:XResolution"))
        || input.value(QStringLiteral("PNG:PixelUnits")).toInt() != 1)
        return std::nullopt;
    const double x = input.value(QStringLiteral("PNG:PixelsPerUnitX")).toDouble();
    const double y = input.value(QStringLiteral("PNG:PixelsPerUnitY")).toDouble();
    if (!(x > 0) || !(y > 0))
        return std::nullopt;
    const auto inches = [](double perMetre) { return std::round(perMetre * kMetresPerInch * 100) / 100; };
    return std::make_pair(inches(x), inches(y));
}

} // namespace

qint64 variantSize(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return 8;
    case QMetaType::QVariantMap: {
        qint64 size = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += 2 * it.key().size() + variantSize(it.value());
        return size;
    }
    case QMetaType::QVariantList: {
        qint64 size = 0;
        const QVariantList list = value.toList();
        for (const QVariant &element : list)
            size += variantSize(element);
        return size;
    }
    case QMetaType::QString:
        return 2 * value.toString().size();
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    default:
        qCWarning(lcVExifTool) << "Unhandled QVariant type" << value.typeId();
        return 8;
    }
}

VExifTool::VExifTool(QObject *parent) : QObject(parent)
{
    qCInfo(lcVExifTool) << "Creating exiftool";
    m_exifTool = exiftool_Create();
    exiftool_SaveNewValues(m_exifTool);
    qCInfo(lcVExifTool) << "Created exiftool";
}

VExifTool::~VExifTool()
{
    exiftool_Destroy(m_exifTool);
}

MetadataMap VExifTool::getMetadata(const QString &filePath, bool dng)
{
    return readFile(filePath, dng, nullptr);
}

MetadataMap VExifTool::readFile(const QString &filePath, bool dng, bool *ok)
{
    if (ok)
        *ok = false;
    ExifTool *et = m_exifTool;
    ExifData *options = exifdata_CreateList(et);
    exifdata_Append(et, options, exifdata_CreateString(et, "PrintConv"));
    exifdata_Append(et, options, exifdata_CreateNumber(et, 0));
    exifdata_Append(et, options, exifdata_CreateString(et, "RequestTags"));
    exifdata_Append(et, options, exifdata_CreateString(et, "ICC_Profile:ICC_Profile"));
    exifdata_Append(et, options, exifdata_CreateString(et, "CharsetFileName"));
    exifdata_Append(et, options, exifdata_CreateString(et, "UTF8"));
    exiftool_Options(et, options);

    if (exiftool_ExtractInfo(et, filePath.toUtf8().constData(), nullptr) == 0) {
        qCCritical(lcVExifTool) << "Unable to run ExtractInfo";
        exiftool_ClearOptions(et);
        exifdata_Destroy(et, options);
        return {};
    }

    MetadataMap metadata;
    ExifData *info = exiftool_GetInfo(et, nullptr);
    ExifData *keys = exiftool_GetTagList(et, info);
    const int count = exifdata_Length(et, keys);
    for (int i = 0; i < count; ++i) {
        const char *key = exifdata_String(et, exifdata_Item(et, keys, i));
        if (!key)
            continue;
        ExifData *tagItem = exiftool_GetTagName(et, key);
        const QString tagName = itemText(et, tagItem);
        const QVariant value = dataToVariant(et, exifdata_Value(et, info, key));
        if (tagName == QString::fromUtf8(key)) {
            ExifData *group = exiftool_GetGroup(et, key, "0");
            metadata.insert(itemText(et, group) + QLatin1Char(':') + tagName, value);
            exifdata_Destroy(et, group);
        }
        if (dng) {
            ExifData *group = exiftool_GetGroup(et, key, "1");
            metadata.insert(itemText(et, group) + QLatin1Char(':') + tagName, value);
            exifdata_Destroy(et, group);
        }
        exifdata_Destroy(et, tagItem);
    }
    exiftool_ClearOptions(et);
    exifdata_Destroy(et, options);
    exifdata_Destroy(et, keys);
    exifdata_Destroy(et, info);
    if (ok)
        *ok = true;
    return metadata;
}

void VExifTool::readMetadata(const QString &filePath)
{
    fetch(filePath, true);
}

MetadataMap VExifTool::cachedMetadata(const QString &filePath)
{
    return fetch(filePath, false);
}

MetadataMap VExifTool::fetch(const QString &filePath, bool announce)
{
    const QFileInfo file(filePath);
    const QDateTime modified = file.lastModified();
    const qint64 size = file.exists() ? file.size() : -1;
    {
        QMutexLocker locker(&g_cacheMutex);
        if (MetadataCacheEntry *entry = g_metadataCache.object(filePath);
            entry && entry->modified == modified && entry->size == size) {
            qCInfo(lcVExifTool) << "Returning cached metadata";
            if (announce)
                emit readFinished(filePath, entry->metadata);
            return entry->metadata;
        }
    }

    bool ok = false;
    const MetadataMap metadata =
        readFile(filePath, filePath.toLower().endsWith(QLatin1String(".dng")), &ok);
    qCInfo(lcVExifTool) << "Exiftool metadata count:" << metadata.size();
    const qint64 cost = variantSize(QVariant(metadata));
    qCInfo(lcVExifTool) << "Exiftool metadata size:" << cost;

    QMutexLocker locker(&g_cacheMutex);
    if (ok) {
        auto *entry = new MetadataCacheEntry{modified, size, metadata};
        g_metadataCache.insert(filePath, entry, qsizetype(qMin<qint64>(cost, 0x7fffffff)));
    } else {
        // A failed read is not kept; whatever was cached for the path is out of date.
        g_metadataCache.remove(filePath);
    }
    if (announce)
        emit readFinished(filePath, metadata);
    return metadata;
}

bool VExifTool::copyMetadata(const QString &inputPath, const QString &outputPath, const OutputRendering &rendering)
{
    const std::optional<std::pair<double, double>> pngResolution = pngDotsPerInch(cachedMetadata(inputPath));
    const bool dngOutput = QFileInfo(outputPath).suffix().compare(QLatin1String("dng"), Qt::CaseInsensitive) == 0;
    ExifTool *et = m_exifTool;
    exiftool_RestoreNewValues(et);

    ExifData *options = exifdata_CreateList(et);
    exifdata_Append(et, options, exifdata_CreateString(et, "CharsetFileName"));
    exifdata_Append(et, options, exifdata_CreateString(et, "UTF8"));
    exiftool_Options(et, options);
    exifdata_Destroy(et, options);

    ExifData *tags = exifdata_CreateList(et);
    // "all" leaves the ICC profile out: it is copied only by name.
    if (rendering.inputProfile)
        exifdata_Append(et, tags, exifdata_CreateString(et, "ICC_Profile"));
    // "all" carries tags into the output's own groups (a RAW file's maker groups into EXIF, IPTC into
    // XMP where the format holds no IPTC); "all:all" then keeps each tag the output can hold in its
    // own group with its own value, where "all" alone would take a rounded or merged value (EXIF
    // Flash, GPS altitude, IPTC dates). The interoperability tags (a camera's Adobe RGB "R03") are
    // copied only by name. An unknown maker note is left out with the known ones: it may hold a
    // preview.
    for (const char *expression : {"gps:all", "all", "all:all", "InteropIFD:InteropIndex", "InteropIFD:InteropVersion",
                                   "-MakerNotes:all", "-MakerNoteUnknown", "Lens<LensModel"})
        exifdata_Append(et, tags, exifdata_CreateString(et, expression));
    // The output's encoder describes its own pixels; ExifTool would keep the input's description in
    // XMP, where it contradicts them.
    for (const char *expression : {"-ImageWidth", "-ImageHeight", "-BitsPerSample", "-Compression",
                                   "-PhotometricInterpretation", "-SamplesPerPixel",
                                   "-PlanarConfiguration", "-YCbCrSubSampling"})
        exifdata_Append(et, tags, exifdata_CreateString(et, expression));
    // A DNG output's pixels are no mosaic: the input's colour filter pattern would contradict them.
    if (dngOutput) {
        for (const char *expression : {"-CFAPattern", "-CFARepeatPatternDim", "-CFAPattern2"})
            exifdata_Append(et, tags, exifdata_CreateString(et, expression));
    }
    // The input's embedded previews and thumbnail are not copied as tags into our formats (the
    // thumbnail is removed below), nor the directories that describe them; left out here, ExifTool
    // does not read them from the input at all.
    for (const char *expression : {"-ThumbnailImage", "-ThumbnailTIFF", "-PreviewImage", "-PreviewTIFF",
                                   "-JpgFromRaw", "-OtherImage", "-IFD1:all", "-PreviewIFD:all"})
        exifdata_Append(et, tags, exifdata_CreateString(et, expression));

    ExifData *result = exiftool_SetNewValuesFromFile(et, inputPath.toUtf8().constData(), tags);
    bool copied = logCopyResult(et, result, "Copying metadata:");
    exifdata_Destroy(et, result);

    // A sidecar's image size is the input's, which ExifTool would carry into EXIF; the output's own
    // is set below where the input states one.
    for (const char *expression : {"-ExifImageWidth", "-ExifImageHeight"})
        exifdata_Append(et, tags, exifdata_CreateString(et, expression));

    const QString sidecar = sidecarOf(inputPath);
    if (!sidecar.isEmpty()) {
        qCInfo(lcVExifTool) << "Starting metadata copy from XMP sidecar file:" << sidecar;
        ExifData *sidecarResult = exiftool_SetNewValuesFromFile(et, sidecar.toUtf8().constData(), tags);
        copied = logCopyResult(et, sidecarResult, "Copying XMP metadata:") && copied;
        exifdata_Destroy(et, sidecarResult);
    }
    exifdata_Destroy(et, tags);

    ExifData *valueOptions = exifdata_CreateList(et);
    exifdata_Append(et, valueOptions, exifdata_CreateString(et, "Protected"));
    exifdata_Append(et, valueOptions, exifdata_CreateNumber(et, 1));
    const auto setValue = [&](const char *tag, const char *text) {
        ExifData *value = exifdata_CreateString(et, text);
        exiftool_SetNewValue(et, tag, value, valueOptions);
        exifdata_Destroy(et, value);
    };
    setValue("Orientation", "Horizontal (normal)");
    // The EXIF directory ExifTool creates states 72 dpi unless told the input's resolution.
    if (pngResolution) {
        setValue("XResolution", QByteArray::number(pngResolution->first).constData());
        setValue("YResolution", QByteArray::number(pngResolution->second).constData());
        setValue("ResolutionUnit", "inches");
    }
    setValue("Software", kSoftware);
    // The input's thumbnail shows the old pixels, in the old orientation.
    setValue("ThumbnailImage", "");
    if (rendering.srgb) {
        setValue("EXIF:ColorSpace#", "1");
        // An interoperability index copied from the input names sRGB too ("R98").
        ExifData *pending = exiftool_GetNewValue(et, "InteropIFD:InteropIndex");
        if (exifdata_Type(pending) >= 0)
            setValue("InteropIFD:InteropIndex", "R98");
        exifdata_Destroy(et, pending);
    }
    if (!rendering.pixels.isEmpty()) {
        setValue("ExifImageWidth", QByteArray::number(rendering.pixels.width()).constData());
        setValue("ExifImageHeight", QByteArray::number(rendering.pixels.height()).constData());
    }
    if (dngOutput) {
        ExifData *pending = exiftool_GetNewValue(et, "EXIF:ProfileName");
        if (exifdata_Type(pending) < 0)
            setValue("EXIF:ProfileName", "Adobe Standard");
        exifdata_Destroy(et, pending);
    }
    exifdata_Destroy(et, valueOptions);

    if (exiftool_WriteInfo(et, outputPath.toUtf8().constData()) == 0) {
        qCWarning(lcVExifTool) << "Writing metadata failed:" << outputPath;
        copied = false;
    }
    exiftool_ClearOptions(et);
    emit copyFinished(inputPath, outputPath);
    return copied;
}

void VExifTool::saveMetadataToFile(const QString &inputPath, const QString &outputPath)
{
    const MetadataMap metadata = getMetadata(inputPath, false);
    const QJsonDocument document(QJsonObject::fromVariantMap(metadata));
    QFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcVExifTool) << "Unable to open metadata file" << outputPath << file.errorString();
    } else {
        const QByteArray json = document.toJson(QJsonDocument::Indented);
        if (file.write(json) != json.size() || !file.flush())
            qCWarning(lcVExifTool) << "Unable to write metadata file" << outputPath
                                   << file.errorString();
        file.close();
    }
    emit saveFinished(outputPath);
}

QString VExifTool::proPhotoFile()
{
    static QString path;
    return iccFile(path, "ProPhoto.icc", VColorSpace::ProPhotoRgb);
}

QString VExifTool::adobeFile()
{
    static QString path;
    return iccFile(path, "Adobe.icc", VColorSpace::AdobeRgb);
}
