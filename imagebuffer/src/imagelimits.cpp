#include <pixbuffer/imagelimits.h>

#include <QSettings>

#include <cmath>

namespace ImageLimits {

qint64 maxPixels()
{
    // Named explicitly, so the limit holds before (or without) an application object.
    const QSettings settings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"));
    bool ok = false;
    double megapixels = settings.value(QLatin1String(kMaxMegapixelsKey)).toDouble(&ok);
    if (!ok || !(megapixels > 0) || !std::isfinite(megapixels) || megapixels > 1e9)
        megapixels = kDefaultMaxMegapixels;
    return qint64(megapixels * 1e6);
}

QString sizeRefusal(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("the image has no pixels");
    const qint64 limit = maxPixels();
    // Compared without multiplying, so no size can overflow.
    if (width > limit || height > limit / width)
        return QStringLiteral("the image is %1 x %2 pixels, more than the limit of %3 megapixels "
                              "(setting \"%4\")")
            .arg(width)
            .arg(height)
            .arg(double(limit) / 1e6)
            .arg(QLatin1String(kMaxMegapixelsKey));
    return {};
}

} // namespace ImageLimits
