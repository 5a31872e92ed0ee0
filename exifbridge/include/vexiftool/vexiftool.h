#pragma once

#include <vexiftool/vexiftool_export.h>

#include <QCache>
#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>

struct ExifTool;

// Metadata of one file: "Group:Tag" to the value without print conversion.
using MetadataMap = QMap<QString, QVariant>;

// A cached map with the file state it was read from: a rewritten file is read again.
struct VEXIFTOOL_EXPORT MetadataCacheEntry {
    QDateTime modified;
    qint64 size = -1;
    MetadataMap metadata;
};

// Process-wide metadata cache by file path (exactly as given), guarded by g_cacheMutex.
extern VEXIFTOOL_EXPORT QCache<QString, MetadataCacheEntry> g_metadataCache;
extern VEXIFTOOL_EXPORT QMutex g_cacheMutex;

// Size estimate of a metadata value in bytes, the cost of a map in the cache.
VEXIFTOOL_EXPORT qint64 variantSize(const QVariant &value);

// What an output holds as a new rendering of its input, for the metadata copied into it.
struct OutputRendering {
    bool srgb = false;   // its pixels are sRGB: the EXIF colour space says so
    QSize pixels;        // when given, its size, stated as the EXIF image size (give it where the
                         // input states one, which would otherwise be copied as it is)
    bool inputProfile = true; // the input's ICC profile describes its pixels: it is copied
};

class VEXIFTOOL_EXPORT VExifTool : public QObject
{
    Q_OBJECT

public:
    explicit VExifTool(QObject *parent = nullptr);
    ~VExifTool() override;

    // Delivers the cached or freshly read map through readFinished before it returns.
    // readFinished is emitted with g_cacheMutex held: a receiver must not call readMetadata.
    void readMetadata(const QString &filePath);
    // The cached or freshly read map, returned without a signal.
    MetadataMap cachedMetadata(const QString &filePath);
    // Reads the file without the cache; `dng` adds the family-1 keys.
    MetadataMap getMetadata(const QString &filePath, bool dng);

    // Copies the metadata of inputPath (and of its XMP sidecar) into outputPath, a new rendering of
    // the input: the input's EXIF thumbnail and the tags that describe the input's pixels are left
    // out. False when a source could not be read or outputPath could not be written; the copy goes
    // as far as it can.
    bool copyMetadata(const QString &inputPath, const QString &outputPath, const OutputRendering &rendering = {});
    // Writes the metadata map of inputPath as an indented JSON document.
    void saveMetadataToFile(const QString &inputPath, const QString &outputPath);

    // ICC profile files of ProPhoto RGB and Adobe RGB (1998), written once per process.
    static QString proPhotoFile();
    static QString adobeFile();

signals:
    void readFinished(QString filePath, QMap<QString, QVariant> metadata);
    void copyFinished(QString inputPath, QString outputPath);
    void saveFinished(QString outputPath);

private:
    // The cached or freshly read map; `announce` emits readFinished with it under g_cacheMutex.
    MetadataMap fetch(const QString &filePath, bool announce);
    MetadataMap readFile(const QString &filePath, bool dng, bool *ok);

    ExifTool *m_exifTool = nullptr;
};
