// Sizes of the subject brushes in image pixels, by one rule wherever strokes are painted or drawn.
// The brush controls (BrushSizes.js) show the same basic diameter in their pixel box.
#pragma once

#include <algorithm>

namespace SubjectBrush {

constexpr double kMinBasicSize = 0.5;
constexpr double kMidBasicSize = 50.0;
constexpr double kMaxBasicSize = 100.0;

// Diameter of the basic brush for its size (0.5 to 100). With L the longest image edge and
// R = L / 32, the radius grows from 0.5 pixel (R when that is smaller) at size 0.5 to R at size 50,
// and from R to 4R at size 100. 0 without an image.
inline double basicDiameter(double size, int longestEdge)
{
    if (longestEdge <= 0)
        return 0.0;
    const double unit = longestEdge / 32.0;
    if (size >= kMidBasicSize)
        return 2 * unit * (1 + 3 * (size - kMidBasicSize) / kMidBasicSize);
    const double low = std::min(0.5, unit);
    return 2 * (low + (unit - low) * (size - kMinBasicSize) / (kMidBasicSize - kMinBasicSize));
}

// Superpixel cell width of the AI brush for its size (1, 0.5, 0.25 or 0.125), where a smaller
// number is a larger brush: 0.125 gives cells of a tenth of the short image edge, each doubling
// of the size halves them.
inline double aiCellSize(double size, int shortestEdge)
{
    return shortestEdge / 10.0 * 0.125 / std::clamp(size, 0.125, 1.0);
}

} // namespace SubjectBrush
