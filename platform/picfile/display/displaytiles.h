#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

#include <opencv2/core.hpp>

// An image cut into 8-bit RGBA tiles small enough for any texture size limit. Converted once per
// new picture or shown size; drawing only places the tiles' textures.
struct DisplayTile
{
    QRect rect;   // in the tiles' pixels
    QImage image; // RGBA8888, premultiplied where made from a matrix: rect's pixels, within a border
    QPoint inset{0, 0}; // where rect's pixels start in image
};

struct DisplayTiles
{
    QSize size{0, 0}; // the picture the tiles cover, which may be a reduction of the image
    QVector<DisplayTile> tiles;
};

namespace displaytiles {

// The largest tile image, its border included.
constexpr int tileSize = 2048;
// The picture's pixels around a tile that its image also holds, so that a zoomed picture is blended
// across the tiles' edges as within a tile. Only the tile's own pixels are drawn.
constexpr int tileBorder = 1;
// Tiles of a picture converted only where it is in view: small, so little beyond the view is made.
constexpr int detailTileSize = 512;

// The power of two (1, 2, 4, ...) by which a picture shown at `scale` screen pixels per image pixel
// is reduced for drawing: the largest that still leaves a pixel for every screen pixel.
int reductionFor(double scale);

// `size` divided by `reduction`, rounded up.
QSize reducedSize(QSize size, int reduction);

// The colour matrix (1, 3 or 4 channels, any depth) with an optional alpha plane, reduced by area
// averaging to `size` when that is given and smaller, as tiles of tileSize or less with their
// border. Each tile is converted straight from the (reduced) matrix. An empty matrix gives no tiles.
DisplayTiles fromMat(const cv::Mat &colour, const cv::Mat &alpha = cv::Mat(), QSize size = QSize());

// The cells of a grid of detailTileSize over a picture of `size` that meet `region`.
QVector<QRect> cellsMeeting(QSize size, const QRect &region);

// The given cells of the opaque colour matrix at its own size, converted as fromMat converts tiles.
QVector<DisplayTile> cellTiles(const cv::Mat &colour, const QVector<QRect> &cells);

} // namespace displaytiles
