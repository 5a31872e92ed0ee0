// libjpegpreview: reduced JPEG decoding through QImageReader, loaded on first use by
// jpegpreview::api() (picfile's src/jpegpreview.h).

#include "jpegpreview.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcJpegPreview, "varnel.picfile")

jpegpreview::Decoded read(const QString &path, const QByteArray &bytes, int (*reduction)(QSize stored))
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader;
    if (path.isEmpty()) {
        reader.setDevice(&buffer);
        reader.setFormat("jpeg");
    } else {
        reader.setFileName(path);
        if (reader.format() != "jpeg")
            return {};
    }
    const QSize stored = reader.size();
    const int factor = reduction(stored);
    if (factor == 0)
        return {};
    reader.setAutoTransform(!path.isEmpty()); // upright by the file's own orientation, as the whole read
    // A reduction of the stored size, rounded up as the decoder does.
    reader.setScaledSize(QSize((stored.width() + factor - 1) / factor, (stored.height() + factor - 1) / factor));
    const QImage image = reader.read();
    if (image.isNull()) {
        qCInfo(lcJpegPreview) << "No reduced decoding:" << reader.errorString();
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpegpreview::Decoded decoded;
    decoded.rgb = cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                          size_t(rgb.bytesPerLine()))
                      .clone();
    if (image.colorSpace().isValid())
        decoded.iccProfile = image.colorSpace().iccProfile();
    return decoded;
}

const jpegpreview::Api kApi = {&read};

} // namespace

extern "C" __attribute__((visibility("default"))) const jpegpreview::Api *jpegPreviewApi()
{
    return &kApi;
}
