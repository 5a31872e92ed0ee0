/*
 * Holds a decoded picture as a colour matrix and a separate alpha plane, and keeps both in step
 * while it is cropped, turned, rescaled in depth, colour-converted and saved. Two rectangles
 * select the visible part: the boundary lies in matrix coordinates and the crop lies inside the
 * boundary. The parameterless roi() combines them, and mat(), alphaMat() and fullMat() cut their
 * results from it. A loader fills the buffer after reserve() and then calls readFinished(), which
 * moves an interleaved alpha channel into its own plane. Colour-space conversion and file writing
 * go through plug-in tables fetched when needed.
 */
#include <pixbuffer/imagedata.h>

#include <pixbuffer/oiioformats.h>
#include "pixbufferlogging.h"

#include <metadata/colorspaceplugin.h>

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcPixbuffer, "varnel.pixbuffer")

namespace {

// Initialised when the library loads, so the shared pointer can travel through queued signals
// without each user registering it.
const int s_imageDataMetaType =
    qRegisterMetaType<std::shared_ptr<ImageData>>("std::shared_ptr<ImageData>");

cv::Rect truncated(const VRect &r)
{
    // The casts cut toward zero rather than round: an x of 10.7 becomes 10. For non-negative
    // values no edge offset or length grows.
    return cv::Rect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                    static_cast<int>(r.height));
}

cv::Rect toCvRect(const QRect &r)
{
    return cv::Rect(r.left(), r.top(), r.width(), r.height());
}

// The geometric steps of each EXIF orientation, applied in order.
enum class Step { FlipX, FlipY, Transpose };

std::vector<Step> orientationSteps(int orientation)
{
    // These steps must describe the same movement as the flips in rotate(int, cv::Mat &), or
    // boundary and crop would no longer lie over the pixels they were set on.
    switch (orientation) {
    case 2: return {Step::FlipX};
    case 3: return {Step::FlipX, Step::FlipY};
    case 4: return {Step::FlipY};
    case 5: return {Step::Transpose};
    case 6: return {Step::Transpose, Step::FlipX};
    case 7: return {Step::Transpose, Step::FlipY, Step::FlipX};
    case 8: return {Step::Transpose, Step::FlipY};
    default: return {};
    }
}

// Moves a rectangle inside a frame of the given size the way the orientation moves the pixels.
QRectF orientRect(QRectF r, QSizeF frame, int orientation)
{
    // Example for orientation 6 with a frame of 100x50 and a rectangle at (10, 5) sized 20x10: the
    // transpose gives (5, 10) sized 10x20 in a 50x100 frame, then FlipX moves the left edge to 50
    // - 5 - 10 = 35.
    for (Step step : orientationSteps(orientation)) {
        switch (step) {
        case Step::FlipX:
            r.moveLeft(frame.width() - r.x() - r.width());
            break;
        case Step::FlipY:
            r.moveTop(frame.height() - r.y() - r.height());
            break;
        case Step::Transpose:
            r = QRectF(r.y(), r.x(), r.height(), r.width());
            // The frame turns along with the rectangle, because a later flip must mirror within
            // the new width and height.
            frame.transpose();
            break;
        }
    }
    return r;
}

// `m` transposed, then flipped as cv::flip's `flipCode` says (2: not flipped), made in bands of the
// result's rows on all cores: a turned 24-megapixel picture is a fresh buffer whose pages are
// touched from every core instead of one.
void transposeAndFlip(cv::Mat &m, int flipCode)
{
    cv::Mat turned(m.cols, m.rows, m.type());
    const bool reversed = flipCode == 0 || flipCode == -1; // the result's rows run from the source's last column
    cv::parallel_for_(cv::Range(0, turned.rows), [&](const cv::Range &rows) {
        // A vertical flip puts the source's last column in the first row of the result. With 100
        // columns, result rows 0 to 9 come from columns 90 to 99, and flipping the band then puts
        // column 99 on top.
        const int first = reversed ? m.cols - rows.end : rows.start;
        cv::Mat band;
        cv::transpose(m.colRange(first, first + rows.size()), band);
        // A view into the result that already has the band's size and type, so the copy or flip
        // writes in place. The bands don't overlap, so the workers need no lock.
        cv::Mat out = turned.rowRange(rows.start, rows.end);
        if (flipCode == 2)
            band.copyTo(out);
        else
            cv::flip(band, out, flipCode);
    });
    // Assigned only after the loop, since the workers read from m until the last band is done.
    m = turned;
}

} // namespace

