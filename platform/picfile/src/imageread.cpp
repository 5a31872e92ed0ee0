#include "imageread.h"
#include "imagecodec.h"
#include "picfilelog.h"

#include <metadata/vexiftoolmetadata.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/lenscorrection.h>

#include <QColorSpace>
#include <QSize>
#include <QUuid>

namespace picfile {

namespace {

int orientationOf(const QVariantMap &metadata, int fallback)
{
    bool ok = false;
    const int value = metadata.value(QStringLiteral("EXIF:Orientation")).toInt(&ok);
    if (ok && value >= 1 && value <= 8)
        return value;
    return fallback >= 1 && fallback <= 8 ? fallback : 1;
}

// Corrects the image as the sensor recorded it, before it is turned upright.
void correctLens(DecodedImage &decoded, const QVariantMap &metadata)
{
    if (!decoded.alpha.empty()) {
        qCInfo(lcPicfile) << "No lens correction for images with transparency";
        return;
    }
    const QSize size(decoded.colour.cols, decoded.colour.rows);
    const LensCorrection correction{VExifToolMetadata(metadata), size};
    if (!correction.initialized()) {
        qCInfo(lcPicfile) << "No lens correction data for this camera and lens";
        return;
    }
    const QRect whole(QPoint(0, 0), size);
    correction.apply(decoded.colour, size, whole, whole);
}

} // namespace

ReadResult readImage(const QString &path, const QVariantMap &metadata, bool applyCameraProfile,
                     bool applyLensCorrection)
{
    ReadResult result;
    result.map.insert(QStringLiteral("filepath"), path);
    result.map.insert(QStringLiteral("metadata"), metadata);
    result.map.insert(QStringLiteral("uid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    result.map.insert(QStringLiteral("applyCameraProfile"), applyCameraProfile);

    DecodedImage decoded;
    try {
        decoded = decodeFile(path, applyCameraProfile);
        if (decoded.ok() && applyLensCorrection)
            correctLens(decoded, metadata);
        if (decoded.ok() && !decoded.raw) {
            const int orientation = orientationOf(metadata, decoded.fileOrientation);
            if (orientation >= 2 && orientation <= 8) {
                ImageData::rotate(orientation, decoded.colour);
                if (!decoded.alpha.empty())
                    ImageData::rotate(orientation, decoded.alpha);
            }
        }
    } catch (const cv::Exception &e) {
        decoded.error = QStringLiteral("Could not read file '%1': %2").arg(path, QString::fromUtf8(e.what()));
    }
    if (!decoded.ok()) {
        result.error = decoded.error.isEmpty()
                           ? QStringLiteral("Could not read file '%1'").arg(path)
                           : decoded.error;
        qCWarning(lcPicfile).noquote() << result.error;
        result.map.insert(QStringLiteral("fullSize"), QSize(0, 0));
        return result;
    }

    auto image = std::make_shared<ImageData>(decoded.colour, decoded.alpha);
    if (!decoded.iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(decoded.iccProfile);
        if (space.isValid())
            image->setColorSpace(space);
    }
    result.map.insert(QStringLiteral("image"), QVariant::fromValue(image));
    result.map.insert(QStringLiteral("fullSize"), image->fullSize());
    qCInfo(lcPicfile) << "Read" << path << image->fullSize() << "channels" << image->channels()
                      << "camera profile" << applyCameraProfile;
    return result;
}

} // namespace picfile
