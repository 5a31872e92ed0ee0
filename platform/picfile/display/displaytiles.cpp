#include "displaytiles.h"

#include <pixbuffer/imagedata.h>

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat toEightBit(const cv::Mat &m)
{
    if (m.depth() == CV_8U)
        return m;
    cv::Mat out;
    m.convertTo(out, CV_8U, 255.0 / ImageData::getConversionFactor(m.depth()));
    return out;
}

cv::Mat toRgba(const cv::Mat &colour, const cv::Mat &alpha)
{
    const cv::Mat c = toEightBit(colour);
    cv::Mat rgba;
    switch (c.channels()) {
    case 1: cv::cvtColor(c, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(c, rgba, cv::COLOR_RGB2RGBA); break;
    case 4: rgba = c; break;
    default: return {};
    }
    if (!alpha.empty() && alpha.size() == c.size()) {
        const cv::Mat a = toEightBit(alpha);
        if (a.channels() == 1) {
            const int fromTo[] = {0, 3};
            cv::mixChannels(&a, 1, &rgba, 1, fromTo, 1);
        }
    }
    return rgba;
}

} // namespace

namespace displaytiles {

DisplayTiles fromMat(const cv::Mat &colour, const cv::Mat &alpha)
{
    DisplayTiles result;
    if (colour.empty())
        return result;
    const cv::Mat rgba = toRgba(colour, alpha);
    if (rgba.empty())
        return result;
    result.size = QSize(rgba.cols, rgba.rows);
    for (int y = 0; y < rgba.rows; y += tileSize) {
        for (int x = 0; x < rgba.cols; x += tileSize) {
            const cv::Rect r(x, y, std::min(tileSize, rgba.cols - x), std::min(tileSize, rgba.rows - y));
            QImage tile(r.width, r.height, QImage::Format_RGBA8888);
            const cv::Mat view(r.height, r.width, CV_8UC4, tile.bits(), size_t(tile.bytesPerLine()));
            rgba(r).copyTo(view);
            result.tiles.append({QRect(r.x, r.y, r.width, r.height), tile});
        }
    }
    return result;
}

} // namespace displaytiles
