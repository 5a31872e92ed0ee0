/*
 * Turns OpenCV matrices into 8-bit premultiplied RGBA tiles, and works out how far a picture is
 * reduced and which grid cells a region touches. A whole picture goes through fromMat, which
 * reduces it before cutting it up; single cells at full size go through cellTiles. Both end in
 * makeTile, which lets OpenCV write straight into the tile's QImage. Unsupported channel counts
 * are turned away before a tile is made.
 */
#include "displaytiles.h"

#include <pixbuffer/imagedata.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// An 8-bit matrix comes back as a header on the same pixels, so the result must not be written to.
cv::Mat toEightBit(const cv::Mat &m)
{
    if (m.depth() == CV_8U)
        return m;
    cv::Mat out;
    m.convertTo(out, CV_8U, 255.0 / ImageData::getConversionFactor(m.depth()));
    return out;
}

// Writes `colour` with `alpha` (either may be a view of a larger matrix) into the RGBA matrix `rgba`.
bool toRgba(const cv::Mat &colour, const cv::Mat &alpha, cv::Mat &rgba)
{
    const cv::Mat c = toEightBit(colour);
    switch (c.channels()) {
    case 1: cv::cvtColor(c, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(c, rgba, cv::COLOR_RGB2RGBA); break;
    case 4: c.copyTo(rgba); break;
    default: return false;
    }
    if (!alpha.empty()) {
        const cv::Mat a = toEightBit(alpha);
        if (a.channels() == 1) {
            const int fromTo[] = {0, 3};
            // Replaces the alpha channel, so a separate plane also overrides the alpha of a
            // 4-channel matrix.
            cv::mixChannels(&a, 1, &rgba, 1, fromTo, 1);
        }
    }
    return true;
}

// The tile of `r`, with the pixels of the tileBorder around it that lie in the matrix.
DisplayTile makeTile(const cv::Mat &colour, const cv::Mat &alpha, const cv::Rect &r)
{
    using displaytiles::tileBorder;
    // With a grid step of 2046, the tile at x 2046 of a picture 5000 wide takes columns 2045 to
    // 4092, 2048 in all; the tile at x 0 has no left neighbour and takes 2047.
    const cv::Rect bordered = cv::Rect(r.x - tileBorder, r.y - tileBorder, r.width + 2 * tileBorder, r.height + 2 * tileBorder)
                              & cv::Rect(0, 0, colour.cols, colour.rows);
    QImage tile(bordered.width, bordered.height, QImage::Format_RGBA8888);
    // Shares the QImage's memory. Size and type match what toRgba produces, so OpenCV fills this
    // buffer instead of allocating another.
    cv::Mat view(bordered.height, bordered.width, CV_8UC4, tile.bits(), size_t(tile.bytesPerLine()));
    toRgba(colour(bordered), alpha.empty() ? cv::Mat() : alpha(bordered), view);
    // Premultiplied, as textures are uploaded: the scene graph then needs no copy of its own.
    if (alpha.empty() && colour.channels() != 4)
        tile.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    else
        tile.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return {QRect(r.x, r.y, r.width, r.height), tile, QPoint(r.x - bordered.x, r.y - bordered.y)};
}

} // namespace

namespace displaytiles {

int reductionFor(double scale)
{
    if (!(scale > 0) || scale >= 1)
        return 1;
    // A scale of 0.3 has a log2 of 1.74, so one step and a reduction of 2. The small addend keeps
    // rounding from dropping an exact power such as 0.25 a step, and the cap keeps the shift
    // within int.
    const int steps = std::min(30, int(std::floor(std::log2(1.0 / scale) + 1e-6)));
    return 1 << steps;
}

QSize reducedSize(QSize size, int reduction)
{
    return QSize((size.width() + reduction - 1) / reduction, (size.height() + reduction - 1) / reduction);
}

DisplayTiles fromMat(const cv::Mat &colour, const cv::Mat &alpha, QSize size)
{
    DisplayTiles result;
    if (colour.empty() || colour.channels() == 2 || colour.channels() > 4)
        return result;
    cv::Mat c = colour;
    cv::Mat a = alpha.size() == colour.size() ? alpha : cv::Mat();
    if (!size.isEmpty() && (size.width() < c.cols || size.height() < c.rows)) {
        const cv::Size reduced(std::min(size.width(), c.cols), std::min(size.height(), c.rows));
        // At least one side shrinks here, so resize allocates new pixels and the caller's matrix,
        // shared by c until now, stays untouched.
        cv::resize(colour, c, reduced, 0, 0, cv::INTER_AREA);
        if (!a.empty())
            cv::resize(alpha, a, reduced, 0, 0, cv::INTER_AREA);
    }
    result.size = QSize(c.cols, c.rows);
    const int step = tileSize - 2 * tileBorder;
    for (int y = 0; y < c.rows; y += step) {
        for (int x = 0; x < c.cols; x += step) {
            const cv::Rect r(x, y, std::min(step, c.cols - x), std::min(step, c.rows - y));
            result.tiles.append(makeTile(c, a, r));
        }
    }
    return result;
}

QVector<QRect> cellsMeeting(QSize size, const QRect &region)
{
    QVector<QRect> cells;
    const QRect shown = region & QRect(QPoint(0, 0), size);
    if (shown.isEmpty())
        return cells;
    // Rounds down to the grid: a left edge of 700 starts at 512.
    const int first = shown.left() / detailTileSize * detailTileSize;
    for (int y = shown.top() / detailTileSize * detailTileSize; y <= shown.bottom(); y += detailTileSize) {
        for (int x = first; x <= shown.right(); x += detailTileSize)
            cells.append(QRect(QPoint(x, y), QSize(detailTileSize, detailTileSize)) & QRect(QPoint(0, 0), size));
    }
    return cells;
}

QVector<DisplayTile> cellTiles(const cv::Mat &colour, const QVector<QRect> &cells)
{
    QVector<DisplayTile> tiles;
    if (colour.empty() || colour.channels() == 2 || colour.channels() > 4)
        return tiles;
    for (const QRect &cell : cells) {
        const cv::Rect r(cell.x(), cell.y(), cell.width(), cell.height());
        // A cell reaching outside the matrix is skipped, so fewer tiles than cells may come back.
        if ((r & cv::Rect(0, 0, colour.cols, colour.rows)) != r)
            continue;
        tiles.append(makeTile(colour, cv::Mat(), r)); // each cell brought to 8 bits on its own
    }
    return tiles;
}

} // namespace displaytiles
