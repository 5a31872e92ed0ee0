/*
 * Records what the interface hands over and answers its queries with values the test has set,
 * whatever id is passed.
 */
#include "fakeintegrations.h"

void FakeIntegrations::start()
{
    ++startCount;
    emit changed();
}

QVariantMap FakeIntegrations::loadSettings(const QString &)
{
    return settingsAnswer;
}

QSize FakeIntegrations::imageSize(const QString &)
{
    return imageSizeAnswer;
}

void FakeIntegrations::setCropRect(const QRectF &cropRoi)
{
    cropRects.append(cropRoi);
    emit changed();
}
