/*
 * Corrects lens distortion and colour fringing of an image with lensfun. The constructor looks up
 * camera and lens from the metadata, builds one map per colour channel that gives the source
 * position of each corrected pixel, and finds the largest rectangle whose sources all lie inside
 * the image. fillRoi tells which larger area a partial correction needs, and apply remaps the
 * pixels and cuts them to that rectangle. The maps cover the whole image, so regions are first
 * moved into its coordinates. The lensfun database is shared by all objects and loaded once.
 */
#include <pixbuffer/lenscorrection.h>

#include "pixbufferlogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <mutex>
#include <stack>
#include <vector>

std::unique_ptr<lfDatabase> LensCorrection::s_lensfunDatabase;

namespace {

// Four stripes per thread keep the load even when some rows take longer: 8 threads give 32
// stripes.
int stripes()
{
    return std::max(1, cv::getNumThreads() * 4);
}

QString lensfunText(const lfMLstr text)
{
    const char *value = lf_mlstr_get(text);
    return value ? QString::fromUtf8(value) : QString();
}

// Fills the three maps, one row range per call; lensfun gives all three channels of a row at once.
class ParallelCombinedCorrection : public cv::ParallelLoopBody
{
public:
    ParallelCombinedCorrection(cv::Mat *red, cv::Mat *green, cv::Mat *blue, const lfModifier *modifier)
        : m_red(red), m_green(green), m_blue(blue), m_modifier(modifier)
    {
    }

    void operator()(const cv::Range &rows) const override
    {
        const int width = m_red->cols;
        // One buffer per call, so threads running different row ranges never share it. lensfun
        // writes six floats per pixel, x and y for red, green and blue in that order; pixel 2
        // therefore starts at float 12.
        std::vector<float> buffer(static_cast<size_t>(width) * 6, 0.0f);
        for (int y = rows.start; y < rows.end; ++y) {
            auto *r = m_red->ptr<cv::Vec2f>(y);
            auto *g = m_green->ptr<cv::Vec2f>(y);
            auto *b = m_blue->ptr<cv::Vec2f>(y);
            // A false result means lensfun had no position change to apply, so the identity is
            // written instead. Leaving the row unset would feed remap uninitialised positions.
            if (m_modifier->ApplySubpixelGeometryDistortion(0.0f, static_cast<float>(y), width, 1, buffer.data())) {
                for (int x = 0; x < width; ++x) {
                    const float *p = buffer.data() + 6 * x;
                    r[x] = cv::Vec2f(p[0], p[1]);
                    g[x] = cv::Vec2f(p[2], p[3]);
                    b[x] = cv::Vec2f(p[4], p[5]);
                }
            } else {
                // Nothing to correct on this row: every pixel stays where it is.
                for (int x = 0; x < width; ++x)
                    r[x] = g[x] = b[x] = cv::Vec2f(static_cast<float>(x), static_cast<float>(y));
            }
        }
    }

private:
    cv::Mat *m_red;
    cv::Mat *m_green;
    cv::Mat *m_blue;
    const lfModifier *m_modifier;
};

// Marks the corrected pixels whose source positions, in all three channels, lie inside the image.
class ParallelCropRoi : public cv::ParallelLoopBody
{
public:
    ParallelCropRoi(const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue, cv::Mat *valid)
        : m_maps{red, green, blue}, m_valid(valid)
    {
    }

