#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

#include <opencv2/core.hpp>

// An image cut into 8-bit RGBA tiles small enough for any texture size limit. Converted once per
// new picture; drawing only places the tiles' textures.
struct DisplayTile
{
    QRect rect;   // in image pixels
    QImage image; // RGBA8888, rect.size()
};

struct DisplayTiles
{
    QSize size{0, 0};
    QVector<DisplayTile> tiles;
};

namespace displaytiles {

constexpr int tileSize = 2048;

// The colour matrix (1, 3 or 4 channels, any depth) with an optional alpha plane, as tiles of
// tileSize or less. An empty matrix gives no tiles.
DisplayTiles fromMat(const cv::Mat &colour, const cv::Mat &alpha = cv::Mat());

} // namespace displaytiles