ImageData::ImageData()
    : m_boundary(0, 0, 0, 0), m_crop(), m_colorSpace(VColorSpace::SRgb)
{
}

ImageData::ImageData(int width, int height, int type)
    : m_mat(height, width, type), m_boundary(0, 0, width, height), m_colorSpace(VColorSpace::SRgb)
{
}

// The matrix header is shared, not copied, so the caller's pixels and this image's are the same
// buffer. A four-channel matrix is the exception: its fourth channel replaces the alpha argument,
// and merging three planes needs another matrix type, so the caller's buffer stays untouched.
ImageData::ImageData(const cv::Mat &mat, const cv::Mat &alpha)
    : m_mat(mat), m_alpha(alpha), m_boundary(0, 0, mat.cols, mat.rows), m_colorSpace(VColorSpace::SRgb)
{
    if (mat.channels() == 4) {
        std::vector<cv::Mat> planes;
        cv::split(mat, planes);
        m_alpha = planes[3].clone();
        planes.pop_back();
        cv::merge(planes, m_mat);
    }
}

ImageData::~ImageData() = default;

void ImageData::reserve(int width, int height, int type)
{
    m_boundary = QRectF(0, 0, width, height);
    // Released first, because create() keeps an existing buffer of equal size and type, and other
    // matrices sharing it would then see their pixels overwritten.
    m_mat.release();
    m_mat.create(height, width, type);
    m_modified = false;
}

void ImageData::cloneFrom(const cv::Mat &m)
{
    m_boundary = QRectF(0, 0, m.cols, m.rows);
    m_mat = m.clone();
    m_modified = false;
}

uchar *ImageData::ptr()
{
    return m_mat.data;
}

// Call once the pixels are in the buffer. Matrices of one or three channels stay as they are; grey
// with alpha is widened to three equal colour channels, because mergeRgbAlpha() accepts only
// three-channel colour.
void ImageData::readFinished()
{
    const int channels = m_mat.channels();
    if (channels != 2 && channels != 4)
        return;
    cv::Mat colour;
    cv::Mat alpha;
    splitAlpha(m_mat, colour, alpha);
    if (channels == 2) {
        std::vector<cv::Mat> grey(3, colour);
        cv::merge(grey, colour);
    }
    m_mat = colour;
    m_alpha = alpha;
}

void ImageData::splitAlpha(const cv::Mat &source, cv::Mat &colour, cv::Mat &alpha) const
{
    const int channels = source.channels();
    std::vector<cv::Mat> planes;
    cv::split(source, planes);
    if (channels == 2 || channels == 4) {
        alpha = planes.back();
        planes.pop_back();
    } else {
        // Nothing to split off: the image is opaque.
        alpha = opaqueAlpha(source.size(), source.depth());
    }
    // An empty source splits into no planes, and cv::merge does not accept an empty list.
    if (planes.empty())
        colour.release();
    else
        cv::merge(planes, colour);
}

VRect ImageData::roi() const
{
    // The crop is relative to the boundary, so its corner is shifted: a boundary at (10, 20) and a
    // crop at (5, 5) give (15, 25). Without a valid crop the whole boundary is the region.
    if (m_crop.isValid()) {
        return VRect(qRound(m_boundary.x()) + m_crop.left(), qRound(m_boundary.y()) + m_crop.top(),
                     m_crop.width(), m_crop.height());
    }
    return VRect(m_boundary.x(), m_boundary.y(), m_boundary.width(), m_boundary.height());
}