    void operator()(const cv::Range &rows) const override
    {
        const int cols = m_valid->cols;
        // lensfun's arithmetic leaves a few millionths of a pixel of noise on positions that stay put.
        const float slack = 1e-3f;
        // With 1000 columns, x is accepted from -0.001 to 999.001. Without the slack, an edge
        // pixel computed as -0.000002 would be rejected and the rectangle could lose a whole
        // column or row.
        const float minXY = -slack;
        const float maxX = static_cast<float>(cols - 1) + slack;
        const float maxY = static_cast<float>(m_valid->rows - 1) + slack;
        for (int y = rows.start; y < rows.end; ++y) {
            uchar *valid = m_valid->ptr<uchar>(y);
            // Every pixel starts as valid and a map can only clear it, so one channel reading
            // outside is enough to reject the pixel.
            std::fill_n(valid, cols, uchar(1));
            for (const cv::Mat *map : m_maps) {
                const auto *p = map->ptr<cv::Vec2f>(y);
                for (int x = 0; x < cols; ++x) {
                    const bool inside = p[x][0] >= minXY && p[x][0] <= maxX && p[x][1] >= minXY && p[x][1] <= maxY;
                    valid[x] = valid[x] && inside;
                }
            }
        }
    }

private:
    const cv::Mat *m_maps[3];
    cv::Mat *m_valid;
};

// The largest axis-aligned rectangle of set pixels (row histograms with a stack).
QRect largestRectangle(const cv::Mat &valid)
{
    const int cols = valid.cols;
    // heights[x] counts the run of set pixels ending at the current row. The extra last entry
    // stays 0 and acts as a sentinel: at x == cols it pops whatever is left on the stack, so
    // rectangles touching the right edge are measured too.
    std::vector<int> heights(static_cast<size_t>(cols) + 1, 0);
    std::vector<int> stack;
    stack.reserve(static_cast<size_t>(cols) + 1);
    long long bestArea = 0;
    QRect best(0, 0, 0, 0);
    for (int y = 0; y < valid.rows; ++y) {
        const uchar *row = valid.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x)
            heights[x] = row[x] ? heights[x] + 1 : 0;
        stack.clear();
        for (int x = 0; x <= cols; ++x) {
            // The stack holds columns of rising height. A popped column gives the height of a
            // rectangle reaching from just after the next lower column to x - 1. With heights 2,
            // 3, 1, arriving at x = 2 pops 3 (area 3 x 1 = 3), then 2 (area 2 x 2 = 4); the 1
            // later gives 1 x 3 = 3, so the best area is 4.
            while (!stack.empty() && heights[stack.back()] >= heights[x]) {
                const int h = heights[stack.back()];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const long long area = static_cast<long long>(h) * (x - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = QRect(left, y - h + 1, x - left, h);
                }
            }
            stack.push_back(x);
        }
    }
    // A null rectangle has its right edge at -1, so the width that apply and findFillRoi compute
    // as right - left + 1 becomes 0.
    if (bestArea == 0)
        return QRect();
    return best;
}

// Remaps one channel's band of rows per index: indices cycle through red, green and blue.
class ParallelRemap : public cv::ParallelLoopBody
{
public:
    ParallelRemap(const std::vector<cv::Mat> *channels, const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue,
                  cv::Mat *outRed, cv::Mat *outGreen, cv::Mat *outBlue, int bands)
        : m_channels(channels), m_maps{red, green, blue}, m_outputs{outRed, outGreen, outBlue}, m_bands(bands)
    {
    }

