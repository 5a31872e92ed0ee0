/*
 * Loads a camera's profile through a process-wide cache, picks a baseline exposure from its table
 * and applies both to images. A load copies the cached data into the object, so the setters leave
 * the cache and other objects alone. Loading does not choose an exposure: loadBaseLineExposure has
 * to run after load, and before apply, for the table to have an effect. The image work is split
 * into row stripes run by ParallelLUT, while applyHueSatMap handles float planes in a plain loop.
 */
#include <sensortone/cameraprofile.h>

#include <sensortone/cameraprofilereader.h>
#include <sensortone/parallellut.h>

#include <metadata/vmetadata.h>
#include <timekeeper/elapsedtime.h>

#include <QDebug>
#include <QMutexLocker>

#include <chrono>
#include <cstdlib>
#include <limits>

QCache<QString, CameraProfileData> g_profileCache(100);
QMutex g_profileCacheMutex;

namespace {

// Keys are read as decimal integers; text that is not one, or does not fit 32 bits, counts as 0.
int isoOfKey(const QString &key)
{
    // toInt also reports failure on overflow, so an unreadable key competes in the nearest search
    // as ISO 0.
    bool ok = false;
    const int iso = key.toInt(&ok);
    return ok ? iso : 0;
}

} // namespace

CameraProfile::CameraProfile() = default;

CameraProfile::CameraProfile(const VMetadata &metadata)
{
    const QString name = metadata.uniqueCameraModel();
    if (load(QStringLiteral(":/profiles/%1.gz").arg(name)))
        qInfo() << "Loaded camera profile:" << name;
    else
        qWarning() << "Could not load camera profile:" << name;
}

bool CameraProfile::load(const QString &path)
{
    // Held through the file read, so two threads asking for the same path read it once; loads of
    // other paths wait as well.
    QMutexLocker lock(&g_profileCacheMutex);
    if (const CameraProfileData *cached = g_profileCache.object(path)) {
        qInfo() << "Loading camera profile from cache:" << path;
        // Copied while the lock is held, because a later insertion may evict and delete the cached
        // object.
        m_data = *cached;
    } else {
        qInfo() << "Loading camera profile:" << path;
        m_data = CameraProfileReader().load(path);
        // The cache takes ownership of the new object. Each costs 1, which makes the limit of 100
        // a number of profiles. A failed load is stored too, so asking for that path again returns
        // false without another read while the entry stays cached.
        g_profileCache.insert(path, new CameraProfileData(m_data), 1);
    }
    return m_data.valid;
}

bool CameraProfile::isValid() const
{
    return m_data.valid;
}

const CameraProfileData &CameraProfile::data() const
{
    return m_data;
}

double CameraProfile::getBaseLineExposure() const
{
    return baseLineExposure;
}

void CameraProfile::setBaseLineExposure(float ev)
{
    qDebug() << "Setting BLE to" << ev;
    baseLineExposure = ev;
}

void CameraProfile::loadBaseLineExposure(int iso)
{
    const QMap<QString, double> &table = m_data.baselineExposures;
    const QString isoText = QString::number(iso);
    double value = 0.0;
    // A single entry is used whatever its ISO speed; the mismatch is just logged.
    if (table.size() == 1) {
        value = table.first();
        if (table.firstKey() != isoText)
            qDebug() << "Found BLE for ISO" << table.firstKey() << "instead" << iso;
    } else if (table.contains(isoText)) {
        value = table.value(isoText);
        qDebug() << "Found BLE for ISO" << iso << value;
    } else {
        QString nearest;
        // With an empty table the loop does not run and the exposure becomes 0.
        qint64 smallest = std::numeric_limits<qint64>::max();
        // Keys come in text order, not by number, and the strict comparison below keeps the first
        // of two equally near ones. For ISO 600 with keys "1000" and "200", both are 400 away and
        // "1000" wins.
        for (auto it = table.begin(); it != table.end(); ++it) {
            // Widened to 64 bits before subtracting, as the difference of two ints may not fit an
            // int.
            const qint64 distance = std::llabs(qint64(isoOfKey(it.key())) - iso);
            if (distance < smallest) {
                smallest = distance;
                nearest = it.key();
                value = it.value();
            }
        }
        qDebug() << "Found BLE for ISO" << nearest << "instead" << iso;
    }
    baseLineExposure = value;
}

void CameraProfile::setColorMatrix1(QList<impl::RationalValue<int>> matrix)
{
    m_data.colorMatrix1 = std::move(matrix);
}

void CameraProfile::setColorMatrix2(QList<impl::RationalValue<int>> matrix)
{
    m_data.colorMatrix2 = std::move(matrix);
}

void CameraProfile::setForwardMatrix1(QList<impl::RationalValue<int>> matrix)
{
    m_data.forwardMatrix1 = std::move(matrix);
}

void CameraProfile::setForwardMatrix2(QList<impl::RationalValue<int>> matrix)
{
    m_data.forwardMatrix2 = std::move(matrix);
}

void CameraProfile::setCalibrationIlluminant1(unsigned short code)
{
    m_data.calibrationIlluminant1 = code;
}

void CameraProfile::setCalibrationIlluminant2(unsigned short code)
{
    m_data.calibrationIlluminant2 = code;
}

bool CameraProfile::apply(cv::Mat &image) const
{
    if (image.empty()) {
        qWarning() << "Attempted to apply camera profile to empty mat";
        return false;
    }
    if (image.depth() != CV_16U) {
        qWarning() << "Attempted to apply camera profile to non-16U mat";
        return false;
    }
    if (!isValid()) {
        qDebug() << "Profile not loaded, cannot apply";
        return false;
    }
    if (image.channels() == 1) {
        qDebug() << "Image appears to be monochrome or single channel. Not applying BLE & LUT";
        return true;
    }
    if (image.channels() != 3 && image.channels() != 4) {
        qWarning() << "Attempted to apply camera profile to a mat of" << image.channels() << "channels";
        return false;
    }
    qDebug() << "Applying BLE and LUT" << baseLineExposure;
    const auto start = std::chrono::steady_clock::now();
    // The body holds pointers to the image and this profile; both outlive it because parallel_for_
    // returns after every stripe is done.
    cv::parallel_for_(cv::Range(0, image.rows), ParallelLUT(&image, this));
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    qDebug() << "Total time to apply BLE and LUT:" << benchmark::ElapsedTime(elapsed.count()).toString(false);
    return true;
}

void CameraProfile::applyHueSatMap(float *red, float *green, float *blue, QSize size, const HSVData &map) const
{
    if (size.width() < 1 || size.height() < 1)
        return;
    // Widened before multiplying, so a large image does not overflow int.
    const qsizetype pixels = qsizetype(size.width()) * size.height();
    for (qsizetype i = 0; i < pixels; ++i) {
        float hue, sat, val;
        // A pixel with a negative channel is skipped and keeps its values.
        if (!HSV::fromRgbDcp(red[i], green[i], blue[i], hue, sat, val))
            continue;
        map.apply(hue, sat, val);
        HSV::toRgb(hue, sat, val, red[i], green[i], blue[i]);
    }
}