bool ImageData::isRoiValid(cv::Rect rect, cv::Size size) const
{
    // The intersection equals the rectangle only if nothing sticks out: 10 columns starting at 95
    // in a matrix 100 wide shrink to 5, so the test fails.
    const bool valid = (rect & cv::Rect(0, 0, size.width, size.height)) == rect;
    if (!valid)
        qWarning() << "ROI out of bounds";
    return valid;
}

cv::Mat ImageData::mat() const
{
    const VRect r = roi();
    const cv::Rect rect = truncated(r);
    if (!isRoiValid(rect, m_mat.size())) {
        qCritical() << "ROI out of bounds while getting mat:" << r << m_mat.cols << m_mat.rows;
        return m_mat;
    }
    // An empty region, as after default construction, stands for the whole matrix.
    if (rect.empty())
        return m_mat;
    // A view, not a copy: writing to it changes this image. Use fullMat() for pixels of one's own.
    return m_mat(rect);
}

int ImageData::width() const
{
    const QRect r = roi().toRect();
    return r.isValid() ? r.width() : m_mat.cols;
}

int ImageData::height() const
{
    const QRect r = roi().toRect();
    return r.isValid() ? r.height() : m_mat.rows;
}

QSize ImageData::size() const
{
    return QSize(width(), height());
}

QSize ImageData::fullSize() const
{
    return QSize(static_cast<int>(m_boundary.width()), static_cast<int>(m_boundary.height()));
}

QRectF ImageData::boundaryRoi() const
{
    return m_boundary;
}