    void operator()(const cv::Range &range) const override
    {
        for (int i = range.start; i < range.end; ++i) {
            const int channel = i % 3;
            const int band = i / 3;
            const cv::Mat &map = *m_maps[channel];
            // One band's end is the next one's start by the same formula, so no row is missed or
            // done twice. 10 rows in 4 bands give 0-2, 2-5, 5-7 and 7-10, end excluded; index 7 is
            // channel 1, band 2, so green rows 5 and 6. With fewer rows than bands some bands are
            // empty.
            const int first = static_cast<int>(static_cast<long long>(map.rows) * band / m_bands);
            const int last = static_cast<int>(static_cast<long long>(map.rows) * (band + 1) / m_bands);
            if (first >= last)
                continue;
            // This header covers the output's own rows and already has the size and type remap
            // produces, so remap writes in place instead of allocating a new matrix.
            cv::Mat out = m_outputs[channel]->rowRange(first, last);
            cv::remap(m_channels->at(channel), out, map.rowRange(first, last), cv::noArray(), cv::INTER_CUBIC,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
    }

private:
    const std::vector<cv::Mat> *m_channels;
    const cv::Mat *m_maps[3];
    cv::Mat *m_outputs[3];
    int m_bands;
};

// The fill rectangle of one map.
class ParallelFillRoi : public cv::ParallelLoopBody
{
public:
    ParallelFillRoi(const QRect &roi, const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue)
        : m_maps{red, green, blue}, m_results{roi, roi, roi}
    {
    }

    void operator()(const cv::Range &range) const override
    {
        for (int i = range.start; i < range.end; ++i) {
            if (i >= 0 && i < 3)
                findMinRect(*m_maps[i], m_results[i]);
        }
    }

    // The combined rectangle: wide and tall enough for the channel that reaches furthest.
    QRect minRoi() const
    {
        int left = m_results[0].left();
        int top = m_results[0].top();
        int width = 0;
        int height = 0;
        for (const QRect &r : m_results) {
            left = std::min(left, r.left());
            top = std::min(top, r.top());
            width = std::max(width, r.right() - r.left() + 1);
            height = std::max(height, r.bottom() - r.top() + 1);
        }
        return QRect(left, top, width, height);
    }

    // Estimates how far outside rect the map reads. Going up from the top edge y1, it takes the
    // first row whose pixels are all displaced upwards by no more than the distance already gone.
    // With y1 = 100 and a constant displacement of -4, row 97 fails (-4 < -3) and row 96 passes
    // (-4 >= -4), so top is 96. If no row passes, top stays at the image edge. The bottom is
    // searched the same way downwards, and the left edge sideways.
    void findMinRect(const cv::Mat &map, QRect &rect) const
    {
        const int rows = map.rows;
        const int cols = map.cols;
        const int x1 = rect.left();
        const int y1 = rect.top();
        const int x2 = rect.right();
        const int y2 = rect.bottom();
        const auto X = [&](int y, int x) { return map.at<cv::Vec2f>(y, x)[0]; };
        const auto Y = [&](int y, int x) { return map.at<cv::Vec2f>(y, x)[1]; };

        int top = 0;
        if (y1 <= 0) {
            top = 0;
        } else if (x1 >= x2) {
            top = y1;
        } else {
            for (int r = y1; r >= 1; --r) {
                bool ok = true;
                for (int c = x1; c < x2 && ok; ++c)
                    ok = Y(r, c) - float(r) >= float(r - y1);
                if (ok) {
                    top = r;
                    break;
                }
            }
        }
        int bottom = rows;
        if (y2 >= rows) {
            bottom = rows;
        } else if (x1 >= x2) {
            bottom = y2;
        } else {
            for (int r = y2; r <= rows - 1; ++r) {
                bool ok = true;
                for (int c = x1; c < x2 && ok; ++c)
                    ok = Y(r, c) - float(r) <= float(r - y2);
                if (ok) {
                    bottom = r;
                    break;
                }
            }
        }
        int right = cols;
        if (x1 >= cols) {
            right = cols;
        } else if (y1 >= y2) {
            right = x1;
        } else {
            for (int c = x1; c <= cols - 1; ++c) {
                bool ok = true;
                for (int r = y1; r < y2 && ok; ++r)
                    ok = X(r, c) - float(c) <= float(c - x2);
                if (ok) {
                    right = c;
                    break;
                }
            }
        }
        int left = 0;
        if (x1 <= 0) {
            left = 0;
        } else if (y1 >= y2) {
            left = x1;
        } else {
            for (int c = x1; c >= 1; --c) {
                bool ok = true;
                for (int r = y1; r < y2 && ok; ++r)
                    ok = X(r, c) - float(c) >= float(c - x1);
                if (ok) {
                    left = c;
                    break;
                }
            }
        }
        int width = std::max(x2 - x1 + 1, right - left);
        int height = std::max(y2 - y1 + 1, bottom - top);
        // The 512 minimum comes before the clamp to the map, so the map wins: with 300 columns the
        // width ends at 300.
        width = std::max(width, 512);
        height = std::max(height, 512);
        // Never wider or taller than the map, never starting outside it.
        width = std::min(width, cols);
        height = std::min(height, rows);
        // A rectangle that would pass the far edge is pushed back, not cut: with 4000 columns,
        // left 3800 and width 512 it starts at 3488.
        const int x = left + width > cols ? cols - width : left;
        const int y = top + height > rows ? rows - height : top;
        rect = QRect(QPoint(x, y), QPoint(x + width - 1, y + height - 1));
    }

private:
    const cv::Mat *m_maps[3];
    // Mutable because OpenCV calls the loop body as const. Each index writes its own element, so
    // no lock is needed; minRoi may be called once parallel_for_ has returned.
    mutable QRect m_results[3];
};

// Takes a region given relative to origin's top-left corner into the coordinates of the maps:
// column 10 with origin left 100 becomes 110.
QRect moved(const QRect &region, const QRect &origin)
{
    return region.translated(origin.left(), origin.top());
}

} // namespace

// The database must be loaded first, because loadLensData dereferences it. An unknown camera or
// lens is not an error here: the maps are just not built, and apply then leaves the matrix alone.
LensCorrection::LensCorrection(const VMetadata &metadata, const QSize &size)
    : m_metadata(metadata), m_imageSize(size), m_cropRoi()
{
    createDatabase();
    loadLensData();
}

// lf_free releases just the lists returned by the searches. The cameras and lenses they point to
// belong to the shared database.
LensCorrection::~LensCorrection()
{
    if (m_lenses)
        lf_free(m_lenses);
    if (m_cameras)
        lf_free(m_cameras);
}

void LensCorrection::createDatabase()
{
    // Concurrent first constructors wait here until loading has ended. A failed load is logged and
    // not repeated; the database object exists all the same, so later searches can still be called
    // on it.
    static std::once_flag once;
    std::call_once(once, [] {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/lensfun/db");
        s_lensfunDatabase = std::make_unique<lfDatabase>();
        if (s_lensfunDatabase->LoadDirectory(path.toUtf8().constData()))
            qInfo() << "Loaded lensfun database from" << path;
        else if (!QDir(path).exists())
            qCritical() << "Could not find lensfun database at path:" << path;
        else
            qCritical() << "Could not load lensfun database at path due to invalid format:" << path;
    });
}

void LensCorrection::loadLensData()
{
    const QString make = m_metadata.make();
    const QString model = m_metadata.model();
    const QString lensMake = m_metadata.lensMake();
    const QString lensModel = m_metadata.lensModel();

    // An empty make or model would match every camera of the database.
    if (!make.trimmed().isEmpty() && !model.trimmed().isEmpty())
        m_cameras = s_lensfunDatabase->FindCamerasExt(make.toUtf8().constData(), model.toUtf8().constData(), 0);
    // The lists end with a null pointer, so an empty one has null as its first element. The first
    // test also covers a search skipped above.
    if (!m_cameras || !m_cameras[0]) {
        qInfo() << "No camera found from metadata, cannot do lens correction";
        return;
    }
    const lfCamera *camera = m_cameras[0];
    qInfo().noquote() << "Found camera model:" << lensfunText(camera->Maker) << lensfunText(camera->Model);
    qInfo() << "Lens Make / Model:" << lensMake << "/" << lensModel;

    // Without a lens model lensfun would hand out whatever lens it lists first.
    if (!lensModel.trimmed().isEmpty())
        m_lenses = s_lensfunDatabase->FindLenses(camera, lensMake.toUtf8().constData(),
                                                 lensModel.toUtf8().constData(), 0);
    if (!m_lenses || !m_lenses[0]) {
        qWarning() << "No lens found for camera, cannot do lens correction";
        return;
    }
    const lfLens *lens = m_lenses[0];
    qInfo().noquote() << "Found camera lens:" << lensfunText(lens->Maker) << lensfunText(lens->Model) << lens->Score;

    if (m_imageSize.width() < 1 || m_imageSize.height() < 1) {
        qCWarning(lcPixbuffer) << "No lens correction for an image of size" << m_imageSize;
        return;
    }
    generateLensCorrectionMaps();
    m_initialized = true;
}

// Describes the correction for the whole image, so the positions it yields are full-image pixels.
// The scale of 0 asks lensfun to choose one itself, and the final false selects correcting
// distortion rather than adding it.
std::unique_ptr<lfModifier> LensCorrection::getMod(const lfCamera *camera, const lfLens *lens) const
{
    if (!camera || !lens)
        return nullptr;
    auto modifier = std::make_unique<lfModifier>(lens, camera->CropFactor, m_imageSize.width(), m_imageSize.height());
    modifier->Initialize(lens, LF_PF_F32, m_metadata.focalLength(), m_metadata.aperture(), 1.0f, 0.0f, LF_RECTILINEAR,
                         LF_MODIFY_TCA | LF_MODIFY_VIGNETTING | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE, false);
    return modifier;
}

void LensCorrection::generateLensCorrectionMaps()
{
    if (!m_cameras || !m_cameras[0] || !m_lenses || !m_lenses[0] || m_imageSize.isEmpty())
        return;
    qInfo() << "Generating correction maps";
    const int rows = m_imageSize.height();
    const int cols = m_imageSize.width();
    // Two floats per pixel and channel hold the source x and y. Three maps take 24 bytes per
    // pixel, so a 6000 x 4000 image needs 576 MB.
    m_redMap.create(rows, cols, CV_32FC2);
    m_greenMap.create(rows, cols, CV_32FC2);
    m_blueMap.create(rows, cols, CV_32FC2);
    const std::unique_ptr<lfModifier> modifier = getMod(m_cameras[0], m_lenses[0]);
    cv::parallel_for_(cv::Range(0, rows), ParallelCombinedCorrection(&m_redMap, &m_greenMap, &m_blueMap, modifier.get()),
                      stripes());

    cv::Mat valid(rows, cols, CV_8UC1);
    cv::parallel_for_(cv::Range(0, rows), ParallelCropRoi(&m_redMap, &m_greenMap, &m_blueMap, &valid), stripes());
    m_cropRoi = largestRectangle(valid);
    m_initialized = true;
}

bool LensCorrection::initialized() const
{
    return m_initialized;
}

// Corrects mat in place and then cuts it to the valid area, so its size can shrink. region says
// which part of the image mat holds, relative to origin. If the correction is refused, mat is not
// cut either.
void LensCorrection::apply(cv::Mat &mat, const QSize &size, const QRect &region, const QRect &origin) const
{
    if (!m_initialized) {
        qCritical() << "Lens correction is not initialized. Not applying lens correction.";
        return;
    }
    if (!correct(m_cameras[0], m_lenses[0], mat, size, moved(region, origin)))
        return;

    const int cropWidth = m_cropRoi.right() - m_cropRoi.left() + 1;
    const int cropHeight = m_cropRoi.bottom() - m_cropRoi.top() + 1;
    if (cropWidth == m_imageSize.width() && cropHeight == m_imageSize.height())
        return;

    // A matrix of full map size is cut to the crop rectangle. Any other loses just the crop's left
    // columns and top rows: with a crop starting at (30, 20), 1000 x 800 becomes 970 x 780.
    // findFillRoi adds the same amounts on the right and bottom to make up for it.
    QRect cut;
    if (mat.cols == m_redMap.cols && mat.rows == m_redMap.rows)
        cut = QRect(m_cropRoi.left(), m_cropRoi.top(), std::min(cropWidth, mat.cols), std::min(cropHeight, mat.rows));
    else
        cut = QRect(m_cropRoi.left(), m_cropRoi.top(), mat.cols - m_cropRoi.left(), mat.rows - m_cropRoi.top());
    cut &= QRect(0, 0, mat.cols, mat.rows);
    if (cut.isEmpty()) {
        qCWarning(lcPixbuffer) << "No valid area of the corrected image to cut to:" << m_cropRoi << "in" << mat.cols
                               << "x" << mat.rows;
        return;
    }
    mat = mat(cv::Rect(cut.x(), cut.y(), cut.width(), cut.height())).clone();
}

void LensCorrection::applyCorrection(const lfCamera *camera, const lfLens *lens, cv::Mat &mat, const QSize &size,
                                     const QRect &region) const
{
    correct(camera, lens, mat, size, region);
}

// Remaps mat through the maps, or through the part that region selects in full-image coordinates,
// and returns whether mat was corrected. An empty region uses the full maps.
bool LensCorrection::correct(const lfCamera *camera, const lfLens *lens, cv::Mat &mat, const QSize &size,
                             const QRect &region) const
{
    if (!camera || !lens) {
        qCritical() << "Null camera or lens passed to lens correction";
        qCritical() << "Skipping lens correction due to invalid data";
        return false;
    }
    if (mat.empty() || mat.channels() != 3) {
        qCWarning(lcPixbuffer) << "Lens correction needs a three-channel matrix, not" << mat.channels() << "channels";
        return false;
    }
    const bool validRegion = region.left() <= region.right() && region.top() <= region.bottom();
    const bool wholeImage = region.left() == 0 && region.top() == 0 && region.right() + 1 == size.width()
                            && region.bottom() + 1 == size.height();

    const cv::Mat *red = &m_redMap;
    const cv::Mat *green = &m_greenMap;
    const cv::Mat *blue = &m_blueMap;
    cv::Mat subRed, subGreen, subBlue;
    if (validRegion && !wholeImage) {
        const int rowStart = std::max(region.top(), 0);
        const int rowEnd = std::min(region.bottom() + 1, m_redMap.rows);
        const int colStart = std::max(region.left(), 0);
        const int colEnd = std::min(region.right() + 1, m_redMap.cols);
        if (rowStart >= rowEnd || colStart >= colEnd) {
            qCWarning(lcPixbuffer) << "Lens correction region lies outside the image:" << region;
            return false;
        }
        const cv::Rect span(colStart, rowStart, colEnd - colStart, rowEnd - rowStart);
        // mat holds just the region, while the maps point into the full image, so the region's
        // start is subtracted from every position. For a start at column 100, row 50, a source of
        // (123.5, 61) becomes (23.5, 11). The scalar's order, x then y, matches the two map
        // channels.
        const cv::Scalar shift(colStart, rowStart);
        cv::subtract(m_redMap(span), shift, subRed);
        cv::subtract(m_greenMap(span), shift, subGreen);
        cv::subtract(m_blueMap(span), shift, subBlue);
        red = &subRed;
        green = &subGreen;
        blue = &subBlue;
    }

    std::vector<cv::Mat> channels;
    cv::split(mat, channels);
    // The outputs take the size of the maps, not of mat, and must be allocated before the loop,
    // whose jobs write into row ranges of them.
    std::vector<cv::Mat> outputs(3);
    for (cv::Mat &out : outputs)
        out.create(red->size(), channels[0].type());
    const int bands = std::max(1, cv::getNumThreads());
    try {
        cv::parallel_for_(cv::Range(0, 3 * bands),
                          ParallelRemap(&channels, red, green, blue, &outputs[0], &outputs[1], &outputs[2], bands));
        cv::Mat merged;
        cv::merge(outputs, merged);
        // mat is written only here, after all channels are done, so an exception from the
        // remapping leaves its old pixels in place.
        merged.copyTo(mat);
    } catch (const cv::Exception &e) {
        qCWarning(lcPixbuffer) << "Lens correction failed:" << e.what();
        return false;
    }
    qInfo() << "Lens correction applied";
    return true;
}

// Tells which source area a correction of region reads from. Without correction data region comes
// back as it was, still relative to origin; otherwise the result is in full-image coordinates.
QRect LensCorrection::fillRoi(const QRect &region, const QSize &size, const QRect &origin) const
{
    if (!m_initialized)
        return region;
    return findFillRoi(m_cameras[0], m_lenses[0], size, moved(region, origin));
}

QRect LensCorrection::findFillRoi(const lfCamera *camera, const lfLens *lens, const QSize &, const QRect &region) const
{
    if (!camera || !lens) {
        qCritical() << "Null camera or lens passed to lens correction";
        qCritical() << "Skipping lens correction due to invalid data";
        return QRect();
    }
    const QRect image(0, 0, m_redMap.cols, m_redMap.rows);
    const QRect inside = region & image;
    if (inside.isEmpty()) {
        qCWarning(lcPixbuffer) << "Fill region lies outside the image:" << region;
        return region;
    }
    ParallelFillRoi body(inside, &m_redMap, &m_greenMap, &m_blueMap);
    cv::parallel_for_(cv::Range(0, 3), body);
    const QRect m = body.minRoi();
    QRect fill(QPoint(std::min(inside.left(), m.left()), std::min(inside.top(), m.top())),
               QPoint(std::max(inside.right(), m.right()), std::max(inside.bottom(), m.bottom())));

    const int cropWidth = m_cropRoi.right() - m_cropRoi.left() + 1;
    const int cropHeight = m_cropRoi.bottom() - m_cropRoi.top() + 1;
    if (cropWidth == m_imageSize.width() && cropHeight == m_imageSize.height())
        return fill & image;

    qInfo() << "Adding crop x/y to fill roi" << fill;
    // apply drops the crop's left columns and top rows from a partial matrix, so as many are added
    // at the far sides: with a crop starting at column 30, a right edge of 999 becomes 1029. The
    // clip to the image limits this near the border.
    fill.setRight(fill.right() + m_cropRoi.left());
    fill.setBottom(fill.bottom() + m_cropRoi.top());
    fill &= image;
    qInfo() << "Final fill roi:" << fill;
    return fill;
}
