#pragma once

// Netpbm files, written by our own writer: OpenImageIO's writes 8-bit RGB whatever the suffix.

#include "imagecodec.h"

namespace picfile {

// The kind of file follows the suffix: a pixmap (P6) for ppm and pnm, a greymap (P5) of the colour's
// luma for pgm, a bitmap (P4) for pbm, black where the luma is below half of full scale. Samples
// have `depth` (8 or 16 bits, 16-bit ones big-endian); alpha has no place in these files and is
// left out. Failed: false with the reason in `error`.
bool writePnm(const QString &path, const cv::Mat &rgb, int depth, const Progress &progress, QString *error);

} // namespace picfile