void ImageData::boundaryCrop(QRect rect)
{
    qInfo() << "[ImageData] Setting boundaries for image to:" << rect;
    // QRect's right and bottom are the last pixels inside, hence the + 1. The rectangle is not
    // checked against the matrix here; the methods that cut views do that.
    m_boundary = QRectF(rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
}

void ImageData::crop(QRectF fractions)
{
    const QSize full = fullSize();
    qInfo() << "[ImageData] Setting floating crop ROI:" << fractions << m_mat.cols << m_mat.rows << full;
    // Example with a full size of 100x50 and fractions (0.25, 0.5, 0.5, 0.75): left 25, top 25,
    // width 50, height 37 after truncation. The bottom edge, 62, is held to 50, so the crop covers
    // rows 25 to 49.
    const int left = static_cast<int>(fractions.x() * full.width());
    const int top = static_cast<int>(fractions.y() * full.height());
    const int w = static_cast<int>(fractions.width() * full.width());
    const int h = static_cast<int>(fractions.height() * full.height());
    // A rectangle reaching past the image's edges (rounding of the fractions) ends at them.
    m_crop = QRect(QPoint(std::max(0, left), std::max(0, top)),
                   QPoint(std::min(left + w, full.width()) - 1, std::min(top + h, full.height()) - 1));
    qInfo() << "[ImageData] Set internal crop ROI to:" << m_crop << m_mat.cols << m_mat.rows;
}

QRect ImageData::crop() const
{
    return m_crop;
}

QRectF ImageData::cropF() const
{
    const QSize full = fullSize();
    // All zeros means that no crop is set, and the size test keeps the divisions below from
    // dividing by zero.
    if (m_crop.isNull() || full.width() <= 0 || full.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const double w = full.width();
    const double h = full.height();
    return QRectF(m_crop.left() / w, m_crop.top() / h, (m_crop.right() - m_crop.left() + 1) / w,
                  (m_crop.bottom() - m_crop.top() + 1) / h);
}

// The rectangle is relative to the boundary and the crop plays no part. A rectangle that does not
// fit yields the whole matrix, so the caller can't assume that the result has the requested size.
cv::Mat ImageData::roi(const QRect &rect) const
{
    const QSize full = fullSize();
    const cv::Rect inBoundary(rect.left(), rect.top(), rect.width(), rect.height());
    if (isRoiValid(inBoundary, cv::Size(full.width(), full.height()))) {
        const cv::Rect inMatrix(static_cast<int>(rect.left() + m_boundary.x()),
                                static_cast<int>(rect.top() + m_boundary.y()), rect.width(), rect.height());
        // The boundary itself may reach past the matrix; never hand out a view outside it.
        if (isRoiValid(inMatrix, m_mat.size()))
            return inMatrix.empty() ? m_mat : m_mat(inMatrix);
    }
    qCritical() << "Invalid ROI passed to ImageData. Returning whole image instead.";
    qCritical().nospace() << "Expected bounds" << full << "but received rect" << VRect(rect);
    qCritical() << "Input ROI:" << rect;
    return m_mat;
}

bool ImageData::hasAlpha() const
{
    return !m_alpha.empty();
}

cv::Mat ImageData::opaqueAlpha(cv::Size size, int depth) const
{
    cv::Mat alpha(size, CV_MAKETYPE(depth, 1));
    alpha.setTo(cv::Scalar::all(getConversionFactor(depth)));
    return alpha;
}

cv::Mat ImageData::alphaMat(const QRect &rect) const
{
    if (m_alpha.empty()) {
        // No alpha plane: fully opaque at the depth's full scale.
        return opaqueAlpha(cv::Size(width(), height()), m_mat.depth());
    }
    const cv::Size alphaSize = m_alpha.size();
    // An invalid rectangle, such as QRect(), asks for the alpha of the whole current region; a
    // valid one is relative to that region's corner and is moved into matrix coordinates below.
    if (!rect.isValid()) {
        const VRect r = roi();
        const cv::Rect area = truncated(r);
        if (isRoiValid(area, m_mat.size()) && isRoiValid(area, alphaSize))
            return area.empty() ? m_alpha : m_alpha(area);
        qCritical() << "ROI out of bounds while getting alpha:" << r << m_alpha.cols << m_alpha.rows;
        return m_alpha;
    }
    const QRect r = roi().toRect();
    QRect a = rect.translated(r.topLeft());
    qInfo() << "Getting alpha mat:" << r << rect << a << m_alpha.cols << m_alpha.rows;
    if (isRoiValid(toCvRect(a), alphaSize))
        return m_alpha(toCvRect(a));
    qCritical() << "ROI out of bounds while getting alpha:" << a << m_alpha.cols << m_alpha.rows;
    // Keep the adjusted area inside the plane as well, in case the plane is smaller than the ROI.
    a = a & r & QRect(0, 0, m_alpha.cols, m_alpha.rows);
    qWarning() << "Alpha adjusted:" << a;
    if (a.isEmpty())
        return m_alpha;
    return m_alpha(toCvRect(a));
}

// The result never shares pixels with this image: each path clones or merges into a new matrix. A
// missing alpha plane is added as opaque only when forceAlpha is set.
cv::Mat ImageData::fullMat(bool forceAlpha) const
{
    const cv::Mat m = mat();
    if (m_alpha.empty()) {
        if (!forceAlpha)
            return m.clone();
        return mergeRgbAlpha(m, opaqueAlpha(m.size(), m.depth()));
    }
    const cv::Mat a = alphaMat(QRect());
    // cv::merge needs planes of equal size. A mismatch costs the stored transparency but still
    // returns a complete picture.
    if (a.size() == m.size())
        return mergeRgbAlpha(m, a);
    qCritical() << "Size of mat vs alpha does not match:" << m.cols << m.rows << "<=>" << a.cols << a.rows;
    qCritical() << "Replacing original alpha to continue";
    return mergeRgbAlpha(m, opaqueAlpha(m.size(), m.depth()));
}

cv::Mat ImageData::mergeRgbAlpha(const cv::Mat &rgb, const cv::Mat &alpha) const
{
    if (rgb.channels() != 3 || alpha.channels() != 1 || rgb.size() != alpha.size()) {
        qCCritical(lcPixbuffer) << "Cannot merge colour and alpha: channels" << rgb.channels() << alpha.channels()
                                << "sizes" << rgb.cols << rgb.rows << alpha.cols << alpha.rows;
        return rgb.clone();
    }
    std::vector<cv::Mat> planes;
    cv::split(rgb, planes);
    // The planes must also share one depth, so alpha is rescaled when needed: from 8 to 16 bits
    // the factor is 65535 / 255 = 257, which takes 255 to 65535.
    if (alpha.depth() == rgb.depth()) {
        planes.push_back(alpha);
    } else {
        cv::Mat scaled;
        alpha.convertTo(scaled, rgb.depth(), getConversionFactor(rgb.depth()) / getConversionFactor(alpha.depth()));
        planes.push_back(scaled);
    }
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
}

bool ImageData::empty() const
{
    return m_mat.empty();
}

int ImageData::channels() const
{
    // Counts the separate plane too: three colour channels with alpha report 4, though the matrix
    // itself has 3.
    return m_mat.channels() + (m_alpha.empty() ? 0 : m_alpha.channels());
}

VColorSpace ImageData::colorSpace() const
{
    return m_colorSpace;
}

void ImageData::setColorSpace(const VColorSpace &space)
{
    m_colorSpace = space;
}

// The value that stands for full intensity at a depth. Dividing two of them gives the scale
// between depths; floating-point pixels run to 1.0.
float ImageData::getConversionFactor(int depth)
{
    switch (depth) {
    case CV_8U: return 255.0f;
    case CV_8S: return 127.0f;
    case CV_16U: return 65535.0f;
    case CV_16S: return 32767.0f;
    case CV_32F:
    case CV_64F:
    case CV_16F: return 1.0f;
    default:
        qWarning() << "Invalid conversion depth given:" << depth;
        return 1.0f;
    }
}

void ImageData::convert(int depth)
{
    const int newType = CV_MAKETYPE(depth & 7, m_mat.channels());
    if (newType == m_mat.type()) {
        qWarning() << "Ignoring attempt to convert mat to same type";
        return;
    }
    // Taken before the conversion, while the matrix still has its old depth. The type differs
    // here, so the result goes to a new buffer and views handed out earlier keep the old pixels.
    const float scale = getConversionFactor(depth) / getConversionFactor(m_mat.depth());
    m_mat.convertTo(m_mat, newType, scale, 0.0);
    // The alpha plane follows, so that colour and alpha can still be merged.
    if (!m_alpha.empty() && m_alpha.depth() != (depth & 7)) {
        const float alphaScale = getConversionFactor(depth) / getConversionFactor(m_alpha.depth());
        m_alpha.convertTo(m_alpha, CV_MAKETYPE(depth & 7, 1), alphaScale, 0.0);
    }
}

void ImageData::cvtColor(int code)
{
    if (m_mat.empty())
        return;
    try {
        cv::cvtColor(m_mat, m_mat, code);
    } catch (const cv::Exception &e) {
        qCWarning(lcPixbuffer) << "Colour conversion" << code << "failed for a matrix of" << m_mat.channels()
                               << "channels:" << e.what();
        return;
    }
    m_modified = false;
}

void ImageData::rotate(int orientation)
{
    // Both sizes are read before the pixels turn, because orientRect() needs the frames as they
    // were. The boundary moves within the matrix, the crop within the boundary.
    const QSizeF matrixSize(m_mat.cols, m_mat.rows);
    const QSizeF boundarySize = m_boundary.size();
    rotate(orientation, m_mat);
    if (!m_alpha.empty())
        rotate(orientation, m_alpha);
    if (orientation >= 2 && orientation <= 8) {
        // Boundary and crop move with the pixels.
        m_boundary = orientRect(m_boundary, matrixSize, orientation);
        if (m_crop.isValid()) {
            const QRectF c = orientRect(QRectF(m_crop.left(), m_crop.top(), m_crop.width(), m_crop.height()),
                                        boundarySize, orientation);
            m_crop = QRect(qRound(c.x()), qRound(c.y()), qRound(c.width()), qRound(c.height()));
        }
    }
    m_modified = false;
}

void ImageData::rotate(int orientation, cv::Mat &m)
{
    switch (orientation) {
    case 2:
        qInfo() << "Orientation: Flipping horizontally";
        cv::flip(m, m, 1);
        break;
    case 3:
        qInfo() << "Orientation: Rotating 180 degrees";
        cv::flip(m, m, -1);
        break;
    case 4:
        qInfo() << "Orientation: Flipping vertically";
        cv::flip(m, m, 0);
        break;
    case 5:
        qInfo() << "Orientation: Transposing";
        // Code 2 is transposeAndFlip()'s own value for no flip; the other codes are passed on to
        // cv::flip.
        transposeAndFlip(m, 2);
        break;
    case 6:
        qInfo() << "Orientation: Rotate 90 degrees counter clockwise";
        transposeAndFlip(m, 1);
        break;
    case 7:
        qInfo() << "Orientation: Flipping horizontally, then rotating 90 degrees clockwise";
        transposeAndFlip(m, -1);
        break;
    case 8:
        qInfo() << "Orientation: Rotating 90 degrees clockwise";
        transposeAndFlip(m, 0);
        break;
    default:
        qWarning() << "Orientation: Invalid value" << orientation;
        break;
    }
}

void ImageData::convertToColorSpace(const VColorSpace &target)
{
    if (!target.isValid()) {
        qCritical() << "Invalid colorspace passed to convert";
        return;
    }
    // Call convert(CV_16U) first for other depths. Otherwise both the pixels and the recorded
    // colour space stay unchanged.
    if (m_mat.type() != CV_16UC3) {
        qCWarning(lcPixbuffer) << "Colour-space conversion needs a 16-bit three-channel matrix, not type"
                               << m_mat.type();
        return;
    }
    const colorspaces::Api *plugin = colorspaces::api();
    if (!plugin)
        return;
    // The row step is passed in bytes, so rows with padding are described correctly. The alpha
    // plane takes no part.
    plugin->convert(m_mat.ptr<ushort>(), m_mat.rows, m_mat.cols, m_mat.step[0], m_colorSpace, target);
    m_colorSpace = target;
}

bool ImageData::imwrite(const QString &path) const
{
    if (m_mat.empty()) {
        qWarning() << "Ignoring attempt to write an empty mat";
        return false;
    }
    // A matrix of its own, which matters because the overload below replaces its argument.
    cv::Mat m = fullMat(false);
    return imwrite(path, m);
}

bool ImageData::imwrite(const QString &path, cv::Mat &m) const
{
    if (m.empty() || m.channels() > 4) {
        qCWarning(lcPixbuffer) << "Cannot write a matrix of" << m.channels() << "channels to" << path;
        return false;
    }
    QString error;
    const oiioformats::Api *formats = oiioformats::api(&error);
    cv::Mat eight;
    // Scales to the 8-bit range whatever the source depth: 65535 at 16 bits and 1.0 in floating
    // point both become 255.
    m.convertTo(eight, CV_MAKETYPE(CV_8U, m.channels()), 255.0 / getConversionFactor(m.depth()), 0.0);
    if (!formats || !formats->writeEightBit(path, eight, &error)) {
        qCWarning(lcPixbuffer).noquote() << error;
        return false;
    }
    // On success the caller's matrix becomes the 8-bit picture that was written; on failure it is
    // left as passed.
    m = eight;
    return true;
}
